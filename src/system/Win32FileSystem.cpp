/*
 * Implements the Win32 side of the file-system interface: attribute checks, whole-file reads and
 * writes, pattern and handle-based folder listings, folders created or re-secured from SDDL text,
 * and moves, plus error text, the COM apartment guard and message boxes. Folder work that must not
 * follow links opens the entry with FILE_FLAG_OPEN_REPARSE_POINT, and inspectOpened decides
 * whether it is a plain entry before anything is listed or changed. New files are written through
 * createPlainFile and writeWhole, and a failed write marks the file for deletion on close.
 */
#include <windows.h>
#include <aclapi.h>
#include <objbase.h>
#include <sddl.h>

#include <algorithm>

#include "common/Folders.h"
#include "common/TextHelpers.h"
#include "common/Win32Handle.h"
#include "common/Win32SafeFiles.h"
#include "system/Win32System.h"

namespace ws {
namespace {

// Closes a FindFirstFileW search handle on every return path; a failed search,
// INVALID_HANDLE_VALUE, is never closed.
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

DWORD attributesOf(const std::wstring& path) { return GetFileAttributesW(path.c_str()); }

constexpr DWORD kListingBytes = 64 * 1024;

// A folder held by a handle that shares neither deletion nor renaming.
class TWin32OpenFolder final : public IOpenFolder {
public:
  explicit TWin32OpenFolder(HANDLE h) : folder_(h) {}
  // Fetches records batch by batch until the system answers ERROR_NO_MORE_FILES, the normal end,
  // which gives true; any other error gives false with the entries gathered so far. The first call
  // uses the restart class, so the listing begins at the first entry even if this handle was
  // listed before.
  bool list(std::vector<TDirEntry>& entries) override {
    entries.clear();
    std::vector<std::uint64_t> buffer(kListingBytes / sizeof(std::uint64_t));  // aligned as the records need
    FILE_INFO_BY_HANDLE_CLASS kind = FileIdBothDirectoryRestartInfo;
    for (;;) {
      if (!GetFileInformationByHandleEx(folder_.get(), kind, buffer.data(), kListingBytes))
        return GetLastError() == ERROR_NO_MORE_FILES;
      kind = FileIdBothDirectoryInfo;
      const auto* bytes = reinterpret_cast<const std::uint8_t*>(buffer.data());
      for (;;) {
        const auto* info = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(bytes);
        // FileNameLength counts bytes and the name has no terminator: 10 bytes give a 5-character
        // name.
        const std::wstring name(info->FileName, info->FileNameLength / sizeof(wchar_t));
        // For a reparse point the record's EA size holds its tag.
        const DWORD tag = info->EaSize;
        if (name != L"." && name != L"..")
          entries.push_back({name, (info->FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0,
                             isLinkReparsePoint(info->FileAttributes, tag)});
        // An offset of 0 marks the last record in this buffer; the outer loop then asks for the
        // next batch.
        if (info->NextEntryOffset == 0) break;
        bytes += info->NextEntryOffset;
      }
    }
  }

private:
  TWin32Handle folder_;
};

// Writes everything to a file made by createPlainFile; a failed write leaves nothing.
long writeWhole(HANDLE file, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // At most 1 MiB per call, so the count fits WriteFile's DWORD; 2.5 MiB goes out as 1, 1 and
    // 0.5 MiB.
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 20));
    DWORD written = 0;
    if (!WriteFile(file, bytes.data() + done, chunk, &written, nullptr)) return static_cast<long>(GetLastError());
    if (written == 0) return ERROR_HANDLE_DISK_FULL;  // no progress: do not loop for ever
    done += written;
  }
  return 0;
}

}  // namespace

// Returns the system's message for a Win32 error code, or empty when it has none. Trailing spaces,
// line breaks and periods are cut, so a text ending in a period and a line break loses both.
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

// Only a successful CoInitialize, which includes the already-initialised answer, is paired with
// CoUninitialize in the destructor.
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
  if (failIfExists && attributesOf(destination) != INVALID_FILE_ATTRIBUTES) return false;
  std::string bytes;
  // The source is read wholly into memory with no size cap and written as a new file; only its
  // bytes are copied, not its attributes or times.
  if (!readFile(source, bytes, static_cast<std::size_t>(-1))) return false;
  return writeNewFile(destination, {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}) == 0;
}

