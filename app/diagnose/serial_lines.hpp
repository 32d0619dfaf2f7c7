// SPDX-License-Identifier: MIT
// The machine's serial lines, as a scan for the mouse lists them: built-in
// UARTs that have a port behind them, USB-serial adapters and CDC-ACM
// devices, each by its stable /dev/serial/by-id name where it has one.
// Reads directories and sysfs only; never opens a line.
#pragma once

#include <string>
#include <vector>

namespace mscmouse {

enum class PortKind { Uart, UsbSerial, CdcAcm };

struct PortKindRow {
  PortKind kind;
  const char *prefix;  // the kernel's name for such lines: "ttyS"
  const char *name;    // as the scan shows it: "UART"
  const char *key;     // as its JSON gives it: "uart"
};

// The kinds of line a mouse can be on, in the order the scan lists them.
inline constexpr PortKindRow kPortKinds[] = {
    {PortKind::Uart, "ttyS", "UART", "uart"},
    {PortKind::UsbSerial, "ttyUSB", "USB-serial", "usb-serial"},
    {PortKind::CdcAcm, "ttyACM", "CDC-ACM", "cdc-acm"},
};

const PortKindRow &portKindRow(PortKind kind);

struct SerialLineName {
  std::string device;  // what to open and to give mscmouse: the by-id name if any
  std::string kernel;  // "ttyS1", "ttyUSB0"
  PortKind kind = PortKind::Uart;
  bool console = false;  // the kernel writes its console there
};

// Where the lists are read: "/dev" and "/sys" but in a test.
struct SystemRoots {
  std::string dev = "/dev";
  std::string sys = "/sys";
};

// Every line of a kind the mouse can be on whose node exists, by kind and
// then by number. A ttyS* whose port type is 0 (PORT_UNKNOWN: the kernel
// found no UART there) is left out.
std::vector<SerialLineName> machineSerialLines(const SystemRoots &roots = {});

}  // namespace mscmouse
