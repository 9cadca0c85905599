/*
 * Tests registerSoftware, the step after the files are in place, against the harness fakes for
 * disk, registry, shell, processes, services and message boxes. Each test builds a TConfigFile
 * from configJson plus extra members, registers into D:\Velmora and checks what landed:
 * associations, DLL registration through regsvr32, start with Windows through the Run key or a
 * service, shortcuts and uninstall values, copies of config.dat and unin.exe, and programs started
 * afterwards. The fixture starts the harness and places the main program both at the target root
 * and under bin.
 */
#include <gtest/gtest.h>

#include <optional>

#include "InstallerHarness.h"
#include "common/TextHelpers.h"
#include "controller/InstallSteps.h"
#include "system/Processes.h"
#include "system/RegistryRecords.h"

namespace ws::testing {
namespace {

constexpr wchar_t kTarget[] = L"D:\\Velmora";

class RegisterSoftwareTest : public ::testing::Test {
protected:
  RegisterSoftwareTest() {
    h.start();
    // Both copies exist so that configs with and without MainProgPath find the main program.
    h.disk.addFile(L"D:\\Velmora\\quorix.exe", "MZ");
    h.disk.addFile(L"D:\\Velmora\\bin\\quorix.exe", "MZ");
  }
  void registerWith(const std::string& extra) {
    // Each call replaces config and registers again in the same harness, so effects of earlier
    // calls stay in the fakes; 0x77 reappears as the owner of shell executes.
    config = std::make_unique<TConfigFile>(utf8ToWide(configJson(extra)), true, h.registry, h.folders);
    registerSoftware({*h.platform, *config, kTarget, L"C:\\Downloads\\", h.folders.exePath, 0x77, *h.log});
  }
  std::vector<fakes::FakeShell::Execute> executesOf(const std::wstring& file) const {
    // Keeps only the recorded shell executes of one file.
    std::vector<fakes::FakeShell::Execute> out;
    for (const auto& e : h.shell.executes)
      if (e.file == file) out.push_back(e);
    return out;
  }

