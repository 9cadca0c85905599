#pragma once
// The one-click installation: room on the drive, the package (embedded, or
// from the address the vendor API gives), extraction, registration, the
// finish page and the first start of the product. Every failure is reported
// to the vendor API with its reason and decides the program's exit code.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "config/ConfigFile.h"
#include "controller/InstallLog.h"
#include "controller/InstallRecord.h"
#include "controller/InstallTransaction.h"
#include "controller/InstallerPlatform.h"
#include "controller/InstallerWindow.h"
#include "webapi/HttpDownload.h"

namespace ws {

namespace installtext {
inline constexpr wchar_t kStatusReadingPackage[] = L"\u6B63\u5728\u8BFB\u53D6\u5B89\u88C5\u5305\u4FE1\u606F...";  // 正在读取安装包信息...
inline constexpr wchar_t kStatusCheckingEnvironment[] = L"\u6B63\u5728\u68C0\u6D4B\u5B89\u88C5\u73AF\u5883...";  // 正在检测安装环境...
inline constexpr wchar_t kStatusStarting[] = L"\u5F00\u59CB\u5B89\u88C5...";  // 开始安装...
inline constexpr wchar_t kStatusAskingAddress[] = L"\u8054\u7F51\u68C0\u67E5\u914D\u7F6E\u4FE1\u606F...";  // 联网检查配置信息...
inline constexpr wchar_t kStatusRegistering[] = L"\u6B63\u5728\u5199\u5165\u6CE8\u518C\u4FE1\u606F...";  // 正在写入注册信息...
// "正在下载 %1 MB，%2 MB/s": %1 the megabytes received (of the total when it is
// known), %2 the speed.
inline constexpr wchar_t kStatusDownloading[] = L"\u6B63\u5728\u4E0B\u8F7D %1 MB\uFF0C%2 MB/s";
// "安装失败，请联系官网客服协助处理。即将打开客服窗口！"
inline constexpr wchar_t kMsgInstallFailed[] =
    L"\u5B89\u88C5\u5931\u8D25\uFF0C\u8BF7\u8054\u7CFB\u5B98\u7F51\u5BA2\u670D\u534F\u52A9\u5904\u7406\u3002"
    L"\u5373\u5C06\u6253\u5F00\u5BA2\u670D\u7A97\u53E3\uFF01";
// "文件解压失败，可能是被杀毒软件拦截导致，建议退出杀毒软件后重试！"
inline constexpr wchar_t kMsgExtractionFailed[] =
    L"\u6587\u4EF6\u89E3\u538B\u5931\u8D25\uFF0C\u53EF\u80FD\u662F\u88AB\u6740\u6BD2\u8F6F\u4EF6\u62E6\u622A"
    L"\u5BFC\u81F4\uFF0C\u5EFA\u8BAE\u9000\u51FA\u6740\u6BD2\u8F6F\u4EF6\u540E\u91CD\u8BD5\uFF01";
// "资源不存在,安装包已损坏!"
inline constexpr wchar_t kMsgPackageDamaged[] = L"\u8D44\u6E90\u4E0D\u5B58\u5728,\u5B89\u88C5\u5305\u5DF2\u635F\u574F!";
// "当前分区空间不足，剩余空间小于150M! 请重新选择另一分区安装"
inline constexpr wchar_t kMsgNoDiskSpace[] =
    L"\u5F53\u524D\u5206\u533A\u7A7A\u95F4\u4E0D\u8DB3\uFF0C\u5269\u4F59\u7A7A\u95F4\u5C0F\u4E8E150M! "
    L"\u8BF7\u91CD\u65B0\u9009\u62E9\u53E6\u4E00\u5206\u533A\u5B89\u88C5";
inline constexpr wchar_t kCaptionWarning[] = L"\u8B66\u544A";  // "警告"
// "网络连接异常，是否尝试重连？"
inline constexpr wchar_t kMsgRetryNetwork[] = L"\u7F51\u7EDC\u8FDE\u63A5\u5F02\u5E38\uFF0C\u662F\u5426\u5C1D\u8BD5\u91CD\u8FDE\uFF1F";
// "软件启动失败，可能是杀毒软件拦截所致！请先暂停杀毒软件再继续。是否重试？"
inline constexpr wchar_t kMsgStartFailed[] =
    L"\u8F6F\u4EF6\u542F\u52A8\u5931\u8D25\uFF0C\u53EF\u80FD\u662F\u6740\u6BD2\u8F6F\u4EF6\u62E6\u622A\u6240"
    L"\u81F4\uFF01\u8BF7\u5148\u6682\u505C\u6740\u6BD2\u8F6F\u4EF6\u518D\u7EE7\u7EED\u3002\u662F\u5426\u91CD\u8BD5\uFF1F";
// "请选择软件安装目录"
inline constexpr wchar_t kTitleChooseFolder[] = L"\u8BF7\u9009\u62E9\u8F6F\u4EF6\u5B89\u88C5\u76EE\u5F55";
// "安装目录不安全：其他用户可以修改其中的文件。请选择其他目录。"
inline constexpr wchar_t kMsgUnsafeFolder[] =
    L"\u5B89\u88C5\u76EE\u5F55\u4E0D\u5B89\u5168\uFF1A\u5176\u4ED6\u7528\u6237\u53EF\u4EE5\u4FEE\u6539"
    L"\u5176\u4E2D\u7684\u6587\u4EF6\u3002\u8BF7\u9009\u62E9\u5176\u4ED6\u76EE\u5F55\u3002";
}  // namespace installtext

namespace reason {
inline constexpr wchar_t kCreateResFile[] = L"CreateResFile";
inline constexpr wchar_t kGetSoftDownloadInfo[] = L"GetSoftDownloadInfo";
inline constexpr wchar_t kUrlEmpty[] = L"url_empty";
inline constexpr wchar_t kDownloadZipFail[] = L"download_zip_fail";
inline constexpr wchar_t kZipFileNotExist[] = L"zip_file_not_exist";
inline constexpr wchar_t kUnzipFailed[] = L"unzip_failed";
inline constexpr wchar_t kRunExeFailed[] = L"run_exe_failed";
// The package arrived whole but is not the one the vendor API named.
inline constexpr wchar_t kZipHashMismatch[] = L"zip_hash_mismatch";
// The program carries package keys and the answer is not signed with one of them for this product.
inline constexpr wchar_t kZipSignatureInvalid[] = L"zip_signature_invalid";
// Validly signed, but older than the installed product (and downgrades are not allowed).
inline constexpr wchar_t kZipVersionOlder[] = L"zip_version_older";
}  // namespace reason

inline constexpr wchar_t kPackagePassword[] = L"415263";
inline constexpr wchar_t kPackageExtension[] = L".zip";
inline constexpr std::uint64_t kRequiredFreeMB = 200;
inline constexpr std::uint64_t kFallbackDriveFreeMB = 150;
inline constexpr int kBarDownloadStart = 10;
inline constexpr int kBarExtractStart = 80;
inline constexpr int kBarRegistered = 95;
inline constexpr int kBarFull = 100;
// A silent run has nobody to answer the network retry question: it asks for
// the download address again by itself, after each of these pauses.
inline constexpr unsigned kSilentAddressRetryPausesMs[] = {2000, 4000, 8000};

// The first drive from C: to Z: with more than 150 MiB free to the user, as
// "D:"; empty when there is none.
std::wstring findDriveWithFreeSpace(IFileSystem& files);
// 80 + 15 * percent / 100.
int extractionBarPosition(int percent);
// The status line while the package downloads, after the pattern kStatusDownloading.
std::wstring downloadStatusText(std::int64_t received, std::int64_t total, std::int64_t bytesPerSecond,
                                const std::wstring& pattern = installtext::kStatusDownloading);

struct TInstallFailure;

class TInstallWorkflow {
public:
  TInstallWorkflow(TInstallerPlatform& platform, TConfigFile& config, TInstallerState& state,
                   TServiceObjects& objects, THttpDownloader& download, IInstallerWindow& window, TInstallLog& log);

