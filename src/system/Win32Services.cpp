/*
 * Wraps the service control manager: openManager opens an SCM database owned by a
 * TWin32ServiceManager, whose open and create return TWin32Service objects or null when the system
 * call fails. Every SC_HANDLE is owned by a TScHandle and closed when its wrapper is destroyed.
 * Service objects change the start type, start, send control codes, read the current state and
 * delete the service. sleep and processPendingMessages let callers poll a service's state between
 * waits.
 */
#include <windows.h>

#include "common/Win32MessagePump.h"
#include "system/Win32System.h"

namespace ws {
namespace {

// Owns one SC_HANDLE and cannot be copied, so each handle is closed exactly once; a null handle is
// never closed.
class TScHandle {
public:
  explicit TScHandle(SC_HANDLE h) : h_(h) {}
  ~TScHandle() {
    if (h_) CloseServiceHandle(h_);
  }
  TScHandle(const TScHandle&) = delete;
  TScHandle& operator=(const TScHandle&) = delete;
  SC_HANDLE get() const { return h_; }

private:
  SC_HANDLE h_;
};

class TWin32Service final : public IService {
public:
  explicit TWin32Service(SC_HANDLE h) : handle_(h) {}
  bool setStartType(std::uint32_t startType) override {
    // SERVICE_NO_CHANGE and the null pointers leave every other setting as it is, so only the
    // start type changes.
    return ChangeServiceConfigW(handle_.get(), SERVICE_NO_CHANGE, startType, SERVICE_NO_CHANGE, nullptr, nullptr,
                                nullptr, nullptr, nullptr, nullptr, nullptr) != FALSE;
  }
  bool start() override { return StartServiceW(handle_.get(), 0, nullptr) != FALSE; }
  bool control(std::uint32_t code, TServiceState& state) override {
    SERVICE_STATUS status{};
    const BOOL ok = ControlService(handle_.get(), code, &status);
    // state is written only when the control code was accepted.
    if (ok) state = static_cast<TServiceState>(status.dwCurrentState);
    return ok != FALSE;
  }
  bool queryState(TServiceState& state) override {
    SERVICE_STATUS status{};
    if (!QueryServiceStatus(handle_.get(), &status)) return false;
    state = static_cast<TServiceState>(status.dwCurrentState);
    return true;
  }
  bool remove() override { return DeleteService(handle_.get()) != FALSE; }

private:
  TScHandle handle_;
};

// A null handle from a failed OpenServiceW or CreateServiceW becomes nullptr, so callers test the
// pointer.
std::unique_ptr<IService> wrap(SC_HANDLE h) { return h ? std::make_unique<TWin32Service>(h) : nullptr; }

class TWin32ServiceManager final : public IServiceManager {
public:
  explicit TWin32ServiceManager(SC_HANDLE h) : handle_(h) {}
  std::unique_ptr<IService> open(const std::wstring& name, std::uint32_t access) override {
    return wrap(OpenServiceW(handle_.get(), name.c_str(), access));
  }
  std::unique_ptr<IService> create(const TServiceConfig& config) override {
    // An empty list in the double-null-terminated form the dependencies argument takes: this
    // literal ends in two nulls.
    static const wchar_t kNoDependencies[] = L"\0";
    return wrap(CreateServiceW(handle_.get(), config.name.c_str(), config.displayName.c_str(), SERVICE_ALL_ACCESS,
                               config.serviceType, config.startType, config.errorControl, config.binaryPath.c_str(),
                               nullptr, nullptr, kNoDependencies, nullptr, nullptr));
  }

private:
  TScHandle handle_;
};

}  // namespace

std::unique_ptr<IServiceManager> TWin32ServiceControl::openManager(const std::wstring& database, std::uint32_t access) {
  // The first argument is nullptr for the local machine; an empty database name also becomes
  // nullptr, which selects the default database.
  const SC_HANDLE h = OpenSCManagerW(nullptr, database.empty() ? nullptr : database.c_str(), access);
  if (!h) return nullptr;
  return std::make_unique<TWin32ServiceManager>(h);
}

void TWin32ServiceControl::sleep(unsigned milliseconds) { Sleep(milliseconds); }

void TWin32ServiceControl::processPendingMessages() { ws::processPendingMessages(); }

}  // namespace ws
