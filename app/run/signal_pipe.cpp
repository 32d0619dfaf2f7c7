#include "signal_pipe.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <system_error>

namespace mscmouse {
namespace {

// SIGHUP comes when the terminal or ssh session that started mscmouse goes
// away; like the others it must still put the line back and release buttons.
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

volatile std::sig_atomic_t lastSignal = 0;
int writeFd = -1;

extern "C" void onStopSignal(int signal) {
  const int saved = errno;
  lastSignal = signal;
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = ::write(writeFd, &byte, 1);
  errno = saved;
}

}  // namespace

SignalPipe::SignalPipe() {
  int fds[2];
  if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0)
    throw std::system_error(errno, std::generic_category(), "cannot create the signal pipe");
  read_.reset(fds[0]);
  write_.reset(fds[1]);
  writeFd = fds[1];
  struct sigaction action {};
  action.sa_handler = onStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int signal : kStopSignals) sigaction(signal, &action, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
}

SignalPipe::~SignalPipe() {
  for (const int signal : kStopSignals) std::signal(signal, SIG_DFL);
  writeFd = -1;
}

bool SignalPipe::stopRequested() {
  char buffer[64];
  while (::read(read_.get(), buffer, sizeof buffer) > 0) stopped_ = true;
  return stopped_;
}

const char *SignalPipe::signalName() const {
  switch (lastSignal) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    case SIGQUIT:
      return "SIGQUIT";
    default:
      return "a signal";
  }
}

}  // namespace mscmouse
