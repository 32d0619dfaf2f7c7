// SPDX-License-Identifier: MIT
// The module's host of the driver without an X server: the C face of
// module_host.h driven through a table of fake server calls that records
// what the server would be asked, over real pseudo-terminals.
#include "module_host.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// One InputDevice section as the fake server keeps it: every call the host
// made, in order.
struct FakeInput {
  std::vector<std::string> logs;
  std::vector<std::string> events;  // "motion 5 -3", "button 1 down"
  std::vector<std::size_t> eventsPerRead;
  int watched = -1;
  int retries = 0;        // retryLater calls
  int holderNamings = 0;  // nameHoldersLater calls
};

FakeInput &of(void *input) { return *static_cast<FakeInput *>(input); }

const MscServerCalls kFakeServer = {
    [](void *input, MscLogLevel, const char *text) { of(input).logs.push_back(text); },
    [](void *, const char *) {},
    [](void *input, int dx, int dy) {
      of(input).events.push_back("motion " + std::to_string(dx) + " " + std::to_string(dy));
    },
    [](void *input, int button, int pressed) {
      of(input).events.push_back("button " + std::to_string(button) + (pressed ? " down" : " up"));
    },
    [](void *input, int fd) { of(input).watched = fd; },
    [](void *input) { of(input).watched = -1; },
    [](void *input) { ++of(input).retries; },
    [](void *input) { ++of(input).holderNamings; },
    [](void *input, int x, int y) {
      of(input).events.push_back("scroll " + std::to_string(x) + " " + std::to_string(y));
    },
};

// A pty whose slave is reached by a symlink in a folder of its own, as a
// mouse's stable name is; unplug() hangs it up, plug() makes a new one.
class Mouse {
 public:
  explicit Mouse(const std::string &name = "ttyMouse") {
    char folder[] = "/tmp/msc-module-host-XXXXXX";
    folder_ = ::mkdtemp(folder);
    link_ = folder_ + "/" + name;
    plug();
  }
  ~Mouse() {
    unplug();
    ::unlink(link_.c_str());
    ::rmdir(folder_.c_str());
  }
  const std::string &link() const { return link_; }
  void plug() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    EXPECT_GE(master_, 0);
    EXPECT_EQ(::grantpt(master_), 0);
    EXPECT_EQ(::unlockpt(master_), 0);
    ::unlink(link_.c_str());
    EXPECT_EQ(::symlink(::ptsname(master_), link_.c_str()), 0) << std::strerror(errno);
  }
  void unplug() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
  }
  // As much of bytes as the pty takes now.
  std::size_t write(const std::vector<std::uint8_t> &bytes) {
    const ssize_t n = ::write(master_, bytes.data(), bytes.size());
    return n > 0 ? static_cast<std::size_t>(n) : 0;
  }
  void writeAll(const std::vector<std::uint8_t> &bytes) {
    ASSERT_EQ(write(bytes), bytes.size()) << link_;
  }

 private:
  std::string folder_;
  std::string link_;
  int master_ = -1;
};

// A Mouse Systems packet: buttons as the driver's mask (left 1, right 2,
// middle 4), dx rightward, dy downward as the screen counts.
std::vector<std::uint8_t> packet(int dx, int dy, int buttons = 0) {
  const int header =
      0x87 & ~(((buttons & 1) ? 4 : 0) | ((buttons & 4) ? 2 : 0) | ((buttons & 2) ? 1 : 0));
  return {static_cast<std::uint8_t>(header), static_cast<std::uint8_t>(dx),
          static_cast<std::uint8_t>(-dy), 0, 0};
}

std::vector<std::uint8_t> joined(const std::vector<std::vector<std::uint8_t>> &packets) {
  std::vector<std::uint8_t> bytes;
  for (const auto &p : packets) bytes.insert(bytes.end(), p.begin(), p.end());
  return bytes;
}

