/*
 * Stands in for the firewall, keeping rules in a public list that tests seed and read directly.
 * openRules returns a session bound to the fake, and openSessions counts each live session so a
 * test can check they are released. updateExisting rewrites the first rule with a matching name
 * and counts it in updates, while add appends a rule unless addError is set.
 */
#pragma once
// Firewall rules in a list; opening the policy and adding can be made to fail.
#include <vector>

#include "common/AppError.h"
#include "common/TextHelpers.h"
#include "system/Firewall.h"

namespace ws::fakes {

class FakeFirewall final : public IFirewall {
public:
  std::unique_ptr<IFirewallRules> openRules() override {
    // When openError is set, openRules throws before any session exists, so openSessions stays
    // unchanged.
    if (!openError.empty()) throw EAppError(openError);
    return std::make_unique<Rules>(*this);
  }
  const TFirewallRule* rule(const std::wstring& name) const {
    // Names match ignoring case, and the first match in list order wins.
    for (const auto& r : rules)
      if (sameTextIgnoringCase(r.name, name)) return &r;
    return nullptr;
  }

  std::vector<TFirewallRule> rules;
  std::wstring openError;  // non-empty: the policy object cannot be created
  std::wstring addError;   // non-empty: Add fails
  int updates = 0;
  int openSessions = 0;

private:
  class Rules final : public IFirewallRules {
  public:
    explicit Rules(FakeFirewall& fw) : fw_(fw) { ++fw_.openSessions; }
    ~Rules() override { --fw_.openSessions; }
    // Not copyable, so each session raises and lowers openSessions only once.
    Rules(const Rules&) = delete;
    Rules& operator=(const Rules&) = delete;
    bool updateExisting(const std::wstring& name, long protocol, long direction, long action) override {
      for (auto& r : fw_.rules) {
        if (!sameTextIgnoringCase(r.name, name)) continue;
        r.protocol = protocol;
        r.direction = direction;
        r.action = action;
        ++fw_.updates;
        return true;
      }
      return false;
    }
    void add(const TFirewallRule& rule) override {
      // No check for an existing rule of the same name is made, so adding the same name twice
      // leaves two entries.
      if (!fw_.addError.empty()) throw EAppError(fw_.addError);
      fw_.rules.push_back(rule);
    }

  private:
    FakeFirewall& fw_;
  };
};

}  // namespace ws::fakes
