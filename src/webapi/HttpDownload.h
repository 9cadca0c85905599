#pragma once
// The installer window's download connection: GET of a URL into a file, with
// progress events for the progress bar. A transfer that breaks off after data
// has arrived is continued where it stopped; the file's SHA-256 can be checked
// as it is written.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "common/HeldFile.h"
#include "common/OutputFile.h"
#include "webapi/HttpTransport.h"

namespace ws {

inline constexpr unsigned kDownloadConnectTimeoutMs = 6000;
inline constexpr unsigned kDownloadReadTimeoutMs = 10000;
// Attempts in a row that bring no new bytes before the download is given up,
// and the pause before the second of them, doubled for each further one.
inline constexpr int kMaxEmptyAttempts = 5;
inline constexpr unsigned kFirstRetryPauseMs = 1000;

// Lines for the install log (OnNote).
inline constexpr wchar_t kNoteResume[] = L"download: continuing at byte %s, attempt %d";
inline constexpr wchar_t kNoteRestartWhole[] = L"download: the server sent the whole file again, starting over";
inline constexpr wchar_t kNoteRestartChanged[] = L"download: the file changed on the server, starting over";
inline constexpr wchar_t kNoteHashMismatch[] = L"download: SHA-256 %s does not match the expected %s";
inline constexpr wchar_t kNoteSizeMismatch[] = L"download: %s bytes where %s were expected";

class IFileStore {
public:
  virtual ~IFileStore() = default;
  // Creates the file new, or replaces a plain file of its own, open for
  // writing while other processes may only read it; never through a link
  // (common/LinkSafety.h). Null when it cannot be made, with the platform's
  // error code (kErrorThroughLink, kErrorHardLinked for a link) in `error`.
  virtual std::unique_ptr<IOutputFile> createForWrite(const std::wstring& path, long* error = nullptr) = 0;
  // Deletes the file the path names, never through a link.
  virtual bool deleteFile(const std::wstring& path) = 0;
  // Creates the file new (nothing may be at the path), held open until the
  // returned object goes (common/HeldFile.h). Null when it cannot be made,
  // with the platform's error code in `error`.
  virtual std::unique_ptr<IHeldFile> createHeld(const std::wstring& path, long* error = nullptr) = 0;
};

// The file store of this platform build.
std::unique_ptr<IFileStore> makePlatformFileStore();

enum class TDownloadFailure {
  None,
  CannotCreate,  // the file could not be created or written
  Transfer,      // no connection, an error status, a broken transfer that could not be continued
  HashMismatch,  // the file arrived whole but its SHA-256 is not the expected one
  SizeMismatch,  // the file is announced or arrives with another length than the expected one
  Handler,       // an event handler raised an error
};

class TDownloadTarget;

class THttpDownloader {
public:
  THttpDownloader(std::shared_ptr<IHttpTransport> transport, IFileStore& files)
      : transport_(std::move(transport)), files_(files) {}

  // Start of the file with its whole length; 0 when the server gives none.
  // Called again when the file starts over.
  std::function<void(std::int64_t workCountMax)> OnWorkBegin;
  // Bytes of the file received so far, counted from its start across resumes.
  std::function<void(std::int64_t workCount)> OnWork;
  // Once, when the download ends in any way after OnWorkBegin.
  std::function<void()> OnWorkEnd;
  // Each resume, each start-over and a hash mismatch, for the install log.
  std::function<void(const std::wstring&)> OnNote;
  // Waits between attempts; the default sleeps. The window's owner pumps its
  // messages here.
  std::function<void(unsigned ms)> OnPause;

  THttpTimeouts timeouts{kDownloadConnectTimeoutMs, kDownloadReadTimeoutMs};
  // 64 hexadecimal digits (either case): the file must have this SHA-256,
  // computed while it is written. Empty: no check.
  std::wstring ExpectedSha256;
  // The file must have exactly this many bytes: a longer one is cut off as
  // soon as it passes the size, before it fills the disk. -1: no check.
  std::int64_t ExpectedSize = -1;

  // True when the whole file arrived with a 2xx status, no event handler
  // raised an error and the hash (when expected) matches; otherwise the file
  // is deleted and failure() says why. The size (when expected) must match too.
  bool downloadToFile(const std::wstring& url, const std::wstring& path);
  // The same into a file the caller holds; on failure it is left empty.
  bool downloadTo(const std::wstring& url, IHeldFile& file);
  int responseCode() const { return responseCode_; }
  TDownloadFailure failure() const { return failure_; }
  // Not the file expected: its size or its SHA-256 differs.
  bool hashMismatch() const {
    return failure_ == TDownloadFailure::HashMismatch || failure_ == TDownloadFailure::SizeMismatch;
  }

private:
  bool download(const std::wstring& url, TDownloadTarget& target);

  std::shared_ptr<IHttpTransport> transport_;
  IFileStore& files_;
  int responseCode_ = 0;
  TDownloadFailure failure_ = TDownloadFailure::None;
};

// Progress bar value (10 to 80) during the download. With a known length it is
// 10 + 7q/10 for the percentage q; when the server announced none it moves one
// step per MiB received and stops short of the end of the range.
int downloadBarPosition(std::int64_t workCount, std::int64_t workCountMax);

}  // namespace ws
