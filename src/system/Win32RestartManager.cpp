// The system's Restart Manager, loaded from the system folder when it is
// first needed (Windows Vista and later; Windows XP has none).
#include <windows.h>
#include <restartmanager.h>

#include "common/Win32SystemLibrary.h"
#include "system/FilesInUse.h"

namespace ws {
namespace {

using RmStartSessionFn = DWORD(WINAPI*)(DWORD*, DWORD, WCHAR*);
using RmEndSessionFn = DWORD(WINAPI*)(DWORD);
using RmRegisterResourcesFn = DWORD(WINAPI*)(DWORD, UINT, LPCWSTR*, UINT, RM_UNIQUE_PROCESS*, UINT, LPCWSTR*);
using RmGetListFn = DWORD(WINAPI*)(DWORD, UINT*, UINT*, RM_PROCESS_INFO*, LPDWORD);
using RmShutdownFn = DWORD(WINAPI*)(DWORD, ULONG, RM_WRITE_STATUS_CALLBACK);
using RmRestartFn = DWORD(WINAPI*)(DWORD, DWORD, RM_WRITE_STATUS_CALLBACK);

// Loads rstrtmgr.dll once and resolves all six exports; members are initialised in declaration
// order, so library must stay first for the find calls to work. Manager and sessions share it, so
// the DLL stays loaded while any session lives.
struct TRestartManagerCalls {
  TSystemLibrary library{L"rstrtmgr.dll"};
  RmStartSessionFn startSession = library.find<RmStartSessionFn>("RmStartSession");
  RmEndSessionFn endSession = library.find<RmEndSessionFn>("RmEndSession");
  RmRegisterResourcesFn registerResources = library.find<RmRegisterResourcesFn>("RmRegisterResources");
  RmGetListFn getList = library.find<RmGetListFn>("RmGetList");
  RmShutdownFn shutdown = library.find<RmShutdownFn>("RmShutdown");
  RmRestartFn restart = library.find<RmRestartFn>("RmRestart");

  // False when the DLL or any one export is missing, and then no session is started.
  bool complete() const { return startSession && endSession && registerResources && getList && shutdown && restart; }
};

class TWin32RestartSession final : public IRestartSession {
public:
  TWin32RestartSession(std::shared_ptr<const TRestartManagerCalls> rm, DWORD handle) : rm_(std::move(rm)), handle_(handle) {}
  // The Restart Manager session ends with this object; rm_ keeps endSession callable until then.
  ~TWin32RestartSession() override { rm_->endSession(handle_); }
  TWin32RestartSession(const TWin32RestartSession&) = delete;
  TWin32RestartSession& operator=(const TWin32RestartSession&) = delete;

  bool registerFiles(const std::vector<std::wstring>& paths) override {
    std::vector<LPCWSTR> names;
    // The pointers refer into paths, which outlives the call.
    for (const auto& p : paths) names.push_back(p.c_str());
    return rm_->registerResources(handle_, static_cast<UINT>(names.size()), names.data(), 0, nullptr, 0, nullptr) ==
           ERROR_SUCCESS;
  }

  // The first call passes a count of 0 and a null buffer and learns needed; on ERROR_MORE_DATA the
  // buffer is resized to needed and the call repeated. For example, needed 3 grows info to 3, and
  // the next call fills it. After four tries, or on any other error, the result is nullopt, which
  // is distinct from an empty list of holders.
  std::optional<std::vector<TFileHolder>> holders() override {
    std::vector<RM_PROCESS_INFO> info;
    UINT needed = 0;
    DWORD reasons = 0;
    // The list may grow between the two calls.
    for (int attempt = 0; attempt < 4; ++attempt) {
      UINT count = static_cast<UINT>(info.size());
      const DWORD rc = rm_->getList(handle_, &needed, &count, info.empty() ? nullptr : info.data(), &reasons);
      if (rc == ERROR_SUCCESS) {
        std::vector<TFileHolder> out;
        // count is also bounded by info.size(), so a reported count larger than the buffer is
        // never read past its end.
        for (UINT i = 0; i < count && i < info.size(); ++i)
          out.push_back({info[i].Process.dwProcessId, info[i].strAppName, info[i].bRestartable != FALSE});
        return out;
      }
      if (rc != ERROR_MORE_DATA) return std::nullopt;
      info.resize(needed);
    }
    return std::nullopt;
  }

  bool shutDown(bool force) override {
    // RmForceShutdown closes applications even when they do not respond to the shutdown request.
    return rm_->shutdown(handle_, force ? RmForceShutdown : 0, nullptr) == ERROR_SUCCESS;
  }

  bool restart() override { return rm_->restart(handle_, 0, nullptr) == ERROR_SUCCESS; }

private:
  std::shared_ptr<const TRestartManagerCalls> rm_;
  DWORD handle_;
};

class TWin32RestartManager final : public IRestartManager {
public:
  std::unique_ptr<IRestartSession> startSession() override {
    // Created on the first request and kept; if it is incomplete, each later call returns null
    // again without reloading the DLL.
    if (!rm_) rm_ = std::make_shared<const TRestartManagerCalls>();
    if (!rm_->complete()) return nullptr;
    DWORD handle = 0;
    // The session key is required by RmStartSession but not used afterwards; the +1 leaves room
    // for the terminator.
    WCHAR key[CCH_RM_SESSION_KEY + 1] = {};
    if (rm_->startSession(&handle, 0, key) != ERROR_SUCCESS) return nullptr;
    return std::make_unique<TWin32RestartSession>(rm_, handle);
  }

private:
  std::shared_ptr<const TRestartManagerCalls> rm_;
};

}  // namespace

std::shared_ptr<IRestartManager> makePlatformRestartManager() { return std::make_shared<TWin32RestartManager>(); }

}  // namespace ws
