// An installation is all or nothing: over an installed version 1, version 2
// either comes out whole (files replaced, added and dropped, the record and
// the uninstall entry updated) or the disk and the registry are exactly as
// they were, whichever step fails, and also when the run is killed and the
// next one finds its journal.
#include <gtest/gtest.h>

#include "InstallerHarness.h"
#include "common/TextHelpers.h"
#include "controller/InstallJournal.h"
#include "controller/InstallRecord.h"
#include "controller/InstallTransaction.h"
#include "system/RegistryRecords.h"

namespace ws::testing {
namespace {

const std::wstring kDir = kInstallDir;
const std::wstring kDesktopLink = L"C:\\Users\\tester\\Desktop\\Velmora.lnk";

std::string narrow(const std::wstring& w) { return wideToUtf8(w); }

std::string version1() {
  return makePackage({{"quorix.exe", "MZ v1"},
                      {"install.bat", "@echo v1"},
                      {"plugins/viewer.dll", "MZ viewer v1"},
                      {"data/readme.txt", "hello v1"},
                      {"old/gone.txt", "only in v1"},
                      {"userdata/settings.ini", "defaults v1"}});
}

std::string version2() {
  return makePackage({{"quorix.exe", "MZ v2"},
                      {"install.bat", "@echo v2"},
                      {"plugins/viewer.dll", "MZ viewer v2"},
                      {"plugins/extra.dll", "MZ extra v2"},
                      {"data/readme.txt", "hello v2"},
                      {"fonts/new.ttf", "font v2"}});
}

// A product that leaves something in every place an installation writes to.
std::string productConfig(const std::string& extra = {}) {
  return configJson(R"("ConfigPathForUinstall":"%localappdata%\\Velmora\\userdata", "RunAtStartup":true,)"
                    R"("AssociatedExts":".vlm|.vlx", "ProtocalRootKeyName":"velmora", "Protocalname":"URL:Velmora")" +
                    (extra.empty() ? std::string() : "," + extra));
}

// The whole machine as the fakes hold it.
std::string machine(const TInstallerHarness& h) { return h.disk.snapshot() + "----\n" + h.registry.snapshot(); }

std::wstring allLines(const TInstallerHarness& h) {
  std::wstring all;
  for (const auto& l : h.logLines()) all += l + L"\n";
  return all;
}

bool logged(const TInstallerHarness& h, const std::wstring& text) {
  return allLines(h).find(text) != std::wstring::npos;
}

// Version 1 installed silently, the product's own read-only file among its
// files, a file of the user's beside them; version 2 served next.
void installVersion1(TInstallerHarness& h, const std::string& config = productConfig()) {
  h.setConfig(config);
  h.serveDownload(version1(), kPackageUrl, "1.0");
  h.start({L"/s"});
  h.fireAutoInstallTimer();
  ASSERT_EQ(h.app.quits.back(), exitcode::kSuccess) << narrow(allLines(h));
  h.disk.setAttributes(kDir + L"\\plugins\\viewer.dll", kFileAttributeReadOnly);
  h.disk.addFile(kDir + L"\\notes.txt", "the user's own");
  h.serveDownload(version2(), kPackageUrl, "2.0");
}

// A second harness on the same machine: version 1 installed, version 2 served.
class UpgradeTest : public ::testing::Test {
protected:
  void SetUp() override { installVersion1(v1); }

  // A fresh run on a copy of v1's machine.
  std::unique_ptr<TInstallerHarness> machineWithVersion1() {
    auto run = std::make_unique<TInstallerHarness>();
    run->setConfig(productConfig());
    run->disk = v1.disk;
    run->registry = v1.registry;
    run->serveDownload(version2(), kPackageUrl, "2.0");
    return run;
  }

  static int upgrade(TInstallerHarness& run) {
    run.start({L"/s"});
    run.fireAutoInstallTimer();
    return run.app.quits.back();
  }

