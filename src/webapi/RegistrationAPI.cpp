/*
 * Implements the installer's client of the vendor API. parseAnswer first walks the text with a
 * depth-counting SAX handler, then builds a JSON value and returns "code" and "data".
 * readSoftDownAnswer pulls the download address, version, hash and signed members out of "data"
 * without trusting their types. TAPI holds the product identity and the device code fixed at
 * construction; each report builds a query from them and sends it through httpGet, and size and
 * time failures become lines for OnNote. GetSoftDownloadInfo also replaces the current version, so
 * reports sent after it carry the fetched version.
 */
#include "webapi/RegistrationAPI.h"

#include <cwctype>

#include "common/AppError.h"
#include "common/RegistryString.h"
#include "common/TextHelpers.h"

namespace ws {
namespace {

constexpr std::size_t kSha256Digits = 64;
constexpr std::size_t kNotedValueChars = 80;

// A missing or null member gives empty text, and a string is converted from UTF-8. Any other value
// gives its JSON text, so 12 becomes "12" and true becomes "true".
std::wstring memberText(const nlohmann::json& object, const char* name) {
  const auto it = object.find(name);
  if (it == object.end() || it->is_null()) return {};
  if (it->is_string()) return utf8ToWide(it->get<std::string>());
  return utf8ToWide(it->dump());
}

// Walks the text with the library's own tokenizer, which builds nothing, and
// stops at the first level past the bound.
class TDepthCheck final : public nlohmann::json_sax<nlohmann::json> {
public:
  bool tooDeep = false;

  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return enter(); }
  bool key(string_t&) override { return true; }
  bool end_object() override { return leave(); }
  bool start_array(std::size_t) override { return enter(); }
  bool end_array() override { return leave(); }
  // A syntax error also stops the walk but leaves tooDeep false, so the caller can tell bad JSON
  // from JSON nested too deep.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
  bool enter() {
    // depth_ counts the objects and arrays open. With the bound at 32, opening a 33rd level sets
    // tooDeep, and returning false stops the walk there.
    tooDeep = ++depth_ > api::kMaxAnswerDepth;
    return !tooDeep;
  }
  bool leave() {
    --depth_;
    return true;
  }
  int depth_ = 0;
};

TAnswerCheck parseAnswer(const std::wstring& strData, nlohmann::json& jsData, std::int64_t& retCode) {
  if (strData.empty()) return TAnswerCheck::NotJson;
  const std::string text = wideToUtf8(strData);
  TDepthCheck depth;
  // Two passes: the SAX walk refuses deep or malformed text before anything is built, so parse
  // below only sees text already accepted.
  if (!nlohmann::json::sax_parse(text, &depth)) return depth.tooDeep ? TAnswerCheck::TooDeep : TAnswerCheck::NotJson;
  try {
    const nlohmann::json root = nlohmann::json::parse(text);
    if (!root.is_object()) return TAnswerCheck::NotJson;
    std::int64_t code = 0;
    if (const auto it = root.find(api::kMemberCode); it != root.end()) {
      // A "code" that is present but not an integer, such as "0" as text, makes the answer
      // unusable rather than counting as 0.
      if (!it->is_number_integer()) return TAnswerCheck::NotJson;
      code = it->get<std::int64_t>();
    }
    const auto data = root.find(api::kMemberData);
    // jsData and retCode are written only on success, so a failing answer leaves the caller's
    // values as they were.
    jsData = data == root.end() ? nlohmann::json() : *data;
    retCode = code;
    return TAnswerCheck::Ok;
  } catch (const nlohmann::json::exception&) {
    return TAnswerCheck::NotJson;
  }
}

bool isHexDigits(const std::wstring& text) {
  return text.find_first_not_of(L"0123456789abcdefABCDEF") == std::wstring::npos;
}

// Lower case when well formed; `malformed` gets what was given otherwise.
std::wstring readSha256(const nlohmann::json& data, std::wstring& malformed) {
  const auto it = data.find(api::kMemberSha256);
  if (it == data.end() || it->is_null()) return {};
  std::wstring given = memberText(data, api::kMemberSha256);
  // An empty string counts as no hash and is not noted, while a non-string value such as a number
  // is noted through its JSON text.
  if (it->is_string() && given.empty()) return {};
  if (it->is_string() && given.size() == kSha256Digits && isHexDigits(given)) {
    for (wchar_t& c : given) c = static_cast<wchar_t>(std::towlower(c));
    return given;
  }
  // Capped at 80 characters so a long bad value does not flood the log.
  malformed = given.substr(0, kNotedValueChars);
  return {};
}

TSignedMembers readSignedMembers(const nlohmann::json& data) {
  TSignedMembers out;
  // A null member counts as absent, and any other value that is not text is recorded as malformed.
  if (const auto it = data.find(api::kMemberVersion); it != data.end() && !it->is_null()) {
    if (it->is_string()) out.version = utf8ToWide(it->get<std::string>());
    else out.malformed.push_back(api::kMemberVersion);
  }
  // A non-negative JSON integer is stored as unsigned, so 5 passes while -5, 5.0 and "5" do not.
  // The bound of 2^53 is inclusive.
  if (const auto it = data.find(api::kMemberSize); it != data.end() && !it->is_null()) {
    // Only a whole number: "size" as text, a fraction or a negative number is not one.
    if (it->is_number_unsigned() && it->get<std::uint64_t>() <= api::kMaxSignedSize) out.size = it->get<std::uint64_t>();
    else out.malformed.push_back(api::kMemberSize);
  }
  // Unlike the other two members, a null signature counts as given: signatureGiven becomes true,
  // and null, not being text, is recorded as malformed.
  if (const auto it = data.find(api::kMemberSignature); it != data.end()) {
    out.signatureGiven = true;
    if (it->is_string()) out.signature = utf8ToWide(it->get<std::string>());
    else out.malformed.push_back(api::kMemberSignature);
  }
  return out;
}

}  // namespace