// The host of one section with its options, as the server would make it.
struct Section {
  Section(const std::string &identifier, std::vector<std::pair<std::string, std::string>> written)
      : options(std::move(written)) {
    std::vector<MscOption> table;
    for (const auto &[name, value] : options) table.push_back({name.c_str(), value.c_str()});
    host = mscModuleNew(&kFakeServer, &input, identifier.c_str(), table.data(),
                        static_cast<int>(table.size()));
  }
  ~Section() { mscModuleDelete(host); }
  // What the input thread does while the line stays readable.
  void readUntilQuiet() {
    for (int i = 0; i < 200 && input.watched >= 0; ++i) {
      const std::size_t before = input.events.size();
      mscModuleRead(host);
      input.eventsPerRead.push_back(input.events.size() - before);
      if (!readable()) return;
    }
  }
  bool readable() const {
    if (input.watched < 0) return false;  // the read lost the line
    pollfd line{input.watched, POLLIN, 0};
    return ::poll(&line, 1, 0) > 0;
  }
  std::vector<std::string> takeEvents() { return std::exchange(input.events, {}); }

  std::vector<std::pair<std::string, std::string>> options;
  FakeInput input;
  MscModuleDevice *host = nullptr;
};

void settle() { std::this_thread::sleep_for(std::chrono::milliseconds(20)); }

TEST(ModuleHost, PacketsBecomeMotionAndTheChangedButtons) {
  const struct {
    const char *name;
    std::vector<std::vector<std::uint8_t>> packets;
    std::vector<std::string> events;
  } cases[] = {
      {"one move", {packet(5, -3)}, {"motion 5 -3"}},
      {"moves in one read are summed",
       {packet(1, 1), packet(2, 2), packet(-4, 0)},
       {"motion -1 3"}},
      {"a press with its move: the move first",
       {packet(1, 0), packet(3, 1, 1), packet(2, 0, 1), packet(0, 0, 0)},
       {"motion 4 1", "button 1 down", "motion 2 0", "button 1 up"}},
      {"left, middle, right are X buttons 1, 2, 3",
       {packet(0, 0, 1 | 2 | 4), packet(0, 0, 0)},
       {"button 1 down", "button 2 down", "button 3 down", "button 1 up", "button 2 up",
        "button 3 up"}},
      {"a click in one read is not merged away",
       {packet(0, 0, 2), packet(0, 0, 0)},
       {"button 3 down", "button 3 up"}},
  };
  for (const auto &c : cases) {
    Mouse mouse;
    Section section("Mouse", {{"Device", mouse.link()}});
    mscModuleOn(section.host);
    ASSERT_GE(section.input.watched, 0) << c.name << ": " << section.input.logs.back();
    mouse.writeAll(joined(c.packets));
    settle();
    section.readUntilQuiet();
    EXPECT_EQ(section.takeEvents(), c.events) << c.name;
  }
}

