#pragma once
// The installer window's download connection: GET of a URL into a file, with
// progress events for the progress bar.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "common/OutputFile.h"
#include "webapi/HttpTransport.h"

namespace ws {

inline constexpr unsigned kDownloadConnectTimeoutMs = 6000;
inline constexpr unsigned kDownloadReadTimeoutMs = 10000;

class IFileStore {
public:
  virtual ~IFileStore() = default;
  // Creates the file, replacing any existing one, open for writing while other
  // processes may read and write it. Null when it cannot be created.
  virtual std::unique_ptr<IOutputFile> createForWrite(const std::wstring& path) = 0;
  virtual bool deleteFile(const std::wstring& path) = 0;
};

// The file store of this platform build.
std::unique_ptr<IFileStore> makePlatformFileStore();

class THttpDownloader {
public:
  THttpDownloader(std::shared_ptr<IHttpTransport> transport, IFileStore& files)
      : transport_(std::move(transport)), files_(files) {}

  // Start of the body with the announced length; 0 when the server gives none.
  std::function<void(std::int64_t workCountMax)> OnWorkBegin;
  // Bytes of the body received so far.
  std::function<void(std::int64_t workCount)> OnWork;
  std::function<void()> OnWorkEnd;

  THttpTimeouts timeouts{kDownloadConnectTimeoutMs, kDownloadReadTimeoutMs};

  // True when the transfer ended without any error (an exception from an
  // event handler included) and with a 2xx status; otherwise the file is deleted.
  bool downloadToFile(const std::wstring& url, const std::wstring& path);
  int responseCode() const { return responseCode_; }

private:
  std::shared_ptr<IHttpTransport> transport_;
  IFileStore& files_;
  int responseCode_ = 0;
};

// Progress bar value (10 to 80) during the download. With a known length it is
// 10 + 7q/10 for the percentage q; when the server announced none it moves one
// step per MiB received and stops short of the end of the range.
int downloadBarPosition(std::int64_t workCount, std::int64_t workCountMax);

}  // namespace ws