  // btnInstallClick: runs to its end; failures end in a report and an exit code.
  void run();

  // The download's progress events.
  void IdHTTP1WorkBegin(std::int64_t workCountMax);
  void IdHTTP1Work(std::int64_t workCount);
  void idhtp1WorkFinish() {}
  void unzipPercentDone(int percent);

private:
  void showProgressPage();
  bool checkFreeSpace();
  bool secureInstallFolder();
  void reportInstallStarted();
  bool obtainPackage();
  bool createPackageFile(const TInstallFailure& failure);
  bool writeEmbeddedPackage();
  bool askDownloadAddress(std::wstring& url);
  void retryDownloadInfo(std::wstring& url, std::wstring& version);
  bool checkSignedAnswer();
  bool downloadPackage(const std::wstring& url);
  // Extraction, the upgrade's leftovers and registration, as one transaction.
  bool installTransacted();
  void beginTransaction();
  // Before the files are replaced: the product's service and what runs from the folder.
  void stopFolderPrograms();
  void restartFolderPrograms();
  void rollBack(const std::wstring& why);
  bool extract();
  bool acceptInstallPath();
  bool openRecord();
  bool recordKeptCurrent();
  bool removeLeftovers();
  bool registerProduct();
  void finishProgress();
  void startMainProgram();
  void startElevated(const std::wstring& mainProg, const std::wstring& name);
  void startAsDesktopUser(const std::wstring& mainProg, const std::wstring& name);
  void allowThroughFirewall(const std::wstring& program);
  void fail(const TInstallFailure& failure, long errorCode = 0);
  void status(const std::wstring& text, bool processMessages = true);
  // Keeps the window alive for ms milliseconds.
  void pumpFor(unsigned ms);
  // True when the run was asked to stop: it ends here, between two steps.
  bool stopped();
  // From inside the download's and the extraction's callbacks: ends the transfer when asked to stop.
  void throwIfStopped() const;
  void runBar(int from, int to);

  TInstallerPlatform& p_;
  TConfigFile& config_;
  TInstallerState& state_;
  TServiceObjects& objects_;
  THttpDownloader& download_;
  IInstallerWindow& window_;
  TInstallLog& log_;
  // The run's own folder (administrators only) and the package held open in
  // it; both go when the run ends, however it ends (the package first).
  struct TRunFolder {
    IFileSystem& files;
    std::wstring path;
    ~TRunFolder() {
      if (!path.empty()) files.remove(path, true);
    }
  } runFolder_{p_.files, {}};
  std::unique_ptr<IHeldFile> package_;
  std::uint64_t downloadStartMs_ = 0;
  std::uint64_t lastStatusMs_ = 0;
  std::uint64_t lastPumpMs_ = 0;
  std::int64_t received_ = 0;
  // What an earlier installation into the folder wrote, and how the folder is used.
  std::optional<TInstallRecord> earlier_;
  TFolderUse use_ = TFolderUse::Own;
  std::unique_ptr<TFolderPrograms> folderPrograms_;
  std::unique_ptr<TInstallTransaction> transaction_;
  // After the transaction: an error that ends the workflow lets go of the
  // record before the transaction is rolled back.
  TInstallRecordWriter record_;
  bool restartNeeded_ = false;
  std::wstring packageSha256_;
  std::int64_t packageSize_ = -1;
  std::uint64_t installedBytes_ = 0;
};

}  // namespace ws
