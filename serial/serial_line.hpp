// SPDX-License-Identifier: MIT
// The one owner of a serial line: open it for itself, set it up for a mouse,
// read it, see it hang up, and put it back exactly as it was found.
#pragma once

#include <termios.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "line_messages.hpp"
#include "line_settings.hpp"
#include "open_line_watch.hpp"

namespace mscmouse {

enum class LineFault {
  None,
  Missing,          // no such device, or nothing behind the name
  NoAccess,         // permission denied
  NoPort,           // a node with no working serial port behind it (EIO)
  Busy,             // another opener has it
  NotATerminal,     // a plain file, a pipe, ...
  RefusedSettings,  // the driver or adapter would not take the settings
  HungUp,           // the far end closed, the adapter went away
  Other
};

// "missing", "no-access", ...: one name for each fault, for logs and reports.
const char *lineFaultName(LineFault fault);

// What a refused DTR or RTS means to the one setting the line up: a mouse
// that draws its power from them stays dark, one powered another way works.
enum class RefusedModemLines {
  NotUp,    // the set-up fails, to be tried again (the X server's module)
  ReadOn,   // warning() says it, and the line is read on (the program)
  Ignored,  // not the set-up's concern (--diagnose reports the lines itself)
};

struct ReadResult {
  enum class Kind { Bytes, Nothing, HungUp };
  Kind kind = Kind::Nothing;
  std::size_t size = 0;  // how many bytes, for Bytes
};

// Who names the other holders of a busy line: open, at once (a scan of
// every process's descriptors), or the caller, when and where a slow scan
// does no harm (the X server, whose input lock must not wait for it).
enum class HolderNaming { AtOpen, ByCaller };

class SerialLine {
 public:
  // audience is who reads the line's messages, which word their advice.
  explicit SerialLine(std::string path, Audience audience = Audience::Program,
                      HolderNaming naming = HolderNaming::AtOpen);
  ~SerialLine();
  SerialLine(const SerialLine &) = delete;
  SerialLine &operator=(const SerialLine &) = delete;

  // Opens the line non-blocking without making it the controlling terminal,
  // takes it for itself (flock and TIOCEXCL), saves its termios and modem
  // lines and tells the installed OpenLineWatch, if any. False, with fault() and
  // message(), when it cannot; true at once when already open.
  bool open();
  // The whole set-up of a mouse's line: the settings text applied, then
  // powerUp(refused). False, with message(), when either failed.
  bool setUp(const std::string &settings, RefusedModemLines refused);
  // DTR and RTS raised, then what came before the mouse had power thrown
  // away. False only when the lines were refused and that means NotUp;
  // under ReadOn the refusal is kept in warning().
  bool powerUp(RefusedModemLines refused);
  // The refusal that powerUp read on ("" when none).
  const std::string &warning() const { return warning_; }
  // A settings text ("8N2 1200", "7E1") applied over the saved termios and
  // read back; false with the message when the text is bad or refused.
  bool applySettings(const std::string &text);
  // What the line holds now, in the settings text's terms; nothing when it
  // is closed or cannot be read.
  std::optional<LineSettings> currentSettings() const;
  // Changes only the rate, keeping the framing.
  bool setRate(int baud);
  // Serial mice draw their power from DTR and RTS. A line without modem
  // control (a pseudo-terminal) has nothing to raise and is not refused.
  bool raiseModemLines();
  void dropModemLines();
  // Whether the line has modem lines, and whether DTR and RTS read back up.
  bool hasModemLines() const { return savedModemLines_ >= 0; }
  bool modemLinesRaised() const;
  // Throws away what arrived and was not read.
  void flushInput();

  // What has arrived, without waiting. A hang-up (end of file, EIO and
  // kin) sets fault() to HungUp and message() to "lost PATH: why".
  ReadResult read(std::uint8_t *buffer, std::size_t size);
  // After poll: true, with the fault and message set, when pollRevents says
  // the line hung up. Read first: a line may hang up with bytes still
  // waiting.
  bool hungUp(short pollRevents);

  // Puts back termios, then the modem lines, as saved at open, lets the
  // line go and closes it. Safe to call twice; the destructor calls it.
  void close();

  bool isOpen() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  const std::string &path() const { return path_; }
  LineFault fault() const { return fault_; }
  // The last failure, worded for a person: what failed, on which device,
  // what to do next ("" when none).
  const std::string &message() const { return message_; }

 private:
  bool fail(LineFault fault, std::string message);
  bool failOpen(int fd, LineFault fault, std::string message);

  std::string openFailure(int error) const;

  std::string path_;
  Audience audience_;
  HolderNaming naming_;
  int fd_ = -1;
  OpenLineWatch *watch_ = nullptr;  // told of this line while it is open
  int token_ = -1;
  termios saved_{};
  int savedModemLines_ = -1;  // -1: the line has none
  LineFault fault_ = LineFault::None;
  std::string message_;
  std::string warning_;
};

}  // namespace mscmouse