  TInstallerHarness v1;
};

TEST_F(UpgradeTest, ReplacesDropsAndKeeps) {
  auto run = machineWithVersion1();
  ASSERT_EQ(upgrade(*run), exitcode::kSuccess) << narrow(allLines(*run));
  TInstallerHarness& h = *run;
  for (const auto& [file, content] : std::vector<std::pair<std::wstring, std::string>>{
           {L"quorix.exe", "MZ v2"},
           {L"plugins\\viewer.dll", "MZ viewer v2"},
           {L"plugins\\extra.dll", "MZ extra v2"},
           {L"fonts\\new.ttf", "font v2"},
           {L"userdata\\settings.ini", "defaults v1"},
           {L"notes.txt", "the user's own"}})
    EXPECT_EQ(h.disk.content(kDir + L"\\" + file), content) << narrow(file);
  EXPECT_FALSE(h.disk.exists(kDir + L"\\old")) << "a file and folder version 2 no longer has";
  EXPECT_FALSE(h.disk.isReadOnly(kDir + L"\\plugins\\viewer.dll"));
  const auto record = readInstallRecord(h.disk, kDir);
  ASSERT_TRUE(record);
  EXPECT_TRUE(record->files.count(L"plugins\\extra.dll") && record->files.count(L"userdata\\settings.ini") &&
              record->files.count(L"unin.exe"));
  EXPECT_FALSE(record->files.count(L"old\\gone.txt"));
  EXPECT_FALSE(record->files.count(L"notes.txt"));
  EXPECT_EQ(h.uninstallValue(kValDisplayVersion), L"2.0");
  // Nothing of the transaction stays: no folder of replaced files, no journal, no mark.
  for (const auto& entry : h.disk.below(kDir)) EXPECT_EQ(entry.find(kAsideFolderName), std::wstring::npos);
  EXPECT_EQ(h.disk.below(L"C:\\Windows\\Temp"), std::vector<std::wstring>{});
  EXPECT_EQ(markedJournal(h.registry, L"velmora_win"), L"");
  EXPECT_FALSE(h.registry.keyExists(HKeyRoot::LocalMachine, L"SOFTWARE\\WebSetup"));
  EXPECT_FALSE(h.disk.exists(kPackagePath)) << "the package goes at the end of the run";
}

// Whatever fails after the first change, the machine is as it was, to the
// byte; the report and the exit code are those of the failure.
TEST_F(UpgradeTest, EveryFailurePutsTheMachineBack) {
  struct Case {
    std::string name;
    std::function<void(TInstallerHarness&)> arrange;
  };
  std::vector<Case> cases;
  // A full disk at each write in turn: the package, the record, the journal, the links.
  auto reference = machineWithVersion1();
  const int before = reference->disk.writeCount;
  ASSERT_EQ(upgrade(*reference), exitcode::kSuccess);
  const int writes = reference->disk.writeCount - before;
  for (int n = 1; n <= writes; ++n)
    cases.push_back({"write " + std::to_string(n) + " of " + std::to_string(writes) + " fails",
                     [n](TInstallerHarness& h) { h.disk.failingWrite = h.disk.writeCount + n; }});
  for (std::size_t link = 0; link < 3; ++link)
    cases.push_back({"the registration step of link " + std::to_string(link + 1) + " raises",
                     [link](TInstallerHarness& h) {
                       h.shell.linkObjectError = L"Class not registered";
                       h.shell.linkErrorAfter = link;
                     }});
  for (int dispatch = 1; dispatch <= 8; ++dispatch)
    cases.push_back({"stopped at message dispatch " + std::to_string(dispatch) + " of the extraction",
                     [dispatch](TInstallerHarness& h) {
                       h.extractionMessages.onDispatch = [&h, dispatch](int call) {
                         if (call == dispatch) h.window->requestClose();
                       };
                     }});
  cases.push_back({"a file of the user's where version 2 has one, read-only", [](TInstallerHarness& h) {
                     h.disk.addFile(kDir + L"\\fonts\\new.ttf", "the user's font", true);
                   }});
  int failed = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto run = machineWithVersion1();
    run->start({L"/s"});
    c.arrange(*run);
    const std::string was = machine(*run);
    run->fireAutoInstallTimer();
    const int code = run->app.quits.back();
    if (code == exitcode::kSuccess) {
      EXPECT_EQ(run->disk.content(kDir + L"\\quorix.exe"), "MZ v2");
      continue;
    }
    ++failed;
    EXPECT_EQ(machine(*run), was) << narrow(allLines(*run));
    // A package that does not arrive fails before the first change.
    EXPECT_EQ(logged(*run, L"install: rolled back: "), code != exitcode::kDownloadZipFail) << narrow(allLines(*run));
    EXPECT_TRUE(code == exitcode::kUnzipFailed || code == exitcode::kRegistrationError ||
                code == exitcode::kCancelled || code == exitcode::kDownloadZipFail)
        << code;
  }
  EXPECT_GE(failed, 6) << "a write of each file of the package fails the installation";
}

// An error that is not the program's own escapes the workflow half way
// through registration: the transaction is rolled back as it ends.
TEST_F(UpgradeTest, AnErrorThatEndsTheWorkflowRollsBack) {
  auto run = machineWithVersion1();
  run->start({L"/s"});
  const std::string was = machine(*run);
  run->shell.onSave = [](const std::wstring&) { throw std::bad_alloc(); };
  EXPECT_THROW(run->fireAutoInstallTimer(), std::bad_alloc);
  EXPECT_EQ(machine(*run), was);
  EXPECT_TRUE(logged(*run, L"install: rolling back: the installation ended before it was complete"));
}

// A run killed anywhere (before any of its writes) leaves a journal that the
// next run of the setup program undoes before anything else; then it installs.
TEST_F(UpgradeTest, KilledRunIsRolledBackByTheNextRun) {
  struct TKilled {
    int write;
    fakes::FakeFileSystem disk;
    fakes::FakeRegistry registry;
  };
  std::vector<TKilled> states;
  auto run = machineWithVersion1();
  const std::string was = machine(*run);
  run->start({L"/s"});
  const int startWrites = run->disk.writeCount;
  TInstallerHarness* h = run.get();
  run->disk.beforeWrite = [&states, h, startWrites](int write) {
    states.push_back({write - startWrites, h->disk, h->registry});
    states.back().disk.beforeWrite = nullptr;
    // A process that is killed lets go of what it held open.
    states.back().disk.held.clear();
  };
  run->fireAutoInstallTimer();
  ASSERT_EQ(run->app.quits.back(), exitcode::kSuccess);
  const std::string upgraded = machine(*run);
  ASSERT_GT(states.size(), 20u);
  int undone = 0;
  for (const auto& killed : states) {
    SCOPED_TRACE("killed before write " + std::to_string(killed.write));
    TInstallerHarness next;
    next.setConfig(productConfig());
    next.disk = killed.disk;
    next.registry = killed.registry;
    next.start({L"/s"});
    // The start-up of a new run writes again what the killed one wrote at its
    // start. The killed run's package went with its process (the system
    // deletes it when it is closed); the folder of the run's own it lay in
    // stays, empty and for administrators only.
    const auto withoutRunFolders = [](fakes::FakeFileSystem disk) {
      const auto left = disk.below(L"C:\\Windows\\Temp");
      for (auto it = left.rbegin(); it != left.rend(); ++it) disk.remove(*it, disk.directoryExists(*it));
      return disk.snapshot();
    };
    EXPECT_EQ(withoutRunFolders(next.disk) + "----\n" + next.registry.snapshot(), was) << narrow(allLines(next));
    if (logged(next, L"start: rolled back: ")) ++undone;
    next.serveDownload(version2(), kPackageUrl, "2.0");
    next.fireAutoInstallTimer();
    EXPECT_EQ(next.app.quits.back(), exitcode::kSuccess);
    EXPECT_EQ(withoutRunFolders(next.disk) + "----\n" + next.registry.snapshot(), upgraded);
  }
  EXPECT_GT(undone, 10) << "most kills leave something to undo";
}

// The uninstaller of the installed version finds the journal too: it undoes
// the killed run first, then removes version 1.
TEST_F(UpgradeTest, KilledRunIsRolledBackByTheUninstaller) {
  auto run = machineWithVersion1();
  run->start({L"/s"});
  std::unique_ptr<fakes::FakeFileSystem> disk;
  std::unique_ptr<fakes::FakeRegistry> registry;
  TInstallerHarness* h = run.get();
  run->extractionMessages.onDispatch = [&](int call) {
    if (call != 2) return;
    disk = std::make_unique<fakes::FakeFileSystem>(h->disk);
    disk->held.clear();
    registry = std::make_unique<fakes::FakeRegistry>(h->registry);
  };
  run->fireAutoInstallTimer();
  ASSERT_TRUE(disk);
  TInstallerHarness next;
  next.setConfig(productConfig());
  next.disk = *disk;
  next.registry = *registry;
  next.folders.exePath = kDir + L"\\unin.exe";
  next.disk.locked.insert(next.disk.lockKey(next.folders.exePath));
  next.start({L"/s"});
  ASSERT_TRUE(logged(next, L"start: rolled back: ")) << narrow(allLines(next));
  EXPECT_EQ(next.disk.content(kDir + L"\\quorix.exe"), "MZ v1");
  next.fireAutoInstallTimer();
  const std::wstring all = allLines(next);
  EXPECT_LT(all.find(L"start: rolled back: "), all.find(L"uninstall: started"));
  EXPECT_FALSE(next.hasUninstallValue(kValDisplayName));
  EXPECT_FALSE(next.disk.exists(kDir + L"\\quorix.exe"));
}

// A journal whose installation had completed when the run was killed is
// completed, not undone: what was kept aside goes.
TEST_F(UpgradeTest, KilledAfterTheCommitIsCompleted) {
  TInstallerHarness& h = v1;
  const std::wstring aside = kDir + L"\\" + kAsideFolderName;
  h.disk.createPrivateDirectory(aside);
  h.disk.addFile(aside + L"\\1", "MZ v0");
  const std::wstring journal = L"C:\\Windows\\Temp\\j1\\journal.txt";
  h.disk.addDirectory(L"C:\\Windows\\Temp\\j1");
  TJournal entries;
  ASSERT_TRUE(markJournal(h.registry, L"velmora_win", journal));
  ASSERT_TRUE(entries.open(h.diskFiles, journal));
  for (TJournalEntry e : std::vector<TJournalEntry>{{TJournalKind::AsideFolder, {aside}},
                                                    {TJournalKind::FileKept, {kDir + L"\\quorix.exe", aside + L"\\1"}},
                                                    {TJournalKind::Commit, {}}})
    entries.add(e);
  entries.close();
  h.start();
  EXPECT_TRUE(logged(h, L"start: completing it: 1 replaced files deleted")) << narrow(allLines(h));
  EXPECT_FALSE(h.disk.exists(aside));
  EXPECT_EQ(h.disk.content(kDir + L"\\quorix.exe"), "MZ v1");
  EXPECT_FALSE(h.disk.exists(journal));
  EXPECT_EQ(markedJournal(h.registry, L"velmora_win"), L"");
  EXPECT_FALSE(h.registry.keyExists(HKeyRoot::LocalMachine, L"SOFTWARE\\WebSetup"));
}

// A file of the product that another program holds open without letting it
// be moved keeps its former content until the next restart, when the new one
// takes its place; a running program file is replaced now and its former
// content goes at the restart. Either way the run ends with exit code 3010.
TEST_F(UpgradeTest, FilesInUseAreReplacedAtTheNextRestart) {
  struct Case {
    const char* name;
    const wchar_t* file;
    bool held;  // open without sharing: neither moved nor written
    std::vector<std::pair<std::wstring, std::wstring>> scheduled;  // relative to kDir; "" = deleted
    const char* contentNow;
  };
  // Files kept aside are numbered as they come: "*" stands for the number.
  const std::wstring aside = std::wstring(kAsideFolderName) + L"\\*";
  const Case cases[] = {
      {"nothing in use", L"", false, {}, ""},
      {"a library a running program has loaded", L"plugins\\viewer.dll", false,
       {{aside, L""}, {kAsideFolderName, L""}}, "MZ viewer v2"},
      {"a running program", L"quorix.exe", false, {{aside, L""}, {kAsideFolderName, L""}}, "MZ v2"},
      {"a file held open", L"data\\readme.txt", true, {{aside, L"data\\readme.txt"}, {kAsideFolderName, L""}},
       "hello v1"},
      {"a file version 2 no longer has, held open", L"old\\gone.txt", true, {{L"old\\gone.txt", L""}},
       "only in v1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto run = machineWithVersion1();
    const std::wstring path = kDir + L"\\" + c.file;
    if (c.held) run->disk.held.insert(run->disk.lockKey(path));
    else if (*c.file) run->disk.locked.insert(run->disk.lockKey(path));
    const int code = upgrade(*run);
    std::vector<std::pair<std::wstring, std::wstring>> scheduled;
    const auto named = [](const std::wstring& full) {
      const std::wstring relative = relativeTo(kDir, full);
      const auto cut = relative.find(std::wstring(kAsideFolderName) + L"\\");
      return cut == 0 ? relative.substr(0, relative.find(L'\\') + 1) + L"*" : relative;
    };
    for (const auto& [from, to] : run->disk.afterRestart) scheduled.emplace_back(named(from), to.empty() ? L"" : named(to));
    EXPECT_EQ(scheduled, c.scheduled) << narrow(allLines(*run));
    EXPECT_EQ(code, c.scheduled.empty() ? exitcode::kSuccess : exitcode::kRestartNeeded);
    if (*c.file) EXPECT_EQ(run->disk.content(path), c.contentNow);
    EXPECT_EQ(run->disk.content(kDir + L"\\fonts\\new.ttf"), "font v2");
    if (!c.scheduled.empty())
      EXPECT_TRUE(logged(*run, L"install: files that were in use are replaced at the next restart"));
  }
}

// Before the files are replaced, what runs from the folder or holds its files
// is closed: asked with the window, ended when silent; Restart Manager's
// holders through Restart Manager, which starts them again afterwards, after
// a rollback too. The product's running service is stopped and runs again.
TEST_F(UpgradeTest, ProgramsHoldingTheFolderAreClosedAndStartedAgain) {
  struct Case {
    const char* name;
    bool silent;
    bool fails;
  };
  const Case cases[] = {{"with the window", false, false}, {"silent", true, false}, {"silent, failing", true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto run = machineWithVersion1();
    run->setConfig(productConfig(R"("StartupByService":true, "ServiceName":"VelmoraSvc")"));
    run->services.add(L"VelmoraSvc", TServiceState::Running);
    const std::uint32_t helper = run->processes.addProgram(kDir + L"\\plugins\\helper.exe", true);
    const std::uint32_t elsewhere = run->processes.addProgram(L"C:\\Tools\\other.exe");
    const std::uint32_t explorer = run->processes.addProgram(L"C:\\Windows\\explorer.exe", true);
    run->restartManager.holders = std::vector<TFileHolder>{{explorer, L"Windows Explorer", true}};
    if (c.fails) run->disk.addFile(kDir + L"\\fonts\\new.ttf", "the user's font", true);
    run->start(c.silent ? std::vector<std::wstring>{L"/s"} : std::vector<std::wstring>{});
    std::optional<TServiceState> duringExtraction;
    run->extractionMessages.onDispatch = [&](int) { duringExtraction = serviceState(run->services, L"VelmoraSvc"); };
    c.silent ? run->fireAutoInstallTimer() : run->clickInstall();
    EXPECT_EQ(duringExtraction, TServiceState::Stopped);
    EXPECT_EQ(serviceState(run->services, L"VelmoraSvc"), TServiceState::Running);
    EXPECT_FALSE(run->processes.process(helper)->running);
    EXPECT_EQ(run->processes.process(helper)->closeRequests, c.silent ? 0 : 1);
    EXPECT_TRUE(run->processes.process(elsewhere)->running) << "nothing of the folder";
    EXPECT_EQ(run->restartManager.shutDowns, std::vector<bool>{c.silent});
    EXPECT_EQ(run->restartManager.restarts, 1);
    EXPECT_EQ(run->restartManager.openSessions, 0);
    ASSERT_FALSE(run->restartManager.registered.empty());
    EXPECT_TRUE(run->restartManager.registered.front().ends_with(L".exe") ||
                run->restartManager.registered.front().ends_with(L".dll"))
        << "programs and libraries first";
    EXPECT_EQ(run->disk.content(kDir + L"\\quorix.exe"), c.fails ? "MZ v1" : "MZ v2");
  }
}

// In a folder other files share, the uninstaller deletes only what the
// record names: an installation whose record cannot be written fails whole.
TEST(InstallTransaction, RecordThatCannotBeKeptInASharedFolderFails) {
  TInstallerHarness h;
  const std::wstring tools = L"D:\\Tools";
  h.disk.addFile(tools + L"\\other.exe", "someone else's");
  h.disk.addDirectory(tools + L"\\" + kInstallRecordName);
  h.disk.freeBytes[L"D:"] = 50ull << 30;
  h.serveDownload(samplePackage());
  h.start({L"dir=D:\\", L"/s"});
  h.window->edtPath->setText(tools);
  const std::string was = machine(h);
  h.fireAutoInstallTimer();
  EXPECT_EQ(h.app.quits.back(), exitcode::kUnzipFailed);
  EXPECT_TRUE(logged(h, L"install: the record of what this installation writes into a shared folder cannot be kept"));
  EXPECT_EQ(machine(h), was);
}

TEST(InstallJournal, LinesReadBackAsWritten) {
  const TJournalEntry entries[] = {
      {TJournalKind::FileKept, {L"C:\\a b\\%20\tx.txt", L"C:\\a b\\~setup-rollback\\1"}},
      {TJournalKind::Value, {L"HKCU", L"256", L"Software\\Classes\\.vlm", L"", valueText(TRegValue{TRegType::Sz, {0x41, 0, 0, 0}})}},
      {TJournalKind::Value, {L"HKLM", L"0", L"Software\\x", L"line\r\nbreak", valueText(std::nullopt)}},
      {TJournalKind::Commit, {}},
  };
  std::string text = "websetup-journal 1\r\n";
  for (const auto& e : entries) {
    const auto back = parseJournalLine(journalLine(e));
    ASSERT_TRUE(back) << narrow(journalLine(e));
    EXPECT_EQ(back->kind, e.kind);
    EXPECT_EQ(back->fields, e.fields);
    text += wideToUtf8(journalLine(e)) + "\r\n";
  }
  // A line cut by a kill, and lines of no known kind, name nothing.
  const auto read = parseJournal(text + "nonsense\tx\r\nfile\tC:\\cut");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->size(), std::size(entries));
  EXPECT_FALSE(parseJournal("not a journal\r\nfile\tC:\\x\r\n"));
  EXPECT_FALSE(parseJournalLine(L"kept\tonly one field"));
  bool valid = false;
  EXPECT_EQ(valueFromText(L"1:4100", valid)->data, (std::vector<std::uint8_t>{0x41, 0}));
  EXPECT_TRUE(valid);
  valueFromText(L"1:41x", valid);
  EXPECT_FALSE(valid);
}

}  // namespace
}  // namespace ws::testing
