#include "package/PackageExtract.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <map>

#include "common/AnsiCodePage.h"
#include "common/SafeNames.h"
#include "common/TextHelpers.h"
#include "package/ZipCrypto.h"

namespace ws {
namespace {

// Entries this large (compressed) are started first when several threads
// share the work, so that no thread is left with a long one at the end.
constexpr std::uint64_t kLargeEntry = 1 << 20;
// The longest the calling thread waits before it dispatches messages again
// when the worker threads read nothing (a slow disk).
constexpr std::chrono::milliseconds kLongestQuiet{20};

// The share of the archive written. Bytes are counted where they are written
// (any thread); the share is reported on the calling thread only.
class TProgress {
public:
  TProgress(const TTotalPercentDone& callback, void* sender) : callback_(callback), sender_(sender) {}

  void start(std::uint64_t total) {
    total_ = total;
    started_ = true;
  }
  void written(std::uint64_t count) { done_ += count; }
  void report() {
    if (!callback_ || !started_) return;
    const std::uint64_t done = done_;
    const std::uint64_t total = total_;
    const std::uint64_t percent = total == 0 || done >= total ? 100 : done * 100 / total;
    callback_(sender_, static_cast<int>(percent));
  }

private:
  const TTotalPercentDone& callback_;
  void* sender_;
  bool started_ = false;
  std::uint64_t total_ = 0;
  std::atomic<std::uint64_t> done_{0};
};

// Where a failure lies: an entry's index, or the archive as a whole.
constexpr std::size_t kWholeArchive = static_cast<std::size_t>(-1);

// What did not come out, gathered from every thread and told to the caller
// at the end, in the archive's order.
class TFailures {
public:
  // Never throws: it is called on the way out of errors too.
  void add(std::size_t index, const std::wstring& name, TExtractFailure failure) noexcept {
    try {
      std::lock_guard<std::mutex> lock(mutex_);
      list_.push_back({index, name, failure});
    } catch (...) {
      // Out of memory: the extraction fails all the same, unnamed.
    }
  }
  bool empty() {
    std::lock_guard<std::mutex> lock(mutex_);
    return list_.empty();
  }
  void tell(const TExtractFailed& failed) {
    if (!failed) return;
    std::stable_sort(list_.begin(), list_.end(), [](const TFailed& a, const TFailed& b) { return a.index < b.index; });
    for (const TFailed& f : list_) failed(f.name, f.failure);
  }

private:
  struct TFailed {
    std::size_t index;
    std::wstring name;
    TExtractFailure failure;
  };
  std::mutex mutex_;
  std::vector<TFailed> list_;
};

// Reports the progress each time the window is let breathe.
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
// above it) only once the password has been accepted. Unless committed, the
// file goes with the sink.
class TFileSink final : public IEntrySink {
public:
  TFileSink(IOutputTree& tree, const std::wstring& relative, TProgress& progress)
      : tree_(tree), relative_(relative), progress_(progress) {}

