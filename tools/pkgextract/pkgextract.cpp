// pkgextract ARCHIVE DEST PASSWORD
// Extracts a package as the installer does, printing the progress; exits 0
// when at least one entry came out, 1 otherwise, 2 on wrong usage.
// PKGEXTRACT_ONE_THREAD=1 keeps all the work on one thread (for comparison).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/TextHelpers.h"
#include "package/PackageExtract.h"
#ifdef _WIN32
#include "package/Win32PackageAdapters.h"
#else
#include "package/PosixFileSystem.h"
#endif

namespace {

int run(const std::wstring& archive, const std::wstring& destination, const std::wstring& password) {
  int shown = -1;
  const ws::TTotalPercentDone progress = [&shown](void*, int percent) {
    if (percent == shown) return;
    shown = percent;
    std::fprintf(stderr, "\r%3d%%", percent);
  };
  bool ok = false;
  if (std::getenv("PKGEXTRACT_ONE_THREAD")) {
    ws::TNoMessageDispatcher messages;
#ifdef _WIN32
    ws::TWin32PackageFileSystem files;
    const ws::TExtractServices services{files, messages, ws::oemToWide, false};
#else
    ws::TPosixPackageFileSystem files;
    const ws::TExtractServices services{files, messages, ws::cp437ToWide, false};
#endif
    ok = ws::extractPackage(archive, destination, password, progress, services);
  } else {
    ok = ws::extractPackage(archive, destination, password, progress);
  }
  std::fprintf(stderr, "\n%s\n", ok ? "extracted" : "failed");
  return ok ? 0 : 1;
}

const char* kUsage = "usage: pkgextract ARCHIVE DEST PASSWORD\n";

}  // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
  if (argc != 4) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  return run(argv[1], argv[2], argv[3]);
}
#else
int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  return run(ws::utf8ToWide(argv[1]), ws::utf8ToWide(argv[2]), ws::utf8ToWide(argv[3]));
}
#endif
