/*
 * Appends one UTF-8 line ending in CRLF to the given file. It creates C:\e2e and the file when
 * they are missing, and returns false when the file cannot be opened or the write fails.
 */
#pragma once
// The stand-in programs' one job: add a line to a record file under C:\e2e.
#include <windows.h>

#include <string>

inline bool recordLine(const wchar_t* file, const std::wstring& text) {
  CreateDirectoryW(L"C:\\e2e", nullptr);
  // FILE_APPEND_DATA makes every write land at the end of the file, and OPEN_ALWAYS creates the
  // file when it is missing.
  HANDLE f = CreateFileW(file, FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  const std::wstring line = text + L"\r\n";
  const int size = WideCharToMultiByte(CP_UTF8, 0, line.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, line.c_str(), -1, utf8.data(), size, nullptr, nullptr);
  DWORD written = 0;
  // A length of -1 makes the size count the terminating NUL, so one byte fewer is written.
  const bool ok = WriteFile(f, utf8.data(), static_cast<DWORD>(utf8.size() - 1), &written, nullptr) != FALSE;
  CloseHandle(f);
  return ok;
}