  bool open() override {
    file_ = tree_.createFile(relative_);
    return file_ != nullptr;
  }
  bool write(const std::uint8_t* data, std::size_t count) override {
    if (!file_->write(data, count)) return false;
    progress_.written(count);
    return true;
  }
  bool commit(std::uint32_t attributes) { return file_ && file_->commit(attributes); }

private:
  IOutputTree& tree_;
  const std::wstring& relative_;
  TProgress& progress_;
  std::unique_ptr<IExtractedFile> file_;
};


// A streaming entry has data still to come; a failed one ends the extraction.
enum class TOutcome { Done, Failed, Streaming };

TExtractFailure failureOf(TEntryResult result) {
  switch (result) {
    case TEntryResult::WrongPassword: return TExtractFailure::WrongPassword;
    case TEntryResult::Unsupported: return TExtractFailure::Unsupported;
    case TEntryResult::Unwritable: return TExtractFailure::Unwritable;
    case TEntryResult::ChecksumMismatch: return TExtractFailure::ChecksumMismatch;
    case TEntryResult::AuthenticationFailed: return TExtractFailure::AuthenticationFailed;
    case TEntryResult::WriteFailed: return TExtractFailure::WriteFailed;
    case TEntryResult::Done:
    case TEntryResult::Damaged: break;
  }
  return TExtractFailure::Damaged;
}

// "./": a folder entry for the destination itself, which is there already.
bool namesTheDestination(const std::wstring& storedName) {
  if (storedName.empty() || isPathSeparator(storedName.front())) return false;
  for (const wchar_t c : storedName)
    if (c != L'.' && !isPathSeparator(c)) return false;
  return storedName.find(L"..") == std::wstring::npos;
}

// Entries under way at once on one thread.
constexpr std::size_t kLanes = 4;
// Threads beyond this many would cost more memory than they gain.
constexpr unsigned kMostThreads = 16;
static_assert(kLanes <= TZipCryptoDecryptor::kMaxTogether);

// An entry under way: its data run and its file.
struct TLane {
  TLane(const TMyZip& zip, IMessageDispatcher& messages) : run(zip, messages) {}
  TMyZip::TEntryRun run;
  std::size_t index = 0;
  std::unique_ptr<TFileSink> sink;
  bool busy = false;
};

// Hands out the index of the next entry to extract; false when none is left.
using TNextEntry = std::function<bool(std::size_t& index)>;

// Decrypts the traditionally encrypted blocks of the lanes together.
void decryptTogether(const std::vector<TLane*>& lanes) {
  TZipCryptoDecryptor* decryptors[kLanes];
  std::uint8_t* data[kLanes];
  std::size_t sizes[kLanes];
  std::size_t count = 0;
  for (TLane* lane : lanes) {
    if (TZipCryptoDecryptor* d = lane->run.zipCrypto()) {
      decryptors[count] = d;
      data[count] = lane->run.block();
      sizes[count++] = lane->run.blockSize();
    }
  }
  TZipCryptoDecryptor::decryptTogether(decryptors, data, sizes, count);
}

// Ends a worker's entry at its next block once the extraction is stopping.
struct TStopped {};

class TExtractor {
public:
  TExtractor(const std::wstring& destination, const std::wstring& password, const TTotalPercentDone& progress,
             const TExtractServices& services, TFailures& failures)
      : destination_(destination), password_(wideToAnsi(password)), callback_(progress), services_(services),
        failures_(failures) {}

  bool run(const std::wstring& archive) { return run(services_.files.openArchive(archive)); }
  bool run(IHeldFile& archive) { return run(services_.files.openHeldArchive(archive)); }

  bool run(const std::unique_ptr<IArchiveFile>& file) {
    if (!file) return failWhole(TExtractFailure::NotAnArchive);
    TProgress progress(callback_, this);
    TReportingDispatcher messages(services_.messages, progress);
    TMyZip zip(*file, messages, services_.decodeOemName);
    if (!zip.readDirectory()) return failWhole(TExtractFailure::NotAnArchive);
    if (zip.entries().empty()) return failWhole(TExtractFailure::NoEntries);
    entries_ = &zip.entries();
    if (!plan(zip.entries())) return false;
    tree_ = services_.files.openTree(destination_);
    if (!tree_) return failWhole(TExtractFailure::DestinationUnusable);
    progress.start(totalSize(zip.entries()));
    // Clashing entries go one after another, in their order.
    const bool clashing = clashingTargets(zip.entries());
    const unsigned threads = clashing ? 1 : std::min(services_.threads, kMostThreads);
    const std::size_t lanes = clashing ? 1 : kLanes;
    const bool finished = threads > 1 ? runParallel(zip, progress, messages, threads, lanes)
                                      : runLanes(zip, messages, progress, lanes, inOrder(zip.entries().size()));
    progress.report();
    return finished && failures_.empty();
  }

private:
  static std::uint64_t totalSize(const std::vector<TZipEntry>& entries) {
    std::uint64_t total = 0;
    for (const TZipEntry& entry : entries)
      if (!entry.isFolder) total += entry.size;
    return total;
  }