// Held, the scroll button scrolls in the server's units (120 a wheel
// click) and moves nothing; pressed and released within the dead zone it
// is the click it always was; set at run time it takes effect at once.
TEST(ModuleHost, TheScrollButtonScrollsAndStillClicks) {
  const struct {
    const char *name;
    const char *option;  // ScrollButton, or "" for none
    int setTo;           // what the property sets it to afterwards, -1 for nothing
    std::vector<std::vector<std::uint8_t>> packets;
    std::vector<std::string> events;
  } cases[] = {
      {"middle held and moved scrolls",
       "2",
       -1,
       {packet(0, 0, 4), packet(0, 10, 4), packet(-5, 20, 4), packet(0, 0, 0)},
       {"scroll 0 80", "scroll -40 160"}},
      {"middle pressed and released with a shake clicks",
       "2",
       -1,
       {packet(0, 0, 4), packet(1, -2, 4), packet(0, 0, 0)},
       {"button 2 down", "button 2 up"}},
      {"right as the scroll button",
       "3",
       -1,
       {packet(0, 0, 2), packet(8, 0, 2), packet(0, 0, 0)},
       {"scroll 64 0"}},
      {"off, middle is a button and its drag moves",
       "",
       -1,
       {packet(0, 0, 4), packet(0, 10, 4), packet(0, 0, 0)},
       {"button 2 down", "motion 0 10", "button 2 up"}},
      {"turned on at run time",
       "",
       2,
       {packet(0, 0, 4), packet(0, 10, 4), packet(0, 0, 0)},
       {"scroll 0 80"}},
      {"turned off at run time",
       "2",
       0,
       {packet(0, 0, 4), packet(0, 10, 4), packet(0, 0, 0)},
       {"button 2 down", "motion 0 10", "button 2 up"}},
  };
  for (const auto &c : cases) {
    Mouse mouse;
    std::vector<std::pair<std::string, std::string>> options{{"Device", mouse.link()}};
    if (*c.option) options.emplace_back("ScrollButton", c.option);
    Section section("Mouse", options);
    if (c.setTo >= 0) {
      ASSERT_NE(mscModuleSetScrollButton(section.host, c.setTo, 0), 0) << c.name;
    }
    mscModuleOn(section.host);
    ASSERT_GE(section.input.watched, 0) << c.name << ": " << section.input.logs.back();
    // One packet a read: a real line's pace, where nothing is summed.
    for (const auto &p : c.packets) {
      mouse.writeAll(p);
      settle();
      section.readUntilQuiet();
    }
    EXPECT_EQ(section.takeEvents(), c.events) << c.name;
  }
}

// Bytes that are no Mouse Systems mouse: said once with the Identifier's
// commands, nothing posted while they go on, and events again once four
// packets in a row show a mouse.
TEST(ModuleHost, AStreamThatIsNoMouseSystemsMouseIsHeldBack) {
  Mouse mouse;
  Section section("My Mouse", {{"Device", mouse.link()}});
  mscModuleOn(section.host);
  ASSERT_GE(section.input.watched, 0) << section.input.logs.back();
  const std::vector<std::uint8_t> unit = {0x85, 0x40, 0x91, 0x11, 0x22, 0x33, 0x81, 0x7f};
  std::vector<std::uint8_t> noise;
  for (int i = 0; i < 5; ++i) noise.insert(noise.end(), unit.begin(), unit.end());
  mouse.writeAll(noise);
  settle();
  section.readUntilQuiet();
  section.takeEvents();
  std::vector<std::string> said;
  for (const std::string &line : section.input.logs)
    if (line.find("Mouse Systems packets") != std::string::npos) said.push_back(line);
  ASSERT_EQ(said.size(), 1u) << "the wrong stream said once";
  EXPECT_NE(said[0].find("run xinput disable 'My Mouse' and run: mscmouse --diagnose " +
                         mouse.link() + " (then xinput enable 'My Mouse')"),
            std::string::npos)
      << said[0];
  for (int i = 0; i < 3; ++i) {
    mouse.writeAll(noise);
    settle();
    section.readUntilQuiet();
  }
  EXPECT_EQ(section.takeEvents(), std::vector<std::string>{}) << "posted from the wrong stream";
  mouse.writeAll(joined(
      {packet(1, 0), packet(1, 0), packet(1, 0), packet(1, 0), packet(0, 0, 1), packet(0, 0, 0)}));
  settle();
  section.readUntilQuiet();
  EXPECT_EQ(section.takeEvents(), (std::vector<std::string>{"button 1 down", "button 1 up"}));
  EXPECT_NE(section.input.logs.back().find("again; its events flow again"), std::string::npos)
      << section.input.logs.back();
}

