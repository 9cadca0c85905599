// pkgextract ARCHIVE DEST PASSWORD
// Extracts a package as the installer does, printing the progress and what
// did not come out; exits 0 when the whole package came out, 1 otherwise, 2
// on wrong usage.
// PKGEXTRACT_THREADS=N extracts on N threads instead of one per core
// (PKGEXTRACT_ONE_THREAD=1 is the same as N=1).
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

unsigned threadsWanted() {
  if (std::getenv("PKGEXTRACT_ONE_THREAD")) return 1;
  const char* threads = std::getenv("PKGEXTRACT_THREADS");
  const int n = threads ? std::atoi(threads) : 0;
  return n > 0 ? static_cast<unsigned>(n) : ws::availableCores();
}

int run(const std::wstring& archive, const std::wstring& destination, const std::wstring& password) {
  int shown = -1;
  const ws::TTotalPercentDone progress = [&shown](void*, int percent) {
    if (percent == shown) return;
    shown = percent;
    std::fprintf(stderr, "\r%3d%%", percent);
  };
  ws::TNoMessageDispatcher messages;
#ifdef _WIN32
  ws::TWin32PackageFileSystem files;
  ws::TExtractServices services{files, messages, ws::oemToWide};
  services.nameKey = ws::upperCaseName;
#else
  ws::TPosixPackageFileSystem files;
  ws::TExtractServices services{files, messages};
#endif
  services.threads = threadsWanted();
  services.failed = [](const std::wstring& entry, ws::TExtractFailure failure) {
    std::fprintf(stderr, "\n%s%s%s", entry.empty() ? "" : ws::wideToUtf8(entry).c_str(), entry.empty() ? "" : ": ",
                 ws::wideToUtf8(ws::extractFailureText(failure)).c_str());
  };
  const bool ok = ws::extractPackage(archive, destination, password, progress, services);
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