  // The target of every entry; false, before anything is written, when a
  // name is refused or an entry cannot be read.
  bool plan(const std::vector<TZipEntry>& entries) {
    targets_.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const TZipEntry& entry = entries[i];
      targets_.push_back(safeRelativePath(entry.name));
      if (targets_.back().empty() && !(entry.isFolder && namesTheDestination(entry.name)))
        failures_.add(i, entry.name, TExtractFailure::RefusedName);
      else if (!entry.isFolder && !TMyZip::canRead(entry))
        failures_.add(i, entry.name, TExtractFailure::Unsupported);
    }
    return failures_.empty();
  }

  bool failWhole(TExtractFailure failure) {
    failing_ = true;
    failures_.add(kWholeArchive, {}, failure);
    return false;
  }

  // Other threads stop at their next entry or block.
  TOutcome failed(std::size_t index, TExtractFailure failure) {
    failing_ = true;
    failures_.add(index, (*entries_)[index].name, failure);
    return TOutcome::Failed;
  }

  std::wstring key(const std::wstring& path) const { return services_.nameKey ? services_.nameKey(path) : path; }

  // Two entries for one name, or a file where another entry needs a folder:
  // their outcome hangs on their order, which only one thread keeps.
  bool clashingTargets(const std::vector<TZipEntry>& entries) const {
    std::map<std::wstring, bool> isFolder;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const std::wstring& target = targets_[i];
      if (target.empty()) continue;
      for (std::size_t slash = target.find(L'\\'); slash != std::wstring::npos; slash = target.find(L'\\', slash + 1))
        if (!isFolder.emplace(key(target.substr(0, slash)), true).first->second) return true;
      const auto [known, added] = isFolder.emplace(key(target), entries[i].isFolder);
      if (!added && !(known->second && entries[i].isFolder)) return true;
    }
    return false;
  }

  static TNextEntry inOrder(std::size_t count) {
    return [count, next = std::size_t{0}](std::size_t& index) mutable {
      if (next >= count) return false;
      index = next++;
      return true;
    };
  }

  bool runParallel(const TMyZip& zip, TProgress& progress, IMessageDispatcher& messages, unsigned threads,
                   std::size_t lanes);

  // Extracts the entries `next` hands out, several at once on this thread;
  // false when one of them ended the extraction. Files not finished go with
  // their lanes.
  bool runLanes(const TMyZip& zip, IMessageDispatcher& messages, TProgress& progress, std::size_t count,
                const TNextEntry& next) {
    std::vector<std::unique_ptr<TLane>> lanes;
    for (std::size_t i = 0; i < count; ++i) lanes.push_back(std::make_unique<TLane>(zip, messages));
    std::vector<TLane*> busy;
    bool more = true;
    for (;;) {
      busy.clear();
      for (auto& lane : lanes) {
        while (!lane->busy && more) {
          if (!next(lane->index)) {
            more = false;
            break;
          }
          const TOutcome outcome = begin(*lane, progress);
          if (outcome == TOutcome::Failed) return false;
          lane->busy = outcome == TOutcome::Streaming;
        }
        if (lane->busy) busy.push_back(lane.get());
      }
      if (busy.empty()) return true;
      for (TLane* lane : busy)
        if (!lane->run.readBlock()) {
          failed(lane->index, TExtractFailure::Damaged);
          return false;
        }
      decryptTogether(busy);
      for (TLane* lane : busy) {
        TEntryResult result = lane->run.feedBlock(true);
        if (result == TEntryResult::Done && lane->run.hasMore()) continue;
        if (result == TEntryResult::Done) result = lane->run.finish();
        lane->busy = false;
        if (end(*lane, result) == TOutcome::Failed) return false;
      }
    }
  }

  // Starts the lane's entry; folders and files without data are done at once.
  TOutcome begin(TLane& lane, TProgress& progress) {
    const TZipEntry& entry = (*entries_)[lane.index];
    const std::wstring& relative = targets_[lane.index];
    if (entry.isFolder) {
      if (relative.empty()) return TOutcome::Done;  // the destination itself
      if (!tree_->createFolder(relative)) return failed(lane.index, TExtractFailure::Unwritable);
      tree_->setFolderAttributes(relative, entry.attributes | kFileAttrDirectory);
      return TOutcome::Done;
    }
    lane.sink = std::make_unique<TFileSink>(*tree_, relative, progress);
    TEntryResult result = lane.run.start(entry, password_, *lane.sink);
    if (result == TEntryResult::Done && lane.run.hasMore()) return TOutcome::Streaming;
    if (result == TEntryResult::Done) result = lane.run.finish();
    return end(lane, result);
  }

