#pragma once
// The main window on fakes of every platform piece: a whole start-up and
// installation run natively, with real extraction of a real package.
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "controller/InstallerTexts.h"
#include "controller/UntMain.h"
#include "fakes/FakeControllerPlatform.h"
#include "fakes/FakeDiskFiles.h"
#include "fakes/FakeFileStore.h"
#include "fakes/FakeFileSystem.h"
#include "fakes/FakeFirewall.h"
#include "fakes/FakeGuidGenerator.h"
#include "fakes/FakeHttpTransport.h"
#include "fakes/FakeMessageBoxes.h"
#include "fakes/FakeMessageDispatcher.h"
#include "fakes/FakePathResolver.h"
#include "fakes/FakeProcesses.h"
#include "fakes/FakeRegistry.h"
#include "fakes/FakeResources.h"
#include "fakes/FakeRestartManager.h"
#include "fakes/FakeServiceControl.h"
#include "fakes/FakeShell.h"
#include "fakes/FakeSystemFolders.h"
#include "fakes/FakeUrlOpener.h"
#include "fakes/FakeWindowSystem.h"
#include "setup-pack/PackageSigning.h"

namespace ws::testing {

inline constexpr wchar_t kApiBase[] = L"http://api.test";
inline constexpr wchar_t kRedirectBase[] = L"http://www.test";
inline constexpr wchar_t kPackageUrl[] = L"http://dl.test/velmora.zip";
inline constexpr wchar_t kLocalAppData[] = L"C:\\Users\\tester\\AppData\\Local";
inline constexpr wchar_t kInstallDir[] = L"C:\\Users\\tester\\AppData\\Local\\Velmora";
inline constexpr wchar_t kPackagePath[] = L"C:\\Users\\tester\\AppData\\Local\\Temp\\velmora_win.zip";
inline constexpr wchar_t kAutoInstallToken[] = L"tok-123";

// The configuration every test starts from; `extra` members are added or replace.
std::string configJson(const std::string& extra = {});
// A ZIP archive of these files made by the real zip tool, with folder entries.
std::string makePackage(const std::map<std::string, std::string>& files, const std::string& password = "415263");
// The package the tests install: the main program, a script, a DLL, a folder.
std::string samplePackage();

// Signers made once for the test program; the installer knows none of them
// until a test stamps its public key in.
const pack::TPackageSigner& testSigner(int which);

// One shown dialog: the form's name and its message.
struct TShownDialog {
  std::wstring form;
  std::wstring message;
};

class TInstallerHarness {
public:
  TInstallerHarness();
  ~TInstallerHarness();

  void setConfig(const std::string& json);
  // soft_down answers with this address and version; the package is served there.
  void serveDownload(const std::string& package, const std::wstring& url = kPackageUrl,
                     const std::string& version = "3.1.0");
  void answerSoftDown(const std::string& body, bool reachable = true);
  // The public keys of these test signers, as the packer stamps them.
  void stampPackageKeys(std::initializer_list<int> signers);
  // A soft_down answer signed by a test signer, naming `signedPackage` (by
  // default the package served) for this soft id and version; `package` is served.
  void serveSignedDownload(const std::string& package, int signer, const std::string& version = "3.1.0",
                           const std::wstring& softId = L"velmora_win", const std::string* signedPackage = nullptr,
                           bool withVer = true);

  // Creates the main window (FormCreate runs) with these arguments.
  TFrmCommInst& start(std::vector<std::wstring> args = {});
  // The automatic start's timer firing, as the message loop would.
  void fireAutoInstallTimer();
  void clickInstall();
  // Installs with one click (serve the package first), then starts the installed
  // uninstaller (running, so its file cannot be deleted) with these arguments.
  TFrmCommInst& installThenStartUninstaller(std::vector<std::wstring> args = {});

  // The API requests in the order they were sent: "<path>?<query>".
  std::vector<std::wstring> apiRequests() const;
  std::vector<std::wstring> apiPaths() const;
  std::vector<std::wstring> logLines() const { return log->lines(); }
  // The messages of the skinned dialogs shown, in order.
  std::vector<std::wstring> dialogMessages() const;
  std::wstring uninstallValue(const std::wstring& name);
  bool hasUninstallValue(const std::wstring& name);
  // Positions pbProgress took, in order.
  const std::vector<int>& barPositions() const { return bar_; }

  fakes::FakeRegistry registry;
  fakes::FakeResources resources;
  fakes::FakeSystemFolders folders;
  fakes::FakeFileSystem disk;
  fakes::FakeShell shell{disk};
  fakes::FakeProcesses processes;
  fakes::FakeRestartManager restartManager{processes};
  fakes::FakeServiceControl services;
  fakes::FakeFirewall firewall;
  fakes::FakeMessageBoxes boxes;
  fakes::FakeGuidGenerator guids;
  fakes::FakeUrlOpener urls;
  fakes::FakeDiskFiles diskFiles{disk};
  fakes::FakeFileStore logFiles;
  fakes::FakePathResolver paths;
  fakes::FakeMessageDispatcher extractionMessages;
  std::shared_ptr<fakes::FakeClock> clock = std::make_shared<fakes::FakeClock>();
  fakes::FakeFolderBrowser folderBrowser;
  fakes::FakeApplication app;
  fakes::FakeWindowSystem windows;
  std::shared_ptr<fakes::FakeHttpTransport> api = std::make_shared<fakes::FakeHttpTransport>();
  std::shared_ptr<fakes::FakeHttpTransport> download = std::make_shared<fakes::FakeHttpTransport>();
  std::shared_ptr<TInstallLog> log = std::make_shared<TInstallLog>(clock);
  TBuildData build;

  // Answers of the skinned dialogs in order (modal results); then 2.
  std::deque<int> dialogAnswers;
  std::vector<TShownDialog> dialogs;
  std::unique_ptr<ui::TUiContext> ui;
  // The platform's boxes in the window's language, as the program has them.
  std::unique_ptr<TLocalMessageBoxes> localBoxes;
  std::unique_ptr<TInstallerPlatform> platform;
  std::unique_ptr<TFrmCommInst> window;

private:
  std::vector<int> bar_;
};

}  // namespace ws::testing
