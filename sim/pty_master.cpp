// SPDX-License-Identifier: MIT
// Creates a pseudo-terminal and holds its master side.
#include "pty_master.hpp"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>

#include <cerrno>
#include <system_error>

namespace mscmouse::sim {

PtyMaster::PtyMaster() : master_(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK)) {
  // The order matters: the slave's ownership is settled by grantpt before unlockpt lets anyone
  // open it.
  if (!master_ || ::grantpt(master_.get()) != 0 || ::unlockpt(master_.get()) != 0)
    throw std::system_error(errno, std::generic_category(), "cannot create a pseudo-terminal");
  char name[128];
  if (::ptsname_r(master_.get(), name, sizeof name) != 0)
    throw std::system_error(errno, std::generic_category(), "cannot name a pseudo-terminal");
  slavePath_ = name;
}

bool PtyMaster::readerConfigured() const {
  // A pty master reports the termios of its slave.
  termios line{};
  if (::tcgetattr(master_.get(), &line) != 0) return false;
  // Both conditions must hold: CSTOPB set means two stop bits, and ICANON clear means input is not
  // gathered into lines.
  return (line.c_cflag & CSTOPB) && !(line.c_lflag & ICANON);
}

bool PtyMaster::readerAbsent() const {
  // A zero timeout makes this a check that never waits. POLLHUP is reported without being asked
  // for in events.
  pollfd p{master_.get(), POLLOUT, 0};
  return ::poll(&p, 1, 0) == 1 && (p.revents & POLLHUP);
}

void PtyMaster::forgetReader() {
  termios line{};
  if (::tcgetattr(master_.get(), &line) != 0) return;
  // Undoes both settings that readerConfigured() looks for, so it answers false until a reader
  // applies them again.
  line.c_cflag &= ~CSTOPB;
  line.c_lflag |= ICANON;
  ::tcsetattr(master_.get(), TCSANOW, &line);
}

}  // namespace mscmouse::sim