  TInstallerHarness h;
  std::unique_ptr<TConfigFile> config;
};

TEST_F(RegisterSoftwareTest, PathsAndNames) {
  // The DLL path is joined to its folder and quoted for spaces; a class name is the extension
  // without its dot followed by "File".
  EXPECT_EQ(regsvr32Parameters(L"D:\\V", L"a b.dll"), L"/s-  \"D:\\V\\a b.dll\"");
  EXPECT_EQ(associationClassName(L".zip"), L"zipFile");
  registerWith("\"MainProgPath\":\"\\\\bin\\\\\",\"ServiceExeFileName\":\"svc.exe\"");
  // MainProgPath "\bin\" goes between the target and the program name, and the service program
  // sits in that same folder.
  EXPECT_EQ(getMainProgPath(*config, kTarget), L"D:\\Velmora\\bin\\quorix.exe");
  EXPECT_EQ(serviceProgramPath(*config, kTarget), L"D:\\Velmora\\bin\\svc.exe");
}

TEST_F(RegisterSoftwareTest, Associations) {
  // An empty list registers nothing; the next registration in the same harness adds both classes.
  registerWith("\"AssociatedExts\":\"\"");
  EXPECT_FALSE(h.registry.keyExists(HKeyRoot::ClassesRoot, L".zip"));
  registerWith("\"AssociatedExts\":\".zip|.rar\"");
  for (const auto& [ext, cls] : {std::pair{L".zip", L"zipFile"}, std::pair{L".rar", L"rarFile"}}) {
    EXPECT_EQ(h.registry.stringValue(HKeyRoot::ClassesRoot, ext, L""), cls);
    // Each class opens files with the quoted main program and a quoted "%1".
    EXPECT_EQ(h.registry.stringValue(HKeyRoot::ClassesRoot, std::wstring(cls) + L"\\shell\\open\\command", L""),
              L"\"D:\\Velmora\\quorix.exe\" \"%1\"");
  }
}

TEST_F(RegisterSoftwareTest, DllsOnlyWhenNamed) {
  // An empty RegDllName is skipped, so only RegDllName2 reaches regsvr32.
  registerWith("\"RegDllName\":\"\",\"RegDllName2\":\"two.dll\"");
  ASSERT_EQ(h.processes.launches.size(), 2u);  // regsvr32, then the after-install script
  const TProcessStart& regsvr32 = h.processes.launches[0].start;
  EXPECT_EQ(regsvr32.applicationName, L"C:\\Windows\\System32\\regsvr32.exe") << "by its full path";
  EXPECT_EQ(regsvr32.commandLine, L"\"C:\\Windows\\System32\\regsvr32.exe\" /s-  \"D:\\Velmora\\two.dll\"");
  EXPECT_EQ(regsvr32.showState, kSwHide);
  EXPECT_TRUE(executesOf(kRegsvr32).empty()) << "not through the shell";
  EXPECT_TRUE(h.processes.open.empty());
}

TEST_F(RegisterSoftwareTest, StartWithWindows) {
  struct Case {
    const char* extra;
    bool runValue;
    const wchar_t* service;   // created, or null
    bool nameMissing;
    bool silent = false;  // the message is then only logged
  };
  // RunAtStartup false wins over a service setup; true alone writes the Run value; with a service
  // it creates and starts the service instead; an empty service name creates nothing and reports
  // the missing name, in a box unless silent and in the log always.
  const Case cases[] = {
      {"\"RunAtStartup\":false,\"StartupByService\":true,\"ServiceName\":\"VSvc\"", false, nullptr, false},
      {"\"RunAtStartup\":true", true, nullptr, false},
      {"\"RunAtStartup\":true,\"StartupByService\":true,\"ServiceName\":\"VSvc\",\"ServiceExeFileName\":\"svc.exe\"",
       false, L"VSvc", false},
      {"\"RunAtStartup\":true,\"StartupByService\":true,\"ServiceName\":\"\"", false, nullptr, true},
      {"\"RunAtStartup\":true,\"StartupByService\":true,\"ServiceName\":\"\"", false, nullptr, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.extra) + (c.silent ? " silent" : ""));
    // A fresh harness per case keeps Run values and services of one case from the next.
    TInstallerHarness run;
    run.start();
    auto cfg = std::make_unique<TConfigFile>(utf8ToWide(configJson(c.extra)), true, run.registry, run.folders);
    registerSoftware(
        {*run.platform, *cfg, kTarget, L"C:\\Downloads\\", run.folders.exePath, 0, *run.log, 0, c.silent});
    EXPECT_EQ(run.registry.stringValue(HKeyRoot::CurrentUser, kRunKey, L"velmora_win"),
              c.runValue ? L"\"D:\\Velmora\\quorix.exe\"" : L"");
    if (c.service) {
      ASSERT_NE(run.services.find(c.service), nullptr);
      EXPECT_EQ(run.services.find(c.service)->config.binaryPath, L"\"D:\\Velmora\\svc.exe\"") << "quoted";
      EXPECT_EQ(run.services.find(c.service)->state, TServiceState::Running);
    }
    EXPECT_EQ(run.boxes.texts(), c.nameMissing && !c.silent ? std::vector<std::wstring>{kMsgServiceNameMissing}
                                                            : std::vector<std::wstring>{});
    bool logged = false;
    // ends_with allows for the log's own prefix before the message.
    for (const auto& l : run.logLines()) logged = logged || l.ends_with(kMsgServiceNameMissing);
    EXPECT_EQ(logged, c.nameMissing);
  }
}

// The uninstaller's record must name a file before the file exists, so that no
// moment leaves a file in the folder that the record does not know.
TEST_F(RegisterSoftwareTest, FilesAnnouncedBeforeTheyAreWritten) {
  h.disk.addFile(L"C:\\Downloads\\config.dat", "cfg");
  config = std::make_unique<TConfigFile>(utf8ToWide(configJson()), true, h.registry, h.folders);
  std::vector<std::pair<std::wstring, bool>> announced;  // path, already there
  registerSoftware({*h.platform, *config, kTarget, L"C:\\Downloads\\", h.folders.exePath, 0x77, *h.log, 0, false,
                    [&](const std::wstring& relative) {
                      // Records whether the file already existed when announced; false for both
                      // shows each announcement precedes its write.
                      announced.push_back({relative, h.disk.exists(std::wstring(kTarget) + L"\\" + relative)});
                    }});
  EXPECT_EQ(announced, (std::vector<std::pair<std::wstring, bool>>{{L"unin.exe", false}, {L"config.dat", false}}));
  EXPECT_TRUE(h.disk.exists(L"D:\\Velmora\\unin.exe") && h.disk.exists(L"D:\\Velmora\\config.dat"));
}

TEST_F(RegisterSoftwareTest, MissingMainProgram) {
  // Without the main program no program shortcut is made, yet the uninstall shortcut is, and
  // DisplayIcon still names the program.
  h.disk.deleteFile(L"D:\\Velmora\\quorix.exe");
  registerWith("");
  const std::wstring programs = L"C:\\Users\\tester\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Velmora\\";
  EXPECT_FALSE(h.shell.linkAt(programs + L"Velmora.lnk"));
  EXPECT_TRUE(h.shell.linkAt(programs + kUninstallShortcutName + L".lnk"));
  EXPECT_EQ(h.uninstallValue(L"DisplayIcon"), L"\"D:\\Velmora\\quorix.exe\"");
}

TEST_F(RegisterSoftwareTest, ConfigDatBesideTheSetupProgram) {
  registerWith("");
  // Nothing is copied until config.dat appears beside the setup program; the next registration
  // copies its content.
  EXPECT_FALSE(h.disk.exists(L"D:\\Velmora\\config.dat"));
  h.disk.addFile(L"C:\\Downloads\\config.dat", "cfg");
  registerWith("");
  EXPECT_EQ(h.disk.content(L"D:\\Velmora\\config.dat"), "cfg");
}

// An installer that carries its package writes the uninstaller the packer
// embedded beside it (the program without the package) as unin.exe, else a
// copy of itself; a failed write leaves no partial file and stops nothing.
TEST_F(RegisterSoftwareTest, UninstallerIsWrittenWithoutThePackage) {
  const struct {
    const char* what;
    const char* embedded;  // the uninstaller resource, or none
    long writeError;
    std::optional<std::string> written;
  } cases[] = {
      {"no uninstaller embedded", nullptr, 0, "MZ setup"},
      {"an uninstaller embedded", "MZ uninstaller", 0, "MZ uninstaller"},
      {"the disk is full", "MZ uninstaller", 112, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TInstallerHarness run;
    run.start();
    // The ZIPFILE resource marks the installer as carrying its package; an UNINSTALLER resource,
    // when present, is what is written as unin.exe.
    run.resources.addText(L"ZIPFILE", L"FILE", "PK package");
    if (c.embedded) run.resources.addText(L"UNINSTALLER", L"FILE", c.embedded);
    // An earlier unin.exe exists so the failing case shows that a failed write leaves no unin.exe
    // at all, not the earlier one.
    run.disk.addFile(L"D:\\Velmora\\unin.exe", "an earlier uninstaller");
    run.disk.failWritesWith = c.writeError;
    auto cfg = std::make_unique<TConfigFile>(utf8ToWide(configJson()), true, run.registry, run.folders);
    registerSoftware({*run.platform, *cfg, kTarget, L"C:\\Downloads\\", run.folders.exePath, 0, *run.log});
    // Without an embedded uninstaller the setup program's own content, "MZ setup" in the harness,
    // is written.
    EXPECT_EQ(run.disk.content(L"D:\\Velmora\\unin.exe"), c.written);
    EXPECT_TRUE(run.hasUninstallValue(L"DisplayName")) << "the steps after it ran";
  }
}

TEST_F(RegisterSoftwareTest, ProgramsStartedAfterwards) {
  // With this SoftId registration also runs assoc.exe from the target with "asso" through the
  // shell, owned by window 0x77; RunParamForSetting starts the main program once with that
  // parameter, shown normally.
  registerWith("\"SoftId\":\"assoc_win\",\"RunParamForSetting\":\"/setting\",\"AfterInstBat1\":\"a.bat\","
               "\"AfterInstBat2\":\"b.bat\"");
  const auto assoc = executesOf(L"D:\\Velmora\\assoc.exe");
  ASSERT_EQ(assoc.size(), 1u);
  EXPECT_EQ(assoc[0].params, L"asso");
  EXPECT_EQ(assoc[0].owner, 0x77u);
  const auto settings = executesOf(L"D:\\Velmora\\quorix.exe");
  ASSERT_EQ(settings.size(), 1u);
  EXPECT_EQ(settings[0].params, L"/setting");
  EXPECT_EQ(settings[0].show, kSwShowNormal);
  // The scripts through the system's command interpreter, not the shell's association for ".bat".
  EXPECT_EQ(h.shell.executes.size(), 2u);
  ASSERT_EQ(h.processes.launches.size(), 2u);
  // Comparing with scriptCommandLine keeps the test independent of the exact interpreter command
  // it builds from the system folder and script path.
  EXPECT_EQ(h.processes.launches[0].start.commandLine, scriptCommandLine(L"C:\\Windows\\System32", L"D:\\Velmora\\a.bat"));
  EXPECT_EQ(h.processes.launches[1].start.commandLine, scriptCommandLine(L"C:\\Windows\\System32", L"D:\\Velmora\\b.bat"));
  EXPECT_EQ(h.processes.launches[1].start.showState, kSwHide);
  EXPECT_TRUE(h.processes.open.empty());
}

}  // namespace
}  // namespace ws::testing
