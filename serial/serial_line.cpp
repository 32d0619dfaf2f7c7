// SPDX-License-Identifier: MIT
// The serial line's open, set-up, reads and put-back, and the watch over
// open lines that a host may install.
#include "serial_line.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "line_messages.hpp"
#include "open_line_watch.hpp"

namespace mscmouse {
namespace {

// The only modem bits saved, changed or put back here; the others are masked out.
constexpr int kPowerLines = TIOCM_DTR | TIOCM_RTS;

// Shared by the process. Each SerialLine copies the pointer at open, so a later installation does
// not change whom an open line reports to.
OpenLineWatch *installedWatch = nullptr;

// A pseudo-terminal or other line without modem control answers these.
bool noModemLines(int error) { return error == ENOTTY || error == EINVAL || error == ENOSYS; }

// Serves the failures of open, isatty, flock and TIOCEXCL alike: a held flock gives EWOULDBLOCK, a
// terminal in exclusive mode gives EBUSY, and both mean Busy.
LineFault faultOfOpenError(int error) {
  switch (error) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
      return LineFault::Missing;
    case EACCES:
    case EPERM:
      return LineFault::NoAccess;
    case EIO:
      return LineFault::NoPort;
    case EBUSY:
    case EWOULDBLOCK:
      return LineFault::Busy;
    default:
      return LineFault::Other;
  }
}

}  // namespace

OpenLineWatch *watchOpenLines(OpenLineWatch *watch) {
  OpenLineWatch *before = installedWatch;
  installedWatch = watch;
  return before;
}

void putBackLine(int fd, const termios &saved, int modemLines) noexcept {
  ::tcsetattr(fd, TCSANOW, &saved);
  // -1 has every bit set, so without this check a line with no modem control would be treated as
  // having both lines up.
  if (modemLines >= 0) {
    // The lines to lower and to raise are worked out apart, as each ioctl touches only the bits it
    // is given. Saved with DTR up and RTS down, down is RTS and up is DTR.
    int down = ~modemLines & kPowerLines;
    int up = modemLines & kPowerLines;
    if (down != 0) ::ioctl(fd, TIOCMBIC, &down);
    if (up != 0) ::ioctl(fd, TIOCMBIS, &up);
  }
  ::ioctl(fd, TIOCNXCL);
}

const char *lineFaultName(LineFault fault) {
  switch (fault) {
    case LineFault::None:
      return "none";
    case LineFault::Missing:
      return "missing";
    case LineFault::NoAccess:
      return "no-access";
    case LineFault::NoPort:
      return "no-port";
    case LineFault::Busy:
      return "busy";
    case LineFault::NotATerminal:
      return "not-a-terminal";
    case LineFault::RefusedSettings:
      return "refused-settings";
    case LineFault::HungUp:
      return "hung-up";
    case LineFault::Other:
      break;
  }
  return "other";
}

SerialLine::SerialLine(std::string path, Audience audience, HolderNaming naming)
    : path_(std::move(path)), audience_(audience), naming_(naming) {}

std::string SerialLine::openFailure(int error) const {
  // The empty holder list keeps the scan for holders out of this call; the caller names them
  // later.
  if (naming_ == HolderNaming::ByCaller && faultOfOpenError(error) == LineFault::Busy)
    return busyMessage(path_, {}, audience_);
  return openFailureMessage(path_, error, audience_);
}

SerialLine::~SerialLine() { close(); }

// Returns false so that a caller can record the fault and leave in one statement.
bool SerialLine::fail(LineFault fault, std::string message) {
  fault_ = fault;
  message_ = std::move(message);
  return false;
}

bool SerialLine::failOpen(int fd, LineFault fault, std::string message) {
  ::close(fd);
  return fail(fault, std::move(message));
}

