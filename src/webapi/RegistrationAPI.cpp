#include "webapi/RegistrationAPI.h"

#include <initializer_list>

#include "common/AppError.h"
#include "common/RegistryString.h"
#include "common/TextHelpers.h"

namespace ws {
namespace {

// Fills "%s" and "%d" in order; values go in exactly as given.
std::wstring fillQuery(const std::wstring& format, std::initializer_list<std::wstring> values) {
  std::wstring out;
  auto next = values.begin();
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] == L'%' && i + 1 < format.size() && (format[i + 1] == L's' || format[i + 1] == L'd') &&
        next != values.end()) {
      out += *next++;
      ++i;
    } else {
      out += format[i];
    }
  }
  return out;
}

std::wstring memberText(const nlohmann::json& object, const char* name) {
  const auto it = object.find(name);
  if (it == object.end() || it->is_null()) return {};
  if (it->is_string()) return utf8ToWide(it->get<std::string>());
  return utf8ToWide(it->dump());
}

}  // namespace

TAPI::TAPI(TApiServices services, const std::wstring& FromSource, const std::wstring& SoftId,
           const std::wstring& CurrVer, const std::wstring& KeywordID)
    : services_(std::move(services)), FSoftId(SoftId), FCurrVer(CurrVer), FKeywordID(KeywordID),
      FFromSource(FromSource) {
  FGuid = getGlobalGUID();
}

std::wstring TAPI::getGlobalGUID() {
  IRegistry& reg = services_.registry;
  std::wstring guid = regReadString64(reg, HKeyRoot::CurrentUser, api::kSharedGuidKey, api::kValueGuid);
  if (!guid.empty()) return guid;
  guid = regReadString64(reg, HKeyRoot::CurrentUser, api::kProductKeyPrefix + FSoftId, api::kValueGuid);
  if (!guid.empty()) return guid;
  guid = newDeviceCode(services_.guids);
  regWriteString(reg, HKeyRoot::CurrentUser, api::kSharedGuidKey, api::kValueGuid, guid);
  return guid;
}

bool TAPI::getJsonObject(const std::wstring& strData, nlohmann::json& jsData, std::int64_t& retCode) {
  if (strData.empty()) return false;
  try {
    const nlohmann::json root = nlohmann::json::parse(wideToUtf8(strData));
    if (!root.is_object()) return false;
    std::int64_t code = 0;
    if (const auto it = root.find(api::kMemberCode); it != root.end()) {
      if (!it->is_number_integer()) return false;
      code = it->get<std::int64_t>();
    }
    const auto data = root.find(api::kMemberData);
    jsData = data == root.end() ? nlohmann::json() : *data;
    retCode = code;
    return true;
  } catch (const nlohmann::json::exception&) {
    return false;
  }
}

bool TAPI::GetSoftDownloadInfo(std::wstring& url, std::wstring& ver) {
  std::wstring answer;
  if (!httpGet(services_.http, services_.apiBase + api::kPathSoftDown,
               fillQuery(api::kQuerySoftDown, {FSoftId, FFromSource}), answer, false))
    return false;
  nlohmann::json data;
  std::int64_t code = 0;
  if (!getJsonObject(answer, data, code) || code != 0) return false;
  // Without a data object there is no address to give: a failure, so the
  // caller retries rather than taking the answer as an empty address.
  if (!data.is_object()) return false;
  url = memberText(data, api::kMemberUrl);
  ver = memberText(data, api::kMemberVer);
  FCurrVer = ver;
  return true;
}

std::wstring TAPI::reportQuery(const std::wstring& version) const {
  return fillQuery(api::kQueryReport, {FSoftId, version, FFromSource, FGuid, FKeywordID});
}

void TAPI::send(const wchar_t* path, const std::wstring& query, bool byThread) {
  std::wstring ignored;
  httpGet(services_.http, services_.apiBase + path, query, ignored, byThread);
}

void TAPI::ReportPreInstall() { send(api::kPathPreInstall, reportQuery(FCurrVer), true); }

void TAPI::ReportInstall() { send(api::kPathInstall, reportQuery(FCurrVer), true); }

void TAPI::ReportInstallFail(const std::wstring& reason, std::int64_t errCode) {
  const auto wire = static_cast<std::int32_t>(static_cast<std::uint32_t>(errCode));
  send(api::kPathInstallFail,
       fillQuery(api::kQueryInstallFail,
                 {FSoftId, FCurrVer, FFromSource, FGuid, reason, std::to_wstring(wire), L"", FKeywordID}),
       false);
}

void TAPI::ReportEvent(const std::wstring& eventName, bool byThread) {
  send(api::kPathEvent, fillQuery(api::kQueryEvent, {FSoftId, FCurrVer, FFromSource, FGuid, eventName, FKeywordID}),
       byThread);
}

void TAPI::ReportInstallEnd() { ReportEvent(api::kEventInstallEnd, false); }

void TAPI::ReportUninstall(const std::wstring& localVersion) {
  if (localVersion.empty()) raiseError(api::kMsgCurrVersionNull);
  send(api::kPathUninstall, reportQuery(localVersion), true);
}

}  // namespace ws
