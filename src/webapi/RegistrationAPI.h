#pragma once
// The installer's client of the vendor API: the device code, the package's
// download address and the install-funnel reports.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/Registry.h"
#include "system/DeviceCode.h"
#include "webapi/HttpUtils.h"

namespace ws {

namespace api {
inline constexpr wchar_t kPathSoftDown[] = L"/api/config/soft_down";
inline constexpr wchar_t kPathPreInstall[] = L"/api/report/preinstall";
inline constexpr wchar_t kPathInstall[] = L"/api/report/install";
inline constexpr wchar_t kPathInstallFail[] = L"/api/report/install_fail";
inline constexpr wchar_t kPathEvent[] = L"/api/report/event";
inline constexpr wchar_t kPathUninstall[] = L"/api/report/uninstall";

inline constexpr wchar_t kQuerySoftDown[] = L"soft_id=%s&source=%s";
inline constexpr wchar_t kQueryReport[] = L"soft_id=%s&curr_ver=%s&source=%s&device_code=%s&kid=%s";
inline constexpr wchar_t kQueryInstallFail[] =
    L"soft_id=%s&curr_ver=%s&source=%s&device_code=%s&reason=%s&err=%d&proc=%s&kid=%s";
inline constexpr wchar_t kQueryEvent[] = L"soft_id=%s&curr_ver=%s&source=%s&device_code=%s&event_id=%s&kid=%s";

inline constexpr wchar_t kEventInstallEnd[] = L"install_end";
inline constexpr wchar_t kMsgCurrVersionNull[] = L"curr version=null";

inline constexpr wchar_t kSharedGuidKey[] = L"SOFTWARE\\zqglobal";
inline constexpr wchar_t kProductKeyPrefix[] = L"SOFTWARE\\";
inline constexpr wchar_t kValueGuid[] = L"guid";

inline constexpr char kMemberCode[] = "code";
inline constexpr char kMemberData[] = "data";
inline constexpr char kMemberUrl[] = "url";
inline constexpr char kMemberVer[] = "ver";
inline constexpr char kMemberSha256[] = "sha256";
// What a signed answer adds: the version, size and hash it vouches for, and the signature.
inline constexpr char kMemberVersion[] = "version";
inline constexpr char kMemberSize[] = "size";
inline constexpr char kMemberSignature[] = "signature";
// The largest size a JSON number carries exactly.
inline constexpr std::uint64_t kMaxSignedSize = 1ull << 53;

// The vendor's answers are a few levels deep; a deeper one is hostile and is
// refused before any value is built from it.
inline constexpr int kMaxAnswerDepth = 32;

// Lines for the install log (OnNote).
inline constexpr wchar_t kNoteMalformedSha256[] = L"soft_down: \"sha256\" is not 64 hexadecimal digits, not checked: %s";
inline constexpr wchar_t kNoteAnswerTooDeep[] = L"%s: answer nested deeper than %d levels, refused";
inline constexpr wchar_t kNoteAnswerTooLong[] = L"%s: answer longer than %d bytes, refused";
inline constexpr wchar_t kNoteAnswerTooSlow[] = L"%s: answer not complete within %d ms, given up";
}  // namespace api

// The members a package signature covers, as the answer gives them; only a
// program that carries package keys relies on them.
struct TSignedMembers {
  std::optional<std::wstring> version;    // "version", when a text
  std::optional<std::uint64_t> size;      // "size", when a whole number from 0 to kMaxSignedSize
  std::optional<std::wstring> signature;  // "signature", when a text
  bool signatureGiven = false;            // "signature" is there, in any form
  std::vector<std::string> malformed;     // those of the three given in another form
};

// What a soft_down answer says, read without trusting it.
struct TSoftDownInfo {
  std::wstring url, ver;         // ver: "ver", or "version" when the answer has no "ver"
  std::wstring sha256;           // 64 lower-case hexadecimal digits, or empty
  std::wstring malformedSha256;  // the "sha256" given when it was not usable (shortened)
  TSignedMembers signedPart;
};

enum class TAnswerCheck { Ok, NotJson, TooDeep, ErrorCode, NoData };

struct TApiServices {
  IRegistry& registry;
  IGuidGenerator& guids;
  THttpServices http;
  std::wstring apiBase;  // scheme and host, e.g. WS_API_BASE
};

class TAPI {
public:
  // Determines the device code, creating and storing one when the machine has none.
  TAPI(TApiServices services, const std::wstring& FromSource, const std::wstring& SoftId,
       const std::wstring& CurrVer, const std::wstring& KeywordID);

  // Says what is worth a line in the install log: a refused answer, a
  // malformed package hash. Called on the thread that called the operation.
  std::function<void(const std::wstring&)> OnNote;

  std::wstring getGlobalGUID();
  // False (out-values and the current version untouched) when the request
  // fails, the answer is not JSON or too deep, "code" is not 0 or "data" is
  // not an object.
  bool GetSoftDownloadInfo(std::wstring& url, std::wstring& ver);
  // sha256: the package's hash in lower case when "data" holds a well-formed
  // one, else empty (a malformed one is noted).
  bool GetSoftDownloadInfo(std::wstring& url, std::wstring& ver, std::wstring& sha256);
  // The whole of the last answer GetSoftDownloadInfo took; empty before.
  const TSoftDownInfo& softDownInfo() const { return FSoftDown; }
  void ReportPreInstall();
  void ReportInstall();
  // errCode is a system error code; the top bit set makes it negative on the wire.
  void ReportInstallFail(const std::wstring& reason, std::int64_t errCode);
  void ReportEvent(const std::wstring& eventName, bool byThread);
  void ReportInstallEnd();
  // Raises EAppError "curr version=null" for an empty version.
  void ReportUninstall(const std::wstring& localVersion);

  // Strict JSON, nested at most kMaxAnswerDepth deep. jsData: member "data"
  // (null when absent); retCode: "code" (0 when absent).
  static bool getJsonObject(const std::wstring& strData, nlohmann::json& jsData, std::int64_t& retCode);
  static TAnswerCheck readSoftDownAnswer(const std::wstring& answer, TSoftDownInfo& info);

  const std::wstring& currVer() const { return FCurrVer; }
  const std::wstring& deviceCode() const { return FGuid; }

private:
  void send(const wchar_t* path, const std::wstring& query, bool byThread);
  void noteFailure(const wchar_t* path, THttpFailure why);
  void note(const std::wstring& line);
  std::wstring reportQuery(const std::wstring& version) const;

  TApiServices services_;
  std::wstring FSoftId, FCurrVer, FKeywordID, FFromSource, FGuid;
  TSoftDownInfo FSoftDown;
};

}  // namespace ws
