// ws_fetch URL FILE: downloads URL into FILE the way the installer does.
// Exit status 0 on success; prints the status code and the byte count.
#include <cstdio>
#include <string>

#include "common/TextHelpers.h"
#include "webapi/HttpDownload.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: ws_fetch URL FILE\n");
    return 2;
  }
  auto files = ws::makePlatformFileStore();
  ws::THttpDownloader downloader(ws::makePlatformTransport(), *files);
  std::int64_t received = 0;
  downloader.OnWork = [&](std::int64_t count) { received = count; };
  const bool ok = downloader.downloadToFile(ws::utf8ToWide(argv[1]), ws::utf8ToWide(argv[2]));
  std::printf("status %d, %lld bytes%s\n", downloader.responseCode(), static_cast<long long>(received),
              ok ? "" : ", failed");
  return ok ? 0 : 1;
}