bool SerialLine::open() {
  // An open line keeps its descriptor, its saved state and its last fault and message.
  if (fd_ >= 0) return true;
  fault_ = LineFault::None;
  message_.clear();
  // Without O_NONBLOCK the open could wait for carrier. O_CLOEXEC keeps a started program from
  // inheriting the descriptor, and with it the flock.
  const int fd = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    // Copied at once, since building the message may change errno.
    const int error = errno;
    return fail(faultOfOpenError(error), openFailure(error));
  }
  if (!::isatty(fd)) {
    const int error = errno;
    // Only these two errors say that this is no terminal. Another one, such as EIO from a dead
    // port, is reported as an open failure.
    if (error != ENOTTY && error != EINVAL)
      return failOpen(fd, faultOfOpenError(error), openFailure(error));
    return failOpen(fd, LineFault::NotATerminal, notATerminalMessage(path_, audience_));
  }
  // Two readers would each get half of the mouse's bytes.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    return failOpen(fd, faultOfOpenError(error), openFailure(error));
  }
  // flock stops only openers that ask for it too; TIOCEXCL makes the kernel refuse ordinary later
  // opens with EBUSY.
  if (::ioctl(fd, TIOCEXCL) != 0 && errno != ENOTTY) {
    const int error = errno;
    return failOpen(fd, faultOfOpenError(error), openFailure(error));
  }
  if (::tcgetattr(fd, &saved_) != 0) {
    // Exclusive mode belongs to the terminal, not to this descriptor, so it is undone before
    // failOpen closes the line.
    const int error = errno;
    ::ioctl(fd, TIOCNXCL);
    if (error == EIO) return failOpen(fd, LineFault::NoPort, openFailure(error));
    return failOpen(fd, LineFault::Other, unreadableSettingsMessage(path_, error));
  }
  int lines = 0;
  // 0 is a real saved state, both lines down; only -1 means that there are none to put back.
  savedModemLines_ = ::ioctl(fd, TIOCMGET, &lines) == 0 ? (lines & kPowerLines) : -1;
  // Told before anything is changed, so that from the first change on a
  // watch that puts lines back (the program's stop) finds this one.
  watch_ = installedWatch;
  if (watch_ != nullptr) {
    token_ = watch_->opened(fd, saved_, savedModemLines_);
    if (token_ < 0) {
      // Forgotten because no token was given, so no later close may call closing for this line.
      watch_ = nullptr;
      ::ioctl(fd, TIOCNXCL);
      return failOpen(fd, LineFault::Other, tooManyLinesMessage(path_, installedWatch->capacity()));
    }
  }
  // Set last: until here isOpen() is false, and each failure above closes the local descriptor
  // itself.
  fd_ = fd;
  return true;
}

bool SerialLine::setUp(const std::string &settings, RefusedModemLines refused) {
  // Refused settings stop here, before DTR and RTS are touched. The line stays open either way.
  return applySettings(settings) && powerUp(refused);
}

bool SerialLine::powerUp(RefusedModemLines refused) {
  warning_.clear();
  if (!raiseModemLines()) {
    if (refused == RefusedModemLines::NotUp) return false;
    // fault() and message() keep the refusal too, though the result is true.
    if (refused == RefusedModemLines::ReadOn) warning_ = message_;
  }
  // Bytes that came before the mouse was powered are noise.
  flushInput();
  return true;
}

bool SerialLine::applySettings(const std::string &text) {
  // The text is parsed before the line is checked, so a bad text is reported as such even on a
  // closed line.
  LineSettings wanted;
  try {
    wanted = parseLineSettings(text);
  } catch (const std::invalid_argument &e) {
    return fail(LineFault::RefusedSettings, badSettingsMessage(path_, text, e.what()));
  }
  if (fd_ < 0) return fail(LineFault::Other, notOpenMessage(path_));
  // Starting from saved_ keeps earlier calls from adding up: "8N2" without a rate goes back to the
  // speed found at open, even after setRate.
  termios line = saved_;
  applyLineSettings(line, wanted);
  // The second call overwrites line with what the driver now holds, which the comparison below
  // relies on.
  if (::tcsetattr(fd_, TCSANOW, &line) != 0 || ::tcgetattr(fd_, &line) != 0) {
    const int error = errno;
    return fail(LineFault::RefusedSettings, refusedSettingsMessage(path_, wanted, error));
  }
  // tcsetattr succeeds when any part of the request was taken.
  const LineSettings took = lineSettingsOf(line);
  // With no rate asked for, the one read back counts as wanted and cannot cause a mismatch. Asked
  // for 7E1, a line that reads back 8E1 still fails on its data bits.
  if (!wanted.baud) wanted.baud = took.baud;
  if (took.dataBits != wanted.dataBits || took.parity != wanted.parity ||
      took.stopBits != wanted.stopBits || took.baud != wanted.baud)
    return fail(LineFault::RefusedSettings, otherSettingsMessage(path_, took, wanted));
  return true;
}

