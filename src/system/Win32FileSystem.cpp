#include <windows.h>
#include <objbase.h>
#include <sddl.h>

#include <algorithm>

#include "common/Folders.h"
#include "common/TextHelpers.h"
#include "system/Win32System.h"

namespace ws {
namespace {

class TFindHandle {
public:
  explicit TFindHandle(HANDLE h) : h_(h) {}
  ~TFindHandle() {
    if (h_ != INVALID_HANDLE_VALUE) FindClose(h_);
  }
  TFindHandle(const TFindHandle&) = delete;
  TFindHandle& operator=(const TFindHandle&) = delete;
  HANDLE get() const { return h_; }

private:
  HANDLE h_;
};

class TFileHandle {
public:
  explicit TFileHandle(HANDLE h) : h_(h) {}
  ~TFileHandle() {
    if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
  }
  TFileHandle(const TFileHandle&) = delete;
  TFileHandle& operator=(const TFileHandle&) = delete;
  HANDLE get() const { return h_; }

private:
  HANDLE h_;
};

DWORD attributesOf(const std::wstring& path) { return GetFileAttributesW(path.c_str()); }

}  // namespace

std::wstring win32ErrorText(long code) {
  wchar_t* buffer = nullptr;
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                     FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ARGUMENT_ARRAY,
                                 nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&buffer), 0,
                                 nullptr);
  std::wstring text = n ? std::wstring(buffer, n) : std::wstring();
  if (buffer) LocalFree(buffer);
  while (!text.empty() && (text.back() <= L' ' || text.back() == L'.')) text.pop_back();
  return text;
}

TComApartment::TComApartment() : initialised_(SUCCEEDED(CoInitialize(nullptr))) {}
TComApartment::~TComApartment() {
  if (initialised_) CoUninitialize();
}

bool TWin32FileSystem::fileExists(const std::wstring& path) {
  const DWORD a = attributesOf(path);
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool TWin32FileSystem::directoryExists(const std::wstring& path) {
  const DWORD a = attributesOf(path);
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool TWin32FileSystem::copyFile(const std::wstring& source, const std::wstring& destination, bool failIfExists) {
  return CopyFileW(source.c_str(), destination.c_str(), failIfExists) != FALSE;
}

bool TWin32FileSystem::setAttributes(const std::wstring& path, std::uint32_t attributes) {
  return SetFileAttributesW(path.c_str(), attributes) != FALSE;
}

bool TWin32FileSystem::deleteFile(const std::wstring& path) { return DeleteFileW(path.c_str()) != FALSE; }

bool TWin32FileSystem::removeDirectory(const std::wstring& path) {
  return RemoveDirectoryW(path.c_str()) != FALSE;
}

bool TWin32FileSystem::forceDirectories(const std::wstring& path) {
  const std::wstring dir = stripTrailingBackslash(path);
  if (dir.empty() || directoryExists(dir)) return true;
  const std::wstring parent = stripTrailingBackslash(extractFileDir(dir));
  if (!parent.empty() && parent != dir && !forceDirectories(parent)) return false;
  return CreateDirectoryW(dir.c_str(), nullptr) != FALSE || GetLastError() == ERROR_ALREADY_EXISTS;
}

std::wstring TWin32FileSystem::currentDirectory() {
  const DWORD n = GetCurrentDirectoryW(0, nullptr);
  std::wstring dir(n, L'\0');
  const DWORD got = GetCurrentDirectoryW(n, dir.data());
  dir.resize(got < n ? got : 0);
  return dir;
}

long TWin32FileSystem::setCurrentDirectory(const std::wstring& path) {
  return SetCurrentDirectoryW(path.c_str()) ? 0 : static_cast<long>(GetLastError());
}

bool TWin32FileSystem::listDirectory(const std::wstring& pattern, std::vector<TDirEntry>& entries) {
  entries.clear();
  WIN32_FIND_DATAW data;
  TFindHandle find(FindFirstFileW(pattern.c_str(), &data));
  if (find.get() == INVALID_HANDLE_VALUE) return false;
  do {
    // dwReserved0 holds the reparse tag of a reparse point.
    entries.push_back({data.cFileName, (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0,
                       isLinkReparsePoint(data.dwFileAttributes, data.dwReserved0)});
  } while (FindNextFileW(find.get(), &data));
  return true;
}

std::wstring TWin32FileSystem::verbatimPath(const std::wstring& path) {
  if (path.rfind(L"\\\\?\\", 0) == 0) return path;
  const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  std::wstring full(needed, L'\0');
  const DWORD length = needed ? GetFullPathNameW(path.c_str(), needed, full.data(), nullptr) : 0;
  if (length == 0 || length >= needed) return path;
  full.resize(length);
  if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

std::wstring TWin32FileSystem::tempPath() {
  wchar_t buffer[256] = {};
  const DWORD n = GetTempPathW(255, buffer);
  return n > 0 && n < 256 ? std::wstring(buffer, n) : std::wstring();
}

bool TWin32FileSystem::freeBytesForCaller(const std::wstring& drive, std::uint64_t& bytes) {
  ULARGE_INTEGER freeToCaller{}, total{}, totalFree{};
  if (!GetDiskFreeSpaceExW(drive.c_str(), &freeToCaller, &total, &totalFree)) return false;
  bytes = freeToCaller.QuadPart;
  return true;
}

long TWin32FileSystem::writeNewFile(const std::wstring& path, std::span<const std::uint8_t> bytes) {
  long error = 0;
  {
    TFileHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE) return static_cast<long>(GetLastError());
    std::size_t done = 0;
    while (done < bytes.size() && !error) {
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 20));
      DWORD written = 0;
      if (!WriteFile(file.get(), bytes.data() + done, chunk, &written, nullptr))
        error = static_cast<long>(GetLastError());
      else if (written == 0)
        error = ERROR_HANDLE_DISK_FULL;  // no progress: do not loop for ever
      done += written;
    }
  }
  // Nothing of a failed write stays behind.
  if (error) DeleteFileW(path.c_str());
  return error;
}

bool TWin32FileSystem::readFile(const std::wstring& path, std::string& bytes, std::size_t maxBytes) {
  TFileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr));
  LARGE_INTEGER size{};
  if (file.get() == INVALID_HANDLE_VALUE || !GetFileSizeEx(file.get(), &size) || size.QuadPart < 0 ||
      static_cast<unsigned long long>(size.QuadPart) > maxBytes)
    return false;
  bytes.assign(static_cast<std::size_t>(size.QuadPart), '\0');
  std::size_t done = 0;
  while (done < bytes.size()) {
    DWORD got = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 20));
    if (!ReadFile(file.get(), bytes.data() + done, want, &got, nullptr) || got == 0) return false;
    done += got;
  }
  return true;
}

