#pragma once
// Runs the reference vendor server for one test: a free port on 127.0.0.1,
// its report records in a private folder, stopped and cleaned up at the end.
#include <sys/types.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace ws::testing {

class TVendorServer {
public:
  explicit TVendorServer(const std::vector<std::string>& extraArgs = {});
  ~TVendorServer();
  TVendorServer(const TVendorServer&) = delete;
  TVendorServer& operator=(const TVendorServer&) = delete;

  int port() const { return port_; }
  std::wstring base() const;  // "http://127.0.0.1:<port>"
  std::vector<nlohmann::json> records() const;
  std::string folder() const { return dir_; }

private:
  void stop();

  pid_t pid_ = -1;
  int port_ = 0;
  std::string dir_;
};

// A port nobody listens on (bound, then released).
int closedPort();

}  // namespace ws::testing
