/*
 * Tests the service-control and firewall helpers against FakeServiceControl and FakeFirewall. The
 * Services fixture checks in TearDown that every handle opened on the fake was closed, so each
 * service test also checks handle balance. Service tests cover creation with automatic start,
 * leaving an existing service's configuration alone, polling while a stop is pending, and marking
 * for deletion. Firewall tests check that one rule is created, then found again by program file
 * name and reset on later calls. They also check that automation errors reach the caller as
 * EAppError with no session left open.
 */
#include <gtest/gtest.h>

#include "common/AppError.h"
#include "fakes/FakeFirewall.h"
#include "fakes/FakeServiceControl.h"
#include "system/Firewall.h"
#include "system/Services.h"

namespace ws {
namespace {

class Services : public ::testing::Test {
protected:
  // Runs after each Services test body, so a helper that leaks a service or manager handle fails
  // whichever test called it.
  void TearDown() override { EXPECT_EQ(scm.openHandles, 0); }
  fakes::FakeServiceControl scm;
};

TEST_F(Services, CreateThenStart) {
  EXPECT_FALSE(serviceExists(scm, L"DemoSvc"));
  EXPECT_TRUE(createAutoStartService(scm, L"DemoSvc", L"Demo Service", L"C:\\Demo\\svc.exe"));
  // The lowercase lookup finds the service, so the fake matches names without regard to case.
  ASSERT_NE(scm.find(L"demosvc"), nullptr);
  const auto& config = scm.find(L"DemoSvc")->config;
  EXPECT_EQ(config.displayName, L"Demo Service");
  // The binary path is stored quoted.
  EXPECT_EQ(config.binaryPath, L"\"C:\\Demo\\svc.exe\"");
  EXPECT_EQ(config.serviceType, kServiceWin32OwnProcess);
  EXPECT_EQ(config.startType, kServiceAutoStart);
  EXPECT_EQ(config.errorControl, kServiceErrorNormal);
  // The first manager open targets the ServicesActive database with only the connect right.
  EXPECT_EQ(scm.managerOpens.front(), (std::pair<std::wstring, std::uint32_t>{L"ServicesActive", kScManagerConnect}));
  EXPECT_TRUE(startServiceAuto(scm, L"DemoSvc"));
  EXPECT_EQ(scm.find(L"DemoSvc")->state, TServiceState::Running);
}

TEST_F(Services, ExistingServiceIsLeftAsItIs) {
  auto& existing = scm.add(L"DemoSvc");
  existing.config.startType = 3;
  // Returns true for a service that already exists, without touching its binary path or start
  // type.
  EXPECT_TRUE(createAutoStartService(scm, L"DemoSvc", L"Other", L"C:\\Other\\svc.exe"));
  EXPECT_EQ(scm.find(L"DemoSvc")->config.binaryPath, L"C:\\svc\\DemoSvc.exe");
  EXPECT_EQ(scm.find(L"DemoSvc")->config.startType, 3u);
  // Starting makes it automatic; a program that does not start gives false.
  existing.startFails = true;
  EXPECT_FALSE(startServiceAuto(scm, L"DemoSvc"));
  // The start type is switched to automatic even though the start itself failed.
  EXPECT_EQ(scm.find(L"DemoSvc")->config.startType, kServiceAutoStart);
  EXPECT_FALSE(startServiceAuto(scm, L"Missing"));
  scm.denyManager = true;
  // A manager that cannot be opened gives false rather than an exception.
  EXPECT_FALSE(createAutoStartService(scm, L"New", L"New", L"C:\\n.exe"));
}

TEST_F(Services, StopWaitsWhileStopPending) {
  struct Case {
    TServiceState initial;
    int pendingQueries;
    bool result;
    unsigned sleptMs;
  };
  // pendingQueries is how many status queries report stop-pending before stopped, with -1 meaning
  // never. sleptMs is the fake's total sleep: none when the stop control fails, and 61000 ms when
  // the helper gives up.
  const Case cases[] = {
      {TServiceState::Stopped, 0, false, 0},         // not running: the control fails, no waiting
      {TServiceState::Running, 0, true, 1000},       // stopped at once
      {TServiceState::Running, 3, true, 3000},       // three seconds of stop-pending
      {TServiceState::Running, -1, false, 61000},    // never stops: given up after a minute
  };
  for (const auto& c : cases) {
    // A fresh fake per case keeps sleptMs and openHandles from carrying over between cases.
    fakes::FakeServiceControl local;
    local.add(L"DemoSvc", c.initial).pendingQueries = c.pendingQueries;
    EXPECT_EQ(stopServiceAndWait(local, L"DemoSvc"), c.result) << c.pendingQueries;
    EXPECT_EQ(local.sleptMs, c.sleptMs) << c.pendingQueries;
    EXPECT_EQ(local.openHandles, 0);
  }
  EXPECT_FALSE(stopServiceAndWait(scm, L"Missing"));
}

TEST_F(Services, RemoveMarksForDeletion) {
  // The service never leaves stop-pending, so any waiting here would show up in sleptMs.
  scm.add(L"DemoSvc", TServiceState::Running).pendingQueries = -1;
  removeService(scm, L"DemoSvc");
  EXPECT_FALSE(serviceExists(scm, L"DemoSvc"));
  // The fake holds only this one service, so begin() is that entry. It stays in the fake, but
  // serviceExists already reports it gone.
  EXPECT_TRUE(scm.services.begin()->second.markedForDeletion);
  EXPECT_EQ(scm.services.begin()->second.state, TServiceState::StopPending);
  // Removal sends the stop and marks the service without waiting for it to finish.
  EXPECT_EQ(scm.sleptMs, 0u);
  EXPECT_NO_THROW(removeService(scm, L"Missing"));
}

TEST(Firewall, RuleAddedOnceAndReusedByName) {
  fakes::FakeFirewall fw;
  allowProgramThroughFirewall(fw, L"C:\\Demo App\\demo.exe");
  ASSERT_EQ(fw.rules.size(), 1u);
  const auto& r = fw.rules[0];
  // The rule's name and description are built from the file name alone, not the full path.
  EXPECT_EQ(r.name, L"demo.exe");
  EXPECT_EQ(r.description, L"Allow demo.exe from accessing the Internet");
  EXPECT_EQ(r.applicationName, L"C:\\Demo App\\demo.exe");
  EXPECT_EQ(r.protocol, 256);
  EXPECT_EQ(r.direction, 2);
  EXPECT_EQ(r.action, 1);
  EXPECT_TRUE(r.enabled);
  EXPECT_EQ(r.profiles, 6);
  EXPECT_EQ(r.interfaceTypes, L"All");

  // Tampering with the stored rule shows that later calls reset action and direction through an
  // update instead of adding a rule.
  fw.rules[0].action = 0;
  fw.rules[0].direction = 1;
  allowProgramThroughFirewall(fw, L"C:\\Demo App\\demo.exe");
  allowProgramThroughFirewall(fw, L"D:\\Elsewhere\\demo.exe");  // same file name, same rule
  ASSERT_EQ(fw.rules.size(), 1u);
  // Both later calls update the one rule, and the first path stays as its application name.
  EXPECT_EQ(fw.updates, 2);
  EXPECT_EQ(fw.rules[0].action, 1);
  EXPECT_EQ(fw.rules[0].direction, 2);
  EXPECT_EQ(fw.rules[0].applicationName, L"C:\\Demo App\\demo.exe");
  EXPECT_EQ(fw.openSessions, 0);
}

TEST(Firewall, AutomationErrorsReachTheCaller) {
  fakes::FakeFirewall fw;
  fw.addError = L"Access is denied";
  // The add failure becomes EAppError, and the session is still closed.
  EXPECT_THROW(allowProgramThroughFirewall(fw, L"C:\\d.exe"), EAppError);
  EXPECT_EQ(fw.openSessions, 0);
  // A failure to open the firewall automation object also throws.
  fw.openError = L"Class not registered";
  EXPECT_THROW(allowProgramThroughFirewall(fw, L"C:\\d.exe"), EAppError);
}

}  // namespace
}  // namespace ws