bool TWin32FileSystem::setAttributes(const std::wstring& path, std::uint32_t attributes) {
  return SetFileAttributesW(path.c_str(), attributes) != FALSE;
}

TRemoval TWin32FileSystem::remove(const std::wstring& path, bool folder) { return removeEntry(path, folder); }

// Opens the folder itself, not what a link points to, and returns a listing object only for a
// plain directory. Otherwise why gives the reason: Missing for a path not found, Elsewhere or
// LinkKept from inspectOpened, WrongKind for a file, and Failed for anything else.
std::unique_ptr<IOpenFolder> TWin32FileSystem::openFolder(const std::wstring& path, TRemoval& why) {
  const std::wstring full = win32FullPath(path);
  // FILE_SHARE_DELETE is left out, so while this handle lives the folder cannot be deleted or
  // renamed under the walk.
  TWin32Handle folder(CreateFileW(full.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!folder.valid()) {
    const DWORD error = GetLastError();
    why = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? TRemoval::Missing : TRemoval::Failed;
    return nullptr;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  switch (inspectOpened(folder.get(), full, info)) {
    case TOpenedEntry::Unknown: why = TRemoval::Failed; return nullptr;
    case TOpenedEntry::Elsewhere: why = TRemoval::Elsewhere; return nullptr;
    case TOpenedEntry::Link: why = TRemoval::LinkKept; return nullptr;
    case TOpenedEntry::Plain: break;
  }
  if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    why = TRemoval::WrongKind;
    return nullptr;
  }
  const HANDLE h = folder.get();
  *folder.put() = nullptr;
  return std::make_unique<TWin32OpenFolder>(h);
}

bool TWin32FileSystem::forceDirectories(const std::wstring& path) {
  const std::wstring dir = stripTrailingBackslash(path);
  if (dir.empty() || directoryExists(dir)) return true;
  const std::wstring parent = stripTrailingBackslash(extractFileDir(dir));
  if (!parent.empty() && parent != dir && !forceDirectories(parent)) return false;
  return CreateDirectoryW(dir.c_str(), nullptr) != FALSE || GetLastError() == ERROR_ALREADY_EXISTS;
}

// The first call gives the size with the terminator, the second the length without it: for
// C:\work, n is 8 and got is 7. If the directory grew between the calls, got is not below n and
// the result is empty.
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

// Lists by wildcard pattern; false when nothing matches or the folder is missing. Unlike the
// handle listing, "." and ".." are kept when the search returns them.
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

// Prefixes the full path so that long names and odd spellings pass unchanged: C:\a\..\b becomes
// \\?\C:\b, and \\server\share\x becomes \\?\UNC\server\share\x. An already prefixed path, or one
// whose full form cannot be built, comes back as given.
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
  // 255 characters are offered; a longer temp path makes the answer 256 or more, and the result is
  // then empty.
  const DWORD n = GetTempPathW(255, buffer);
  return n > 0 && n < 256 ? std::wstring(buffer, n) : std::wstring();
}

bool TWin32FileSystem::freeBytesForCaller(const std::wstring& drive, std::uint64_t& bytes) {
  ULARGE_INTEGER freeToCaller{}, total{}, totalFree{};
  if (!GetDiskFreeSpaceExW(drive.c_str(), &freeToCaller, &total, &totalFree)) return false;
  // This is the free space this caller may use, which quotas can make smaller than the volume's
  // free space.
  bytes = freeToCaller.QuadPart;
  return true;
}

long TWin32FileSystem::writeNewFile(const std::wstring& path, std::span<const std::uint8_t> bytes) {
  long error = 0;
  // DELETE access is requested so that deleteOnClose can mark the file when a write fails.
  TWin32Handle file(createPlainFile(path, GENERIC_WRITE | DELETE, 0, FILE_ATTRIBUTE_NORMAL, error));
  if (!file.valid()) return error;
  error = writeWhole(file.get(), bytes);
  // Nothing of a failed write stays behind.
  if (error) deleteOnClose(file.get());
  // A failure closing the handle is reported only when the write succeeded, so the first error is
  // the one returned.
  if (!file.release() && !error) error = static_cast<long>(GetLastError());
  return error;
}

