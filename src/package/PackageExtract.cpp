#include "package/PackageExtract.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

#include "common/AnsiCodePage.h"

namespace ws {
namespace {

// The share of the archive written, over the entries not skipped. Bytes are
// counted where they are written (possibly the decoding worker); the share is
// reported on the calling thread only.
class TProgress {
public:
  TProgress(const TTotalPercentDone& callback, void* sender) : callback_(callback), sender_(sender) {}

  void start(std::uint64_t total) {
    total_ = total;
    started_ = true;
  }
  void written(std::uint64_t count) { done_ += count; }
  void skipped(std::uint64_t count) { total_ -= std::min(count, total_); }
  void report() {
    if (!callback_ || !started_) return;
    const std::uint64_t done = done_;
    const std::uint64_t percent = total_ == 0 || done >= total_ ? 100 : done * 100 / total_;
    callback_(sender_, static_cast<int>(percent));
  }

private:
  const TTotalPercentDone& callback_;
  void* sender_;
  bool started_ = false;
  std::uint64_t total_ = 0;
  std::atomic<std::uint64_t> done_{0};
};

// Reports the progress each time the reader lets the window breathe, that
// is after every block read.
class TReportingDispatcher final : public IMessageDispatcher {
public:
  TReportingDispatcher(IMessageDispatcher& inner, TProgress& progress) : inner_(inner), progress_(progress) {}
  void dispatchPending() override {
    inner_.dispatchPending();
    progress_.report();
  }

private:
  IMessageDispatcher& inner_;
  TProgress& progress_;
};

// Writes one entry's data into its target file, creating it (and the folders
// above it) only once the password has been accepted.
class TFileSink final : public IEntrySink {
public:
  TFileSink(IPackageFileSystem& files, const std::wstring& target, TProgress& progress)
      : files_(files), target_(target), progress_(progress) {}

  bool open() override {
    const auto slash = target_.find_last_of(L'\\');
    if (slash != std::wstring::npos && !files_.createFolders(target_.substr(0, slash))) return false;
    file_ = files_.createFile(target_);
    return file_ != nullptr;
  }
  bool write(const std::uint8_t* data, std::size_t count) override {
    if (!file_->write(data, count)) return false;
    progress_.written(count);
    return true;
  }
  bool close() { return file_ && file_->close(); }
  // Leaves nothing behind of a file that did not come out whole.
  void discard() {
    if (!file_) return;
    file_->close();
    file_.reset();
    files_.deleteFile(target_);
  }

private:
  IPackageFileSystem& files_;
  const std::wstring& target_;
  TProgress& progress_;
  std::unique_ptr<IOutputFile> file_;
};

bool isSeparator(wchar_t c) { return c == L'/' || c == L'\\'; }

// A component Windows would trim to nothing or to ".." (trailing dots and
// spaces are dropped by the path parser).
bool collapses(const std::wstring& part) {
  return part.find_last_not_of(L". ") == std::wstring::npos;
}

std::wstring joinPath(const std::wstring& folder, const std::wstring& relative) {
  std::wstring base = folder;
  while (!base.empty() && isSeparator(base.back())) base.pop_back();
  return base + L'\\' + relative;
}

// Skipped entries wrote nothing and leave the progress total; rejected ones
// were written (and counted in the progress) before they failed their check.
enum class TOutcome { Counted, Skipped, Rejected, Abort };

class TExtractor {
public:
  TExtractor(const std::wstring& destination, const std::wstring& password, const TTotalPercentDone& progress,
             const TExtractServices& services)
      : destination_(destination), password_(wideToAnsi(password)), callback_(progress), services_(services) {}

  bool run(const std::wstring& archive) {
    const auto file = services_.files.openArchive(archive);
    if (!file) return false;
    TProgress progress(callback_, this);
    TReportingDispatcher messages(services_.messages, progress);
    TMyZip zip(*file, messages, services_.decodeOemName);
    if (!zip.readDirectory()) return false;
    zip.useBackgroundDecoding(services_.backgroundDecoding && std::thread::hardware_concurrency() > 1);
    progress.start(totalSize(zip));
    std::size_t count = 0;
    for (const TZipEntry& entry : zip.entries()) {
      const TOutcome outcome = extractEntry(zip, entry, progress);
      if (outcome == TOutcome::Abort) return false;
      if (outcome == TOutcome::Counted) ++count;
      if (outcome == TOutcome::Skipped && !entry.isFolder) progress.skipped(entry.size);
      progress.report();
    }
    return count > 0;
  }

private:
  static std::uint64_t totalSize(const TMyZip& zip) {
    std::uint64_t total = 0;
    for (const TZipEntry& entry : zip.entries())
      if (!entry.isFolder) total += entry.size;
    return total;
  }

  TOutcome extractEntry(TMyZip& zip, const TZipEntry& entry, TProgress& progress) {
    const std::wstring relative = safeRelativePath(entry.name);
    if (relative.empty()) return TOutcome::Skipped;
    const std::wstring target = joinPath(destination_, relative);
    if (entry.isFolder) return extractFolder(entry, target);
    TFileSink sink(services_.files, target, progress);
    switch (zip.extract(entry, password_, sink)) {
      case TEntryResult::Done:
        if (!sink.close()) {
          sink.discard();
          return TOutcome::Abort;
        }
        services_.files.setAttributes(target, entry.attributes & ~kFileAttrDirectory);
        return TOutcome::Counted;
      case TEntryResult::WrongPassword:
      case TEntryResult::Unsupported:
      case TEntryResult::Unwritable:
        return TOutcome::Skipped;
      case TEntryResult::ChecksumMismatch:
        sink.discard();
        return TOutcome::Rejected;
      case TEntryResult::WriteFailed:
      case TEntryResult::Damaged:
        break;
    }
    sink.discard();
    return TOutcome::Abort;
  }

  TOutcome extractFolder(const TZipEntry& entry, const std::wstring& target) {
    if (!services_.files.createFolders(target)) return TOutcome::Skipped;
    services_.files.setAttributes(target, entry.attributes | kFileAttrDirectory);
    return TOutcome::Counted;
  }

  const std::wstring& destination_;
  const std::string password_;
  const TTotalPercentDone& callback_;
  const TExtractServices& services_;
};

}  // namespace

std::wstring safeRelativePath(const std::wstring& storedName) {
  // A leading separator is a rooted or UNC path; a colon is a drive letter or
  // an alternate data stream.
  if (storedName.empty() || isSeparator(storedName.front()) || storedName.find(L':') != std::wstring::npos)
    return {};
  std::wstring relative;
  std::size_t start = 0;
  while (start <= storedName.size()) {
    std::size_t end = start;
    while (end < storedName.size() && !isSeparator(storedName[end])) ++end;
    const std::wstring part = storedName.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == L".") continue;
    if (collapses(part)) return {};
    for (const wchar_t c : part)
      if (c < 0x20) return {};
    if (!relative.empty()) relative += L'\\';
    relative += part;
  }
  return relative;
}

bool extractPackage(const std::wstring& archive, const std::wstring& destination, const std::wstring& password,
                    const TTotalPercentDone& progress, const TExtractServices& services) {
  try {
    return TExtractor(destination, password, progress, services).run(archive);
  } catch (...) {
    // Out of memory or a failing callback: the caller only learns "no".
    return false;
  }
}

}  // namespace ws
