/*
 * Gives FakeFileStore its two kinds of output file, both writing straight into the public files
 * map keyed by path. createForWrite empties the path's entry and returns a writer that appends to
 * it. createHeld refuses a path that is already present or unwritable; otherwise it returns a held
 * file that can be written, truncated, read back and checked, and that erases its entry when
 * destroyed.
 */
#include "fakes/FakeFileStore.h"

#include <algorithm>

namespace ws::fakes {
namespace {

class TMemoryFile final : public IOutputFile {
public:
  explicit TMemoryFile(std::string& content) : content_(content) {}
  bool write(const std::uint8_t* data, std::size_t size) override {
    content_.append(reinterpret_cast<const char*>(data), size);
    return true;
  }
  bool close() override { return true; }

private:
  // A reference to the map's value, which std::map keeps valid until that key is erased, so the
  // writer must not outlive the entry.
  std::string& content_;
};

class TMemoryHeldFile final : public IHeldFile {
public:
  TMemoryHeldFile(std::map<std::wstring, std::string>& files, std::wstring path)
      : files_(files), path_(std::move(path)) {}
  // The held file lasts only as long as this object: destroying it removes the path from the
  // store.
  ~TMemoryHeldFile() override { files_.erase(path_); }
  bool write(const std::uint8_t* data, std::size_t count) override {
    files_[path_].append(reinterpret_cast<const char*>(data), count);
    return true;
  }
  bool truncate() override {
    files_[path_].clear();
    return true;
  }
  std::uint64_t size() const override { return files_.count(path_) ? files_.at(path_).size() : 0; }
  bool readAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t count) override {
    const std::string& bytes = files_[path_];
    // Rejects reads past the end, and the order of the tests avoids unsigned wrap: with 10 bytes,
    // offset 8 and count 4 fail because 4 > 10 - 8.
    if (offset > bytes.size() || count > bytes.size() - offset) return false;
    std::copy_n(bytes.data() + offset, count, buffer);
    return true;
  }
  // The file stays intact while its entry remains; erasing it from the map makes it read as gone.
  bool intact() override { return files_.count(path_) > 0; }
  const std::wstring& path() const override { return path_; }

private:
  std::map<std::wstring, std::string>& files_;
  std::wstring path_;
};

}  // namespace

std::unique_ptr<IHeldFile> FakeFileStore::createHeld(const std::wstring& path, long* error) {
  // A path already in the store counts as taken, and so does one marked unwritable.
  const bool taken = files.count(path) || unwritable.count(path);
  if (error) *error = taken ? 80 : 0;
  if (taken) return nullptr;
  // Creates the empty entry now, so a second createHeld on the same path is refused.
  files[path];
  return std::make_unique<TMemoryHeldFile>(files, path);
}

std::unique_ptr<IOutputFile> FakeFileStore::createForWrite(const std::wstring& path, long* error) {
  const auto refusal = refused.find(path);
  // A code listed in refused takes precedence over unwritable, which gives 5; 0 means creation
  // goes ahead.
  const long code = refusal != refused.end() ? refusal->second : unwritable.count(path) ? 5 : 0;
  if (error) *error = code;
  if (code) return nullptr;
  std::string& content = files[path];
  // Discards any earlier content, so rewriting a path starts from empty.
  content.clear();
  return std::make_unique<TMemoryFile>(content);
}

}  // namespace ws::fakes
