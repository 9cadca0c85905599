// Another program on the machine: tries to open a file for writing and to
// delete it. Exit code 0 when both are refused, 1 when either works, 2 when
// there is no such file.
#include <windows.h>

int wmain(int argc, wchar_t** argv) {
  if (argc < 2 || GetFileAttributesW(argv[1]) == INVALID_FILE_ATTRIBUTES) return 2;
  const HANDLE h = CreateFileW(argv[1], GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
  const bool writable = h != INVALID_HANDLE_VALUE;
  if (writable) CloseHandle(h);
  const bool deleted = DeleteFileW(argv[1]) != FALSE;
  return writable || deleted ? 1 : 0;
}
