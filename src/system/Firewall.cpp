/*
 * Builds the outbound allow rule for a program and installs it: a rule already bearing the
 * program's file name has its protocol, direction and action rewritten, and only when none exists
 * is the full rule added.
 */
#include "system/Firewall.h"

#include "common/Folders.h"
#include "common/TextHelpers.h"

namespace ws {

TFirewallRule programFirewallRule(const std::wstring& programPath) {
  TFirewallRule rule;
  rule.name = extractFileName(programPath);
  rule.description = formatMessage(kFirewallRuleDescription, rule.name);
  rule.applicationName = programPath;
  rule.protocol = kFwProtocolAny;
  rule.direction = kFwDirectionOut;
  rule.action = kFwActionAllow;
  rule.enabled = true;
  rule.profiles = kFwProfilesPrivatePublic;
  rule.interfaceTypes = kFwInterfaceTypesAll;
  return rule;
}

void allowProgramThroughFirewall(IFirewall& firewall, const std::wstring& programPath) {
  const TFirewallRule rule = programFirewallRule(programPath);
  auto rules = firewall.openRules();
  // A rule found by name keeps its own description, application path and profiles; only the three
  // passed values are set on it.
  if (rules->updateExisting(rule.name, rule.protocol, rule.direction, rule.action)) return;
  rules->add(rule);
}

}  // namespace ws
