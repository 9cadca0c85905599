/*
 * Builds request targets and runs GET requests over the services' transport, either on the
 * caller's thread through httpRequest or on a worker that owns a THttpThread. exchange is the one
 * place that talks to the transport: it reads the answer into a size-capped memory sink and turns
 * every outcome, thrown or returned, into a THttpFailure. A worker runs the same httpRequest and
 * then, when a dispatcher is set, hands OnFinish to the main thread together with the stored
 * response and success flag.
 */
#include "webapi/HttpUtils.h"

#include <string>
#include <thread>

#include "common/TextHelpers.h"

namespace ws {

std::wstring composeRequestUrl(const std::wstring& url, const std::wstring& params) {
  std::wstring target = url;
  if (!containsText(L"?", target)) target += L"?";
  std::wstring tail = params;
  if (!tail.empty() && tail.front() == L'&') tail.erase(0, 1);
  return target + tail;
}

// Example: "%s/%d" with {"a", "7"} gives "a/7". Placeholders left after the values run out stay as
// written, and "%x" is copied as text.
std::wstring fillPlaceholders(const std::wstring& format, std::initializer_list<std::wstring> values) {
  std::wstring out;
  auto next = values.begin();
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] == L'%' && i + 1 < format.size() && (format[i + 1] == L's' || format[i + 1] == L'd') &&
        next != values.end()) {
      out += *next++;
      ++i;
    } else {
      out += format[i];
    }
  }
  return out;
}

namespace {

THttpFailure exchange(const THttpServices& services, const std::wstring& target, std::wstring& response) {
  if (!services.transport) return THttpFailure::Failed;
  try {
    TMemorySink sink(services.maxAnswerBytes);
    const THttpResult result = services.transport->get(THttpRequest{target, kAcceptJson, services.timeouts}, sink);
    // This is checked before success, so an answer cut off by the deadline counts as too slow
    // rather than as failed.
    if (result.deadlinePassed) return THttpFailure::TooSlow;
    if (!result.succeeded()) return THttpFailure::Failed;
    response = utf8ToWide(sink.body);
    return THttpFailure::None;
  } catch (const TMemorySink::TTooLong&) {
    return THttpFailure::TooLong;
  } catch (...) {
    return THttpFailure::Failed;
  }
}

}  // namespace

bool httpRequest(const THttpServices& services, const std::wstring& url, const std::wstring& params,
                 int httpMethod, std::wstring& response, THttpFailure* why) {
  response.clear();
  // Only GET is carried; any other method fails without touching the transport.
  const THttpFailure failure =
      httpMethod == kHttpMethodGet ? exchange(services, composeRequestUrl(url, params), response)
                                   : THttpFailure::Failed;
  // This keeps the rule that response is empty whenever the result is false.
  if (failure != THttpFailure::None) response.clear();
  if (why) *why = failure;
  return failure == THttpFailure::None;
}

THttpThread::THttpThread(bool /*createSuspended*/, const THttpData& httpData, THttpServices services)
    : FHttpData(httpData), services_(std::move(services)) {}

void THttpThread::Start(std::unique_ptr<THttpThread> thread) {
  if (const auto run = thread->services_.runInBackground) {
    // std::function needs a copyable callable, so the owning pointer becomes a shared one, and the
    // last copy frees the object when the step ends.
    run([self = std::shared_ptr<THttpThread>(std::move(thread))] { self->Execute(); });
    return;
  }
  // Nobody waits for the worker: it owns the object and frees it at its end.
  // Everything it touches is its own or shared-owned, so it may outlive main().
  std::thread([self = std::move(thread)] { self->Execute(); }).detach();
}

void THttpThread::Execute() {
  FHttpSuccess = httpRequest(services_, FHttpData.url, FHttpData.params, FHttpData.httpMethod, FRespData);
  if (!services_.dispatcher) return;
  // Capturing this holds because runOnMainThread blocks this worker, and so keeps the object
  // alive, until the step has run or been dropped.
  services_.dispatcher->runOnMainThread([this] {
    if (OnFinish) OnFinish(*this, FRespData, FHttpSuccess);
  });
}

void httpRequestByThread(const THttpServices& services, const std::wstring& url, const std::wstring& params,
                         int httpMethod, TOnFinishEvent onFinish) {
  try {
    auto thread = std::make_unique<THttpThread>(true, THttpData{url, params, httpMethod}, services);
    thread->OnFinish = std::move(onFinish);
    THttpThread::Start(std::move(thread));
  } catch (...) {
    // No thread to be had: the request is dropped, as a failed one would be.
  }
}

bool httpGet(const THttpServices& services, const std::wstring& url, const std::wstring& params,
             std::wstring& response, bool byThread, THttpFailure* why) {
  if (!byThread) return httpRequest(services, url, params, kHttpMethodGet, response, why);
  // The request is only started here: response is left as it was, and both the result and why
  // report success whatever the request brings.
  httpRequestByThread(services, url, params, kHttpMethodGet);
  if (why) *why = THttpFailure::None;
  return true;
}

}  // namespace ws