TAPI::TAPI(TApiServices services, const std::wstring& FromSource, const std::wstring& SoftId,
           const std::wstring& CurrVer, const std::wstring& KeywordID)
    : services_(std::move(services)), FSoftId(SoftId), FCurrVer(CurrVer), FKeywordID(KeywordID),
      FFromSource(FromSource) {
  // Runs in the body, after services_ and FSoftId, which getGlobalGUID reads, have been
  // initialised.
  FGuid = getGlobalGUID();
}

std::wstring TAPI::getGlobalGUID() {
  IRegistry& reg = services_.registry;
  std::wstring guid = regReadString64(reg, HKeyRoot::CurrentUser, api::kSharedGuidKey, api::kValueGuid);
  // The shared key is read first, then the product's own key. Only a newly made code is written,
  // and only to the shared key.
  if (!guid.empty()) return guid;
  guid = regReadString64(reg, HKeyRoot::CurrentUser, api::kProductKeyPrefix + FSoftId, api::kValueGuid);
  if (!guid.empty()) return guid;
  guid = newDeviceCode(services_.guids);
  regWriteString(reg, HKeyRoot::CurrentUser, api::kSharedGuidKey, api::kValueGuid, guid);
  return guid;
}

bool TAPI::getJsonObject(const std::wstring& strData, nlohmann::json& jsData, std::int64_t& retCode) {
  return parseAnswer(strData, jsData, retCode) == TAnswerCheck::Ok;
}

TAnswerCheck TAPI::readSoftDownAnswer(const std::wstring& answer, TSoftDownInfo& info) {
  nlohmann::json data;
  std::int64_t code = 0;
  const TAnswerCheck check = parseAnswer(answer, data, code);
  if (check != TAnswerCheck::Ok) return check;
  // Checked before "data", so an error answer is refused even when it carries a data object.
  if (code != 0) return TAnswerCheck::ErrorCode;
  // Without a data object there is no address to give: a failure, so the
  // caller retries rather than taking the answer as an empty address.
  if (!data.is_object()) return TAnswerCheck::NoData;
  info.url = memberText(data, api::kMemberUrl);
  info.ver = memberText(data, api::kMemberVer);
  info.sha256 = readSha256(data, info.malformedSha256);
  info.signedPart = readSignedMembers(data);
  // When "ver" is missing or empty, the signed "version" stands in, so an answer that has only the
  // signed member still gives a version.
  if (info.ver.empty() && info.signedPart.version) info.ver = *info.signedPart.version;
  return TAnswerCheck::Ok;
}