// The server maps the buttons (InitPointerDeviceStruct's map); the host
// hands it the map the option gives.
TEST(ModuleHost, ButtonMappingGivesTheServerItsMap) {
  const struct {
    const char *mapping;
    unsigned char map[4];
  } cases[] = {
      {"", {0, 1, 2, 3}},
      {"3 2 1", {0, 3, 2, 1}},
      {"9 8 7", {0, 9, 8, 7}},
  };
  for (const auto &c : cases) {
    std::vector<std::pair<std::string, std::string>> options{{"Device", "/dev/ttyS0"}};
    if (*c.mapping) options.emplace_back("ButtonMapping", c.mapping);
    Section section("Mouse", options);
    ASSERT_NE(section.host, nullptr) << c.mapping << ": " << section.input.logs.back();
    MscModuleSettings settings{};
    mscModuleSettings(section.host, &settings);
    EXPECT_EQ(std::vector<int>(settings.buttonMap + 1, settings.buttonMap + 4),
              std::vector<int>(c.map + 1, c.map + 4))
        << "ButtonMapping \"" << c.mapping << "\"";
  }
}

// A hang-up releases what the server holds, stops the watch, asks for a
// retry and says so once; the retry takes the mouse back when it returns.
TEST(ModuleHost, AHangUpReleasesTheButtonsAndTheRetryTakesTheLineBack) {
  Mouse mouse;
  Section section("Mouse", {{"Device", mouse.link()}});
  mscModuleOn(section.host);
  ASSERT_GE(section.input.watched, 0);
  mouse.writeAll(packet(0, 0, 1 | 2));
  settle();
  section.readUntilQuiet();
  section.takeEvents();
  mouse.unplug();
  mscModuleRead(section.host);
  EXPECT_EQ(section.takeEvents(), (std::vector<std::string>{"button 1 up", "button 3 up"}));
  EXPECT_EQ(section.input.watched, -1);
  EXPECT_EQ(section.input.retries, 1);
  EXPECT_NE(section.input.logs.back().find("Held buttons released; reopening " + mouse.link()),
            std::string::npos)
      << section.input.logs.back();
  const std::size_t said = section.input.logs.size();
  EXPECT_NE(mscModuleRetry(section.host), 0) << "the line is still away";
  EXPECT_NE(mscModuleRetry(section.host), 0);
  EXPECT_LE(section.input.logs.size(), said + 1) << "an away line is said once";
  mouse.plug();
  EXPECT_EQ(mscModuleRetry(section.host), 0) << section.input.logs.back();
  EXPECT_GE(section.input.watched, 0);
  mouse.writeAll(packet(7, 2));
  settle();
  section.readUntilQuiet();
  EXPECT_EQ(section.takeEvents(), (std::vector<std::string>{"motion 7 2"}));
}

// 256 KiB at pty speed: what the line's rate cannot carry is dropped and
// said once with the rate and the device; no read posts more than a 4 KiB
// read can hold; once the line is calm, motion is exact again.
TEST(ModuleHost, AFloodBeyondTheLinesRateIsDroppedAndSaidOnce) {
  Mouse mouse;
  Section section("Mouse", {{"Device", mouse.link()}});
  mscModuleOn(section.host);
  ASSERT_GE(section.input.watched, 0);
  std::vector<std::uint8_t> clicks;
  for (int i = 0; i < 4096; ++i) {
    const auto p = packet(1, 1, i % 2);
    clicks.insert(clicks.end(), p.begin(), p.end());
  }
  std::size_t written = 0;
  while (written < 256 * 1024) {
    const std::size_t n = mouse.write(clicks);
    written += n;
    if (n == 0) section.readUntilQuiet();
  }
  settle();
  section.readUntilQuiet();
  std::size_t most = 0;
  for (std::size_t n : section.input.eventsPerRead) most = std::max(most, n);
  // 4 KiB is 819 packets: a button change and a motion each at most.
  EXPECT_LE(most, 2u * 820) << "events posted in one read";
  // What the guard takes before it drops: its 2 KiB of slack and what 1200
  // baud earns back meanwhile, far from the 256 KiB written.
  EXPECT_LT(section.input.events.size(), 2u * 1000) << "events posted in all";
  int floods = 0;
  for (const std::string &line : section.input.logs)
    if (line.find(mouse.link() + " delivers more than a serial line at 1200 baud") !=
        std::string::npos)
      ++floods;
  EXPECT_EQ(floods, 1) << "the flood said once";
  section.takeEvents();
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  // Ends whatever packet the flood left open: a press, then its release.
  mouse.writeAll(joined({packet(0, 0, 0), packet(5, -3), packet(0, 0, 4), packet(0, 0, 0)}));
  settle();
  section.readUntilQuiet();
  const std::vector<std::string> after = section.takeEvents();
  const std::vector<std::string> exact{"motion 5 -3", "button 2 down", "button 2 up"};
  EXPECT_EQ(after, exact) << "after the flood";
}

