#pragma once
// What the workflows see of the main window: its pages, status and progress
// controls, its dialogs, and the state both workflows share with it.
#include <cstdint>
#include <memory>
#include <string>

#include "config/ConfigFile.h"
#include "config/Obj_RegInfo.h"
#include "controller/ExitCodes.h"
#include "webapi/RegistrationAPI.h"
#include "webapi/WebsiteRedirect.h"

namespace ws {

enum class TInstallerPage { Install, Process, Finish, Uninstall, UninProcess, UninFinish };

inline constexpr int kInstallNotStarted = 0;
inline constexpr int kInstallRunning = 1;
inline constexpr int kInstallFinished = 2;

// The window's fields that the workflows read and write.
struct TInstallerState {
  bool FbInstallMode = true;
  bool FbAutoInst = false;      // silent: no window, no skinned messages
  bool FImgDown = false;        // the custom options are expanded
  std::wstring FTargetDir;      // without trailing backslash
  std::int32_t FInstallStatus = kInstallNotStarted;
  std::int64_t FTmpWorkCountMax = 0;  // announced size of the running download
  std::wstring ownDir;          // the running program's folder, with trailing backslash
  std::wstring nameFromExe;
  // The exit code once something decided it; the first decision stands.
  int exitCode = exitcode::kSuccess;
  bool exitCodeDecided = false;
  // Asked for while the installation waits in its message pumping (the exit
  // question answered yes, an error that escaped a handler): the workflow
  // stops at its next step boundary, between two steps.
  bool cancelRequested = false;
  // Registration has begun: from here the installation runs to its end.
  bool registrationBegun = false;

  void decideExitCode(int code) {
    if (exitCodeDecided) return;
    exitCode = code;
    exitCodeDecided = true;
  }
};

// The process-wide service objects, created once at start-up.
struct TServiceObjects {
  std::unique_ptr<TRegSoftInfo> softInfo;
  std::unique_ptr<TWebsiteRedirect> redirect;
  std::unique_ptr<TAPI> api;
};

class IInstallerWindow {
public:
  virtual ~IInstallerWindow() = default;
  virtual void showPage(TInstallerPage page) = 0;
  virtual void setStatus(const std::wstring& text) = 0;
  virtual void setProgress(int position) = 0;
  virtual int progress() const = 0;
  virtual void setUninstallProgress(int position) = 0;
  virtual std::wstring installPath() const = 0;
  // The guard of a running workflow: the close button (and the start button of
  // the installation) disabled while it runs.
  virtual void setInstallRunning(bool running) = 0;
  virtual void setUninstallRunning(bool running) = 0;
  // The skinned message box; shows nothing in silent mode.
  virtual void showMessageBox(const std::wstring& msg) = 0;
  // The skinned yes/no box; shown in every mode.
  virtual bool confirmBox(const std::wstring& msg, bool btnYesDefault) = 0;
  // The native window (0 while there is none).
  virtual std::uintptr_t handle() const = 0;
  virtual void processMessages() = 0;
  virtual void postQuit(int exitCode) = 0;
  // Closes the main window, which ends the program.
  virtual void closeWindow() = 0;
  // One of the installer's texts in the interface language. The window's own
  // messages, status lines and questions are put into it without asking.
  virtual std::wstring text(const std::wstring& chinese) const = 0;
};

// Marks a workflow as running in the window for its whole length, however it
// ends (the buttons that would start or close something meanwhile are off).
class TRunningGuard {
public:
  using TSetter = void (IInstallerWindow::*)(bool running);
  TRunningGuard(IInstallerWindow& window, TSetter set) : window_(window), set_(set) { (window_.*set_)(true); }
  ~TRunningGuard() { (window_.*set_)(false); }
  TRunningGuard(const TRunningGuard&) = delete;
  TRunningGuard& operator=(const TRunningGuard&) = delete;

private:
  IInstallerWindow& window_;
  TSetter set_;
};

}  // namespace ws
