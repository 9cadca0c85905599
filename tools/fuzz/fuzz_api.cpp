// Feeds arbitrary bytes to the vendor API client's reading of an answer, as
// the request helper hands it over (the body decoded as UTF-8), and to the
// check of a signed answer that follows it.
#include <cstdint>
#include <string>

#include "common/TextHelpers.h"
#include "webapi/RegistrationAPI.h"
#include "webapi/SignedAnswer.h"

namespace {

bool isLowerHex(const std::wstring& text) {
  return text.size() == 64 && text.find_first_not_of(L"0123456789abcdef") == std::wstring::npos;
}

// Takes every signature, so that everything the check reads before and
// after the verification is reached.
class TAnySignature final : public ws::ISignatureVerifier {
public:
  bool verify(const ws::TPublicKey&, std::span<const std::uint8_t>, std::span<const std::uint8_t> signature) override {
    if (signature.size() != ws::pkgsig::kSignatureBytes) __builtin_trap();
    return true;
  }
};

void checkSigned(const ws::TSoftDownInfo& info) {
  TAnySignature verifier;
  const ws::TSignatureVerdict verdict = ws::checkSignedAnswer({ws::TPublicKey{}}, verifier, L"velmora_win", info);
  if (verdict.check != ws::TSignatureCheck::Valid) {
    if (verdict.why.empty()) __builtin_trap();
    return;
  }
  if (!isLowerHex(verdict.sha256) || !ws::isDottedVersion(verdict.version) || info.ver != verdict.version ||
      verdict.size > ws::api::kMaxSignedSize ||
      !ws::canonicalPackageText(L"velmora_win", verdict.version, verdict.size, verdict.sha256))
    __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::wstring answer = ws::utf8ToWide(bytes);
  ws::TSoftDownInfo info;
  const ws::TAnswerCheck check = ws::TAPI::readSoftDownAnswer(answer, info);
  if (check == ws::TAnswerCheck::Ok && !info.sha256.empty() && !isLowerHex(info.sha256)) __builtin_trap();
  if (check != ws::TAnswerCheck::Ok && !(info.url.empty() && info.ver.empty() && info.sha256.empty()))
    __builtin_trap();
  if (check == ws::TAnswerCheck::Ok) checkSigned(info);
  nlohmann::json value;
  std::int64_t code = 0;
  ws::TAPI::getJsonObject(answer, value, code);
  // The keys' reading and base64 on the same bytes.
  std::string error;
  const auto keys = ws::readPublicKeysPem(bytes, error);
  if (!keys && error.empty()) __builtin_trap();
  if (const auto decoded = ws::base64Decode(bytes); decoded && ws::base64Encode(*decoded) != bytes) __builtin_trap();
  return 0;
}
