#include "webapi/HttpDownload.h"

#include <algorithm>

namespace ws {
namespace {

constexpr int kBarStart = 10;
constexpr int kBarEnd = 80;
constexpr std::int64_t kBytesPerStepUnknownLength = 1024 * 1024;

struct TWriteFailed {};

class TFileSink final : public IHttpSink {
public:
  TFileSink(IOutputFile& file, THttpDownloader& owner) : file_(file), owner_(owner) {}
  void onBegin(std::int64_t total) override {
    if (owner_.OnWorkBegin) owner_.OnWorkBegin(std::max<std::int64_t>(total, 0));
  }
  void onData(const std::uint8_t* data, std::size_t size) override {
    // Throwing ends the transfer at once; downloadToFile turns it into a failure.
    if (!file_.write(data, size)) throw TWriteFailed();
    received_ += static_cast<std::int64_t>(size);
    if (owner_.OnWork) owner_.OnWork(received_);
  }
  void onEnd() override {
    if (owner_.OnWorkEnd) owner_.OnWorkEnd();
  }

private:
  IOutputFile& file_;
  THttpDownloader& owner_;
  std::int64_t received_ = 0;
};

}  // namespace

bool THttpDownloader::downloadToFile(const std::wstring& url, const std::wstring& path) {
  responseCode_ = 0;
  bool ok = false;
  try {
    std::unique_ptr<IOutputFile> file = files_.createForWrite(path);
    if (file) {
      TFileSink sink(*file, *this);
      const THttpResult result = transport_->get(THttpRequest{url, L"", timeouts}, sink);
      responseCode_ = result.status;
      ok = result.succeeded();
      ok = file->close() && ok;
    }
  } catch (...) {
    ok = false;
  }
  if (!ok) files_.deleteFile(path);
  return ok;
}

int downloadBarPosition(std::int64_t workCount, std::int64_t workCountMax) {
  const std::int64_t count = std::max<std::int64_t>(workCount, 0);
  if (workCountMax <= 0) {
    const std::int64_t steps = std::min<std::int64_t>(count / kBytesPerStepUnknownLength, kBarEnd - kBarStart - 1);
    return kBarStart + static_cast<int>(steps);
  }
  const std::int64_t q = std::min<std::int64_t>(count * 100 / workCountMax, 100);
  return kBarStart + static_cast<int>(7 * q / 10);
}

}  // namespace ws