// False when the file cannot be opened, is larger than maxBytes, or stops yielding bytes before
// its recorded size, as when it shrinks during the read; bytes then holds a partial read.
bool TWin32FileSystem::readFile(const std::wstring& path, std::string& bytes, std::size_t maxBytes) {
  TWin32Handle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr));
  LARGE_INTEGER size{};
  if (!file.valid() || !GetFileSizeEx(file.get(), &size) || size.QuadPart < 0 ||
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

namespace {

// An SDDL text made a security descriptor, freed with LocalFree.
class TDescriptor {
public:
  explicit TDescriptor(const std::wstring& sddl) {
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor_, nullptr))
      descriptor_ = nullptr;
  }
  ~TDescriptor() {
    if (descriptor_) LocalFree(descriptor_);
  }
  TDescriptor(const TDescriptor&) = delete;
  TDescriptor& operator=(const TDescriptor&) = delete;
  PSECURITY_DESCRIPTOR get() const { return descriptor_; }

private:
  PSECURITY_DESCRIPTOR descriptor_ = nullptr;
};

}  // namespace

// The access is set at creation, so the folder never exists with inherited access; an existing
// folder makes this fail.
bool TWin32FileSystem::createDirectoryWithAccess(const std::wstring& path, const std::wstring& sddl) {
  const TDescriptor descriptor(sddl);
  if (!descriptor.get()) return false;
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor.get(), FALSE};
  return CreateDirectoryW(path.c_str(), &attributes) != FALSE;
}

// The folder must open as a plain directory, not as a link or an entry elsewhere, and that open
// folder is released again at once. The DACL is written as protected, so the parent's inheritable
// entries stop applying; a descriptor without a DACL gives false.
bool TWin32FileSystem::setFolderAccess(const std::wstring& path, const std::wstring& sddl) {
  TRemoval why = TRemoval::Failed;
  if (!openFolder(path, why)) return false;  // not through a link
  const TDescriptor descriptor(sddl);
  BOOL present = FALSE, defaulted = FALSE;
  PACL dacl = nullptr;
  if (!descriptor.get() || !GetSecurityDescriptorDacl(descriptor.get(), &present, &dacl, &defaulted) || !present)
    return false;
  // By name: so the entries it passes on reach what the folder holds already.
  std::wstring name = path;
  return SetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT,
                               DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr, nullptr, dacl,
                               nullptr) == ERROR_SUCCESS;
}

// Returns the owner and DACL of a plain folder as SDDL text; empty for a link, an entry elsewhere,
// or any failure. Delete sharing is allowed here because the handle only reads.
std::wstring TWin32FileSystem::folderAccess(const std::wstring& path) {
  const std::wstring full = win32FullPath(path);
  TWin32Handle folder(CreateFileW(full.c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  BY_HANDLE_FILE_INFORMATION info{};
  if (!folder.valid() || inspectOpened(folder.get(), full, info) != TOpenedEntry::Plain) return {};
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(folder.get(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, nullptr,
                      nullptr, nullptr, nullptr, &descriptor) != ERROR_SUCCESS)
    return {};
  LPWSTR text = nullptr;
  const bool ok = ConvertSecurityDescriptorToStringSecurityDescriptorW(
      descriptor, SDDL_REVISION_1, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &text, nullptr);
  LocalFree(descriptor);
  std::wstring sddl = ok && text ? text : L"";
  if (text) LocalFree(text);
  return sddl;
}

// The first GetTokenInformation call only learns the buffer size; a size of 0 means the query
// failed, and the SID comes back empty.
std::wstring TWin32FileSystem::accountSid() {
  TWin32Handle token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.put())) return {};
  DWORD size = 0;
  GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
  std::vector<std::uint8_t> buffer(size);
  LPWSTR text = nullptr;
  if (!size || !GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size) ||
      !ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text))
    return {};
  std::wstring sid = text;
  LocalFree(text);
  return sid;
}

bool TWin32FileSystem::fileSize(const std::wstring& path, std::uint64_t& bytes) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) ||
      (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    return false;
  // High and low halves are joined: high 1 and low 5 give 4294967301 bytes.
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
  // With flags 0, an existing destination makes the move fail, as does moving a file to another
  // volume.
  return MoveFileExW(from.c_str(), to.c_str(), 0) != FALSE;
}

// An empty target deletes the file at the next restart; otherwise the target is replaced then.
// Both need administrator rights.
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
