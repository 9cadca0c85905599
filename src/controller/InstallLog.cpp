/*
 * Keeps the run's timestamped log lines in memory and, once a file is opened, writes each one as a
 * UTF-8 line; lines logged before open are replayed into it. A failed write drops the file while
 * memory keeps every line. TRunMessageBoxes logs each message and, in a silent run, answers kIdOk
 * without showing it, and TLoggingTransport logs each GET with its elapsed time.
 */
#include "controller/InstallLog.h"

#include <cstdio>

#include "common/TextHelpers.h"

namespace ws {

TInstallLog::~TInstallLog() {
  std::lock_guard lock(mutex_);
  if (file_) file_->close();
}

// Lines logged before the file existed are written first, so the file starts with the run's first
// line.
bool TInstallLog::open(IFileStore& store, const std::wstring& path, long* error) {
  std::lock_guard lock(mutex_);
  path_ = path;
  file_ = store.createForWrite(path, error);
  if (!file_) return false;
  for (const auto& l : lines_) writeLocked(l);
  return true;
}

bool TInstallLog::isOpen() const {
  std::lock_guard lock(mutex_);
  return file_ != nullptr;
}

void TInstallLog::line(const std::wstring& text) {
  const std::wstring stamped = clock_->localTimestamp() + L"  " + text;
  std::lock_guard lock(mutex_);
  lines_.push_back(stamped);
  writeLocked(stamped);
}

std::vector<std::wstring> TInstallLog::lines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

void TInstallLog::writeLocked(const std::wstring& stamped) {
  if (!file_) return;
  const std::string bytes = wideToUtf8(stamped) + "\r\n";
  // A log that cannot be written must not stop the installation.
  if (!file_->write(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())) file_.reset();
}

// An explicit log argument wins; otherwise no separator is put between tempDir and name.
std::wstring installLogPath(const std::wstring& logArgument, const std::wstring& tempDir, const std::wstring& name,
                            const std::wstring& suffix) {
  if (!logArgument.empty()) return logArgument;
  return tempDir + name + suffix;
}

std::wstring oneDecimal(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", value);
  return asciiToWide(text);
}

// Bytes divided by 1024 × 1024 and shown with one decimal: 1572864 bytes gives "1.5".
std::wstring megabytesText(std::int64_t bytes) { return oneDecimal(static_cast<double>(bytes) / (1024.0 * 1024.0)); }

void logMessage(TInstallLog& log, bool silent, const std::wstring& text) {
  log.line((silent ? L"message (silent, not shown): " : L"message: ") + text);
}

// In a silent run the message is only logged and kIdOk is returned, as if the user had pressed OK.
int TRunMessageBoxes::showAppMessage(const std::wstring& text, unsigned style) {
  logMessage(log_, silent_, text);
  return silent_ ? kIdOk : inner_.showAppMessage(text, style);
}

int TRunMessageBoxes::show(std::uintptr_t owner, const std::wstring& text, const std::wstring& caption,
                           unsigned style) {
  logMessage(log_, silent_, text);
  return silent_ ? kIdOk : inner_.show(owner, text, caption, style);
}

void showPlainMessage(IMessageBoxes& boxes, TInstallLog& log, bool silent, const std::wstring& text) {
  TRunMessageBoxes(boxes, log, silent).showAppMessage(text, kMbOk);
}

// The elapsed time comes from tickMs taken around the inner call; a completed request logs its
// status, one that did not complete logs its error, and the result passes through unchanged.
THttpResult TLoggingTransport::get(const THttpRequest& request, IHttpSink& sink) {
  const std::uint64_t start = clock_->tickMs();
  const THttpResult result = inner_->get(request, sink);
  const std::wstring took = std::to_wstring(clock_->tickMs() - start) + L" ms";
  if (result.completed)
    log_->line(L"api: GET " + request.url + L" -> HTTP " + std::to_wstring(result.status) + L" in " + took);
  else
    log_->line(L"api: GET " + request.url + L" failed after " + took + L": " + utf8ToWide(result.error));
  return result;
}

}  // namespace ws