bool TAPI::GetSoftDownloadInfo(std::wstring& url, std::wstring& ver) {
  std::wstring sha256;
  return GetSoftDownloadInfo(url, ver, sha256);
}

bool TAPI::GetSoftDownloadInfo(std::wstring& url, std::wstring& ver, std::wstring& sha256) {
  std::wstring answer;
  THttpFailure why = THttpFailure::None;
  if (!httpGet(services_.http, services_.apiBase + api::kPathSoftDown,
               fillPlaceholders(api::kQuerySoftDown, {FSoftId, FFromSource}), answer, false, &why)) {
    noteFailure(api::kPathSoftDown, why);
    return false;
  }
  TSoftDownInfo info;
  const TAnswerCheck check = readSoftDownAnswer(answer, info);
  // Only a too-deep answer is noted; other refused answers return false without a line.
  if (check == TAnswerCheck::TooDeep)
    note(fillPlaceholders(api::kNoteAnswerTooDeep, {api::kPathSoftDown, std::to_wstring(api::kMaxAnswerDepth)}));
  if (check != TAnswerCheck::Ok) return false;
  if (!info.malformedSha256.empty()) note(fillPlaceholders(api::kNoteMalformedSha256, {info.malformedSha256}));
  url = info.url;
  ver = info.ver;
  sha256 = info.sha256;
  // Reports built from FCurrVer from now on carry the version just fetched.
  FCurrVer = ver;
  FSoftDown = std::move(info);
  return true;
}

void TAPI::note(const std::wstring& line) {
  if (OnNote) OnNote(line);
}

void TAPI::noteFailure(const wchar_t* path, THttpFailure why) {
  // Only size and time failures are noted; other HTTP failures pass without a line.
  if (why == THttpFailure::TooLong)
    note(fillPlaceholders(api::kNoteAnswerTooLong, {path, std::to_wstring(services_.http.maxAnswerBytes)}));
  else if (why == THttpFailure::TooSlow)
    note(fillPlaceholders(api::kNoteAnswerTooSlow, {path, std::to_wstring(services_.http.timeouts.totalMs)}));
}

std::wstring TAPI::reportQuery(const std::wstring& version) const {
  return fillPlaceholders(api::kQueryReport, {FSoftId, version, FFromSource, FGuid, FKeywordID});
}

void TAPI::send(const wchar_t* path, const std::wstring& query, bool byThread) {
  std::wstring ignored;
  THttpFailure why = THttpFailure::None;
  // The answer is discarded, and byThread is passed on to httpGet unchanged.
  httpGet(services_.http, services_.apiBase + path, query, ignored, byThread, &why);
  noteFailure(path, why);
}

void TAPI::ReportPreInstall() { send(api::kPathPreInstall, reportQuery(FCurrVer), true); }

void TAPI::ReportInstall() { send(api::kPathInstall, reportQuery(FCurrVer), true); }

void TAPI::ReportInstallFail(const std::wstring& reason, std::int64_t errCode) {
  // Keeps the low 32 bits as a signed value: 0x80070005 becomes -2147024891, while 5 stays 5.
  const auto wire = static_cast<std::int32_t>(static_cast<std::uint32_t>(errCode));
  // The empty text fills the query's proc field, and this report is sent with byThread false.
  send(api::kPathInstallFail,
       fillPlaceholders(api::kQueryInstallFail,
                 {FSoftId, FCurrVer, FFromSource, FGuid, reason, std::to_wstring(wire), L"", FKeywordID}),
       false);
}

void TAPI::ReportEvent(const std::wstring& eventName, bool byThread) {
  send(api::kPathEvent, fillPlaceholders(api::kQueryEvent, {FSoftId, FCurrVer, FFromSource, FGuid, eventName, FKeywordID}),
       byThread);
}

// Sent with byThread false, unlike the pre-install and install reports.
void TAPI::ReportInstallEnd() { ReportEvent(api::kEventInstallEnd, false); }

void TAPI::ReportUninstall(const std::wstring& localVersion) {
  if (localVersion.empty()) raiseError(api::kMsgCurrVersionNull);
  // Reports the version the caller gives rather than FCurrVer.
  send(api::kPathUninstall, reportQuery(localVersion), true);
}

}  // namespace ws
