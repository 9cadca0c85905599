#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

#include "common/TextHelpers.h"
#include "common/Win32SystemLibrary.h"
#include "webapi/Win32WebApi.h"

namespace ws {
namespace {

constexpr wchar_t kUserAgent[] = L"WebSetup";

// WinHTTP is not one of the libraries Windows always takes from the system
// folder: as an import of the program it would be looked for beside it first
// (in Downloads) before any of our code runs. It is loaded from the system
// folder when the first request is made.
struct TWinHttp {
  TSystemLibrary library{L"winhttp.dll"};
#define WS_WINHTTP(name) decltype(&::name) name = library.find<decltype(&::name)>(#name)
  WS_WINHTTP(WinHttpOpen);
  WS_WINHTTP(WinHttpConnect);
  WS_WINHTTP(WinHttpOpenRequest);
  WS_WINHTTP(WinHttpSetOption);
  WS_WINHTTP(WinHttpSetTimeouts);
  WS_WINHTTP(WinHttpSendRequest);
  WS_WINHTTP(WinHttpReceiveResponse);
  WS_WINHTTP(WinHttpQueryHeaders);
  WS_WINHTTP(WinHttpQueryDataAvailable);
  WS_WINHTTP(WinHttpReadData);
  WS_WINHTTP(WinHttpCloseHandle);
  WS_WINHTTP(WinHttpGetIEProxyConfigForCurrentUser);
#undef WS_WINHTTP
  bool complete() const {
    return WinHttpOpen && WinHttpConnect && WinHttpOpenRequest && WinHttpSetOption && WinHttpSetTimeouts &&
           WinHttpSendRequest && WinHttpReceiveResponse && WinHttpQueryHeaders && WinHttpQueryDataAvailable &&
           WinHttpReadData && WinHttpCloseHandle && WinHttpGetIEProxyConfigForCurrentUser;
  }
};

// Loaded once and kept until the process ends: report threads may still be
// using it while the program exits.
const TWinHttp& winHttp() {
  static const TWinHttp* const api = new TWinHttp();
  return *api;
}

class THInternet {
public:
  explicit THInternet(HINTERNET h = nullptr) : h_(h) {}
  ~THInternet() {
    if (h_) winHttp().WinHttpCloseHandle(h_);
  }
  THInternet(const THInternet&) = delete;
  THInternet& operator=(const THInternet&) = delete;
  HINTERNET get() const { return h_; }
  HINTERNET release() { return std::exchange(h_, nullptr); }

private:
  HINTERNET h_;
};

std::string lastError(const char* what) {
  return std::string(what) + " failed, error " + std::to_string(GetLastError());
}

// The proxy the user set for the browser; else WinHTTP's own setting.
HINTERNET openSession() {
  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG ie{};
  HINTERNET session = nullptr;
  if (winHttp().WinHttpGetIEProxyConfigForCurrentUser(&ie) && ie.lpszProxy) {
    session = winHttp().WinHttpOpen(kUserAgent, WINHTTP_ACCESS_TYPE_NAMED_PROXY, ie.lpszProxy,
                          ie.lpszProxyBypass ? ie.lpszProxyBypass : WINHTTP_NO_PROXY_BYPASS, 0);
  }
  for (LPWSTR s : {ie.lpszAutoConfigUrl, ie.lpszProxy, ie.lpszProxyBypass}) {
    if (s) GlobalFree(s);
  }
  if (!session) {
    session = winHttp().WinHttpOpen(kUserAgent, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                          WINHTTP_NO_PROXY_BYPASS, 0);
  }
  return session;
}

// `name` only for WINHTTP_QUERY_CUSTOM.
std::wstring queryHeader(HINTERNET request, DWORD which, const wchar_t* name = WINHTTP_HEADER_NAME_BY_INDEX) {
  DWORD size = 0;
  winHttp().WinHttpQueryHeaders(request, which, name, nullptr, &size, WINHTTP_NO_HEADER_INDEX);
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) return {};
  std::wstring value(size / sizeof(wchar_t), L'\0');
  if (!winHttp().WinHttpQueryHeaders(request, which, name, value.data(), &size, WINHTTP_NO_HEADER_INDEX)) return {};
  value.resize(size / sizeof(wchar_t));
  return value;
}

class TWinHttpResponse final : public IHttpResponse {
public:
  TWinHttpResponse(HINTERNET session, HINTERNET connection, HINTERNET request, unsigned readMs,
                   const TDeadline& deadline)
      : session_(session), connection_(connection), request_(request), readMs_(readMs), deadline_(deadline) {}

