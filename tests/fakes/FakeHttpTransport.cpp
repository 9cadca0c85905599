/*
 * Serves each GET from the answer registered under the longest matching address prefix. The
 * request is recorded first, and a per-prefix count of hits is kept. No matching prefix, or a
 * prefix still within its unreachableFirst count, gives an "unreachable" error. Otherwise the
 * whole body goes to the sink in one onData call.
 */
#include "fakes/FakeHttpTransport.h"

namespace ws::fakes {

void FakeHttpTransport::answer(const std::wstring& urlPrefix, Answer a) {
  std::lock_guard lock(mutex_);
  answers_[urlPrefix] = std::move(a);
}

std::vector<THttpRequest> FakeHttpTransport::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

THttpResult FakeHttpTransport::get(const THttpRequest& request, IHttpSink& sink) {
  Answer a;
  a.reachable = false;
  {
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
    std::size_t best = 0;
    const std::wstring* matched = nullptr;
    for (const auto& [prefix, candidate] : answers_) {
      if (request.url.rfind(prefix, 0) == 0 && prefix.size() >= best) {
        best = prefix.size();
        a = candidate;
        matched = &prefix;
      }
    }
    // The count is kept per prefix, so with unreachableFirst 2 the first two requests under it
    // fail and the third gets the answer.
    if (matched && ++asked_[*matched] <= a.unreachableFirst) a.reachable = false;
  }
  THttpResult result;
  if (!a.reachable) {
    result.error = "unreachable";
    return result;
  }
  result.completed = true;
  result.status = a.status;
  if (!result.succeeded()) return result;
  THttpHead head;
  head.status = a.status;
  head.contentLength = a.announceLength ? static_cast<std::int64_t>(a.body.size()) : -1;
  sink.onHead(head);
  sink.onBegin(a.announceLength ? static_cast<std::int64_t>(a.body.size()) : -1);
  sink.onData(reinterpret_cast<const std::uint8_t*>(a.body.data()), a.body.size());
  sink.onEnd();
  return result;
}

}  // namespace ws::fakes
