#pragma once
// Loopback helpers for the Windows tests: the reference server's address and
// sockets that refuse or never answer.
#include <winsock2.h>
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace ws::testing {

inline std::wstring vendorServerBase() {
  const char* port = std::getenv("WS_VENDOR_SERVER_PORT");
  return port && *port ? L"http://127.0.0.1:" + std::wstring(port, port + std::strlen(port)) : L"";
}

class TWinsock {
public:
  TWinsock() {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
  }
  ~TWinsock() { WSACleanup(); }
};

// A listener that takes connections into its backlog and never answers;
// with listen == false the port is released again and refuses connections.
class TLoopbackSocket {
public:
  explicit TLoopbackSocket(bool listening, int backlog = 8) {
    fd_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int len = sizeof addr;
    bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    if (listening) listen(fd_, backlog);
    else release();
  }
  ~TLoopbackSocket() { release(); }
  int port() const { return port_; }
  std::wstring url() const { return L"http://127.0.0.1:" + std::to_wstring(port_) + L"/"; }
  bool waitForClient(int ms) {
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < static_cast<DWORD>(ms)) {
      fd_set set;
      FD_ZERO(&set);
      FD_SET(fd_, &set);
      timeval tv{0, 100 * 1000};
      const int r = select(0, &set, nullptr, nullptr, &tv);
      if (r == 1) return true;
      if (r < 0) lastError = WSAGetLastError();
    }
    return false;
  }
  int lastError = 0;

private:
  void release() {
    if (fd_ != INVALID_SOCKET) closesocket(fd_);
    fd_ = INVALID_SOCKET;
  }
  SOCKET fd_ = INVALID_SOCKET;
  int port_ = 0;
};

}  // namespace ws::testing
