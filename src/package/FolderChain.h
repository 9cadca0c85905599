#pragma once
// The folders of an output tree, opened one level at a time below the
// destination and kept open only while they are used, plus the few used
// last: the handles an extraction holds stay bounded whatever the count of
// folders. An open folder keeps the folders above it open too, so whatever
// the opener checked on the way down holds as long as the folder is used.
#include <cstddef>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace ws {

// THandle owns a raw handle (TFd, TWin32Handle) and is made from one.
template <class THandle, class TRaw>
class TFolderChain {
public:
  struct TFolder {
    TFolder(TRaw raw, std::shared_ptr<const TFolder> above) : handle(raw), parent(std::move(above)) {}
    THandle handle;
    const std::shared_ptr<const TFolder> parent;  // null for the destination
  };
  using TFolderRef = std::shared_ptr<const TFolder>;
  // Opens the folder `relative` ("a\b") below its parent, which is open;
  // nothing when it cannot be.
  using TOpener = std::function<std::optional<TRaw>(const TFolder& parent, const std::wstring& relative)>;

  // Folders kept open after their use, beyond those in use.
  static constexpr std::size_t kKept = 32;

  TFolderChain(TRaw root, TOpener open) : root_(std::make_shared<const TFolder>(root, nullptr)), open_(std::move(open)) {}

  // The open folder at `relative` ("" is the destination), opened with every
  // folder above it that is not open; null when one of them cannot be.
  // Safe to call from several threads at once.
  TFolderRef find(const std::wstring& relative) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (relative.empty()) return root_;
    // The deepest folder on the way that is open already, then down from there.
    std::size_t end = relative.size();
    TFolderRef folder;
    while (!(folder = kept(relative.substr(0, end)))) {
      const std::size_t slash = relative.rfind(L'\\', end - 1);
      if (slash == std::wstring::npos || slash == 0) {
        folder = root_;
        end = 0;
        break;
      }
      end = slash;
    }
    while (end < relative.size()) {
      const std::size_t next = relative.find(L'\\', end + 1);
      end = next == std::wstring::npos ? relative.size() : next;
      const std::wstring path = relative.substr(0, end);
      const std::optional<TRaw> raw = open_(*folder, path);
      if (!raw) return nullptr;
      folder = std::make_shared<const TFolder>(*raw, folder);
      keep(path, folder);
    }
    return folder;
  }

private:
  TFolderRef kept(const std::wstring& path) {
    const auto at = index_.find(path);
    if (at == index_.end()) return nullptr;
    recent_.splice(recent_.begin(), recent_, at->second);
    return at->second->second;
  }

  void keep(const std::wstring& path, const TFolderRef& folder) {
    recent_.emplace_front(path, folder);
    index_[path] = recent_.begin();
    if (recent_.size() <= kKept) return;
    index_.erase(recent_.back().first);
    recent_.pop_back();
  }

  const TFolderRef root_;
  const TOpener open_;
  std::mutex mutex_;
  std::list<std::pair<std::wstring, TFolderRef>> recent_;  // most recently used first
  std::map<std::wstring, typename std::list<std::pair<std::wstring, TFolderRef>>::iterator> index_;
};

}  // namespace ws
