#include "webapi/HttpDownload.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cwctype>
#include <string_view>
#include <thread>

#include "common/Sha256.h"
#include "webapi/HttpUtils.h"

namespace ws {

// Where the bytes go: a file made by name, or one the caller holds.
class TDownloadTarget {
public:
  virtual ~TDownloadTarget() = default;
  // Made, or emptied, for the file's first byte.
  virtual bool start() = 0;
  virtual bool write(const std::uint8_t* data, std::size_t size) = 0;
  virtual bool finish() = 0;
  // Nothing of a failed download stays.
  virtual void discard() = 0;
};

namespace {

constexpr int kBarStart = 10;
constexpr int kBarEnd = 80;
constexpr std::int64_t kBytesPerStepUnknownLength = 1024 * 1024;

// Why an answer was cut short from inside the sink.
struct TWriteFailed {};
struct TRefused {};    // a range answer that does not continue the file
struct TStartOver {};  // the file changed: ask for all of it again
struct TWrongSize {};  // announced or arriving longer or shorter than expected

struct TContentRange {
  std::int64_t first = -1, total = -1;  // total -1: "*"
};

bool parseInt(std::string_view text, std::int64_t& value) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size() && !text.empty() && value >= 0;
}

// "bytes FIRST-LAST/TOTAL" or "bytes FIRST-LAST/*".
bool parseContentRange(std::string_view text, TContentRange& range) {
  constexpr std::string_view kUnit = "bytes ";
  if (text.substr(0, kUnit.size()) != kUnit) return false;
  text.remove_prefix(kUnit.size());
  const std::size_t dash = text.find('-'), slash = text.find('/');
  if (dash == std::string_view::npos || slash == std::string_view::npos || slash < dash) return false;
  std::int64_t last = 0;
  if (!parseInt(text.substr(0, dash), range.first) || !parseInt(text.substr(dash + 1, slash - dash - 1), last) ||
      last < range.first)
    return false;
  const std::string_view total = text.substr(slash + 1);
  if (total == "*") return true;
  return parseInt(total, range.total) && range.total > last;
}

bool sameDigits(const std::wstring& a, const std::wstring& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) {
           return std::towlower(x) == std::towlower(y);
         });
}

class TNamedTarget final : public TDownloadTarget {
public:
  TNamedTarget(IFileStore& files, const std::wstring& path) : files_(files), path_(path) {}
  bool start() override {
    file_.reset();
    file_ = files_.createForWrite(path_);
    return file_ != nullptr;
  }
  bool write(const std::uint8_t* data, std::size_t size) override { return file_->write(data, size); }
  bool finish() override { return file_ && file_->close(); }
  void discard() override {
    finish();
    files_.deleteFile(path_);
  }

private:
  IFileStore& files_;
  const std::wstring& path_;
  std::unique_ptr<IOutputFile> file_;
};

class THeldTarget final : public TDownloadTarget {
public:
  explicit THeldTarget(IHeldFile& file) : file_(file) {}
  bool start() override { return file_.truncate(); }
  bool write(const std::uint8_t* data, std::size_t size) override { return file_.write(data, size); }
  bool finish() override { return true; }
  void discard() override { file_.truncate(); }

private:
  IHeldFile& file_;
};

// One download: the file, how much of it has arrived, and what identifies the
// server's copy, across every attempt.
class TDownload final : public IHttpSink {
public:
  TDownload(THttpDownloader& owner, TDownloadTarget& target)
      : owner_(owner), target_(target), checking_(!owner.ExpectedSha256.empty()), expectedSize_(owner.ExpectedSize) {}

  bool create() { return target_.start(); }
  bool close() { return target_.finish(); }
  void discard() { target_.discard(); }
  std::int64_t received() const { return received_; }
  bool begun() const { return begun_; }
  // Whether any attempt brought data, and whether the latest one took the
  // file further than it had ever been (a start-over must get past that
  // point too, or a server that always breaks at the same place would be
  // asked for ever).
  bool anyArrived() const { return furthest_ > 0; }
  bool attemptWentFurther() const { return wentFurther_; }