  bool readHead(std::string& error) {
    DWORD status = 0, size = sizeof status;
    if (!winHttp().WinHttpQueryHeaders(request_.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX)) {
      error = lastError("status");
      return false;
    }
    status_ = static_cast<int>(status);
    location_ = wideToUtf8(queryHeader(request_.get(), WINHTTP_QUERY_LOCATION));
    // As text: the number form is 32 bits wide and packages may be larger.
    const std::string length = wideToUtf8(queryHeader(request_.get(), WINHTTP_QUERY_CONTENT_LENGTH));
    std::int64_t value = -1;
    const auto [end, ec] = std::from_chars(length.data(), length.data() + length.size(), value);
    contentLength_ = ec == std::errc() && end == length.data() + length.size() && value >= 0 ? value : -1;
    return true;
  }

  int status() const override { return status_; }
  std::string location() const override { return location_; }
  std::string header(const std::string& name) const override {
    return wideToUtf8(queryHeader(request_.get(), WINHTTP_QUERY_CUSTOM, utf8ToWide(name).c_str()));
  }
  std::int64_t contentLength() const override { return contentLength_; }

  std::string error() const override { return error_; }

  std::ptrdiff_t read(std::uint8_t* buffer, std::size_t capacity) override {
    // Waits for what has arrived rather than for a full buffer, so progress
    // keeps pace with the network. Each wait keeps to what is left of the
    // exchange's budget, so a slow drip cannot hold it for ever. (Set as the
    // handle's time-outs: Wine applies those to the open connection at once,
    // the receive option alone only to the next one.)
    const int wait = static_cast<int>(deadline_.clamp(readMs_));
    // Setting them costs more than a read under Wine: only when they change
    // (near the deadline), not for every piece of a long download.
    if (wait != waitSet_) {
      winHttp().WinHttpSetTimeouts(request_.get(), wait, wait, wait, wait);
      waitSet_ = wait;
    }
    DWORD available = 0;
    if (!winHttp().WinHttpQueryDataAvailable(request_.get(), &available)) return fail("wait for data");
    if (available == 0) return 0;
    DWORD got = 0;
    const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(available, capacity));
    if (!winHttp().WinHttpReadData(request_.get(), buffer, wanted, &got)) return fail("read");
    return static_cast<std::ptrdiff_t>(got);
  }

private:
  THInternet session_, connection_, request_;  // closed in reverse order
  unsigned readMs_;
  TDeadline deadline_;
  int waitSet_ = -1;
  int status_ = 0;
  std::ptrdiff_t fail(const char* what) {
    error_ = lastError(what);
    return -1;
  }

  std::string location_, error_;
  std::int64_t contentLength_ = -1;
};

// Cuts the request's waits short once the budget is spent. An answer's head
// that arrives a byte at a time keeps each receive within its limit; Wine reads
// the head inside WinHttpSendRequest and bounds only each receive, so the
// time-outs are shortened from here while that call waits.
class TDeadlineWatch {
public:
  TDeadlineWatch(HINTERNET request, unsigned budgetMs) {
    if (budgetMs == 0) return;
    try {
      thread_ = std::thread([this, request, budgetMs] {
        std::unique_lock lock(mutex_);
        if (!stopped_.wait_for(lock, std::chrono::milliseconds(budgetMs), [this] { return done_; }))
          winHttp().WinHttpSetTimeouts(request, 1, 1, 1, 1);
      });
    } catch (...) {
      // No thread to be had: each receive keeps its own limit all the same.
    }
  }
  ~TDeadlineWatch() {
    if (!thread_.joinable()) return;
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    stopped_.notify_all();
    thread_.join();
  }
  TDeadlineWatch(const TDeadlineWatch&) = delete;
  TDeadlineWatch& operator=(const TDeadlineWatch&) = delete;

private:
  std::mutex mutex_;
  std::condition_variable stopped_;
  bool done_ = false;
  std::thread thread_;
};

