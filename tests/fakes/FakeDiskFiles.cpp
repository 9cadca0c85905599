/*
 * Backs the file-store, archive and output-tree interfaces with an in-memory disk, disk_, and
 * every change to it is made under the owner's mutex_. Output and extracted files rewrite their
 * whole content on each write. Files made by createForWrite or createHeld put a lock key in
 * disk_.held until they are released, while held files are removed when they are destroyed. An
 * archive reads from a copy of the bytes taken when it was opened, and a tree joins relative paths
 * onto a root stripped of its trailing backslash.
 */
#include "fakes/FakeDiskFiles.h"

#include <cstring>

#include "common/Folders.h"
#include "common/TextHelpers.h"

namespace ws::fakes {

// Written through to the disk at every call, as a real file would be. An
// extracted file that is not committed deletes itself. A file written through
// the store is held open, as the platform's store holds it: until it is
// closed it can be neither deleted nor moved.
class TDiskFile final : public IOutputFile, public IExtractedFile {
public:
  // Store files (removeUnlessCommitted false) take the hold at once. Extracted files never take
  // one.
  TDiskFile(FakeDiskFiles& owner, std::wstring path, bool removeUnlessCommitted)
      : owner_(owner), path_(std::move(path)), removeUnlessCommitted_(removeUnlessCommitted) {
    if (!removeUnlessCommitted_) owner_.disk_.held.insert(owner_.disk_.lockKey(path_));
  }
  // Releases any hold. An extracted file that was never committed is deleted, so an extraction
  // that stops part-way leaves it off the disk.
  ~TDiskFile() override {
    std::lock_guard lock(owner_.mutex_);
    release();
    if (removeUnlessCommitted_ && !committed_) owner_.disk_.deleteFile(path_);
  }
  // Appends to content_ and then rewrites the whole file. For example, writing "ab" and then "cd"
  // leaves "ab" on the disk and then "abcd".
  bool write(const std::uint8_t* data, std::size_t count) override {
    content_.append(reinterpret_cast<const char*>(data), count);
    std::lock_guard lock(owner_.mutex_);
    // The hold is lifted only for the rewrite and put back only if it was there. A file that has
    // been closed therefore stays released.
    const bool held = owner_.disk_.held.erase(owner_.disk_.lockKey(path_)) > 0;
    const bool written = owner_.disk_.writeNewFile(path_, {reinterpret_cast<const std::uint8_t*>(content_.data()),
                                                           content_.size()}) == 0;
    if (held) owner_.disk_.held.insert(owner_.disk_.lockKey(path_));
    return written;
  }
  // Drops the hold but leaves the file and its content on the disk.
  bool close() override {
    std::lock_guard lock(owner_.mutex_);
    release();
    return true;
  }
  // Only the read-only bit of attributes reaches the disk. committed_ is set first, so the
  // destructor keeps the file.
  bool commit(std::uint32_t attributes) override {
    committed_ = true;
    std::lock_guard lock(owner_.mutex_);
    owner_.disk_.setAttributes(path_, attributes & kFileAttributeReadOnly);
    return true;
  }

private:
  void release() {
    if (!removeUnlessCommitted_) owner_.disk_.held.erase(owner_.disk_.lockKey(path_));
  }

  FakeDiskFiles& owner_;
  std::wstring path_;
  bool removeUnlessCommitted_;
  bool committed_ = false;
  std::string content_;
};

class TDiskTree final : public IOutputTree {
public:
  TDiskTree(FakeDiskFiles& owner, std::wstring root) : owner_(owner), root_(std::move(root)) {}
  bool createFolder(const std::wstring& relative) override {
    std::lock_guard lock(owner_.mutex_);
    return owner_.disk_.forceDirectories(root_ + L"\\" + relative);
  }
  bool setFolderAttributes(const std::wstring& relative, std::uint32_t attributes) override {
    std::lock_guard lock(owner_.mutex_);
    return owner_.disk_.setAttributes(root_ + L"\\" + relative, attributes | kFileAttributeDirectory);
  }
  // Creates the parent folders and an empty file under the lock, then returns a file that deletes
  // itself unless it is committed.
  std::unique_ptr<IExtractedFile> createFile(const std::wstring& relative) override {
    const std::wstring path = root_ + L"\\" + relative;
    {
      std::lock_guard lock(owner_.mutex_);
      // For root "C:\out" and relative "a\b.txt", this makes "C:\out\a".
      if (!owner_.disk_.forceDirectories(stripTrailingBackslash(extractFileDir(path)))) return nullptr;
      if (owner_.disk_.writeNewFile(path, {}) != 0) return nullptr;
    }
    return std::make_unique<TDiskFile>(owner_, path, true);
  }

private:
  FakeDiskFiles& owner_;
  std::wstring root_;
};

namespace {

class TMemoryArchive final : public IArchiveFile {
public:
  explicit TMemoryArchive(std::string bytes) : bytes_(std::move(bytes)) {}
  std::uint64_t size() const override { return bytes_.size(); }
  bool readAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t count) override {
    // Written this way so that offset plus count cannot overflow. With size 10, offset 8 and count
    // 3, 3 > 2 refuses the read.
    if (offset > bytes_.size() || count > bytes_.size() - offset) return false;
    std::memcpy(buffer, bytes_.data() + offset, count);
    return true;
  }

private:
  std::string bytes_;
};

}  // namespace