std::optional<LineSettings> SerialLine::currentSettings() const {
  termios line{};
  if (fd_ < 0 || ::tcgetattr(fd_, &line) != 0) return std::nullopt;
  return lineSettingsOf(line);
}

// Works on the current termios, not saved_, so the framing from applySettings stays. A failure
// sets neither fault nor message, and the rate is not read back.
bool SerialLine::setRate(int baud) {
  termios line{};
  const auto speed = speedForBaud(baud);
  if (fd_ < 0 || !speed || ::tcgetattr(fd_, &line) != 0) return false;
  ::cfsetispeed(&line, *speed);
  ::cfsetospeed(&line, *speed);
  return ::tcsetattr(fd_, TCSANOW, &line) == 0;
}

bool SerialLine::raiseModemLines() {
  // A closed line gives false without a new fault or message.
  if (fd_ < 0) return false;
  int lines = kPowerLines;
  if (::ioctl(fd_, TIOCMBIS, &lines) != 0 && !noModemLines(errno)) {
    const int error = errno;
    return fail(LineFault::RefusedSettings, modemLinesRefusedMessage(path_, error));
  }
  return true;
}

void SerialLine::dropModemLines() {
  if (fd_ < 0) return;
  int lines = kPowerLines;
  ::ioctl(fd_, TIOCMBIC, &lines);
}

bool SerialLine::modemLinesRaised() const {
  int lines = 0;
  // Both bits must be up: DTR alone gives false.
  return fd_ >= 0 && ::ioctl(fd_, TIOCMGET, &lines) == 0 && (lines & kPowerLines) == kPowerLines;
}

void SerialLine::flushInput() {
  if (fd_ >= 0) ::tcflush(fd_, TCIFLUSH);
}

ReadResult SerialLine::read(std::uint8_t *buffer, std::size_t size) {
  while (true) {
    const ssize_t n = ::read(fd_, buffer, size);
    if (n > 0) return {ReadResult::Kind::Bytes, static_cast<std::size_t>(n)};
    // A signal arrived before any byte was read, so the read is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return {};
    // An end of file counts as a hang-up because applyLineSettings sets VMIN to 1, so an idle line
    // gives EAGAIN instead of 0. The descriptor stays open until close().
    fail(LineFault::HungUp,
         hangUpMessage(path_, n == 0 ? "end of file (hung up)" : std::strerror(errno)));
    return {ReadResult::Kind::HungUp, 0};
  }
}

bool SerialLine::hungUp(short pollRevents) {
  if (!(pollRevents & (POLLHUP | POLLERR | POLLNVAL))) return false;
  fail(LineFault::HungUp, hangUpMessage(path_, "the line hung up"));
  return true;
}

void SerialLine::close() {
  if (fd_ < 0) return;
  // Put back before the watch lets go: a stop that ends the process in
  // between then still finds the line and puts it back again.
  // A line that has hung up refuses these; closing it is all that is left.
  putBackLine(fd_, saved_, savedModemLines_);
  // The watch kept from open is told, not the one installed now, since the token is its own.
  if (watch_ != nullptr) watch_->closing(token_);
  watch_ = nullptr;
  token_ = -1;
  ::flock(fd_, LOCK_UN);
  ::close(fd_);
  // Marks the line closed, so a second close() returns at once. The fault and message stay
  // readable, and open() may be called again.
  fd_ = -1;
}

}  // namespace mscmouse
