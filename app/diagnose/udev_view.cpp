// SPDX-License-Identifier: MIT
// Reads udev's view of a device by running udevadm info, for the rule maker.
#include "udev_view.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "exit_code.hpp"
#include "failure.hpp"
#include "outside_text.hpp"
#include "unique_fd.hpp"

// POSIX leaves this declaration to the program. It is handed to posix_spawnp so that udevadm runs
// with the same environment.
extern char **environ;

namespace mscmouse {
namespace {

// Runs udevadm with args and returns what it printed; throws a Failure when
// it cannot be run or fails.
std::string udevadm(const std::string &device, std::vector<std::string> args) {
  int pipeFds[2];
  // Close-on-exec keeps both pipe ends from leaking into the child; the copy that dup2 makes on
  // its standard output does not carry the flag, so that one stays open.
  if (::pipe2(pipeFds, O_CLOEXEC) != 0)
    throw Failure(std::string("cannot run udevadm: ") + std::strerror(errno) + ".");
  UniqueFd readEnd(pipeFds[0]);
  UniqueFd writeEnd(pipeFds[1]);
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_adddup2(&actions, writeEnd.get(), STDOUT_FILENO);
  ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  args.insert(args.begin(), "udevadm");
  std::vector<char *> argv;
  // The pointers lead into the strings of args, so args must not change from here until the spawn;
  // "udevadm" is put in front before this for that reason.
  for (std::string &arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = ::posix_spawnp(&pid, "udevadm", &actions, nullptr, argv.data(), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  // The parent's own write end has to go before the loop reads, or read() would never report the
  // end of the output.
  writeEnd.reset();
  // posix_spawnp returns the error number itself, hence strerror(spawned) and not errno.
  if (spawned != 0)
    throw Failure("cannot run udevadm for " + terminalSafe(device) + ": " + std::strerror(spawned) +
                  ". Install udev (sudo apt-get install udev) and try again.");
  std::string output;
  char chunk[4096];
  // The output is drained before the wait: a child that printed more than the pipe holds would
  // block on its write while the parent waited for it to exit.
  for (ssize_t n; (n = ::read(readEnd.get(), chunk, sizeof chunk)) != 0;) {
    if (n > 0)
      output.append(chunk, static_cast<std::size_t>(n));
    else if (errno != EINTR)
      break;
  }
  int status = 0;
  // A signal may interrupt the wait, so it is tried again; status is only meaningful once the
  // child has been reaped.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw Failure("udev does not know " + terminalSafe(device) +
                  " (udevadm info failed): it is not a device udev manages, or udev is not "
                  "running here. Check the name with ls -l /dev/serial/by-id/.");
  return output;
}

}  // namespace

UdevView readUdevView(const std::string &device) {
  // The two runs may happen in either order, as C++ does not fix the order of arguments; neither
  // depends on the other, and a failure in either ends the call.
  return parseUdevView(udevadm(device, {"info", "--query=symlink", "--name=" + device}),
                       udevadm(device, {"info", "--attribute-walk", "--name=" + device}));
}

}  // namespace mscmouse