// On the disk while it is held, open without sharing (nobody else writes,
// moves or deletes it), and gone when released.
class THeldDiskFile final : public IHeldFile {
public:
  // No lock is taken here because createHeld constructs this object while holding mutex_. The path
  // is also listed in heldPaths for tests to inspect.
  THeldDiskFile(FakeDiskFiles& owner, std::wstring path) : owner_(owner), path_(std::move(path)) {
    owner_.disk_.held.insert(owner_.disk_.lockKey(path_));
    owner_.heldPaths.push_back(path_);
  }
  // The file is removed from the disk when the holder goes, and its path is dropped from
  // heldPaths.
  ~THeldDiskFile() override {
    std::lock_guard lock(owner_.mutex_);
    owner_.disk_.held.erase(owner_.disk_.lockKey(path_));
    owner_.disk_.remove(path_, false);
    std::erase(owner_.heldPaths, path_);
  }
  bool write(const std::uint8_t* data, std::size_t count) override {
    content_.append(reinterpret_cast<const char*>(data), count);
    return store();
  }
  bool truncate() override {
    content_.clear();
    return store();
  }
  std::uint64_t size() const override { return content_.size(); }
  bool readAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t count) override {
    // Every read fails while the owner's loseHeldFiles is set.
    if (owner_.loseHeldFiles || offset > content_.size() || count > content_.size() - offset) return false;
    std::memcpy(buffer, content_.data() + offset, count);
    return true;
  }
  bool intact() override {
    std::lock_guard lock(owner_.mutex_);
    // False when loseHeldFiles is set, or when the disk copy is missing or differs from what was
    // written through.
    return !owner_.loseHeldFiles && owner_.disk_.content(path_) == content_;
  }
  const std::wstring& path() const override { return path_; }

private:
  // Written through as a real file would be; the lock keeps others out, not the holder.
  bool store() {
    std::lock_guard lock(owner_.mutex_);
    const std::wstring key = owner_.disk_.lockKey(path_);
    owner_.disk_.held.erase(key);
    const bool ok =
        owner_.disk_.writeNewFile(path_, {reinterpret_cast<const std::uint8_t*>(content_.data()), content_.size()}) == 0;
    owner_.disk_.held.insert(key);
    return ok;
  }
  FakeDiskFiles& owner_;
  std::wstring path_;
  std::string content_;
};

std::unique_ptr<IHeldFile> FakeDiskFiles::createHeld(const std::wstring& path, long* error) {
  std::lock_guard lock(mutex_);
  // An existing path is refused with the nonzero code 80. Otherwise the code is writeNewFile's
  // own, and it is stored in *error on success too.
  long rc = disk_.exists(path) ? 80 : disk_.writeNewFile(path, {});
  if (error) *error = rc;
  if (rc != 0) return nullptr;
  return std::make_unique<THeldDiskFile>(*this, path);
}

// The empty file is created under the lock, and the returned file takes the hold as soon as it is
// constructed.
std::unique_ptr<IOutputFile> FakeDiskFiles::createForWrite(const std::wstring& path, long* error) {
  {
    std::lock_guard lock(mutex_);
    const long rc = disk_.writeNewFile(path, {});
    if (error) *error = rc;
    if (rc != 0) return nullptr;
  }
  return std::make_unique<TDiskFile>(*this, path, false);
}

bool FakeDiskFiles::deleteFile(const std::wstring& path) {
  std::lock_guard lock(mutex_);
  return disk_.deleteFile(path);
}

// The bytes are copied, so later changes to the disk do not reach the archive.
std::unique_ptr<IArchiveFile> FakeDiskFiles::openArchive(const std::wstring& path) {
  std::lock_guard lock(mutex_);
  const auto bytes = disk_.content(path);
  if (!bytes) return nullptr;
  return std::make_unique<TMemoryArchive>(*bytes);
}

std::unique_ptr<IOutputTree> FakeDiskFiles::openTree(const std::wstring& destination) {
  std::lock_guard lock(mutex_);
  // The destination and all its parents are created first. A tree is returned only if that
  // succeeds.
  if (!disk_.forceDirectories(destination)) return nullptr;
  return std::make_unique<TDiskTree>(*this, stripTrailingBackslash(destination));
}

}  // namespace ws::fakes
