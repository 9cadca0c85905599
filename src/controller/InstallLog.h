#pragma once
// The run's log: one UTF-8 file of time-stamped lines, replaced on each run,
// written as the run goes so that it says how far a run got even when the
// process is ended from outside. Lines may come from the request threads too.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "controller/ControllerPlatform.h"
#include "system/MessageBoxes.h"
#include "webapi/HttpDownload.h"
#include "webapi/HttpTransport.h"

namespace ws {

inline constexpr wchar_t kInstallLogSuffix[] = L"_install.log";
inline constexpr wchar_t kUninstallLogSuffix[] = L"_uninstall.log";
// The log of a run that found another run of the product going (whose log it leaves alone).
inline constexpr wchar_t kBusyLogSuffix[] = L"_busy.log";

class TInstallLog {
public:
  // Shared: request threads still running when the program ends log through it.
  explicit TInstallLog(std::shared_ptr<IClock> clock) : clock_(std::move(clock)) {}
  ~TInstallLog();
  TInstallLog(const TInstallLog&) = delete;
  TInstallLog& operator=(const TInstallLog&) = delete;

  // Creates the file (or replaces a plain file, never one reached through a
  // link) and writes the lines kept so far into it. False when it cannot be
  // made, with the platform's error code in `error`; lines are then kept in
  // memory only.
  bool open(IFileStore& store, const std::wstring& path, long* error = nullptr);
  bool isOpen() const;
  const std::wstring& path() const { return path_; }

  void line(const std::wstring& text);
  // Every line so far, for the tests and for a run whose file could not be made.
  std::vector<std::wstring> lines() const;

private:
  void writeLocked(const std::wstring& stamped);

  std::shared_ptr<IClock> clock_;
  mutable std::mutex mutex_;
  std::unique_ptr<IOutputFile> file_;
  std::wstring path_;
  std::vector<std::wstring> lines_;
};

// The file the run logs to: the path given with /log=, else the temporary
// folder + <name> + "_install.log" (name: the product id, or the program's
// own file name when there is no configuration).
std::wstring installLogPath(const std::wstring& logArgument, const std::wstring& tempDir, const std::wstring& name,
                            const std::wstring& suffix = kInstallLogSuffix);

// A number with one decimal, for the log and the status line.
std::wstring oneDecimal(double value);
// Megabytes with one decimal.
std::wstring megabytesText(std::int64_t bytes);

// A message for the user goes to the log too; in a silent run only there.
void logMessage(TInstallLog& log, bool silent, const std::wstring& text);

// The platform's own message boxes for this run: each message is logged, and
// in a silent run only logged, since nobody would answer the box (it counts
// as answered with OK).
class TRunMessageBoxes final : public IMessageBoxes {
public:
  TRunMessageBoxes(IMessageBoxes& inner, TInstallLog& log, bool silent) : inner_(inner), log_(log), silent_(silent) {}
  int showAppMessage(const std::wstring& text, unsigned style) override;
  int show(std::uintptr_t owner, const std::wstring& text, const std::wstring& caption, unsigned style) override;
  void setTitle(const std::wstring& title) override { inner_.setTitle(title); }

private:
  IMessageBoxes& inner_;
  TInstallLog& log_;
  bool silent_;
};

// One plain message box (owned by the main window, titled with the
// application's title) through TRunMessageBoxes.
void showPlainMessage(IMessageBoxes& boxes, TInstallLog& log, bool silent, const std::wstring& text);

// Every request through it is logged with its address, HTTP status and time.
class TLoggingTransport final : public IHttpTransport {
public:
  TLoggingTransport(std::shared_ptr<IHttpTransport> inner, std::shared_ptr<TInstallLog> log,
                    std::shared_ptr<IClock> clock)
      : inner_(std::move(inner)), log_(std::move(log)), clock_(std::move(clock)) {}
  THttpResult get(const THttpRequest& request, IHttpSink& sink) override;

private:
  std::shared_ptr<IHttpTransport> inner_;
  std::shared_ptr<TInstallLog> log_;
  std::shared_ptr<IClock> clock_;
};

}  // namespace ws
