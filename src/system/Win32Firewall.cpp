/*
 * Edits the Windows Firewall rule list through its COM automation objects. Opening creates a
 * policy object inside a COM apartment and keeps only its Rules collection. updateExisting changes
 * the protocol, direction and action of a named rule; add builds a new rule object, sets every
 * field and then inserts it. Failures in the constructor and in add are raised through
 * raiseComError, while updateExisting reports them as false.
 */
#include <windows.h>
#include <initguid.h>
#include <netfw.h>

#include "system/Win32ComPtr.h"
#include "system/Win32System.h"

namespace ws {
namespace {

constexpr wchar_t kPolicyProgId[] = L"HNetCfg.FwPolicy2";
constexpr wchar_t kRuleProgId[] = L"HNetCfg.FWRule";

void check(HRESULT hr) {
  if (FAILED(hr)) raiseComError(hr);
}

// The class registered for the automation name, or the one it names on every system.
CLSID classOf(const wchar_t* progId, const CLSID& fallback) {
  CLSID clsid;
  return SUCCEEDED(CLSIDFromProgID(progId, &clsid)) ? clsid : fallback;
}

class TWin32FirewallRules final : public IFirewallRules {
public:
  TWin32FirewallRules() {
    TComPtr<INetFwPolicy2> policy;
    check(CoCreateInstance(classOf(kPolicyProgId, CLSID_NetFwPolicy2), nullptr, CLSCTX_INPROC_SERVER,
                           IID_INetFwPolicy2, policy.putVoid()));
    check(policy->get_Rules(rules_.put()));
  }

  bool updateExisting(const std::wstring& name, long protocol, long direction, long action) override {
    TComPtr<INetFwRule> rule;
    const TBStr ruleName(name);
    // A missing rule makes Item fail, which comes back as false rather than being raised.
    if (FAILED(rules_->Item(ruleName.get(), rule.put())) || !rule) return false;
    // The setters run in order and stop at the first one that fails.
    return SUCCEEDED(rule->put_Protocol(protocol)) &&
           SUCCEEDED(rule->put_Direction(static_cast<NET_FW_RULE_DIRECTION>(direction))) &&
           SUCCEEDED(rule->put_Action(static_cast<NET_FW_ACTION>(action)));
  }

  void add(const TFirewallRule& r) override {
    TComPtr<INetFwRule> rule;
    check(CoCreateInstance(classOf(kRuleProgId, CLSID_NetFwRule), nullptr, CLSCTX_INPROC_SERVER, IID_INetFwRule,
                           rule.putVoid()));
    check(rule->put_Name(TBStr(r.name).get()));
    check(rule->put_Description(TBStr(r.description).get()));
    check(rule->put_ApplicationName(TBStr(r.applicationName).get()));
    check(rule->put_Protocol(r.protocol));
    check(rule->put_Direction(static_cast<NET_FW_RULE_DIRECTION>(r.direction)));
    check(rule->put_Action(static_cast<NET_FW_ACTION>(r.action)));
    check(rule->put_Enabled(r.enabled ? VARIANT_TRUE : VARIANT_FALSE));
    check(rule->put_Profiles(r.profiles));
    check(rule->put_InterfaceTypes(TBStr(r.interfaceTypes).get()));
    // The rule joins the collection only after all its fields are set; any earlier failure raises
    // before Add.
    check(rules_->Add(rule.get()));
  }

private:
  // Declared first so COM is released last, after every object.
  TComApartment apartment_;
  TComPtr<INetFwRules> rules_;
};

}  // namespace

std::unique_ptr<IFirewallRules> TWin32Firewall::openRules() { return std::make_unique<TWin32FirewallRules>(); }

}  // namespace ws
