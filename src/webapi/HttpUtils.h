#pragma once
// GET requests to the vendor: waiting on the caller's thread, or in the
// background on a worker thread of their own that reports back on the main
// thread.
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>

#include "webapi/HttpTransport.h"
#include "webapi/MainThreadDispatcher.h"

namespace ws {

inline constexpr int kHttpMethodGet = 1;
inline constexpr wchar_t kAcceptJson[] = L"application/json";
inline constexpr unsigned kRequestConnectTimeoutMs = 5000;
inline constexpr unsigned kRequestReadTimeoutMs = 10000;
// A request the program waits for holds the window: it ends after this
// however the server trickles its answer.
inline constexpr unsigned kRequestTotalTimeoutMs = 30000;
// Far above any answer of the vendor's API; a longer one is a failed request.
inline constexpr std::size_t kMaxAnswerBytes = 1024 * 1024;

// What every request needs from the platform. Shared, so that background
// requests keep them alive for as long as they run.
struct THttpServices {
  std::shared_ptr<IHttpTransport> transport;
  std::shared_ptr<IMainThreadDispatcher> dispatcher;
  THttpTimeouts timeouts{kRequestConnectTimeoutMs, kRequestReadTimeoutMs, kRequestTotalTimeoutMs};
  std::size_t maxAnswerBytes = kMaxAnswerBytes;
  // Runs a background request's body; empty: on a detached thread of its own.
  // Tests run it at once, so that the order of requests is fixed.
  std::function<void(std::function<void()>)> runInBackground;
};

// Why a request failed, for the install log.
enum class THttpFailure {
  None,
  Failed,   // no connection, an error status, a broken answer
  TooLong,  // the answer passed maxAnswerBytes
  TooSlow,  // the answer was not complete within timeouts.totalMs
};

struct THttpData {
  std::wstring url;
  std::wstring params;
  int httpMethod = kHttpMethodGet;
};

class THttpThread;
using TOnFinishEvent = std::function<void(THttpThread& sender, const std::wstring& respData, bool httpSuccess)>;

// Carries one background request; destroys itself when its body ends.
class THttpThread {
public:
  // Always created suspended: Start runs it.
  THttpThread(bool createSuspended, const THttpData& httpData, THttpServices services);
  THttpThread(const THttpThread&) = delete;
  THttpThread& operator=(const THttpThread&) = delete;

  TOnFinishEvent OnFinish;
  // Hands the object over to its own thread, which frees it at the end.
  static void Start(std::unique_ptr<THttpThread> thread);

  const THttpData& httpData() const { return FHttpData; }

private:
  void Execute();

  THttpData FHttpData;
  THttpServices services_;
  std::wstring FRespData;
  bool FHttpSuccess = false;
};

// The request target: "?" added when missing, one leading "&" of params dropped.
std::wstring composeRequestUrl(const std::wstring& url, const std::wstring& params);

// Fills "%s" and "%d" in order with the values, exactly as given.
std::wstring fillPlaceholders(const std::wstring& format, std::initializer_list<std::wstring> values);

// True only for a completed exchange with a 2xx status; response is then the
// body decoded as UTF-8, otherwise empty. Never raises. `why`, when given,
// says what went wrong.
bool httpRequest(const THttpServices& services, const std::wstring& url, const std::wstring& params,
                 int httpMethod, std::wstring& response, THttpFailure* why = nullptr);
void httpRequestByThread(const THttpServices& services, const std::wstring& url, const std::wstring& params,
                         int httpMethod, TOnFinishEvent onFinish = {});
// byThread: starts the request in the background, keeps response and returns true.
bool httpGet(const THttpServices& services, const std::wstring& url, const std::wstring& params,
             std::wstring& response, bool byThread, THttpFailure* why = nullptr);

}  // namespace ws
