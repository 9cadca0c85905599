#pragma once
// Scripted HTTP answers by address, and a record of every request: for tests
// of code that uses the web-service client without a server.
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "webapi/HttpTransport.h"

namespace ws::fakes {

class FakeHttpTransport final : public IHttpTransport {
public:
  struct Answer {
    bool reachable = true;        // false: the request fails without an answer
    int status = 200;
    std::string body;
    bool announceLength = true;   // false: total -1, as for chunked bodies
    int unreachableFirst = 0;     // the first n requests fail without an answer
  };

  // The answer for every address that starts with `urlPrefix` (longest prefix wins).
  void answer(const std::wstring& urlPrefix, Answer a);
  THttpResult get(const THttpRequest& request, IHttpSink& sink) override;
  std::vector<THttpRequest> requests() const;

private:
  mutable std::mutex mutex_;
  std::map<std::wstring, Answer> answers_;
  std::map<std::wstring, int> asked_;  // requests per prefix
  std::vector<THttpRequest> requests_;
};

}  // namespace ws::fakes