  // Starts an attempt: a range request when part of the file is here.
  THttpHeaders nextAttempt() {
    wentFurther_ = false;
    resuming_ = received_ > 0;
    return resuming_ ? resumeHeaders() : THttpHeaders{};
  }

  std::wstring digest() { return toHex(hash_.finish()); }

  void onHead(const THttpHead& head) override {
    carriesFile_ = head.status >= 200 && head.status < 300;
    if (!resuming_) return firstHead(head);
    if (head.status == 200) {
      note(kNoteRestartWhole);
      startOver();
      return firstHead(head);
    }
    TContentRange range;
    if (head.status != 206 || !parseContentRange(head.contentRange, range) || range.first != received_)
      throw TRefused();
    if (changed(head)) {
      note(kNoteRestartChanged);
      startOver();
      throw TStartOver();
    }
    // Without a validator to send, the length is the one check left.
    if (range.total >= 0 && total_ >= 0 && range.total != total_) throw TRefused();
    checkAnnounced(range.total);
    appending_ = true;
  }

  // Whether the file that arrived has the expected length.
  bool sizeMatches() const {
    if (expectedSize_ < 0 || received_ == expectedSize_) return true;
    noteSize(std::to_wstring(received_));
    return false;
  }

  void onBegin(std::int64_t total) override {
    if (appending_) return;
    total_ = total;
    begun_ = true;
    if (owner_.OnWorkBegin) owner_.OnWorkBegin(std::max<std::int64_t>(total, 0));
  }

  void onData(const std::uint8_t* data, std::size_t size) override {
    // Throwing ends the transfer at once; downloadToFile turns it into a failure.
    if (carriesFile_ && expectedSize_ >= 0 && static_cast<std::int64_t>(size) > expectedSize_ - received_)
      sizeMismatch(L"more than " + std::to_wstring(expectedSize_));
    if (!target_.write(data, size)) throw TWriteFailed();
    if (checking_) hash_.update(data, size);
    received_ += static_cast<std::int64_t>(size);
    if (received_ > furthest_) {
      furthest_ = received_;
      wentFurther_ = true;
    }
    if (owner_.OnWork) owner_.OnWork(received_);
  }

  void onEnd() override { appending_ = false; }

  void note(const std::wstring& line) const {
    if (owner_.OnNote) owner_.OnNote(line);
  }

private:
  // Range and If-Range to continue from what has arrived.
  THttpHeaders resumeHeaders() const {
    THttpHeaders headers{{"Range", "bytes=" + std::to_string(received_) + "-"}};
    const bool strongTag = !etag_.empty() && etag_.rfind("W/", 0) != 0;
    if (strongTag) headers.emplace_back("If-Range", etag_);
    else if (!lastModified_.empty()) headers.emplace_back("If-Range", lastModified_);
    return headers;
  }
  void firstHead(const THttpHead& head) {
    remember(head);
    if (carriesFile_) checkAnnounced(head.contentLength);
  }
  void remember(const THttpHead& head) {
    etag_ = head.etag;
    lastModified_ = head.lastModified;
  }
  void checkAnnounced(std::int64_t length) const {
    if (expectedSize_ >= 0 && length >= 0 && length != expectedSize_) sizeMismatch(std::to_wstring(length));
  }
  void noteSize(const std::wstring& actual) const {
    note(fillPlaceholders(kNoteSizeMismatch, {actual, std::to_wstring(expectedSize_)}));
  }
  [[noreturn]] void sizeMismatch(const std::wstring& actual) const {
    noteSize(actual);
    throw TWrongSize();
  }
  bool changed(const THttpHead& head) const {
    return (!etag_.empty() && !head.etag.empty() && head.etag != etag_) ||
           (!lastModified_.empty() && !head.lastModified.empty() && head.lastModified != lastModified_);
  }
  void startOver() {
    if (!create()) throw TWriteFailed();
    hash_.reset();
    received_ = 0;
    total_ = -1;
    resuming_ = false;
  }

