#pragma once
// Win32 adapters of the web-service client's platform interfaces.
#include <memory>

#include "webapi/HttpTransport.h"
#include "webapi/HttpUtils.h"
#include "webapi/MainThreadDispatcher.h"
#include "webapi/WebsiteRedirect.h"

namespace ws {

// WinHTTP; the user's proxy settings are honoured, https works as well.
class TWin32HttpConnector final : public IHttpConnector {
public:
  std::unique_ptr<IHttpResponse> open(const TUrl& url, const THttpHeaders& headers, const THttpTimeouts& timeouts,
                                      std::string& error) override;
};

// Steps are sent to a hidden message-only window of the thread that created
// the dispatcher, so they run inside that thread's message loop.
class TWin32MainThreadDispatcher final : public IMainThreadDispatcher {
public:
  TWin32MainThreadDispatcher();
  ~TWin32MainThreadDispatcher() override;
  TWin32MainThreadDispatcher(const TWin32MainThreadDispatcher&) = delete;
  TWin32MainThreadDispatcher& operator=(const TWin32MainThreadDispatcher&) = delete;
  void runOnMainThread(std::function<void()> step) override;

private:
  void* window_ = nullptr;  // HWND
  unsigned long ownerThread_ = 0;
};

// ShellExecuteW "open", maximized, no parent window.
class TWin32UrlOpener final : public IUrlOpener {
public:
  void openUrlMaximized(const std::wstring& url) override;
};

// WinHTTP transport and a dispatcher for the calling (main) thread.
THttpServices makeWin32HttpServices();

}  // namespace ws
