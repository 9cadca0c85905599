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

bool httpRequest(const THttpServices& services, const std::wstring& url, const std::wstring& params,
                 int httpMethod, std::wstring& response) {
  response.clear();
  if (httpMethod != kHttpMethodGet || !services.transport) return false;
  try {
    TMemorySink sink;
    const THttpRequest request{composeRequestUrl(url, params), kAcceptJson, services.timeouts};
    if (!services.transport->get(request, sink).succeeded()) return false;
    response = utf8ToWide(sink.body);
    return true;
  } catch (...) {
    response.clear();
    return false;
  }
}

THttpThread::THttpThread(bool /*createSuspended*/, const THttpData& httpData, THttpServices services)
    : FHttpData(httpData), services_(std::move(services)) {}

void THttpThread::Start(std::unique_ptr<THttpThread> thread) {
  if (const auto run = thread->services_.runInBackground) {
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
             std::wstring& response, bool byThread) {
  if (!byThread) return httpRequest(services, url, params, kHttpMethodGet, response);
  httpRequestByThread(services, url, params, kHttpMethodGet);
  return true;
}

}  // namespace ws
