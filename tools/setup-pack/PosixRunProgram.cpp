/*
 * Runs a program found through PATH with the given arguments, sends both its output streams into
 * one file and takes its input from /dev/null. It then waits and returns the exit code, or
 * kNotStarted when the program could not start, was not found or did not exit normally.
 */
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

#include "setup-pack/RunProgram.h"

extern char** environ;

namespace ws::pack {
namespace {

// Owns the file actions so they are destroyed on every return path.
class TSpawnActions {
public:
  TSpawnActions() { posix_spawn_file_actions_init(&actions_); }
  ~TSpawnActions() { posix_spawn_file_actions_destroy(&actions_); }
  TSpawnActions(const TSpawnActions&) = delete;
  TSpawnActions& operator=(const TSpawnActions&) = delete;
  posix_spawn_file_actions_t* get() { return &actions_; }

private:
  posix_spawn_file_actions_t actions_;
};

}  // namespace

int runProgram(const std::vector<std::string>& args, const std::filesystem::path& outputFile) {
  // Copied because posix_spawnp takes writable char pointers, which the const args cannot give.
  std::vector<std::string> texts = args;
  std::vector<char*> argv;
  for (auto& t : texts) argv.push_back(t.data());
  argv.push_back(nullptr);

  TSpawnActions actions;
  posix_spawn_file_actions_addopen(actions.get(), 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // File actions run in order, so descriptor 2 duplicates the file just opened on 1.
  posix_spawn_file_actions_adddup2(actions.get(), 1, 2);
  posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], actions.get(), nullptr, argv.data(), environ) != 0) return kNotStarted;
  int status = 0;
  // Retried when a signal interrupts the wait.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return kNotStarted;
  }
  if (!WIFEXITED(status)) return kNotStarted;
  // The shell's convention, kept by posix_spawnp: 127 when the program was not found.
  return WEXITSTATUS(status) == 127 ? kNotStarted : WEXITSTATUS(status);
}

}  // namespace ws::pack
