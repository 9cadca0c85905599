#pragma once
// Plain-HTTP/1.1 over POSIX sockets: the transport of the native build.
#include "webapi/HttpTransport.h"

namespace ws {

class TPosixHttpConnector final : public IHttpConnector {
public:
  std::unique_ptr<IHttpResponse> open(const TUrl& url, const THttpHeaders& headers, const THttpTimeouts& timeouts,
                                      std::string& error) override;
};

}  // namespace ws
