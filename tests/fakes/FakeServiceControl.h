/*
 * Stands in for the service control manager. `openManager` logs every open and, unless
 * `denyManager` is set, returns a `Manager` that opens or creates `ServiceHandle` objects. Each
 * handle acts on the `services` map through the upper-cased name. Each `Manager` and
 * `ServiceHandle` counts itself in `openHandles` from construction to destruction through the
 * `Handle` base, so a test can check that handles were released. A stop leaves a running service
 * in `StopPending` unless `pendingQueries` is zero, and later `queryState` calls count it down to
 * `Stopped`. `sleep` and `processPendingMessages` only add to counters.
 */
#pragma once
// A service manager with services in states, a stop that stays pending for a
// set number of status queries, and counters for open handles and sleeps.
#include <map>
#include <memory>

#include "common/TextHelpers.h"
#include "system/Services.h"

namespace ws::fakes {

class FakeServiceControl final : public IServiceControl {
public:
  // The per-service record: the state plus switches a test sets to decide how start, stop and
  // lookup behave.
  struct Service {
    TServiceConfig config;
    TServiceState state = TServiceState::Stopped;
    bool startFails = false;
    int pendingQueries = 0;  // status queries a stop stays pending; -1 = for ever
    // Set by `remove()`. After that, `find` and `Manager::open` treat the service as gone, but the
    // entry stays in the map, so `create` with the same name still returns nullptr.
    bool markedForDeletion = false;
  };

  // The open is logged before `denyManager` is checked, so a test can inspect the database and
  // access asked for even when the open is refused.
  std::unique_ptr<IServiceManager> openManager(const std::wstring& database, std::uint32_t access) override {
    managerOpens.push_back({database, access});
    if (denyManager) return nullptr;
    return std::make_unique<Manager>(*this);
  }
  void sleep(unsigned ms) override { sleptMs += ms; }
  void processPendingMessages() override { ++messagePumps; }

  // Matches names case-insensitively by upper-casing the key. The returned pointer stays valid
  // while the entry remains, since `std::map` nodes do not move when others are inserted.
  Service* find(const std::wstring& name) {
    const auto it = services.find(upperCase(name));
    return it == services.end() || it->second.markedForDeletion ? nullptr : &it->second;
  }
  // Inserts or overwrites. An existing entry keeps its `startFails`, `pendingQueries` and
  // `markedForDeletion` flags but gets a new name, binary path and state. The stored name keeps
  // the caller's casing while the key is upper-cased; for `add(L"Spooler")` the binary path
  // becomes `L"C:\\svc\\Spooler.exe"`.
  Service& add(const std::wstring& name, TServiceState state = TServiceState::Stopped) {
    auto& s = services[upperCase(name)];
    s.config.name = name;
    s.config.binaryPath = L"C:\\svc\\" + name + L".exe";
    s.state = state;
    return s;
  }

  std::map<std::wstring, Service> services;  // upper-case name → service
  std::vector<std::pair<std::wstring, std::uint32_t>> managerOpens;
  bool denyManager = false;
  unsigned sleptMs = 0;
  int messagePumps = 0;
  int openHandles = 0;  // managers and services not yet closed

private:
  // Counting base: construction adds one to `openHandles` and destruction removes it. Copying is
  // deleted so increments and decrements stay paired. It keeps a reference, so the
  // `FakeServiceControl` must outlive every handle.
  class Handle {
  public:
    explicit Handle(FakeServiceControl& scm) : scm_(scm) { ++scm_.openHandles; }
    ~Handle() { --scm_.openHandles; }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

  protected:
    FakeServiceControl& scm_;
  };

  // Keeps only the upper-cased key and looks the service up again on every call.
  class ServiceHandle final : public IService, Handle {
  public:
    ServiceHandle(FakeServiceControl& scm, std::wstring key) : Handle(scm), key_(std::move(key)) {}
    bool setStartType(std::uint32_t startType) override {
      self().config.startType = startType;
      return true;
    }
    // Refuses a service that is running, pending or deleted, or one with `startFails` set.
    // Otherwise it goes straight to `Running` with no start-pending phase.
    bool start() override {
      Service& s = self();
      if (s.startFails || s.markedForDeletion || s.state != TServiceState::Stopped) return false;
      s.state = TServiceState::Running;
      return true;
    }
    // Only the stop code on a `Running` service succeeds. Any other code or state returns false
    // and leaves the output state unwritten.
    bool control(std::uint32_t code, TServiceState& state) override {
      Service& s = self();
      if (code != kServiceControlStop || s.state != TServiceState::Running) return false;
      // With `pendingQueries` 0 the service stops at once. With 2 it goes to `StopPending` here,
      // the first query lowers the count to 1, and the second reaches 0 and reports `Stopped`.
      s.state = s.pendingQueries == 0 ? TServiceState::Stopped : TServiceState::StopPending;
      state = s.state;
      return true;
    }
    bool queryState(TServiceState& state) override {
      Service& s = self();
      // The `> 0` test keeps -1 from being decremented, so such a stop stays pending on every
      // query.
      if (s.state == TServiceState::StopPending && s.pendingQueries > 0 && --s.pendingQueries == 0)
        s.state = TServiceState::Stopped;
      state = s.state;
      return true;
    }
    // Only flags the service. It stays in the map, and later calls through this handle still act
    // on it.
    bool remove() override {
      self().markedForDeletion = true;
      return true;
    }

  private:
    // `operator[]` would insert a default `Service` for an absent key. Handles are only built for
    // keys already in the map.
    Service& self() { return scm_.services[key_]; }
    std::wstring key_;
  };

  class Manager final : public IServiceManager, Handle {
  public:
    explicit Manager(FakeServiceControl& scm) : Handle(scm) {}
    // The access argument is ignored. Lookup goes through `find`, so an unknown or deleted service
    // gives nullptr.
    std::unique_ptr<IService> open(const std::wstring& name, std::uint32_t) override {
      if (!scm_.find(name)) return nullptr;
      return std::make_unique<ServiceHandle>(scm_, upperCase(name));
    }
    std::unique_ptr<IService> create(const TServiceConfig& config) override {
      // Checks the map directly rather than `find`, so a name marked for deletion still blocks
      // creation. An empty name is refused.
      if (config.name.empty() || scm_.services.count(upperCase(config.name))) return nullptr;
      // The new entry keeps the default `Stopped` state and default flags; only the config is
      // copied in.
      scm_.services[upperCase(config.name)].config = config;
      return std::make_unique<ServiceHandle>(scm_, upperCase(config.name));
    }
  };
};

}  // namespace ws::fakes
