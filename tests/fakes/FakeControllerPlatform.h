#pragma once
// The main window's own platform pieces: a clock that only moves when slept
// on, a folder-browse dialog that answers as told, and a message loop that
// counts its pumps and records the quit.
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "controller/ControllerPlatform.h"

namespace ws::fakes {

class FakeClock final : public IClock {
public:
  std::uint64_t tickMs() override { return now += stepPerQuery; }
  void sleep(unsigned milliseconds) override {
    now += milliseconds;
    sleptMs += milliseconds;
  }
  std::wstring localTimestamp() override { return L"2026-12-12 10:00:00.000"; }
  std::wstring localDate() override { return L"20261212"; }

  std::atomic<std::uint64_t> now{1000};
  std::atomic<std::uint64_t> sleptMs{0};
  // How far time moves each time it is read (0: it only moves when slept on).
  std::uint64_t stepPerQuery = 0;
};

class FakeFolderBrowser final : public IFolderBrowser {
public:
  std::optional<std::wstring> browseForFolder(std::uintptr_t owner, const std::wstring& title) override {
    titles.push_back(title);
    owners.push_back(owner);
    return answer;
  }
  std::optional<std::wstring> answer;
  std::vector<std::wstring> titles;
  std::vector<std::uintptr_t> owners;
};

class FakeApplication final : public IApplication {
public:
  void processMessages() override {
    ++pumps;
    if (onPump) onPump(pumps);
  }
  void postQuit(int exitCode) override { quits.push_back(exitCode); }
  std::shared_ptr<void> claimProduct(const std::wstring& productId) override {
    if (!claimed->insert(productId).second) return nullptr;
    return std::shared_ptr<void>(new int(0), [claims = claimed, productId](void* p) {
      claims->erase(productId);
      delete static_cast<int*>(p);
    });
  }
  bool bringToFront(const std::wstring& caption) override {
    broughtToFront.push_back(caption);
    return true;
  }

  int pumps = 0;
  std::vector<int> quits;
  // Products claimed by runs on this machine (another run's claim is added by a test).
  std::shared_ptr<std::set<std::wstring>> claimed = std::make_shared<std::set<std::wstring>>();
  std::vector<std::wstring> broughtToFront;
  // Runs on every pump, as a window handler would while a workflow runs.
  std::function<void(int pump)> onPump;
};

}  // namespace ws::fakes
