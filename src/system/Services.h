#pragma once
// The product's Windows service: created to start automatically, started,
// stopped and removed through the service manager.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace ws {

inline constexpr wchar_t kServicesActiveDatabase[] = L"ServicesActive";
inline constexpr std::uint32_t kScManagerConnect = 0x0001;
inline constexpr std::uint32_t kScManagerAllAccess = 0xF003F;
inline constexpr std::uint32_t kServiceQueryStatus = 0x0004;
inline constexpr std::uint32_t kServiceAllAccess = 0xF01FF;
inline constexpr std::uint32_t kServiceWin32OwnProcess = 0x10;
inline constexpr std::uint32_t kServiceAutoStart = 2;
inline constexpr std::uint32_t kServiceErrorNormal = 1;
inline constexpr std::uint32_t kServiceControlStop = 1;

enum class TServiceState : std::uint32_t {
  Stopped = 1, StartPending = 2, StopPending = 3, Running = 4,
  ContinuePending = 5, PausePending = 6, Paused = 7
};

// The settings a new service is created with.
struct TServiceConfig {
  std::wstring name;
  std::wstring displayName;
  std::uint32_t serviceType = kServiceWin32OwnProcess;
  std::uint32_t startType = kServiceAutoStart;
  std::uint32_t errorControl = kServiceErrorNormal;
  std::wstring binaryPath;  // the program path in double quotes
};

// An open service; closed when released.
class IService {
public:
  virtual ~IService() = default;
  // ChangeServiceConfigW with only the start type changed.
  virtual bool setStartType(std::uint32_t startType) = 0;
  virtual bool start() = 0;
  // ControlService; on success `state` is the state it reported.
  virtual bool control(std::uint32_t code, TServiceState& state) = 0;
  virtual bool queryState(TServiceState& state) = 0;
  virtual bool remove() = 0;
};

// An open service manager; closed when released.
class IServiceManager {
public:
  virtual ~IServiceManager() = default;
  virtual std::unique_ptr<IService> open(const std::wstring& name, std::uint32_t access) = 0;
  // CreateServiceW with SERVICE_ALL_ACCESS, no group, tag, dependencies or account.
  virtual std::unique_ptr<IService> create(const TServiceConfig& config) = 0;
};

class IServiceControl {
public:
  virtual ~IServiceControl() = default;
  // OpenSCManagerW on the local machine; database empty = the default one.
  virtual std::unique_ptr<IServiceManager> openManager(const std::wstring& database, std::uint32_t access) = 0;
  virtual void sleep(unsigned milliseconds) = 0;
  // Lets the user interface handle what is waiting in the message queue.
  virtual void processPendingMessages() = 0;
};

// Stop-pending polls before stopServiceAndWait gives up, one second apart.
inline constexpr int kStopPollLimit = 60;

bool serviceExists(IServiceControl& scm, const std::wstring& name);
// The service's state; nothing when there is no such service or it cannot be asked.
std::optional<TServiceState> serviceState(IServiceControl& scm, const std::wstring& name);
// Starts the service as it is configured; true when the start was accepted.
bool startService(IServiceControl& scm, const std::wstring& name);
// True when the service exists afterwards; an existing one is left as it is.
bool createAutoStartService(IServiceControl& scm, const std::wstring& name, const std::wstring& displayName,
                            const std::wstring& programPath);
// Makes the service start automatically and starts it; true when the start was accepted.
bool startServiceAuto(IServiceControl& scm, const std::wstring& name);
// Sends stop and polls once a second while it is stop-pending, up to a minute;
// true when the service reached the stopped state.
bool stopServiceAndWait(IServiceControl& scm, const std::wstring& name);
void removeService(IServiceControl& scm, const std::wstring& name);

}  // namespace ws
