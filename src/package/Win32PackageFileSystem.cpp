#include <windows.h>

#include <vector>

#include "common/TextHelpers.h"
#include "common/Win32Handle.h"
#include "package/FolderChain.h"
#include "package/PackageExtract.h"
#include "package/Win32PackageAdapters.h"

namespace ws {
namespace {

constexpr DWORD kSettableAttributes =
    FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;
// Tries at making a real folder where another program keeps putting a link back.
constexpr int kFolderAttempts = 3;

class TWin32ArchiveFile final : public IArchiveFile {
public:
  TWin32ArchiveFile(HANDLE h, std::uint64_t size) : file_(h), size_(size) {}
  std::uint64_t size() const override { return size_; }
  bool readAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t count) override {
    return readAllAt(file_.get(), offset, buffer, count);
  }

private:
  TWin32Handle file_;
  std::uint64_t size_;
};


DWORD settable(std::uint32_t attributes) {
  const DWORD value = attributes & kSettableAttributes;
  return value == 0 ? FILE_ATTRIBUTE_NORMAL : value;
}

bool setDeleteOnClose(HANDLE h) {
  FILE_DISPOSITION_INFO disposition{TRUE};
  return SetFileInformationByHandle(h, FileDispositionInfo, &disposition, sizeof disposition) != FALSE;
}

class TWin32ExtractedFile final : public IExtractedFile {
public:
  explicit TWin32ExtractedFile(HANDLE h) : file_(h) {}
  ~TWin32ExtractedFile() override {
    if (file_.valid()) setDeleteOnClose(file_.get());
  }
  bool write(const std::uint8_t* data, std::size_t count) override { return writeAll(file_.get(), data, count); }
  bool commit(std::uint32_t attributes) override {
    // Through the handle: by then the name might lead somewhere else.
    FILE_BASIC_INFO basic{};
    basic.FileAttributes = settable(attributes);
    SetFileInformationByHandle(file_.get(), FileBasicInfo, &basic, sizeof basic);
    return file_.release();
  }

private:
  TWin32Handle file_;
};

// The two ways of asking: by name, which reports a link as a link on every
// platform, and by a handle opened on the link itself.
DWORD attributesOf(const std::wstring& path) { return GetFileAttributesW(path.c_str()); }

// Removes the link itself, taken by a handle that shows it is one; where
// the platform opens the target instead (Wine, for a Unix symbolic link),
// nothing is removed.
bool removeLink(const std::wstring& path) {
  TWin32Handle link(CreateFileW(path.c_str(), DELETE | FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  BY_HANDLE_FILE_INFORMATION info{};
  if (!link.valid() || !GetFileInformationByHandle(link.get(), &info) ||
      !(info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
    return false;
  return setDeleteOnClose(link.get()) && link.release();
}

// Opens the real folder at `path`, making it when missing and replacing a
// link by it. The handle keeps it from being renamed or removed (and so
// swapped for a link) while it is open.
HANDLE pinRealFolder(const std::wstring& path) {
  for (int attempt = 0; attempt < kFolderAttempts; ++attempt) {
    const DWORD before = attributesOf(path);
    if (before == INVALID_FILE_ATTRIBUTES) {
      if (!CreateDirectoryW(path.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return nullptr;
      continue;
    }
    if (before & FILE_ATTRIBUTE_REPARSE_POINT) {
      if (!removeLink(path)) return nullptr;
      continue;
    }
    if (!(before & FILE_ATTRIBUTE_DIRECTORY)) return nullptr;
    TWin32Handle pin(CreateFileW(path.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!pin.valid()) return nullptr;
    BY_HANDLE_FILE_INFORMATION info{};
    const DWORD now = attributesOf(path);
    if (GetFileInformationByHandle(pin.get(), &info) && !(info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
        now != INVALID_FILE_ATTRIBUTES && !(now & FILE_ATTRIBUTE_REPARSE_POINT) && (now & FILE_ATTRIBUTE_DIRECTORY)) {
      const HANDLE h = pin.get();
      *pin.put() = nullptr;
      return h;
    }
  }
  return nullptr;
}

constexpr DWORD kFileAccess = GENERIC_WRITE | DELETE;
constexpr DWORD kFileFlags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN;

HANDLE createNewFile(const std::wstring& path) {
  return CreateFileW(path.c_str(), kFileAccess, 0, nullptr, CREATE_NEW, kFileFlags, nullptr);
}

// The existing file at `path` opened for replacing: truncated when it is a
// plain file of its own, deleted and made anew when it is a link or has other
// names. Read-only files are left as they are; hidden and system ones are
// opened rather than recreated, which CREATE_ALWAYS would refuse.
HANDLE replaceFile(const std::wstring& path) {
  const DWORD byName = attributesOf(path);
  if (byName == INVALID_FILE_ATTRIBUTES || (byName & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)))
    return INVALID_HANDLE_VALUE;
  TWin32Handle existing(CreateFileW(path.c_str(), kFileAccess, 0, nullptr, OPEN_EXISTING, kFileFlags, nullptr));
  BY_HANDLE_FILE_INFORMATION info{};
  if (!existing.valid() || !GetFileInformationByHandle(existing.get(), &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)))
    return INVALID_HANDLE_VALUE;
  const bool elsewhere = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) || info.nNumberOfLinks > 1;
  // A link by its name that the handle does not show (Wine): not ours to write through.
  if (!elsewhere && (byName & FILE_ATTRIBUTE_REPARSE_POINT)) return INVALID_HANDLE_VALUE;
  if (!elsewhere) {
    if (!SetEndOfFile(existing.get())) return INVALID_HANDLE_VALUE;
    const HANDLE h = existing.get();
    *existing.put() = nullptr;
    return h;
  }
  if (!setDeleteOnClose(existing.get()) || !existing.release()) return INVALID_HANDLE_VALUE;
  return createNewFile(path);
}

using TWin32Folders = TFolderChain<TWin32Handle, HANDLE>;

// A file is made by its path while every folder on the way is open (pinned
// and checked when it was opened), so none of them can have been swapped for
// a link; folders not in use are let go, and checked again when needed.
class TWin32OutputTree final : public IOutputTree {
public:
  TWin32OutputTree(std::wstring root, HANDLE pin)
      : root_(std::move(root)),
        folders_(pin, [this](const TWin32Folders::TFolder&, const std::wstring& relative) -> std::optional<HANDLE> {
          const HANDLE h = pinRealFolder(full(relative));
          if (!h) return std::nullopt;
          return h;
        }) {}

  bool createFolder(const std::wstring& relative) override { return folders_.find(relative) != nullptr; }

  bool setFolderAttributes(const std::wstring& relative, std::uint32_t attributes) override {
    return SetFileAttributesW(full(relative).c_str(), settable(attributes)) != FALSE;
  }

  std::unique_ptr<IExtractedFile> createFile(const std::wstring& relative) override {
    const auto slash = relative.rfind(L'\\');
    const auto folder = folders_.find(slash == std::wstring::npos ? std::wstring() : relative.substr(0, slash));
    if (!folder) return nullptr;
    const std::wstring path = full(relative);
    HANDLE h = createNewFile(path);
    if (h == INVALID_HANDLE_VALUE && (GetLastError() == ERROR_FILE_EXISTS || GetLastError() == ERROR_ALREADY_EXISTS))
      h = replaceFile(path);
    if (h == INVALID_HANDLE_VALUE) return nullptr;
    return std::make_unique<TWin32ExtractedFile>(h);
  }

private:
  std::wstring full(const std::wstring& relative) const { return relative.empty() ? root_ : root_ + L'\\' + relative; }

  const std::wstring root_;
  TWin32Folders folders_;
};

// Creates the folders above the destination as they are; the "\\?\C:\" or
// "\\?\UNC\server\share\" head is not ours to create.
void createParents(const std::wstring& full) {
  std::size_t start = 4;
  if (full.rfind(L"\\\\?\\UNC\\", 0) == 0) {
    start = full.find(L'\\', 8);
    start = start == std::wstring::npos ? full.size() : full.find(L'\\', start + 1);
  } else {
    start = full.find(L'\\', 4);
  }
  if (start == std::wstring::npos) return;
  for (std::size_t pos = full.find(L'\\', start + 1); pos != std::wstring::npos; pos = full.find(L'\\', pos + 1))
    CreateDirectoryW(full.substr(0, pos).c_str(), nullptr);
}

}  // namespace

std::wstring longPath(const std::wstring& path) {
  if (path.rfind(L"\\\\?\\", 0) == 0) return path;
  const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return path;
  std::vector<wchar_t> full(needed);
  const DWORD length = GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
  if (length == 0 || length >= needed) return path;
  const std::wstring absolute(full.data(), length);
  if (absolute.size() >= 2 && isPathSeparator(absolute[0]) && isPathSeparator(absolute[1]))
    return L"\\\\?\\UNC\\" + absolute.substr(2);
  return L"\\\\?\\" + absolute;
}

std::wstring oemToWide(const std::uint8_t* bytes, std::size_t count) {
  if (count == 0) return {};
  const auto* text = reinterpret_cast<const char*>(bytes);
  const int n = MultiByteToWideChar(CP_OEMCP, 0, text, static_cast<int>(count), nullptr, 0);
  if (n <= 0) return cp437ToWide(bytes, count);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_OEMCP, 0, text, static_cast<int>(count), out.data(), n);
  return out;
}

std::wstring upperCaseName(const std::wstring& name) {
  if (name.empty()) return name;
  std::wstring upper(name.size(), L'\0');
  const int n = LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, name.c_str(), static_cast<int>(name.size()),
                             upper.data(), static_cast<int>(upper.size()));
  return n == static_cast<int>(name.size()) ? upper : name;
}

unsigned availableCores() {
  DWORD_PTR process = 0, system = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) return 1;
  unsigned count = 0;
  for (; process != 0; process &= process - 1) ++count;
  return count > 0 ? count : 1;
}

std::unique_ptr<IArchiveFile> TWin32PackageFileSystem::openArchive(const std::wstring& path) {
  TWin32Handle h(CreateFileW(longPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                             FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  LARGE_INTEGER size;
  if (!h.valid() || !GetFileSizeEx(h.get(), &size)) return nullptr;
  const HANDLE file = h.get();
  *h.put() = nullptr;
  return std::make_unique<TWin32ArchiveFile>(file, static_cast<std::uint64_t>(size.QuadPart));
}

std::unique_ptr<IOutputTree> TWin32PackageFileSystem::openTree(const std::wstring& destination) {
  std::wstring root = longPath(destination);
  while (root.size() > 4 && isPathSeparator(root.back()) && root[root.size() - 2] != L':') root.pop_back();
  createParents(root);
  const HANDLE pin = pinRealFolder(root);
  if (!pin) return nullptr;
  return std::make_unique<TWin32OutputTree>(std::move(root), pin);
}

bool extractPackage(const std::wstring& archive, const std::wstring& destination, const std::wstring& password,
                    const TTotalPercentDone& progress) {
  TWin32PackageFileSystem files;
  TWin32MessageDispatcher messages;
  TExtractServices services{files, messages, oemToWide};
  services.threads = availableCores();
  services.nameKey = upperCaseName;
  return extractPackage(archive, destination, password, progress, services);
}

}  // namespace ws
