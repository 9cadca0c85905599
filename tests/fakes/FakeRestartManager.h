#pragma once
// Restart Manager sessions that name the holders they are given, close them
// in a FakeProcesses table and count what they were asked to do.
#include <optional>
#include <vector>

#include "fakes/FakeProcesses.h"
#include "system/FilesInUse.h"

namespace ws::fakes {

class FakeRestartManager final : public IRestartManager {
public:
  explicit FakeRestartManager(FakeProcesses& processes) : processes_(processes) {}

  std::unique_ptr<IRestartSession> startSession() override {
    ++sessions;
    if (!available) return nullptr;
    return std::make_unique<Session>(*this);
  }

  bool available = true;
  // What the session tells holds the files; nothing: it cannot tell.
  std::optional<std::vector<TFileHolder>> holders = std::vector<TFileHolder>{};
  int sessions = 0;
  int openSessions = 0;
  std::vector<std::wstring> registered;
  std::vector<bool> shutDowns;  // each shutDown's force
  int restarts = 0;

private:
  class Session final : public IRestartSession {
  public:
    explicit Session(FakeRestartManager& rm) : rm_(rm) { ++rm_.openSessions; }
    ~Session() override { --rm_.openSessions; }
    bool registerFiles(const std::vector<std::wstring>& paths) override {
      rm_.registered.insert(rm_.registered.end(), paths.begin(), paths.end());
      return true;
    }
    std::optional<std::vector<TFileHolder>> holders() override { return rm_.holders; }
    bool shutDown(bool force) override {
      rm_.shutDowns.push_back(force);
      bool all = true;
      for (const auto& h : rm_.holders.value_or(std::vector<TFileHolder>{})) {
        auto* p = rm_.processes_.process(h.pid);
        if (p && (force || p->closesWhenAsked)) p->running = false;
        else all = false;
      }
      return all;
    }
    bool restart() override {
      ++rm_.restarts;
      return true;
    }

  private:
    FakeRestartManager& rm_;
  };

  FakeProcesses& processes_;
};

}  // namespace ws::fakes
