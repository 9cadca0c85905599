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

THttpHead headOf(const IHttpResponse& response) {
  THttpHead head;
  head.status = response.status();
  head.contentLength = response.contentLength();
  head.etag = response.header("ETag");
  head.lastModified = response.header("Last-Modified");
  head.contentRange = response.header("Content-Range");
  return head;
}

THttpHeaders requestHeaders(const THttpRequest& request) {
  THttpHeaders headers;
  if (!request.accept.empty()) headers.emplace_back("Accept", wideToUtf8(request.accept));
  headers.insert(headers.end(), request.headers.begin(), request.headers.end());
  return headers;
}

// Empty text when the whole body arrived, else what went wrong.
std::string streamBody(IHttpResponse& response, IHttpSink& sink, const TDeadline& deadline) {
  sink.onHead(headOf(response));
  TTransfer transfer(sink, response.contentLength());
  std::vector<std::uint8_t> buffer(kBufferSize);
  std::int64_t received = 0;
  for (;;) {
    // The connector keeps each read within the budget; a slow drip still
    // ends here once the budget is spent.
    if (deadline.passed()) return "no complete answer within the time allowed";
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
  const THttpHeaders headers = requestHeaders(request);
  const TDeadline deadline(request.timeouts.totalMs);
  for (int hop = 0;; ++hop) {
    std::unique_ptr<IHttpResponse> response =
        connector_->open(url, headers, deadline.clamp(request.timeouts), result.error);
    if (!response) {
      result.deadlinePassed = deadline.passed();
      return result;
    }
    result.status = response->status();
    const std::string location = response->location();
    if (isRedirect(result.status) && !location.empty()) {
      if (hop == kMaxRedirects) {
        result.error = "too many redirects";
        return result;
      }
      const std::string from = url.scheme;
      if (!parseUrl(resolveLocation(url, location), url)) {
        result.error = "bad redirect address";
        return result;
      }
      // What was asked for over TLS must not continue where anyone on the
      // way can read and change it.
      if (from == "https" && url.scheme != "https") {
        result.error = kRefusedDowngrade;
        return result;
      }
      continue;
    }
    if (result.status >= 200 && result.status < 300) result.error = streamBody(*response, sink, deadline);
    result.completed = result.error.empty();
    result.deadlinePassed = !result.completed && deadline.passed();
    return result;
  }
}

}  // namespace ws
