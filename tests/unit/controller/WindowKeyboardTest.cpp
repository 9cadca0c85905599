// The main window from the keyboard: Enter on the page's button, Esc and
// Alt+F4 as a close request (the close button's question, never a cut
// through a running workflow).
#include <gtest/gtest.h>

#include "InstallerHarness.h"

namespace ws::testing {
namespace {

// Each test gets a fresh harness whose download already serves the sample package, so start()
// reaches the install page and Enter can install.
class WindowKeyboard : public ::testing::Test {
protected:
  WindowKeyboard() { h.serveDownload(samplePackage()); }

  // keyPress takes the key by reference; a form that handles Esc clears it to 0, and that is what
  // the expectation checks.
  void esc(TFrmCommInst& w) {
    wchar_t key = ui::kKeyEscape;
    w.keyPress(key);
    EXPECT_EQ(key, 0) << "no control gets it";
  }
  void altF4(TFrmCommInst& w) {
    // Alt+F4 arrives as a system-command message carrying the close command; the check below needs
    // wndProc to leave its result at 0.
    ui::TMessage m{ui::WM_SYSCOMMAND_, ui::kSysCommandClose, 0, 77};
    w.wndProc(m);
    EXPECT_EQ(m.result, 0);
  }
  TInstallerHarness h;
};

TEST_F(WindowKeyboard, EscAndAltF4AskTheExitQuestionAsTheCloseButtonDoes) {
  TFrmCommInst& w = h.start();
  h.windows.hostOf(w);
  esc(w);
  altF4(w);
  // One exit question per key, two in all; both were answered no, so nothing quits yet.
  EXPECT_EQ(h.dialogMessages(), (std::vector<std::wstring>{maintext::kMsgConfirmQuit, maintext::kMsgConfirmQuit}));
  EXPECT_TRUE(h.app.quits.empty()) << "answered no: the window stays";
  // Queues OK as the answer to the next dialog, so the third press confirms and the run quits with
  // the cancelled code.
  h.dialogAnswers = {ui::kModalResultOk};
  esc(w);
  EXPECT_EQ(h.app.quits, std::vector<int>{exitcode::kCancelled});
}

TEST_F(WindowKeyboard, WhileTheInstallationRunsTheyAskAndNeverCutIt) {
  TFrmCommInst& w = h.start();
  h.windows.hostOf(w);
  // With an installation marked as running, a yes only sets cancelRequested and leaves the end of
  // the run to the workflow.
  w.setInstallRunning(true);
  esc(w);
  altF4(w);
  EXPECT_EQ(h.dialogMessages(), (std::vector<std::wstring>{maintext::kMsgConfirmQuit, maintext::kMsgConfirmQuit}));
  EXPECT_FALSE(w.state().cancelRequested) << "answered no: the installation goes on";
  h.dialogAnswers = {ui::kModalResultOk};
  esc(w);
  EXPECT_TRUE(w.state().cancelRequested) << "yes: it stops at its next step";
  EXPECT_TRUE(h.app.quits.empty()) << "the workflow ends the run, not the key";
}

TEST_F(WindowKeyboard, NothingWhileTheUninstallationRuns) {
  TFrmCommInst& w = h.start();
  h.windows.hostOf(w);
  // During uninstallation both keys are swallowed: no dialog is shown and no quit is requested.
  w.setUninstallRunning(true);
  esc(w);
  altF4(w);
  EXPECT_TRUE(h.dialogs.empty());
  EXPECT_TRUE(h.app.quits.empty());
}

TEST_F(WindowKeyboard, EnterOnTheInstallPageInstallsAndOnTheFinishPageFinishes) {
  TFrmCommInst& w = h.start();
  h.windows.hostOf(w);
  // dialogKey returns true when the key was used; Enter presses the install button, and the finish
  // page is already active when it returns.
  EXPECT_TRUE(w.dialogKey(ui::kVkReturn, 0));
  EXPECT_EQ(w.cnMain->activePage(), w.tbFinish) << "installed";
  EXPECT_EQ(w.focusedControl(), w.btnInstallExit) << "the focus is on the finish page's button";
  // Focus now sits on the finish page's button, so this Enter quits with the success code.
  w.dialogKey(ui::kVkReturn, 0);
  EXPECT_EQ(h.app.quits, std::vector<int>{exitcode::kSuccess});
}

TEST_F(WindowKeyboard, TheOptionsToggleKeepsTheKeyboard) {
  TFrmCommInst& w = h.start();
  h.windows.hostOf(w);
  // Space on the options arrow grows the window to kHeightExpanded and moves focus to the arrow
  // that replaced it, so Tab goes on through the path controls that just appeared.
  w.dialogKey(ui::kVkTab, 0);
  ASSERT_EQ(w.focusedControl(), w.imgDown) << "after the install button, the options";
  w.dialogKey(ui::kVkSpace, 0);
  EXPECT_EQ(w.height(), kHeightExpanded);
  EXPECT_EQ(w.focusedControl(), w.imgUp) << "on the arrow that replaced it";
  w.dialogKey(ui::kVkTab, 0);
  EXPECT_EQ(w.focusedControl(), w.edtPath) << "then the install path, shown now";
  w.dialogKey(ui::kVkTab, 0);
  EXPECT_EQ(w.focusedControl(), w.btnChangeInstall);
  w.dialogKey(ui::kVkTab, 0);
  EXPECT_EQ(w.focusedControl(), w.imgbtnClose) << "the close button last";
}

TEST_F(WindowKeyboard, TheUninstallersEscClosesWithoutAQuestion) {
  // The uninstaller, started after an installation, quits on Esc with the success code and shows
  // no dialog.
  TFrmCommInst& w = h.installThenStartUninstaller();
  h.windows.hostOf(w);
  esc(w);
  EXPECT_TRUE(h.dialogs.empty());
  EXPECT_EQ(h.app.quits, std::vector<int>{exitcode::kSuccess});
}

}  // namespace
}  // namespace ws::testing
