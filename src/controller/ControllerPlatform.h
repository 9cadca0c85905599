#pragma once
// What the main window's workflows need from the platform beyond the system
// layer: time, the folder-browse dialog and the application's message loop.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace ws {

class IClock {
public:
  virtual ~IClock() = default;
  // Milliseconds from an arbitrary start, never going back.
  virtual std::uint64_t tickMs() = 0;
  virtual void sleep(unsigned milliseconds) = 0;
  // Local wall-clock time as "YYYY-MM-DD hh:mm:ss.mmm".
  virtual std::wstring localTimestamp() = 0;
  // Local date as "YYYYMMDD".
  virtual std::wstring localDate() = 0;
};

class IFolderBrowser {
public:
  virtual ~IFolderBrowser() = default;
  // The system's folder-browse dialog in its new style, owned by `owner`, with
  // nothing preselected; the folder chosen, or nothing when cancelled.
  virtual std::optional<std::wstring> browseForFolder(std::uintptr_t owner, const std::wstring& title) = 0;
};

class IApplication {
public:
  virtual ~IApplication() = default;
  // Handles what waits in the main thread's message queue and returns.
  virtual void processMessages() = 0;
  // Ends the message loop once control returns to it; the process exits with exitCode.
  virtual void postQuit(int exitCode) = 0;
  // Claims the product for this run (setup.exe and unin.exe alike, in every
  // session) for as long as the returned claim is kept; null when another
  // run holds it. Where no claim can be made at all, the run goes on.
  virtual std::shared_ptr<void> claimProduct(const std::wstring& productId) = 0;
  // Brings another program's window with this caption to the front; false when there is none.
  virtual bool bringToFront(const std::wstring& caption) = 0;
};

}  // namespace ws
