#pragma once
// An in-memory disk with Windows path rules: case-insensitive names, "\" and
// "/" as separators, a process current directory, read-only files that
// refuse deletion, directories that refuse removal while not empty or current,
// and the length limit and name trimming of paths not written "\\?\...".
#include <functional>
#include <map>
#include <optional>
#include <set>

#include "system/FileSystem.h"

namespace ws::fakes {

class FakeFileSystem final : public IFileSystem {
public:
  FakeFileSystem();

  bool fileExists(const std::wstring& path) override;
  bool directoryExists(const std::wstring& path) override;
  bool copyFile(const std::wstring& source, const std::wstring& destination, bool failIfExists) override;
  bool setAttributes(const std::wstring& path, std::uint32_t attributes) override;
  TRemoval remove(const std::wstring& path, bool folder) override;
  std::unique_ptr<IOpenFolder> openFolder(const std::wstring& path, TRemoval& why) override;
  bool forceDirectories(const std::wstring& path) override;
  std::wstring currentDirectory() override { return cwd_; }
  long setCurrentDirectory(const std::wstring& path) override;
  bool listDirectory(const std::wstring& pattern, std::vector<TDirEntry>& entries) override;
  std::wstring verbatimPath(const std::wstring& path) override;
  std::wstring tempPath() override { return temp; }
  bool freeBytesForCaller(const std::wstring& drive, std::uint64_t& bytes) override;
  long writeNewFile(const std::wstring& path, std::span<const std::uint8_t> bytes) override;
  std::wstring errorText(long code) override { return L"error " + std::to_wstring(code); }
  bool readFile(const std::wstring& path, std::string& bytes, std::size_t maxBytes) override;
  bool createDirectoryWithAccess(const std::wstring& path, const std::wstring& sddl) override;
  bool setFolderAccess(const std::wstring& path, const std::wstring& sddl) override;
  std::wstring folderAccess(const std::wstring& path) override;
  std::wstring accountSid() override { return account; }
  bool fileSize(const std::wstring& path, std::uint64_t& bytes) override;
  bool readAttributes(const std::wstring& path, std::uint32_t& attributes) override;
  bool moveFile(const std::wstring& from, const std::wstring& to) override;
  bool moveAfterRestart(const std::wstring& from, const std::wstring& to) override;

  // Set-up and inspection.
  void addFile(const std::wstring& path, const std::string& content = {}, bool readOnly = false);
  void addDirectory(const std::wstring& path);
  // A directory link (junction) at path whose contents are those of target.
  void addDirectoryLink(const std::wstring& path, const std::wstring& target);
  // A symbolic link to a file: reading it reads the target.
  void addFileLink(const std::wstring& path, const std::wstring& target);
  // A real folder (with what it held) becomes a link to target, as another program could do.
  void replaceByLink(const std::wstring& path, const std::wstring& target);
  // The file has another name somewhere else.
  void markHardLinked(const std::wstring& path) { hardLinked.insert(key(resolve(path))); }
  // Whether a link on the way (not the last name) leads the path elsewhere.
  bool throughLink(const std::wstring& path) const;
  bool exists(const std::wstring& path) const;
  std::optional<std::string> content(const std::wstring& path) const;
  bool isReadOnly(const std::wstring& path) const;
  // Full paths (as first written) of everything below dir, files and directories.
  std::vector<std::wstring> below(const std::wstring& dir) const;
  // Full path of the canonical form, resolving relative paths, "." and "..".
  std::wstring resolve(const std::wstring& path) const;
  // The upper-case form `locked` and `held` take.
  std::wstring lockKey(const std::wstring& path) const { return key(resolve(path)); }
  // Every file and folder with its content and read-only flag, one line each,
  // for comparing the whole disk before and after.
  std::string snapshot() const;

  std::wstring temp = L"C:\\Users\\tester\\AppData\\Local\\Temp\\";
  std::map<std::wstring, std::uint64_t> freeBytes;  // "C:" → bytes free to the user
  // Resolved upper-case paths of files in use: `locked` ones refuse deletion
  // but move (a running program); `held` ones refuse deletion, moving and
  // writing (open without sharing).
  std::set<std::wstring> locked;
  std::set<std::wstring> held;
  // What moveAfterRestart scheduled, in order: resolved source, target (empty: deleted).
  std::vector<std::pair<std::wstring, std::wstring>> afterRestart;
  long failWritesWith = 0;
  // Writes counted from the start: the one numbered failingWrite (1 is the
  // first) fails as on a full disk; 0: none does.
  int writeCount = 0;
  int failingWrite = 0;
  // Called with the write's number before it is made (to take the disk as a
  // process killed there would leave it).
  std::function<void(int write)> beforeWrite;
  std::set<std::wstring> privateDirectories;  // resolved upper-case paths made private
  // The access list asked for each folder made with one, or given one: resolved upper-case path -> SDDL.
  std::map<std::wstring, std::wstring> accessLists;
  // The owner and access list (SDDL) of folders that were there before; the
  // rest read as folders only administrators and the system may change.
  std::map<std::wstring, std::wstring> existingAccess;
  std::wstring account = L"S-1-5-21-1004336348-1177238915-682003330-1001";
  std::set<std::wstring> hardLinked;          // resolved upper-case paths of files with other names
  // The system's and the user's folders, as spelt: links they are made of are taken as they are.
  std::vector<std::wstring> knownFolders;
  // Runs each time an open folder has been listed, with the folder's path.
  std::function<void(const std::wstring& folder)> afterListing;

private:
  struct Node {
    std::wstring displayPath;
    bool isDirectory = false;
    bool readOnly = false;
    std::string bytes;
    bool isLink = false;
  };
  std::wstring resolve(const std::wstring& path, bool verbatim, bool followLinks = true) const;
  static std::wstring key(const std::wstring& resolved);
  const Node* find(const std::wstring& path) const;
  Node* find(const std::wstring& path);
  bool parentExists(const std::wstring& resolved) const;
  // 0, or why a write to the path must not happen (a link, a hard link).
  long refusedWrite(const std::wstring& path) const;
  friend class TFakeOpenFolder;
  std::map<std::wstring, Node> nodes_;
  std::map<std::wstring, std::wstring> links_;  // upper-case link path → resolved target
  std::wstring cwd_ = L"C:\\";
};

}  // namespace ws::fakes