// As many mice as sections: twelve lines in one process, each read exactly.
TEST(ModuleHost, TwelveMiceAreEachReadExactly) {
  std::vector<std::unique_ptr<Mouse>> mice;
  std::vector<std::unique_ptr<Section>> sections;
  for (int i = 0; i < 12; ++i) {
    mice.push_back(std::make_unique<Mouse>());
    sections.push_back(std::make_unique<Section>(
        "Mouse " + std::to_string(i),
        std::vector<std::pair<std::string, std::string>>{{"Device", mice.back()->link()}}));
    mscModuleOn(sections.back()->host);
    ASSERT_GE(sections.back()->input.watched, 0) << i << ": " << sections.back()->input.logs.back();
  }
  for (int i = 0; i < 12; ++i) mice[i]->writeAll(packet(i + 1, -i));
  settle();
  for (int i = 0; i < 12; ++i) {
    sections[i]->readUntilQuiet();
    EXPECT_EQ(
        sections[i]->takeEvents(),
        (std::vector<std::string>{"motion " + std::to_string(i + 1) + " " + std::to_string(-i)}))
        << "mouse " << i;
  }
}

// A second section on the same line is told which section has it, at once
// and without a scan; another process's hold is named once per episode, by
// the main thread, not under the retry.
TEST(ModuleHost, ABusyLineNamesItsHolderCheaplyAndOnce) {
  Mouse mouse;
  Section first("First", {{"Device", mouse.link()}});
  mscModuleOn(first.host);
  ASSERT_GE(first.input.watched, 0);
  Section second("Second", {{"Device", mouse.link()}});
  mscModuleOn(second.host);
  ASSERT_FALSE(second.input.logs.empty());
  EXPECT_NE(second.input.logs.back().find("the InputDevice section \"First\" of this server"),
            std::string::npos)
      << second.input.logs.back();
  EXPECT_EQ(second.input.holderNamings, 0);

  mscModuleOff(first.host);
  const int held = ::open(mouse.link().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
  for (int i = 0; i < 3; ++i) EXPECT_NE(mscModuleRetry(second.host), 0);
  EXPECT_EQ(second.input.holderNamings, 1) << "named once per busy episode";
  const std::size_t said = second.input.logs.size();
  mscModuleNameHolders(second.host);
  ASSERT_EQ(second.input.logs.size(), said + 1);
  EXPECT_NE(second.input.logs.back().find(mouse.link() + " is busy"), std::string::npos)
      << second.input.logs.back();
  ::close(held);
}

// Every line begins with the Identifier, and nothing from outside (the
// Identifier, the path) reaches the log with a control byte in it.
TEST(ModuleHost, EveryLineBeginsWithTheIdentifierAndHoldsNoControlBytes) {
  Mouse mouse("tty\aMouse\x1b[2J");
  Section section("Bell\aMouse", {{"Device", mouse.link()}, {"Speed", "fast"}});
  mscModuleOn(section.host);
  mouse.writeAll(packet(1, 1));
  settle();
  section.readUntilQuiet();
  mouse.unplug();
  section.readUntilQuiet();
  mscModuleRetry(section.host);
  mouse.plug();
  mscModuleRetry(section.host);
  mscModuleOff(section.host);
  ASSERT_GE(section.input.logs.size(), 4u);
  for (const std::string &line : section.input.logs) {
    EXPECT_EQ(line.rfind("Bell\\x07Mouse: ", 0), 0u) << line;
    for (const char c : line)
      EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 || c == 0x7f) << line;
  }
}

}  // namespace