bool TWin32FileSystem::createPrivateDirectory(const std::wstring& path) {
  // Full control for Administrators and SYSTEM only, not inherited from the parent.
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)", SDDL_REVISION_1,
                                                            &descriptor, nullptr))
    return false;
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
  const bool created = CreateDirectoryW(path.c_str(), &attributes) != FALSE;
  LocalFree(descriptor);
  return created;
}

bool TWin32FileSystem::fileSize(const std::wstring& path, std::uint64_t& bytes) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) ||
      (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    return false;
  bytes = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  return true;
}

bool TWin32FileSystem::readAttributes(const std::wstring& path, std::uint32_t& attributes) {
  const DWORD a = attributesOf(path);
  if (a == INVALID_FILE_ATTRIBUTES) return false;
  attributes = a;
  return true;
}

bool TWin32FileSystem::moveFile(const std::wstring& from, const std::wstring& to) {
  return MoveFileExW(from.c_str(), to.c_str(), 0) != FALSE;
}

bool TWin32FileSystem::moveAfterRestart(const std::wstring& from, const std::wstring& to) {
  if (to.empty()) return MoveFileExW(from.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT) != FALSE;
  return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_DELAY_UNTIL_REBOOT | MOVEFILE_REPLACE_EXISTING) != FALSE;
}

int TWin32MessageBoxes::showAppMessage(const std::wstring& text, unsigned style) {
  return MessageBoxW(reinterpret_cast<HWND>(mainWindow_), text.c_str(), title_.c_str(), style);
}

int TWin32MessageBoxes::show(std::uintptr_t owner, const std::wstring& text, const std::wstring& caption,
                             unsigned style) {
  return MessageBoxW(reinterpret_cast<HWND>(owner), text.c_str(), caption.c_str(), style);
}

}  // namespace ws