  // The entry's outcome; its file stays only when committed.
  TOutcome end(TLane& lane, TEntryResult result) {
    const TZipEntry& entry = (*entries_)[lane.index];
    if (result == TEntryResult::Done && !lane.sink->commit(entry.attributes & ~kFileAttrDirectory))
      result = TEntryResult::WriteFailed;
    lane.sink.reset();
    return result == TEntryResult::Done ? TOutcome::Done : failed(lane.index, failureOf(result));
  }

  friend class TWorkers;

  const std::wstring& destination_;
  const std::string password_;
  const TTotalPercentDone& callback_;
  const TExtractServices& services_;
  TFailures& failures_;
  std::atomic<bool> failing_{false};
  const std::vector<TZipEntry>* entries_ = nullptr;
  std::vector<std::wstring> targets_;  // relative paths
  std::unique_ptr<IOutputTree> tree_;
};

// Threads that take entries one after another from a common list until it
// is done or one of them meets an error that ends the extraction. The calling
// thread meanwhile dispatches messages for the blocks they read. However the
// calling thread leaves, the workers are stopped and waited for first.
class TWorkers {
public:
  TWorkers(TExtractor& extractor, const TMyZip& zip, TProgress& progress, std::size_t lanes)
      : extractor_(extractor), zip_(zip), progress_(progress), lanes_(lanes) {
    const auto& entries = zip.entries();
    for (std::size_t i = 0; i < entries.size(); ++i)
      if (entries[i].compressedSize >= kLargeEntry) order_.push_back(i);
    std::sort(order_.begin(), order_.end(), [&](std::size_t a, std::size_t b) {
      return entries[a].compressedSize != entries[b].compressedSize ? entries[a].compressedSize > entries[b].compressedSize
                                                                    : a < b;
    });
    for (std::size_t i = 0; i < entries.size(); ++i)
      if (entries[i].compressedSize < kLargeEntry) order_.push_back(i);
  }
  ~TWorkers() {
    stopping_ = true;
    for (std::thread& t : threads_) t.join();
  }
  TWorkers(const TWorkers&) = delete;
  TWorkers& operator=(const TWorkers&) = delete;

  void start(unsigned count) {
    threads_.reserve(count);
    for (unsigned i = 0; i < count; ++i) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        ++running_;
      }
      try {
        threads_.emplace_back([this] { work(); });
      } catch (...) {
        std::lock_guard<std::mutex> lock(mutex_);
        --running_;
        throw;
      }
    }
  }

  // Dispatches on the calling thread until every worker is done; false when
  // one of them ended the extraction.
  bool wait(IMessageDispatcher& messages) {
    std::uint64_t seen = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    while (running_ > 0) {
      wake_.wait_for(lock, kLongestQuiet, [&] { return blocks_ != seen || running_ == 0; });
      seen = blocks_;
      lock.unlock();
      messages.dispatchPending();
      lock.lock();
    }
    return !failed_;
  }

private:
  // What a worker's entry runs call for every block they read.
  class TBlockSignal final : public IMessageDispatcher {
  public:
    explicit TBlockSignal(TWorkers& workers) : workers_(workers) {}
    void dispatchPending() override {
      if (workers_.stopping_ || workers_.extractor_.failing_) throw TStopped{};
      ++workers_.blocks_;
      workers_.wake_.notify_one();
    }

  private:
    TWorkers& workers_;
  };

  void work() {
    TBlockSignal signal(*this);
    const TNextEntry next = [this](std::size_t& index) {
      const std::size_t at = next_++;
      if (at >= order_.size() || stopping_ || extractor_.failing_) return false;
      index = order_[at];
      return true;
    };
    try {
      if (!extractor_.runLanes(zip_, signal, progress_, lanes_, next)) fail();
    } catch (const TStopped&) {
      // Another thread failed; the entries under way have gone with their sinks.
      fail();
    } catch (...) {
      // Out of memory: the same, but named.
      extractor_.failWhole(TExtractFailure::Interrupted);
      fail();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    --running_;
    wake_.notify_one();
  }

  void fail() {
    failed_ = true;
    stopping_ = true;
  }

  TExtractor& extractor_;
  const TMyZip& zip_;
  TProgress& progress_;
  const std::size_t lanes_;
  std::vector<std::size_t> order_;
  std::atomic<std::size_t> next_{0};
  std::atomic<bool> stopping_{false};
  std::atomic<bool> failed_{false};
  std::atomic<std::uint64_t> blocks_{0};
  std::mutex mutex_;
  std::condition_variable wake_;
  unsigned running_ = 0;
  std::vector<std::thread> threads_;
};