  THttpDownloader& owner_;
  TDownloadTarget& target_;
  bool checking_;
  std::int64_t expectedSize_;
  TSha256 hash_;
  std::int64_t received_ = 0, furthest_ = 0;
  std::int64_t total_ = -1;
  std::string etag_, lastModified_;
  bool resuming_ = false, appending_ = false, begun_ = false, wentFurther_ = false, carriesFile_ = false;
};

// Calls OnWorkEnd once on every path after OnWorkBegin.
class TWorkEnd {
public:
  TWorkEnd(const THttpDownloader& owner, const TDownload& download) : owner_(owner), download_(download) {}
  ~TWorkEnd() {
    try {
      if (download_.begun() && owner_.OnWorkEnd) owner_.OnWorkEnd();
    } catch (...) {
    }
  }
  TWorkEnd(const TWorkEnd&) = delete;
  TWorkEnd& operator=(const TWorkEnd&) = delete;

private:
  const THttpDownloader& owner_;
  const TDownload& download_;
};

}  // namespace

bool THttpDownloader::downloadToFile(const std::wstring& url, const std::wstring& path) {
  TNamedTarget target(files_, path);
  return download(url, target);
}

bool THttpDownloader::downloadTo(const std::wstring& url, IHeldFile& file) {
  THeldTarget target(file);
  return download(url, target);
}

bool THttpDownloader::download(const std::wstring& url, TDownloadTarget& target) {
  responseCode_ = 0;
  failure_ = TDownloadFailure::None;
  TDownload download(*this, target);
  auto fail = [&](TDownloadFailure why) {
    failure_ = why;
    download.discard();
    return false;
  };
  if (!download.create()) return fail(TDownloadFailure::CannotCreate);
  TWorkEnd workEnd(*this, download);
  int emptyInRow = 0;
  for (;;) {
    THttpRequest request{url, L"", timeouts, download.nextAttempt()};
    THttpResult result;
    try {
      result = transport_->get(request, download);
    } catch (const TStartOver&) {
      continue;
    } catch (const TRefused&) {
      return fail(TDownloadFailure::Transfer);
    } catch (const TWriteFailed&) {
      return fail(TDownloadFailure::CannotCreate);
    } catch (const TWrongSize&) {
      return fail(TDownloadFailure::SizeMismatch);
    } catch (...) {
      return fail(TDownloadFailure::Handler);
    }
    responseCode_ = result.status;
    if (result.succeeded()) break;
    // An error status, or a transfer that broke off before any data came.
    if (result.completed || !download.anyArrived()) return fail(TDownloadFailure::Transfer);
    emptyInRow = download.attemptWentFurther() ? 0 : emptyInRow + 1;
    if (emptyInRow == kMaxEmptyAttempts) return fail(TDownloadFailure::Transfer);
    try {
      if (emptyInRow > 0) {
        const unsigned pauseMs = kFirstRetryPauseMs << (emptyInRow - 1);
        if (OnPause) OnPause(pauseMs);
        else std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
      }
      download.note(fillPlaceholders(kNoteResume, {std::to_wstring(download.received()),
                                                   std::to_wstring(emptyInRow + 1)}));
    } catch (...) {
      return fail(TDownloadFailure::Handler);
    }
  }
  if (!download.sizeMatches()) return fail(TDownloadFailure::SizeMismatch);
  if (!ExpectedSha256.empty()) {
    const std::wstring actual = download.digest();
    if (!sameDigits(actual, ExpectedSha256)) {
      download.note(fillPlaceholders(kNoteHashMismatch, {actual, ExpectedSha256}));
      return fail(TDownloadFailure::HashMismatch);
    }
  }
  if (!download.close()) return fail(TDownloadFailure::CannotCreate);
  return true;
}

int downloadBarPosition(std::int64_t workCount, std::int64_t workCountMax) {
  const std::int64_t count = std::max<std::int64_t>(workCount, 0);
  if (workCountMax <= 0) {
    const std::int64_t steps = std::min<std::int64_t>(count / kBytesPerStepUnknownLength, kBarEnd - kBarStart - 1);
    return kBarStart + static_cast<int>(steps);
  }
  const std::int64_t q = std::min<std::int64_t>(count * 100 / workCountMax, 100);
  return kBarStart + static_cast<int>(7 * q / 10);
}

}  // namespace ws
