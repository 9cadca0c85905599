/*
 * Runs the vendor server executable as a child process for the length of one object. The child
 * gets a fresh temporary folder for its record file and is started with port 0; it writes "port N"
 * on standard output, and the constructor reads that line. stop(), which the destructor also runs,
 * ends the child and removes the folder. records() reads that folder, so it only works before
 * stop(). closedPort() binds an ephemeral loopback port and closes it again.
 */
#include "VendorServer.h"

#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>

extern char** environ;

namespace ws::testing {

TVendorServer::TVendorServer(const std::vector<std::string>& extraArgs) {
  char pattern[] = "/tmp/vendor-server-XXXXXX";
  // mkdtemp replaces the XXXXXX in the array itself, so afterwards the array holds the folder's
  // name.
  if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp");
  dir_ = pattern;
  // With port 0 the server picks its own port. The extra arguments follow the fixed ones.
  std::vector<std::string> args = {VENDOR_SERVER_EXE, "--record", dir_ + "/records.jsonl", "--port", "0"};
  args.insert(args.end(), extraArgs.begin(), extraArgs.end());
  std::vector<char*> argv;
  // argv points into args, so args must outlive posix_spawn.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  int out[2];
  if (pipe(out) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  // The child writes its standard output into the pipe and does not keep the read end.
  posix_spawn_file_actions_addclose(&actions, out[0]);
  const int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent closes its copy of the write end, so the read sees end of file if the child exits
  // without printing anything.
  close(out[1]);
  if (rc != 0) {
    close(out[0]);
    throw std::runtime_error("cannot start the vendor server");
  }
  FILE* lines = fdopen(out[0], "r");
  // The first output must be "port N". Any other output, or end of file, leaves the port at 0.
  if (!lines || std::fscanf(lines, "port %d", &port_) != 1) port_ = 0;
  if (lines) std::fclose(lines);
  if (port_ == 0) {
    // A constructor that throws gets no destructor run, so the child is ended and the folder
    // removed here.
    stop();
    throw std::runtime_error("the vendor server did not report its port");
  }
}

TVendorServer::~TVendorServer() { stop(); }

void TVendorServer::stop() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    // pid_ is set to -1, so a later stop() from the destructor does not signal the child again.
    pid_ = -1;
  }
  std::error_code ec;
  if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  dir_.clear();
}

std::wstring TVendorServer::base() const { return L"http://127.0.0.1:" + std::to_wstring(port_); }

std::vector<nlohmann::json> TVendorServer::records() const {
  std::vector<nlohmann::json> result;
  std::ifstream in(dir_ + "/records.jsonl");
  // Each line is parsed as its own JSON document, and a line that is not JSON throws.
  for (std::string line; std::getline(in, line);) result.push_back(nlohmann::json::parse(line));
  return result;
}

int closedPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  // Binding to port 0 lets the system choose a free port. getsockname reads that port back, and
  // the port is released again at close().
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  close(fd);
  return ntohs(addr.sin_port);
}

}  // namespace ws::testing