bool TExtractor::runParallel(const TMyZip& zip, TProgress& progress, IMessageDispatcher& messages, unsigned threads,
                             std::size_t lanes) {
  TWorkers workers(*this, zip, progress, lanes);
  workers.start(std::min<unsigned>(threads, static_cast<unsigned>(zip.entries().size())));
  return workers.wait(messages);
}

}  // namespace

std::wstring safeRelativePath(const std::wstring& storedName) {
  // A leading separator is a rooted or UNC path; a colon is a drive letter or
  // an alternate data stream.
  if (storedName.empty() || isPathSeparator(storedName.front()) || storedName.find(L':') != std::wstring::npos)
    return {};
  std::wstring relative;
  std::size_t start = 0;
  while (start <= storedName.size()) {
    std::size_t end = start;
    while (end < storedName.size() && !isPathSeparator(storedName[end])) ++end;
    const std::wstring part = storedName.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == L".") continue;
    if (isUnsafeFileName(part)) return {};
    if (!relative.empty()) relative += L'\\';
    relative += part;
  }
  return relative;
}

std::wstring extractFailureText(TExtractFailure failure) {
  switch (failure) {
    case TExtractFailure::NotAnArchive: return L"the package is missing, unreadable or not a ZIP archive";
    case TExtractFailure::NoEntries: return L"the archive holds nothing";
    case TExtractFailure::DestinationUnusable: return L"the install folder cannot be made or opened";
    case TExtractFailure::Interrupted: return L"interrupted (out of memory, or the progress display failed)";
    case TExtractFailure::RefusedName: return L"refused name (absolute, leads outside, or not a valid Windows name)";
    case TExtractFailure::Unsupported: return L"compression method or encryption not supported";
    case TExtractFailure::WrongPassword: return L"wrong password";
    case TExtractFailure::Unwritable: return L"its file or folder cannot be written (read-only, in use, or in the way)";
    case TExtractFailure::ChecksumMismatch: return L"CRC mismatch";
    case TExtractFailure::AuthenticationFailed: return L"AES authentication code mismatch";
    case TExtractFailure::WriteFailed: return L"writing failed (disk full?)";
    case TExtractFailure::Damaged: return L"damaged or truncated data";
  }
  return L"unknown failure";
}

namespace {

template <class Archive>
bool extractFrom(Archive& archive, const std::wstring& destination, const std::wstring& password,
                 const TTotalPercentDone& progress, const TExtractServices& services) {
  TFailures failures;
  bool extracted = false;
  try {
    extracted = TExtractor(destination, password, progress, services, failures).run(archive);
  } catch (...) {
    failures.add(kWholeArchive, {}, TExtractFailure::Interrupted);
  }
  try {
    failures.tell(services.failed);
  } catch (...) {
    // The caller's handler failed: the result stands.
  }
  return extracted;
}

}  // namespace

bool extractPackage(const std::wstring& archive, const std::wstring& destination, const std::wstring& password,
                    const TTotalPercentDone& progress, const TExtractServices& services) {
  return extractFrom(archive, destination, password, progress, services);
}

bool extractPackage(IHeldFile& archive, const std::wstring& destination, const std::wstring& password,
                    const TTotalPercentDone& progress, const TExtractServices& services) {
  return extractFrom(archive, destination, password, progress, services);
}

}  // namespace ws
