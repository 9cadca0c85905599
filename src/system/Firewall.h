#pragma once
// The Windows Firewall rule that lets a program reach the network.
#include <cstdint>
#include <memory>
#include <string>

namespace ws {

inline constexpr wchar_t kFirewallRuleDescription[] = L"Allow %s from accessing the Internet";
inline constexpr long kFwProtocolAny = 256;
inline constexpr long kFwDirectionOut = 2;
inline constexpr long kFwActionAllow = 1;
inline constexpr long kFwProfilesPrivatePublic = 6;
inline constexpr wchar_t kFwInterfaceTypesAll[] = L"All";

struct TFirewallRule {
  std::wstring name;
  std::wstring description;
  std::wstring applicationName;
  long protocol = 0;
  long direction = 0;
  long action = 0;
  bool enabled = false;
  long profiles = 0;
  std::wstring interfaceTypes;
};

// The policy's rule collection for the length of one operation (COM is
// initialised for the thread while it lives). Failures other than a missing
// rule raise the program's error with the platform's message.
class IFirewallRules {
public:
  virtual ~IFirewallRules() = default;
  // Item(name); sets protocol, direction and action on the rule found. False
  // when no such rule exists or one of the writes fails.
  virtual bool updateExisting(const std::wstring& name, long protocol, long direction, long action) = 0;
  // Creates a rule object, sets its properties in the record's order and adds it.
  virtual void add(const TFirewallRule& rule) = 0;
};

class IFirewall {
public:
  virtual ~IFirewall() = default;
  virtual std::unique_ptr<IFirewallRules> openRules() = 0;
};

TFirewallRule programFirewallRule(const std::wstring& programPath);
// Allows the program out through the firewall; a rule named after its file
// name is reused.
void allowProgramThroughFirewall(IFirewall& firewall, const std::wstring& programPath);

}  // namespace ws
