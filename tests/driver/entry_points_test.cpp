// SPDX-License-Identifier: MIT
// The lifecycle entry points, through mscConfig and the pointers it
// installs: the port calls in order, the messages to the byte, the results.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver_harness.hpp"

namespace {

namespace test_host = msc::test_host;
using harness::Host;
using Calls = std::vector<std::string>;

const char kConfigureFailed[] = "MSC: Failed to Configure MSC device \n";
const char kOpenFailed[] = "MSC: Failed to open MSC device. \n";
const char kUnconfigured[] = "MSC: Control access on Unconfigured Device \n";

// Each message is one ErrorF call with the text as its only argument.
void expectOnlyMessage(const char *message) {
  ASSERT_EQ(test_host::messages().size(), 1u) << test_host::messageText();
  EXPECT_EQ(test_host::messages()[0].format, message);
  EXPECT_EQ(test_host::messages()[0].text, message);
}

void expectNoMessage() { EXPECT_TRUE(test_host::messages().empty()) << test_host::messageText(); }

int otherSink(DeviceRecord *, PointerEvent *) { return 0; }

class EntryPoints : public ::testing::Test {
 protected:
  void SetUp() override { test_host::clearMessages(); }
  // A record bound once, its calls and messages forgotten.
  void bind() {
    ASSERT_EQ(host.config(), 0);
    host.port.calls.clear();
    test_host::clearMessages();
  }
  Host host;
};

// Whatever the port's state on entry, a successful mscConfig probes it,
// installs everything, empties the ring and leaves the port closed.
TEST_F(EntryPoints, ConfigProbesInstallsAndEmptiesTheRing) {
  struct Entry {
    const char *name;
    int handle;
    bool boundBefore;
    Calls calls;
  };
  const std::vector<Entry> entries = {
      {"closed port, unbound record", -1, false, {"open", "close"}},
      {"open port, unbound record", 5, false, {"close", "open", "close"}},
      {"closed port, bound record", -1, true, {"open", "close"}},
  };
  for (const Entry &e : entries) {
    Host fresh;
    if (e.boundBefore) {
      ASSERT_EQ(mscConfig(&fresh.device, otherSink), 0) << e.name;
    }
    fresh.port.calls.clear();
    fresh.port.record.handle = e.handle;
    fresh.device.hostWordA = 41;
    fresh.device.hostWordB = 42;
    fresh.ring.count = 3;  // as if bytes were pending from an earlier binding
    fresh.ring.readPtr = fresh.ring.writePtr = fresh.ring.data + 100;
    fresh.ring.data[100] = 0x55;
    test_host::clearMessages();

    EXPECT_EQ(fresh.config(), 0) << e.name;
    EXPECT_EQ(test_host::describeEach(fresh.port.calls), e.calls) << e.name;
    EXPECT_EQ(fresh.port.record.handle, -1) << e.name;
    EXPECT_EQ(fresh.device.hostWordA, 0) << e.name;
    EXPECT_EQ(fresh.device.hostWordB, 0) << e.name;
    EXPECT_EQ(fresh.device.sink, &harness::recordingSink) << e.name;
    EXPECT_EQ(fresh.device.config, &mscConfig) << e.name;
    EXPECT_NE(fresh.device.enable, nullptr) << e.name;
    EXPECT_NE(fresh.device.disable, nullptr) << e.name;
    EXPECT_NE(fresh.device.control, nullptr) << e.name;
    EXPECT_NE(fresh.device.processRawEvents, nullptr) << e.name;
    EXPECT_EQ(fresh.ring.count, 0) << e.name;
    EXPECT_EQ(fresh.ring.readPtr, fresh.ring.data) << e.name;
    EXPECT_EQ(fresh.ring.writePtr, fresh.ring.data) << e.name;
    EXPECT_EQ(fresh.ring.data[100], 0) << e.name;
    expectNoMessage();
  }
}

TEST_F(EntryPoints, ConfigFailureLeavesAnUnboundRecordUnbound) {
  struct Failure {
    const char *name;
    const void *deviceRef;
    int openResult;
    int handle;
    Calls calls;
  };
  const std::vector<Failure> failures = {
      {"null deviceRef", nullptr, 0, -1, {}},
      {"null deviceRef, port open", nullptr, 0, 5, {"close"}},
      {"open fails", "/dev/ttyS0", 1, -1, {"open"}},
      {"open fails with -1", "/dev/ttyS0", -1, -1, {"open"}},
  };
  for (const Failure &f : failures) {
    Host fresh("8N1", f.deviceRef);
    fresh.port.openResult = f.openResult;
    fresh.port.record.handle = f.handle;
    fresh.device.hostWordA = 41;
    test_host::clearMessages();
    EXPECT_EQ(fresh.config(), 1) << f.name;
    EXPECT_EQ(test_host::describeEach(fresh.port.calls), f.calls) << f.name;
    expectOnlyMessage(kConfigureFailed);
    EXPECT_EQ(fresh.device.enable, nullptr) << f.name;
    EXPECT_EQ(fresh.device.sink, nullptr) << f.name;
    EXPECT_EQ(fresh.device.hostWordA, 41) << f.name;
  }
}

TEST_F(EntryPoints, ConfigFailureKeepsAnEarlierBinding) {
  bind();
  host.feed({0x87, 0x01, 0x02});
  auto *const enable = host.device.enable;
  host.port.openResult = 1;
  EXPECT_EQ(mscConfig(&host.device, otherSink), 1);
  expectOnlyMessage(kConfigureFailed);
  EXPECT_EQ(host.device.sink, &harness::recordingSink);
  EXPECT_EQ(host.device.enable, enable);
  EXPECT_EQ(host.pending(), (std::vector<std::uint8_t>{0x87, 0x01, 0x02}));
}

// enable by the port's state on entry: it opens a closed port that has a
// device, uses an open one as it is, and fails on a port it cannot open.
TEST_F(EntryPoints, EnableByThePortsStateOnEntry) {
  struct Entry {
    const char *name;
    int handle;
    const void *deviceRef;
    int openResult;
    bool enabledBefore;
    int result;
    Calls calls;
    const char *message;  // or null for none
  };
  const Calls kSettingsThenSix = {"control 0 8N2 1200", "control 6"};
  const Calls kOpenSettingsSix = {"open", "control 0 8N2 1200", "control 6"};
  const std::vector<Entry> entries = {
      {"closed port", -1, "/dev/ttyS0", 0, false, 0, kOpenSettingsSix, nullptr},
      {"enabled already", -1, "/dev/ttyS0", 0, true, 0, kSettingsThenSix, nullptr},
      {"open port without deviceRef", 9, nullptr, 0, false, 0, kSettingsThenSix, nullptr},
      {"open fails", -1, "/dev/ttyS0", 2, false, 1, {"open"}, kOpenFailed},
      {"closed port without deviceRef", -1, nullptr, 0, false, 1, {}, kOpenFailed},
  };
  for (const Entry &e : entries) {
    Host fresh;
    ASSERT_EQ(fresh.config(), 0) << e.name;
    if (e.enabledBefore) {
      ASSERT_EQ(fresh.device.enable(&fresh.device), 0) << e.name;
    }
    if (e.handle != -1) fresh.port.record.handle = e.handle;
    fresh.port.record.deviceRef = e.deviceRef;
    fresh.port.openResult = e.openResult;
    fresh.port.calls.clear();
    test_host::clearMessages();

    EXPECT_EQ(fresh.device.enable(&fresh.device), e.result) << e.name;
    EXPECT_EQ(test_host::describeEach(fresh.port.calls), e.calls) << e.name;
    EXPECT_EQ(fresh.port.record.handle != -1, e.result == 0) << e.name << ": open after enable";
    EXPECT_STREQ(fresh.port.record.settings, "8N1 1200") << "the host's text is never modified";
    if (e.message) {
      expectOnlyMessage(e.message);
    } else {
      expectNoMessage();
    }
  }
}

TEST_F(EntryPoints, SettingsTextIsForcedToEightNoneTwo) {
  const std::string long200(200, 'x');
  struct SettingsCase {
    std::string given;
    std::string sent;
  };
  const std::vector<SettingsCase> cases = {
      {"ABCDEF", "8N2DEF"},
      {"", "8N2"},
      {"7", "8N2"},
      {"7E", "8N2"},
      {"7E1", "8N2"},
      {"8N1 9600", "8N2 9600"},
      {long200, "8N2" + std::string(124, 'x')},
  };
  for (const SettingsCase &c : cases) {
    Host fresh(c.given.c_str());
    ASSERT_EQ(fresh.config(), 0);
    fresh.port.calls.clear();
    fresh.device.enable(&fresh.device);
    ASSERT_EQ(fresh.port.calls.size(), 3u);
    EXPECT_EQ(fresh.port.calls[1].describe(), "control 0 " + c.sent)
        << "settings \"" << c.given << '"';
    EXPECT_EQ(fresh.port.record.settings, c.given.c_str());
  }
}

TEST_F(EntryPoints, DisableSendsRequestTwoAndClosesEvenWhenClosed) {
  bind();
  host.device.enable(&host.device);
  host.port.calls.clear();
  EXPECT_EQ(host.device.disable(&host.device), 0);
  EXPECT_EQ(test_host::describeEach(host.port.calls), (Calls{"control 2", "close"}));
  EXPECT_EQ(host.port.record.handle, -1);

  host.port.calls.clear();
  EXPECT_EQ(host.device.disable(&host.device), 0);
  EXPECT_EQ(test_host::describeEach(host.port.calls), (Calls{"control 2", "close"}));
  expectNoMessage();
}

TEST_F(EntryPoints, ControlRefusesEveryRequest) {
  bind();
  EXPECT_EQ(host.device.control(&host.device, 1, 2, "three"), 1);
  expectOnlyMessage(kUnconfigured);
  EXPECT_TRUE(host.port.calls.empty());

  host.device.enable(&host.device);
  host.port.calls.clear();
  test_host::clearMessages();
  EXPECT_EQ(host.device.control(&host.device, 4), 1);
  expectNoMessage();
  EXPECT_TRUE(host.port.calls.empty());
}

TEST_F(EntryPoints, PendingBytesSurviveDisableAndEnable) {
  bind();
  host.device.enable(&host.device);
  host.feed({0x87, 0x05});
  host.device.disable(&host.device);
  host.device.enable(&host.device);
  host.feed({0xFD, 0x03, 0xFE});
  EXPECT_EQ(host.packets, (std::vector<harness::Packet>{{8, 5, 0}}));

  host.feed({0x87, 0x05});
  ASSERT_EQ(host.config(), 0);
  EXPECT_EQ(host.ring.count, 0) << "only a successful mscConfig empties the ring";
}

}  // namespace
