// SPDX-License-Identifier: MIT
#include "serial_port.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <type_traits>

#include "access_hint.hpp"
#include "line_holders.hpp"
#include "line_settings.hpp"
#include "say.hpp"
#include "stop_request.hpp"

namespace mscmouse {
namespace {

std::string openFailure(const std::string &path, int error) {
  const std::string reason = std::strerror(error);
  switch (error) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
      return "cannot open " + path + ": " + reason +
             ". Check the device name (ls /dev/ttyS* /dev/ttyUSB*) and that the mouse or "
             "its USB adapter is plugged in.";
    case EACCES:
    case EPERM:
      return "cannot open " + path + ": " + reason + ". " + accessHint(path, "dialout");
    case EIO:
      // What a serial port with no UART behind it answers (/dev/ttyS3 on a
      // machine with two ports), and a USB adapter on its way out.
      return path + " has no working serial port behind it: the kernel answers \"" + reason +
             "\". The machine may not have this port (dmesg | grep tty names those it has) or "
             "the adapter is going away; give the mouse's real port.";
    case EBUSY:
    case EWOULDBLOCK: {
      const std::vector<LineHolder> holders = lineHolders(path);
      if (holders.empty()) {
        return path +
               " is busy: another program has it open (gpm, a getty, another "
               "mscmouse?). Stop that program (fuser -v " +
               path + " shows it) and try again.";
      }
      return path + " is busy: " + describeHolders(holders) + " has it. Stop it (" +
             howToStop(holders) + ") and try again.";
    }
    default:
      return "cannot open " + path + ": " + reason + ".";
  }
}

// A pseudo-terminal or other line without modem control answers these.
bool noModemLines(int error) { return error == ENOTTY || error == EINVAL || error == ENOSYS; }

}  // namespace

SerialPort::SerialPort(std::string path, int baud)
    : host_{}, path_(std::move(path)), settings_("8N2 " + std::to_string(baud)) {
  static_assert(std::is_standard_layout<HostPort>::value, "PortRecord * casts back to HostPort");
  static const PortOps ops = {&SerialPort::openPort, &SerialPort::closePort,
                              &SerialPort::controlPort};
  host_.owner = this;
  host_.record.handle = -1;
  host_.record.deviceRef = path_.c_str();
  host_.record.settings = settings_.c_str();
  host_.record.ops = &ops;
}

SerialPort::~SerialPort() { close(); }

SerialPort &SerialPort::of(PortRecord *port) { return *reinterpret_cast<HostPort *>(port)->owner; }

int SerialPort::openPort(PortRecord *port) { return of(port).open(); }

int SerialPort::closePort(PortRecord *port) {
  of(port).close();
  return 0;
}

int SerialPort::controlPort(PortRecord *port, int request, void *argument) {
  SerialPort &self = of(port);
  if (self.host_.record.handle == -1) return 1;
  switch (request) {
    case MSC_REQUEST_SETTINGS:
      return self.applySettings(static_cast<const char *>(argument));
    case MSC_REQUEST_ENABLE:
      self.setModemLines(true);
      // Bytes that came before the mouse was powered are noise.
      ::tcflush(self.host_.record.handle, TCIFLUSH);
      return 0;
    case MSC_REQUEST_DISABLE:
      self.setModemLines(false);
      return 0;
    default:
      return 1;
  }
}

bool SerialPort::probe() {
  if (open() != 0) return false;
  close();
  return true;
}

int SerialPort::open() {
  if (host_.record.handle != -1) return 0;
  failure_.clear();
  const int fd = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    failure_ = openFailure(path_, errno);
    return 1;
  }
  auto fail = [&](std::string text) {
    ::close(fd);
    failure_ = std::move(text);
    return 1;
  };
  if (!::isatty(fd)) {
    if (errno != ENOTTY && errno != EINVAL) return fail(openFailure(path_, errno));
    return fail(path_ +
                " is not a serial device (not a terminal). Give the mouse's serial "
                "port, such as /dev/ttyS0 or /dev/ttyUSB0.");
  }
  // Two readers would each get half of the mouse's bytes.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return fail(openFailure(path_, errno));
  if (::ioctl(fd, TIOCEXCL) != 0 && errno != ENOTTY) {
    const int error = errno;
    return fail(openFailure(path_, error));
  }
  if (::tcgetattr(fd, &saved_) != 0) {
    const int error = errno;
    ::ioctl(fd, TIOCNXCL);
    if (error == EIO) return fail(openFailure(path_, error));
    return fail("cannot read the line settings of " + path_ + ": " + std::strerror(error) + ".");
  }
  host_.record.handle = fd;
  setLineToRestore(fd, saved_);
  return 0;
}

void SerialPort::close() {
  const int fd = host_.record.handle;
  if (fd == -1) return;
  forgetLineToRestore(fd);
  // A line that has hung up refuses these; closing it is all that is left.
  ::tcsetattr(fd, TCSANOW, &saved_);
  ::ioctl(fd, TIOCNXCL);
  ::flock(fd, LOCK_UN);
  ::close(fd);
  host_.record.handle = -1;
}

int SerialPort::applySettings(const char *text) {
  settingsFailed_ = true;
  LineSettings wanted;
  try {
    wanted = parseLineSettings(text ? text : "");
  } catch (const std::invalid_argument &e) {
    failure_ = "cannot set up " + path_ + " with \"" + (text ? text : "") + "\": " + e.what() + ".";
    return 1;
  }
  termios line = saved_;
  applyLineSettings(line, wanted);
  const int fd = host_.record.handle;
  if (::tcsetattr(fd, TCSANOW, &line) != 0 || ::tcgetattr(fd, &line) != 0) {
    const int error = errno;
    failure_ = "cannot set up " + path_ + " as " + formatLineSettings(wanted) + ": " +
               std::strerror(error) +
               (error == EINVAL ? "; its driver cannot do that rate or framing." : ".");
    return 1;
  }
  // tcsetattr succeeds when any part of the request was taken.
  LineSettings took = lineSettingsOf(line);
  if (!wanted.baud) wanted.baud = took.baud;
  if (took.dataBits != wanted.dataBits || took.parity != wanted.parity ||
      took.stopBits != wanted.stopBits || took.baud != wanted.baud) {
    failure_ = path_ + " took " + formatLineSettings(took) + " when asked for " +
               formatLineSettings(wanted) + "; its driver cannot do that rate or framing.";
    return 1;
  }
  settingsFailed_ = false;
  return 0;
}

void SerialPort::setModemLines(bool raise) {
  // Serial mice draw their power from DTR and RTS.
  int lines = TIOCM_DTR | TIOCM_RTS;
  if (::ioctl(host_.record.handle, raise ? TIOCMBIS : TIOCMBIC, &lines) != 0 && raise &&
      !noModemLines(errno)) {
    say("cannot raise DTR and RTS on %s (%s); a mouse powered from them will stay dark.",
        path_.c_str(), std::strerror(errno));
  }
}

}  // namespace mscmouse
