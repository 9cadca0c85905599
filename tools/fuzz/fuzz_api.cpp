// Feeds arbitrary bytes to the vendor API client's reading of an answer, as
// the request helper hands it over (the body decoded as UTF-8).
#include <cstdint>
#include <string>

#include "common/TextHelpers.h"
#include "webapi/RegistrationAPI.h"

namespace {

bool isLowerHex(const std::wstring& text) {
  return text.size() == 64 && text.find_first_not_of(L"0123456789abcdef") == std::wstring::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::wstring answer = ws::utf8ToWide(std::string(reinterpret_cast<const char*>(data), size));
  ws::TSoftDownInfo info;
  const ws::TAnswerCheck check = ws::TAPI::readSoftDownAnswer(answer, info);
  if (check == ws::TAnswerCheck::Ok && !info.sha256.empty() && !isLowerHex(info.sha256)) __builtin_trap();
  if (check != ws::TAnswerCheck::Ok && !(info.url.empty() && info.ver.empty() && info.sha256.empty()))
    __builtin_trap();
  nlohmann::json value;
  std::int64_t code = 0;
  ws::TAPI::getJsonObject(answer, value, code);
  return 0;
}
