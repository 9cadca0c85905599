/*
 * Drives the service manager through IServiceControl. Each call opens a manager, opens or creates
 * the named service, acts on it, and lets the unique_ptr handles close on return, so no handle
 * outlives a call. serviceExists and serviceState connect to the ServicesActive database with
 * connect and query-status rights only; the other calls use full access on the default database.
 * createAutoStartService relies on serviceExists to leave an existing service alone, and
 * stopServiceAndWait lets pending UI messages run between polls.
 */
#include "system/Services.h"

#include "common/TextHelpers.h"

namespace ws {

bool serviceExists(IServiceControl& scm, const std::wstring& name) {
  auto manager = scm.openManager(kServicesActiveDatabase, kScManagerConnect);
  if (!manager) return false;
  auto service = manager->open(name, kServiceQueryStatus);
  // The manager is closed before the result is read; the service handle closes on return.
  manager.reset();
  return service != nullptr;
}

std::optional<TServiceState> serviceState(IServiceControl& scm, const std::wstring& name) {
  auto manager = scm.openManager(kServicesActiveDatabase, kScManagerConnect);
  if (!manager) return std::nullopt;
  auto service = manager->open(name, kServiceQueryStatus);
  TServiceState state{};
  // A service that cannot be opened or queried gives nullopt, the same as no service.
  if (!service || !service->queryState(state)) return std::nullopt;
  return state;
}

bool startService(IServiceControl& scm, const std::wstring& name) {
  auto manager = scm.openManager(L"", kScManagerAllAccess);
  if (!manager) return false;
  auto service = manager->open(name, kServiceAllAccess);
  return service && service->start();
}

bool createAutoStartService(IServiceControl& scm, const std::wstring& name, const std::wstring& displayName,
                            const std::wstring& programPath) {
  if (serviceExists(scm, name)) return true;
  auto manager = scm.openManager(L"", kScManagerAllAccess);
  if (!manager) return false;
  TServiceConfig config;
  config.name = name;
  config.displayName = displayName;
  // Quoted: the service manager would otherwise try "C:\Program.exe" first
  // for a path with spaces, a known way to run another program as SYSTEM.
  config.binaryPath = programPath.starts_with(L"\"") ? programPath : quoted(programPath);
  return manager->create(config) != nullptr;
}

bool startServiceAuto(IServiceControl& scm, const std::wstring& name) {
  auto manager = scm.openManager(L"", kScManagerAllAccess);
  if (!manager) return false;
  auto service = manager->open(name, kServiceAllAccess);
  if (!service) return false;
  // The start-type result is not checked; the return value reflects only the start.
  service->setStartType(kServiceAutoStart);
  return service->start();
}

bool stopServiceAndWait(IServiceControl& scm, const std::wstring& name) {
  auto manager = scm.openManager(L"", kScManagerAllAccess);
  if (!manager) return false;
  auto service = manager->open(name, kServiceAllAccess);
  if (!service) return false;
  // Running is only a starting value, which control overwrites on success. A failed stop request
  // returns false before any wait.
  TServiceState state = TServiceState::Running;
  if (!service->control(kServiceControlStop, state)) return false;
  scm.sleep(1000);
  // A service that stops two seconds after the request goes like this: the first sleep, then poll
  // 0 sees StopPending and sleeps, then poll 1 sees Stopped and breaks, giving true. If it stays
  // stop-pending, all 60 polls run, 61 seconds of sleep in all, and false is returned. A failed
  // query keeps the last state.
  for (int poll = 0; poll < kStopPollLimit; ++poll) {
    if (!service->queryState(state)) break;
    scm.processPendingMessages();
    if (state != TServiceState::StopPending) break;
    scm.sleep(1000);
  }
  return state == TServiceState::Stopped;
}

void removeService(IServiceControl& scm, const std::wstring& name) {
  auto manager = scm.openManager(L"", kScManagerAllAccess);
  if (!manager) return;
  auto service = manager->open(name, kServiceAllAccess);
  if (!service) return;
  TServiceState ignored{};
  // The stop result is ignored, so removal is asked for even when the service did not stop.
  service->control(kServiceControlStop, ignored);
  service->remove();
}

}  // namespace ws
