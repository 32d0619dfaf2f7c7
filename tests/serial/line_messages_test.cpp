// SPDX-License-Identifier: MIT
// The line's messages as each reader gets them: the program run by hand, the
// service, and the X server's log; holders freed in the way that fits each,
// and the module's own "reading" line read back from a server's log.
#include "line_messages.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "access_hint.hpp"
#include "outside_text.hpp"
#include "shell_paste.hpp"
#include "x_server_holder.hpp"

namespace mscmouse {
namespace {

const char *nameOf(Audience audience) {
  switch (audience) {
    case Audience::Program:
      return "program";
    case Audience::Service:
      return "service";
    case Audience::XModule:
      break;
  }
  return "X module";
}

struct AudienceCase {
  const char *name;
  Audience audience;
  int error;
  std::vector<std::string> said;
  std::vector<std::string> notSaid;
};

// The same failure, worded for whoever reads it: in the server's log no
// advice about running mscmouse, in the service's journal none about a
// login's groups.
TEST(LineMessages, AnOpenFailureIsWordedForItsReader) {
  const std::string path = "/nonexistent/ttyS9";
  const AudienceCase cases[] = {
      {"missing, by hand", Audience::Program, ENOENT, {"Check the device name"}, {"Device option"}},
      {"missing, in the server",
       Audience::XModule,
       ENOENT,
       {"Check the section's Device option"},
       {"mscmouse"}},
      {"refused, by hand", Audience::Program, EACCES, {"Run mscmouse as root"}, {"X server"}},
      {"refused, in the server",
       Audience::XModule,
       EACCES,
       {"The X server runs as "},
       {"mscmouse", "usermod -aG dialout $USER"}},
      {"refused, in the service",
       Audience::Service,
       EPERM,
       {"The service runs as root without capabilities", "DeviceAllow=", "systemctl edit"},
       {"Run mscmouse", "$USER"}},
      {"no port, in the server",
       Audience::XModule,
       EIO,
       {"set Device to the mouse's real port"},
       {"give the mouse's"}},
  };
  for (const AudienceCase &c : cases) {
    const std::string message = openFailureMessage(path, c.error, c.audience);
    for (const std::string &part : c.said)
      EXPECT_NE(message.find(part), std::string::npos) << c.name << ": " << message;
    for (const std::string &part : c.notSaid)
      EXPECT_EQ(message.find(part), std::string::npos) << c.name << ": " << message;
  }
}

// Root in the server is not refused by the mode: something else is, and no
// group or tag would help.
TEST(LineMessages, AServerRunningAsRootIsToldSomethingElseRefuses) {
  if (::geteuid() != 0) GTEST_SKIP() << "the server's user is this test's, and it is not root";
  EXPECT_NE(openFailureMessage("/dev/ttyS0", EACCES, Audience::XModule)
                .find("The X server runs as root and is still refused"),
            std::string::npos);
}

struct FreeCase {
  const char *name;
  Audience audience;
  std::vector<LineHolder> holders;
  std::string freed;  // howToFree, whole
};

// A holder is freed in the way that fits it, never an X server by ending it.
// The servers here have no process behind them, so their section is not
// found and the command is the general one.
TEST(LineMessages, EachHolderIsFreedTheWayThatFitsIt) {
  const LineHolder cat{99, "cat", "", true};
  const LineHolder getty{812, "agetty", "serial-getty@ttyS0.service", true};
  const LineHolder xorg{2147483000, "Xorg", "", true};
  const std::string xinput =
      "free it without ending the session (xinput disable \"IDENTIFIER\", where IDENTIFIER is "
      "the name of its InputDevice section: xinput list shows it, and /var/log/Xorg.0.log has "
      "it beside the device's path)";
  const std::string twoPaths =
      "two paths are set up for this one mouse, the X server's mscmouse module and this "
      "service, and only one can read it. Keep one: for the X module, sudo systemctl disable "
      "--now mscmouse@.service and put the module's rule in place of the one that starts it "
      "(mscmouse --udev-rule --for x11-module /dev/ttyS0); for the service, remove "
      "the InputDevice section whose Device is /dev/ttyS0 from the X server's configuration and "
      "restart the X server";
  const FreeCase cases[] = {
      {"a process", Audience::Program, {cat}, "stop it (kill 99)"},
      {"a service",
       Audience::Program,
       {getty},
       "stop it (sudo systemctl stop serial-getty@ttyS0.service)"},
      {"the X server", Audience::Program, {xorg}, xinput},
      {"the X server and a process",
       Audience::Program,
       {xorg, cat},
       "stop it (kill 99); " + xinput},
      {"the X server, to the service", Audience::Service, {xorg}, twoPaths},
  };
  for (const FreeCase &c : cases) {
    EXPECT_EQ(howToFree("/dev/ttyS0", c.holders, c.audience), c.freed) << c.name;
    EXPECT_EQ(howToFree("/dev/ttyS0", c.holders, c.audience).find("kill 2147483000"),
              std::string::npos)
        << c.name;
  }
  EXPECT_EQ(describeHoldersFor("/dev/ttyS0", {cat, xorg}),
            "99 (cat) reads it and the X server 2147483000 (Xorg) has it open for one of its "
            "input devices");
  EXPECT_EQ(holderKindName(holderKind(xorg)), std::string("x-server"));
  EXPECT_EQ(holderKindName(holderKind(getty)), std::string("service"));
  EXPECT_EQ(holderKindName(holderKind(cat)), std::string("process"));
}

struct LogLineCase {
  const char *name;
  std::string line;
  std::string reader;  // "" when the line names no reader of the path
};

// The section that reads a line, from the module's own "reading" line in a
// server's log, whatever the section is called and however the path is
// written there.
TEST(LineMessages, TheModulesReadingLineNamesItsSectionBack) {
  char dir[] = "/tmp/line-messages-XXXXXX";
  ASSERT_NE(::mkdtemp(dir), nullptr);
  const std::string link = std::string(dir) + "/mouse";
  ASSERT_EQ(::symlink("/dev/null", link.c_str()), 0);
  const std::string odd = "/dev/odd\x1b[2Jname";
  const std::string stamp = "[  1158.792] ";
  const LogLineCase cases[] = {
      {"the path as configured", stamp + "(II) Mouse: " + readingMessage("/dev/null", 1200, true),
       "Mouse"},
      {"another link to the device", stamp + "(II) Mouse: " + readingMessage(link, 2400, false),
       "Mouse"},
      {"a name with spaces and a colon",
       stamp + "(II) My: serial mouse: " + readingMessage("/dev/null", 1200, true),
       "My: serial mouse"},
      {"an escaped path", stamp + "(II) Odd: " + readingMessage(odd, 1200, true), ""},
      {"another device", stamp + "(II) Mouse: " + readingMessage("/dev/zero", 1200, true), ""},
      {"an error line", stamp + "(EE) Mouse: cannot open /dev/null: reading at 5", ""},
      {"the server's own line", stamp + "(II) LoadModule: \"mscmouse\"", ""},
  };
  for (const LogLineCase &c : cases)
    EXPECT_EQ(readerOfLogLine(c.line, "/dev/null"), c.reader) << c.name << ": " << c.line;
  EXPECT_EQ(readerOfLogLine(stamp + "(II) Odd: " + readingMessage(odd, 1200, true), odd), "Odd");
  // The module escapes its Identifier in the log; the command needs the name.
  EXPECT_EQ(readerOfLogLine(stamp + "(II) " + terminalSafe("Tab\there \\ x") + ": " +
                                readingMessage("/dev/null", 1200, true),
                            "/dev/null"),
            "Tab\there \\ x");
  ::unlink(link.c_str());
  ::rmdir(dir);
}

struct ServerLogCase {
  const char *name;
  std::vector<std::string> lines;  // after the time stamp
  std::string reader;              // the section that reads /dev/null now, or ""
};

// Which section reads a line now, from the whole of a server's log: the
// last to take it, unless it let it go since (disabled, or lost it).
TEST(LineMessages, TheServersLogNamesTheSectionThatReadsTheLineNow) {
  const std::string taken = ": " + readingMessage("/dev/null", 1200, true);
  const ServerLogCase cases[] = {
      {"taken", {"(II) A" + taken}, "A"},
      {"taken, then let go", {"(II) A" + taken, "(II) A: " + closedMessage("/dev/null")}, ""},
      {"taken, lost, taken by another",
       {"(II) A" + taken, "(WW) A: " + hangUpMessage("/dev/null", "gone") + ".", "(II) B" + taken},
       "B"},
      {"another section let its line go",
       {"(II) A" + taken, "(II) B: " + closedMessage("/dev/zero")},
       "A"},
  };
  for (const ServerLogCase &c : cases) {
    char name[] = "/tmp/line-messages-log-XXXXXX";
    const int fd = ::mkstemp(name);
    ASSERT_GE(fd, 0);
    std::string text;
    for (const std::string &line : c.lines) text += "[    12.345] " + line + "\n";
    ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(fd);
    // A process whose command line names the log as Xorg's does.
    const pid_t server = ::fork();
    if (server == 0) {
      ::execl("/bin/sh", "sh", "-c", "sleep 30; :", "-logfile", name, nullptr);
      ::_exit(127);
    }
    ASSERT_GT(server, 0);
    // Until the child has exec'd, its command line is this test's.
    std::string found;
    for (int tries = 0; tries < 200; ++tries) {
      const XServerHolder holder = xServerHolder({server, "Xorg", "", true}, "/dev/null");
      if (holder.log == name) {
        found = holder.identifier;
        break;
      }
      ::usleep(10'000);
    }
    ::kill(server, SIGKILL);
    ::waitpid(server, nullptr, 0);
    ::unlink(name);
    EXPECT_EQ(found, c.reader) << c.name;
  }
}

// In the server, a line this very process has open is another section's:
// never "another program".
TEST(LineMessages, ALineTheServerItselfHoldsIsAnotherSectionsInItsLog) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const std::string path = ::ptsname(master);
  const int held = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  EXPECT_EQ(busyMessage(path, Audience::XModule),
            path +
                " is busy: another InputDevice section of this server reads it, so two "
                "sections name one mouse. Remove one of them, or give each its own Device.");
  EXPECT_EQ(heldBySectionMessage(path, "Left mouse"),
            path +
                " is busy: the InputDevice section \"Left mouse\" of this server reads it, so "
                "two sections name one mouse. Remove one of them, or give each its own "
                "Device.");
  ::close(held);
  ::close(master);
}

struct PasteCase {
  const char *name;
  std::string message;
  std::string word;   // as the message shows it
  std::string names;  // what it names pasted
};

// A systemd unit for an adapter always holds \x2d, and a path may hold a
// backslash: the service's advice shows each once in its commands (the prose
// around them escapes the path as terminalSafe does), and pasted the words
// name the unit and the line that are there.
TEST(LineMessages, TheServicesAdviceNamesItsByIdUnitAsItIs) {
  const std::string unit =
      "mscmouse@serial-by\\x2did-usb\\x2dFTDI_FT232R_USB_UART_A6\\x2dif00\\x2dport0.service";
  const std::string byId = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A6-if00-port0";
  const std::string oddPath = "/dev/serial/by-id/usb-a\\x20b";
  const PasteCase cases[] = {
      {"both paths, the unit to disable", keepOnePath(byId, unit, nullptr), "'" + unit + "'", unit},
      {"both paths, the line for the module's rule", keepOnePath(oddPath, unit, nullptr),
       "'" + oddPath + "'", oddPath},
      {"no access, the unit to edit", serviceAccessHint(byId, unit), "'" + unit + "'", unit},
      {"no access, the line to list", serviceAccessHint(oddPath, unit), "'" + oddPath + "'",
       oddPath},
  };
  for (const PasteCase &c : cases) {
    EXPECT_NE(c.message.find(" " + c.word), std::string::npos) << c.name << ": " << c.message;
    EXPECT_EQ(pastedInto("sh", c.word), c.names) << c.name;
  }
  EXPECT_NE(keepOnePath(byId, unit, nullptr).find("sudo systemctl disable --now '" + unit + "' "),
            std::string::npos);
}

// Whatever the reader, a path or a name from outside reaches no message raw.
TEST(LineMessages, TextFromOutsideIsEscapedForEveryReader) {
  const std::string path = "/nonexistent/tty\x1b[2J";
  const std::string escaped = "/nonexistent/tty\\x1b[2J";
  for (const Audience audience : {Audience::Program, Audience::Service, Audience::XModule}) {
    const std::vector<std::string> messages = {
        openFailureMessage(path, ENOENT, audience),
        openFailureMessage(path, EACCES, audience),
        openFailureMessage(path, EIO, audience),
        openFailureMessage(path, EBUSY, audience),
        notATerminalMessage(path, audience),
        sharedLineWarning(path, {{5, "x\x1b]0;", "", true}}, "mscmouse", audience)};
    for (const std::string &message : messages) {
      EXPECT_EQ(message.find('\x1b'), std::string::npos) << nameOf(audience) << ": " << message;
      EXPECT_NE(message.find(escaped), std::string::npos) << nameOf(audience) << ": " << message;
    }
  }
  for (const std::string &message :
       {readingMessage(path, 1200, true), closedMessage(path), hangUpMessage(path, "gone"),
        heldBySectionMessage(path, "a\x1b")}) {
    EXPECT_EQ(message.find('\x1b'), std::string::npos) << message;
    EXPECT_NE(message.find(escaped), std::string::npos) << message;
  }
}

}  // namespace
}  // namespace mscmouse
