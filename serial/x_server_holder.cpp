// SPDX-License-Identifier: MIT
// Finds the X server's input device that reads a line, from the server's
// command line and the module's lines in its log.
#include "x_server_holder.hpp"

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <fstream>
#include <sstream>
#include <vector>

#include "outside_text.hpp"
#include "path_text.hpp"

namespace mscmouse {
namespace {

// What the module writes between the Identifier and the path; kept in step
// with readingMessage, whose test reads its line back through this file.
constexpr const char kReading[] = ": reading ";

std::vector<std::string> commandLine(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline");
  std::vector<std::string> words;
  std::string word;
  while (std::getline(in, word, '\0')) words.push_back(word);
  return words;
}

bool isDisplay(const std::string &word) {
  if (word.size() < 2 || word[0] != ':') return false;
  return word.find_first_not_of("0123456789", 1) == std::string::npos;
}

// The effective user of the process, from /proc/PID/status ("Uid: r e s f").
std::optional<uid_t> effectiveUser(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.compare(0, 4, "Uid:") != 0) continue;
    std::istringstream fields(line.substr(4));
    unsigned long real = 0, effective = 0;
    if (fields >> real >> effective) return static_cast<uid_t>(effective);
  }
  return std::nullopt;
}

// Where Xorg writes its log: -logfile, or by its user, as the server
// chooses at start (a root server in /var/log, a rootless one in its
// user's ~/.local/share/xorg).
std::string logOf(int pid, const std::vector<std::string> &words, const std::string &display) {
  for (std::size_t i = 1; i + 1 < words.size(); ++i) {
    if (words[i] != "-logfile") continue;
    const std::string &file = words[i + 1];
    if (!file.empty() && file[0] == '/') return file;
    const std::string cwd = realPath("/proc/" + std::to_string(pid) + "/cwd");
    return cwd.compare(0, 6, "/proc/") == 0 ? file : cwd + "/" + file;
  }
  const std::string name = "Xorg." + (display.empty() ? "0" : display.substr(1)) + ".log";
  const std::optional<uid_t> user = effectiveUser(pid);
  if (user && *user != 0) {
    if (const passwd *entry = ::getpwuid(*user))
      return std::string(entry->pw_dir) + "/.local/share/xorg/" + name;
  }
  return "/var/log/" + name;
}

bool sameDevice(const std::string &a, const std::string &b) {
  struct stat first {
  }, second{};
  return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
         S_ISCHR(first.st_mode) && first.st_rdev == second.st_rdev && first.st_dev == second.st_dev;
}

// Double quotes read best, and are exact for a printable name without the
// characters a shell expands in them.
std::string quotedName(const std::string &name) {
  if (!name.empty() && name.find_first_of("$`\\\"!") == std::string::npos &&
      terminalSafe(name) == name)
    return "\"" + name + "\"";
  return shellWord(name);
}

// The bytes terminalSafe wrote as \\xNN and \\\\, read back: the module escapes
// what it logs, and a command must name the section by its real name.
std::string unescaped(const std::string &text) {
  std::string out;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] != '\\' || at + 1 == text.size()) {
      out += text[at];
    } else if (text[at + 1] == '\\') {
      out += '\\';
      ++at;
    } else if (text[at + 1] == 'x' && at + 3 < text.size() &&
               std::isxdigit(static_cast<unsigned char>(text[at + 2])) &&
               std::isxdigit(static_cast<unsigned char>(text[at + 3]))) {
      out += static_cast<char>(std::stoi(text.substr(at + 2, 2), nullptr, 16));
      at += 3;
    } else {
      out += text[at];
    }
  }
  return out;
}

}  // namespace

std::string readerOfLogLine(const std::string &logLine, const std::string &path) {
  // "[  12.345] (II) Mouse: reading /dev/ttyS0 at 1200 baud, ..."
  const std::size_t level = logLine.find("(II) ");
  if (level == std::string::npos) return "";
  const std::size_t start = level + 5;
  const std::size_t reading = logLine.find(kReading, start);
  if (reading == std::string::npos) return "";
  const std::size_t from = reading + sizeof kReading - 1;
  const std::size_t at = logLine.rfind(" at ");
  if (at == std::string::npos || at < from) return "";
  // The module escapes what it logs; the path may be another link to the
  // same device.
  const std::string logged = unescaped(logLine.substr(from, at - from));
  const bool same = logged == path || sameDevice(logged, path);
  return same ? unescaped(logLine.substr(start, reading - start)) : "";
}

XServerHolder xServerHolder(const LineHolder &server, const std::string &path) {
  XServerHolder found;
  const std::vector<std::string> words = commandLine(server.pid);
  for (std::size_t i = 1; i < words.size(); ++i)
    if (isDisplay(words[i])) found.display = words[i];
  found.log = logOf(server.pid, words, found.display);
  std::ifstream log(found.log);
  std::string line;
  std::string logged;  // the reader's name as the log has it
  while (std::getline(log, line)) {
    const std::string reader = readerOfLogLine(line, path);
    if (!reader.empty()) {
      found.identifier = reader;
      logged = terminalSafe(reader);
      continue;
    }
    // A section that let its line go (disabled, or lost it) reads it no more.
    if (!logged.empty() && (line.find(") " + logged + ": closed ") != std::string::npos ||
                            line.find(") " + logged + ": lost ") != std::string::npos)) {
      found.identifier.clear();
      logged.clear();
    }
  }
  return found;
}

std::vector<LineHolder> xServersReading(const std::string &path) {
  std::vector<LineHolder> servers;
  DIR *proc = ::opendir("/proc");
  if (proc == nullptr) return servers;
  const std::string self = std::to_string(::getpid());
  while (const dirent *entry = ::readdir(proc)) {
    const std::string name = entry->d_name;
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos || name == self)
      continue;
    LineHolder server{std::stoi(name), readFirstLine("/proc/" + name + "/comm").value_or(""), "",
                      true};
    if (holderKind(server) == HolderKind::XServer &&
        !xServerHolder(server, path).identifier.empty())
      servers.push_back(server);
  }
  ::closedir(proc);
  return servers;
}

std::vector<LineHolder> visibleHolders(const std::string &path) {
  std::vector<LineHolder> holders = lineHolders(path);
  return holders.empty() ? xServersReading(path) : holders;
}

std::string xinputDisableCommand(const XServerHolder &server) {
  return "xinput disable " +
         (server.identifier.empty() ? "\"IDENTIFIER\"" : quotedName(server.identifier));
}

std::string whereToFindIdentifier(const XServerHolder &server) {
  return "IDENTIFIER is the name of its InputDevice section: xinput list" +
         (server.display.empty() ? std::string() : " on display " + terminalSafe(server.display)) +
         " shows it, and " + terminalSafe(server.log) + " has it beside the device's path";
}

}  // namespace mscmouse
