/*
 * Builds a simulated installer environment for controller tests. Free helpers make a config JSON,
 * a password-protected zip built with the system zip tool, and a fixed set of package signers.
 * TInstallerHarness fills fake registry, disk, network, window and resource objects, and start()
 * wires them into a TInstallerPlatform that drives a fresh TFrmCommInst. Tests script server
 * answers through the serve and answer helpers. After a run they read back the dialogs, progress
 * positions, API requests and uninstall registry values that were recorded.
 */
#include "InstallerHarness.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include <nlohmann/json.hpp>

#include "common/AES.h"
#include "common/Sha256.h"
#include "common/TextHelpers.h"
#include "system/RegistryRecords.h"
#include "ui/EmbeddedPictures.h"
#include "ui/Obj_TransLang.h"
#include "ui/UntMsgBox.h"

namespace ws::testing {

namespace fs = std::filesystem;

// extra is a list of JSON members without the outer braces. It is wrapped in braces and merged
// with update, so its keys replace the defaults. For example, extra "\"RunAsAdmin\":false" turns
// that default off. An empty extra leaves the defaults unchanged, and a malformed fragment makes
// parse throw.
std::string configJson(const std::string& extra) {
  nlohmann::json config = {
      {"SoftId", "velmora_win"},   {"Title", "Velmora Setup"},     {"Version", "2.0.1.4"},
      {"BigTitle", "Velmora"},     {"Description", "Viewer"},      {"MainProg", "quorix.exe"},
      {"MainProgPath", "\\"},      {"ShortcutName", "Velmora"},    {"ProgramDirName", "Velmora"},
      {"XPSupported", false},      {"RunAsAdmin", true},           {"AfterInstBat1", "install.bat"},
      {"AfterUninstallBat", ""},   {"OpenWebsiteAfterInstall", ""}};
  if (!extra.empty()) config.update(nlohmann::json::parse("{" + extra + "}"));
  return config.dump();
}

std::string makePackage(const std::map<std::string, std::string>& files, const std::string& password) {
  std::random_device seed;
  // The directory name gets a number from random_device, so separate calls normally use separate
  // scratch directories.
  const fs::path dir = fs::temp_directory_path() / ("ws-package-" + std::to_string(seed()));
  fs::create_directories(dir / "tree");
  for (const auto& [name, content] : files) {
    const fs::path path = dir / "tree" / name;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
  }
  // zip runs inside tree, so archive entries are stored as relative paths such as
  // plugins/viewer.dll. The password is applied to every entry with -P.
  const std::string command = "cd '" + (dir / "tree").string() + "' && zip -q -r -P '" + password + "' ../p.zip .";
  std::string bytes;
  // If zip fails, an empty string is returned. The scratch directory is removed in either case.
  if (std::system(command.c_str()) == 0) {
    std::ifstream in(dir / "p.zip", std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  fs::remove_all(dir);
  return bytes;
}

// The entry names match the default config's MainProg (quorix.exe) and AfterInstBat1
// (install.bat).
std::string samplePackage() {
  return makePackage({{"quorix.exe", "MZ main program"},
                      {"install.bat", "@echo installed > marker.txt"},
                      {"plugins/viewer.dll", "MZ dll"},
                      {"data/readme.txt", "hello"}});
}

const pack::TPackageSigner& testSigner(int which) {
  // The static initializer runs once per process, so every test shares the same three key pairs.
  // Index 0 is first, 1 is second and 2 is stranger.
  static const auto signers = [] {
    std::random_device seed;
    const fs::path dir = fs::temp_directory_path() / ("ws-signers-" + std::to_string(seed()));
    fs::create_directories(dir);
    std::vector<std::unique_ptr<pack::TPackageSigner>> made;
    for (const char* name : {"first", "second", "stranger"}) {
      pack::generateKeyPair(dir / name);
      made.push_back(std::make_unique<pack::TPackageSigner>(dir / (std::string(name) + ".key")));
    }
    fs::remove_all(dir);
    return made;
  }();
  // at() throws for any which outside 0 to 2.
  return *signers.at(static_cast<std::size_t>(which));
}

TInstallerHarness::TInstallerHarness() {
  // Each build field holds the hex form of its constant enciphered under kConstantKey, not the
  // plain text.
  build.autoInstallTokenHex = encipherConstant(kAutoInstallToken, kConstantKey);
  build.displayNameIdHex[0] = encipherConstant(L"named_win", kConstantKey);
  build.displayNameIdHex[1] = encipherConstant(L"other_a", kConstantKey);
  build.displayNameIdHex[2] = encipherConstant(L"other_b", kConstantKey);
  build.displayNameKeywordHex[0] = encipherConstant(L"vlm", kConstantKey);
  build.displayNameKeywordHex[1] = encipherConstant(L"oth", kConstantKey);
  build.assocProductIdHex = encipherConstant(L"assoc_win", kConstantKey);
  build.assocFileNameHex = encipherConstant(L"assoc.exe", kConstantKey);
  // The sample skin, as the program carries it.
  for (const auto& png : fs::directory_iterator(WS_SKIN_DIR)) {
    std::ifstream in(png.path(), std::ios::binary);
    const std::wstring name = replaceAllText(utf8ToWide(png.path().stem().string()), L"@2x", ui::kDoubleSizeSuffix, true);
    resources.add(name, L"FILE", {std::istreambuf_iterator<char>(in), {}});
  }
  // The text tables, as the program carries them.
  for (const auto& [name, file] : {std::pair{L"CH", "zh.lang"}, std::pair{L"EN", "en.lang"}}) {
    std::ifstream in(fs::path(WS_LANG_DIR) / file, std::ios::binary);
    resources.add(name, ui::kResourceTypeLang, {std::istreambuf_iterator<char>(in), {}});
  }
  folders.exePath = L"C:\\Downloads\\Velmora_setup_abc.exe";
  folders.folders[kCsidlWindows] = L"C:\\Windows";
  disk.addDirectory(L"C:\\Windows\\Temp");
  disk.addFile(folders.exePath, "MZ setup");
  // 50 shifted left by 30 gives 50 GiB of free space on C:.
  disk.freeBytes[L"C:"] = 50ull << 30;
  setConfig(configJson());
  api->answer(kApiBase, {true, 200, R"({"code":0})"});
  // Each modal form is logged with its name and the caption of its lblMsg label, or an empty
  // caption if it has none. Queued dialogAnswers are used in FIFO order, and Cancel is used once
  // the queue is empty.
  windows.whileModal = [this](ui::TForm& form) {
    const auto* msg = form.find<ui::TLabel>(L"lblMsg");
    dialogs.push_back({form.name(), msg ? msg->caption() : L""});
    int answer = ui::kModalResultCancel;
    if (!dialogAnswers.empty()) {
      answer = dialogAnswers.front();
      dialogAnswers.pop_front();
    }
    form.setModalResult(answer);
  };
}

TInstallerHarness::~TInstallerHarness() = default;

void TInstallerHarness::setConfig(const std::string& json) { resources.addText(L"CONFIGFILE", L"FILE", json); }

void TInstallerHarness::serveDownload(const std::string& package, const std::wstring& url, const std::string& version) {
  // The body is built by string concatenation, so the url and version go into the JSON exactly as
  // given.
  answerSoftDown(R"({"code":0,"data":{"url":")" + wideToUtf8(url) + R"(","ver":")" + version + R"("}})");
  download->answer(url, {true, 200, package});
}

// reachable is passed as the answer's first field, where the other scripted answers pass true.
void TInstallerHarness::answerSoftDown(const std::string& body, bool reachable) {
  api->answer(std::wstring(kApiBase) + api::kPathSoftDown, {reachable, 200, body});
}

void TInstallerHarness::stampPackageKeys(std::initializer_list<int> signers) {
  std::string pem;
  // PEM keys are concatenated in the given order. For example, {0, 1} trusts first and second but
  // not stranger.
  for (int s : signers) pem += publicKeyPem(testSigner(s).publicKey());
  resources.addText(L"PACKAGEKEYS", L"FILE", pem);
}

void TInstallerHarness::serveSignedDownload(const std::string& package, int signer, const std::string& version,
                                            const std::wstring& softId, const std::string* signedPackage,
                                            bool withVer) {
  // The signed size and SHA-256 describe signedPackage when it is given, while the download still
  // serves package. This lets the signature describe bytes other than the ones delivered.
  const std::string& described = signedPackage ? *signedPackage : package;
  TSha256 sha;
  sha.update(reinterpret_cast<const std::uint8_t*>(described.data()), described.size());
  // ordered_json keeps url, then ver, then the signed members in insertion order in the dumped
  // body. Passing withVer false leaves ver out.
  nlohmann::ordered_json data = {{"url", wideToUtf8(kPackageUrl)}};
  if (withVer) data["ver"] = version;
  data.update(pack::signedMembers(testSigner(signer), softId, utf8ToWide(version), {described.size(), toHex(sha.finish())}));
  answerSoftDown(nlohmann::ordered_json({{"code", 0}, {"data", data}}).dump());
  download->answer(kPackageUrl, {true, 200, package});
}

TFrmCommInst& TInstallerHarness::start(std::vector<std::wstring> args) {
  window.reset();  // a second start on the same machine: the earlier window goes first
  // Clearing bar_ means each start records only its own progress positions.
  bar_.clear();
  THttpServices http;
  http.transport = std::make_shared<TLoggingTransport>(api, log, clock);
  // Reports go out at once, so their order is fixed.
  http.runInBackground = [](std::function<void()> body) { body(); };
  ui = std::make_unique<ui::TUiContext>(ui::TUiContext{resources, windows});
  localBoxes = std::make_unique<TLocalMessageBoxes>(boxes, *ui);
  platform = std::make_unique<TInstallerPlatform>(TInstallerPlatform{
      registry, resources, folders, disk, shell, processes, services, firewall, *localBoxes, guids, urls, diskFiles,
      logFiles, paths, diskFiles, extractionMessages, *clock, folderBrowser, app, windows, http, download, cp437ToWide, 1, nullptr,
      kApiBase, kRedirectBase, build, std::move(args)});
  // The no-op deleter stops the platform from deleting the harness-owned restartManager.
  platform->restartManager = std::shared_ptr<IRestartManager>(&restartManager, [](IRestartManager*) {});
  window = std::make_unique<TFrmCommInst>(*platform, *ui, *log);
  // The form's own onChange handler is kept and called after each position is recorded.
  auto shown = window->pbProgress->onChange;
  window->pbProgress->onChange = [this, shown](ui::TComponent* s) {
    bar_.push_back(window->pbProgress->position());
    if (shown) shown(s);
  };
  return *window;
}

void TInstallerHarness::fireAutoInstallTimer() { window->tmrAutoInst->fire(); }

void TInstallerHarness::clickInstall() { window->btnInstall->click(); }

// The first start installs; the second runs as unin.exe in kInstallDir. That file is marked locked
// under its uppercased resolved path. Dialogs from the install are cleared, so only the
// uninstaller's dialogs remain.
TFrmCommInst& TInstallerHarness::installThenStartUninstaller(std::vector<std::wstring> args) {
  start();
  clickInstall();
  const std::wstring uninstaller = std::wstring(kInstallDir) + L"\\unin.exe";
  folders.exePath = uninstaller;
  disk.locked.insert(upperCase(disk.resolve(uninstaller)));
  dialogs.clear();
  return start(std::move(args));
}

std::vector<std::wstring> TInstallerHarness::dialogMessages() const {
  std::vector<std::wstring> out;
  for (const auto& d : dialogs) out.push_back(d.message);
  return out;
}

std::vector<std::wstring> TInstallerHarness::apiRequests() const {
  std::vector<std::wstring> out;
  // The length of kApiBase is cut from the front of each URL. For example, kApiBase followed by
  // "/x?a=1" becomes "/x?a=1".
  for (const auto& r : api->requests()) out.push_back(r.url.substr(std::wstring(kApiBase).size()));
  return out;
}

std::vector<std::wstring> TInstallerHarness::apiPaths() const {
  std::vector<std::wstring> out;
  // Everything from the first '?' onward is dropped, so only the path remains.
  for (const auto& r : apiRequests()) out.push_back(r.substr(0, r.find(L'?')));
  return out;
}

std::wstring TInstallerHarness::uninstallValue(const std::wstring& name) {
  // The key uses velmora_win, the SoftId in the default config.
  return registry.stringValue(HKeyRoot::LocalMachine, uninstallKeyPath(L"velmora_win"), name);
}

bool TInstallerHarness::hasUninstallValue(const std::wstring& name) {
  return registry.value(HKeyRoot::LocalMachine, uninstallKeyPath(L"velmora_win"), name).has_value();
}

}  // namespace ws::testing
