#include <windows.h>

#include <vector>

#include "common/Win32Handle.h"
#include "package/PackageExtract.h"
#include "package/Win32PackageAdapters.h"

namespace ws {
namespace {

constexpr DWORD kSettableAttributes =
    FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;

class TWin32ArchiveFile final : public IArchiveFile {
public:
  TWin32ArchiveFile(HANDLE h, std::uint64_t size) : file_(h), size_(size) {}
  std::uint64_t size() const override { return size_; }
  bool readAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t count) override {
    if (offset != position_) {
      LARGE_INTEGER to;
      to.QuadPart = static_cast<LONGLONG>(offset);
      if (!SetFilePointerEx(file_.get(), to, nullptr, FILE_BEGIN)) return false;
      position_ = offset;
    }
    while (count > 0) {
      DWORD got = 0;
      const DWORD want = count > 0x40000000 ? 0x40000000 : static_cast<DWORD>(count);
      if (!ReadFile(file_.get(), buffer, want, &got, nullptr) || got == 0) return false;
      buffer += got;
      count -= got;
      position_ += got;
    }
    return true;
  }

private:
  TWin32Handle file_;
  std::uint64_t size_;
  std::uint64_t position_ = 0;
};

bool isSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

}  // namespace

std::wstring longPath(const std::wstring& path) {
  if (path.rfind(L"\\\\?\\", 0) == 0) return path;
  const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return path;
  std::vector<wchar_t> full(needed);
  const DWORD length = GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
  if (length == 0 || length >= needed) return path;
  const std::wstring absolute(full.data(), length);
  if (absolute.size() >= 2 && isSeparator(absolute[0]) && isSeparator(absolute[1]))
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

std::unique_ptr<IArchiveFile> TWin32PackageFileSystem::openArchive(const std::wstring& path) {
  HANDLE h = CreateFileW(longPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (h == INVALID_HANDLE_VALUE) return nullptr;
  LARGE_INTEGER size;
  if (!GetFileSizeEx(h, &size)) {
    CloseHandle(h);
    return nullptr;
  }
  return std::make_unique<TWin32ArchiveFile>(h, static_cast<std::uint64_t>(size.QuadPart));
}

bool TWin32PackageFileSystem::createFolders(const std::wstring& path) {
  const std::wstring full = longPath(path);
  // Skip the "\\?\C:\" or "\\?\UNC\server\share\" head: those folders are not ours to create.
  std::size_t start = 4;
  if (full.rfind(L"\\\\?\\UNC\\", 0) == 0) {
    start = full.find(L'\\', 8);
    start = start == std::wstring::npos ? full.size() : full.find(L'\\', start + 1);
    if (start == std::wstring::npos) start = full.size();
  } else {
    start = full.find(L'\\', 4);
    if (start == std::wstring::npos) start = full.size();
  }
  for (std::size_t pos = start + 1; pos <= full.size(); ++pos) {
    if (pos < full.size() && full[pos] != L'\\') continue;
    const std::wstring folder = full.substr(0, pos);
    if (!CreateDirectoryW(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return false;
  }
  const DWORD attributes = GetFileAttributesW(full.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::unique_ptr<IOutputFile> TWin32PackageFileSystem::createFile(const std::wstring& path) {
  // OPEN_ALWAYS and truncation rather than CREATE_ALWAYS: CREATE_ALWAYS refuses
  // an existing hidden or system file, which a package may well contain.
  const std::wstring full = longPath(path);
  // Windows refuses to open a read-only file for writing; said explicitly so
  // the rule holds on file systems that would let an administrator through.
  const DWORD existing = GetFileAttributesW(full.c_str());
  if (existing != INVALID_FILE_ATTRIBUTES && (existing & FILE_ATTRIBUTE_READONLY)) return nullptr;
  HANDLE h = CreateFileW(full.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return nullptr;
  auto file = std::make_unique<TWin32OutputFile>(h);
  if (!SetEndOfFile(h)) return nullptr;
  return file;
}

bool TWin32PackageFileSystem::deleteFile(const std::wstring& path) {
  const std::wstring full = longPath(path);
  SetFileAttributesW(full.c_str(), FILE_ATTRIBUTE_NORMAL);
  return DeleteFileW(full.c_str()) != 0;
}

bool TWin32PackageFileSystem::setAttributes(const std::wstring& path, std::uint32_t attributes) {
  DWORD value = attributes & kSettableAttributes;
  if (value == 0) value = FILE_ATTRIBUTE_NORMAL;
  return SetFileAttributesW(longPath(path).c_str(), value) != 0;
}

bool extractPackage(const std::wstring& archive, const std::wstring& destination, const std::wstring& password,
                    const TTotalPercentDone& progress) {
  TWin32PackageFileSystem files;
  TWin32MessageDispatcher messages;
  return extractPackage(archive, destination, password, progress, TExtractServices{files, messages, oemToWide});
}

}  // namespace ws
