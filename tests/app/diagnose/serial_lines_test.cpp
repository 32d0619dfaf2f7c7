// SPDX-License-Identifier: MIT
// The machine's serial lines as the scan lists them, from a made-up /dev and
// /sys: UARTs only where the kernel found one, adapters by their by-id
// names, the console marked, in the order of the kinds and their numbers.
#include "serial_lines.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace mscmouse {
namespace {

namespace fs = std::filesystem;

class MadeUpMachine {
 public:
  MadeUpMachine() {
    char pattern[] = "/tmp/msc-lines-XXXXXX";
    root_ = ::mkdtemp(pattern);
    fs::create_directories(root_ / "dev/serial/by-id");
    fs::create_directories(root_ / "sys/class/tty");
  }
  ~MadeUpMachine() { fs::remove_all(root_); }

  // A tty in sysfs, its node in /dev, and for a ttyS its port type.
  void tty(const std::string &name, const char *type = nullptr, bool node = true) {
    fs::create_directories(root_ / "sys/class/tty" / name);
    if (type) write("sys/class/tty/" + name + "/type", type);
    if (node) write("dev/" + name, "");
  }
  void byId(const std::string &link, const std::string &kernel) {
    fs::create_symlink("../../" + kernel, root_ / "dev/serial/by-id" / link);
  }
  void console(const std::string &names) { write("sys/class/tty/console/active", names + "\n"); }
  SystemRoots roots() const { return {(root_ / "dev").string(), (root_ / "sys").string()}; }
  std::string dev(const std::string &name) const { return (root_ / "dev" / name).string(); }

 private:
  void write(const std::string &path, const std::string &text) {
    fs::create_directories((root_ / path).parent_path());
    std::ofstream(root_ / path) << text;
  }
  fs::path root_;
};

TEST(SerialLines, TheLinesAMouseCanBeOn) {
  MadeUpMachine machine;
  machine.tty("ttyS0", "4");
  machine.tty("ttyS1", "4");
  machine.tty("ttyS2", "0");         // PORT_UNKNOWN: no UART at the legacy address
  machine.tty("ttyS3");              // no type to read
  machine.tty("ttyS10", "4");        // sorted by number, not by name
  machine.tty("ttyS4", "4", false);  // in sysfs, no node in /dev
  machine.tty("ttyUSB1");
  machine.tty("ttyUSB0");
  machine.tty("ttyACM0");
  machine.tty("tty1");
  machine.tty("ttyprintk");
  machine.tty("ttySX");
  machine.byId("usb-FTDI_FT232R_USB_UART_A600XXXX-if00-port0", "ttyUSB0");
  machine.console("tty0 ttyS0");
  const std::vector<SerialLineName> lines = machineSerialLines(machine.roots());
  struct Expected {
    std::string device, kernel;
    PortKind kind;
    bool console;
  };
  const std::vector<Expected> expected = {
      {machine.dev("ttyS0"), "ttyS0", PortKind::Uart, true},
      {machine.dev("ttyS1"), "ttyS1", PortKind::Uart, false},
      {machine.dev("ttyS10"), "ttyS10", PortKind::Uart, false},
      {machine.dev("serial/by-id/usb-FTDI_FT232R_USB_UART_A600XXXX-if00-port0"), "ttyUSB0",
       PortKind::UsbSerial, false},
      {machine.dev("ttyUSB1"), "ttyUSB1", PortKind::UsbSerial, false},
      {machine.dev("ttyACM0"), "ttyACM0", PortKind::CdcAcm, false},
  };
  ASSERT_EQ(lines.size(), expected.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].device, expected[i].device) << "line " << i;
    EXPECT_EQ(lines[i].kernel, expected[i].kernel) << "line " << i;
    EXPECT_EQ(lines[i].kind, expected[i].kind) << lines[i].kernel;
    EXPECT_EQ(lines[i].console, expected[i].console) << lines[i].kernel;
  }
}

TEST(SerialLines, NoneOnAMachineWithout) {
  MadeUpMachine machine;
  machine.tty("ttyS0", "0");
  machine.tty("tty0");
  EXPECT_TRUE(machineSerialLines(machine.roots()).empty());
}

}  // namespace
}  // namespace mscmouse