std::wstring headerBlock(const THttpHeaders& headers) {
  std::wstring block;
  for (const auto& [name, value] : headers) block += utf8ToWide(name) + L": " + utf8ToWide(value) + L"\r\n";
  return block;
}

}  // namespace

std::unique_ptr<IHttpResponse> TWin32HttpConnector::open(const TUrl& url, const THttpHeaders& headers,
                                                         const THttpTimeouts& timeouts, std::string& error) {
  auto failWith = [&error](const char* what) {
    error = lastError(what);
    return std::unique_ptr<IHttpResponse>();
  };
  if (!winHttp().complete()) {
    error = "WinHTTP cannot be loaded from the system folder";
    return nullptr;
  }
  THInternet session(openSession());
  if (!session.get()) return failWith("WinHttpOpen");
  const TDeadline deadline(timeouts.totalMs);
  const int connectMs = static_cast<int>(deadline.clamp(timeouts.connectMs));
  const int readMs = static_cast<int>(deadline.clamp(timeouts.readMs));
  winHttp().WinHttpSetTimeouts(session.get(), connectMs, connectMs, readMs, readMs);
  THInternet connection(winHttp().WinHttpConnect(session.get(), utf8ToWide(url.host).c_str(), url.port, 0));
  if (!connection.get()) return failWith("WinHttpConnect");
  // The target is escaped already: WinHTTP must not escape it again.
  DWORD flags = WINHTTP_FLAG_ESCAPE_DISABLE | WINHTTP_FLAG_ESCAPE_DISABLE_QUERY;
  if (url.scheme == "https") flags |= WINHTTP_FLAG_SECURE;
  HINTERNET request = winHttp().WinHttpOpenRequest(connection.get(), L"GET", utf8ToWide(url.target).c_str(), nullptr,
                                         WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES, flags);
  if (!request) return failWith("WinHttpOpenRequest");
  auto response = std::make_unique<TWinHttpResponse>(session.release(), connection.release(), request,
                                                     timeouts.readMs, deadline);
  DWORD features = WINHTTP_DISABLE_REDIRECTS | WINHTTP_DISABLE_COOKIES;  // redirects are followed above us
  winHttp().WinHttpSetOption(request, WINHTTP_OPTION_DISABLE_FEATURE, &features, sizeof features);
  // The wait for the answer's head has a limit of its own: the read time-out too.
  DWORD headTimeout = readMs;
  winHttp().WinHttpSetOption(request, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &headTimeout, sizeof headTimeout);
  const std::wstring block = headerBlock(headers);
  const TDeadlineWatch watch(request, timeouts.totalMs > 0 ? deadline.clamp(0u) : 0u);
  if (!winHttp().WinHttpSendRequest(request, block.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : block.c_str(),
                          static_cast<DWORD>(block.size()), WINHTTP_NO_REQUEST_DATA, 0, 0, 0))
    return failWith("send");
  if (!winHttp().WinHttpReceiveResponse(request, nullptr)) return failWith("receive");
  if (!response->readHead(error)) return nullptr;
  return response;
}

std::shared_ptr<IHttpTransport> makePlatformTransport() {
  return std::make_shared<THttpClient>(std::make_shared<TWin32HttpConnector>());
}

THttpServices makeWin32HttpServices() {
  THttpServices services;
  services.transport = makePlatformTransport();
  services.dispatcher = std::make_shared<TWin32MainThreadDispatcher>();
  return services;
}

}  // namespace ws
