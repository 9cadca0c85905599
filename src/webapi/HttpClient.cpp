#include <vector>

#include "common/TextHelpers.h"
#include "webapi/HttpTransport.h"

namespace ws {
namespace {

constexpr std::size_t kBufferSize = 256 * 1024;

bool isRedirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// onEnd follows onBegin on every path.
class TTransfer {
public:
  TTransfer(IHttpSink& sink, std::int64_t total) : sink_(sink) { sink_.onBegin(total); }
  ~TTransfer() {
    try {
      sink_.onEnd();
    } catch (...) {
    }
  }
  TTransfer(const TTransfer&) = delete;
  TTransfer& operator=(const TTransfer&) = delete;

private:
  IHttpSink& sink_;
};

// Empty text when the whole body arrived, else what went wrong.
std::string streamBody(IHttpResponse& response, IHttpSink& sink) {
  TTransfer transfer(sink, response.contentLength());
  std::vector<std::uint8_t> buffer(kBufferSize);
  std::int64_t received = 0;
  for (;;) {
    const std::ptrdiff_t n = response.read(buffer.data(), buffer.size());
    if (n < 0) return response.error();
    if (n == 0) break;
    received += n;
    sink.onData(buffer.data(), static_cast<std::size_t>(n));
  }
  // Some stacks end a body quietly when the connection drops early.
  if (response.contentLength() >= 0 && received != response.contentLength()) return "body shorter than announced";
  return {};
}

}  // namespace

THttpResult THttpClient::get(const THttpRequest& request, IHttpSink& sink) {
  THttpResult result;
  TUrl url;
  if (!parseUrl(escapeRequestTarget(wideToUtf8(request.url)), url)) {
    result.error = "not an http address";
    return result;
  }
  const std::string accept = wideToUtf8(request.accept);
  for (int hop = 0;; ++hop) {
    std::unique_ptr<IHttpResponse> response = connector_->open(url, accept, request.timeouts, result.error);
    if (!response) return result;
    result.status = response->status();
    const std::string location = response->location();
    if (isRedirect(result.status) && !location.empty()) {
      if (hop == kMaxRedirects) {
        result.error = "too many redirects";
        return result;
      }
      if (!parseUrl(resolveLocation(url, location), url)) {
        result.error = "bad redirect address";
        return result;
      }
      continue;
    }
    if (result.status >= 200 && result.status < 300) result.error = streamBody(*response, sink);
    result.completed = result.error.empty();
    return result;
  }
}

}  // namespace ws
