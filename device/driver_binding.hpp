// SPDX-License-Identifier: MIT
// The driver bound to one port (its record, its ring and the sink back to
// the owner), used only through mscConfig and the entry
// points it installs, as a display server uses it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>

#include "mscdriver.h"

namespace mscmouse {

class DriverBinding {
 public:
  using Handler = std::function<void(const PointerEvent &)>;

  // port must outlive the device. handler runs once per decoded packet.
  DriverBinding(PortRecord *port, Handler handler);
  ~DriverBinding();
  DriverBinding(const DriverBinding &) = delete;
  DriverBinding &operator=(const DriverBinding &) = delete;

  // mscConfig: probes the port and empties the ring. False on failure.
  bool configure();
  // The installed enable: opens the port, sets the line, raises the lines.
  bool enable();
  // The installed disable (MSC_REQUEST_DISABLE, close), if enabled.
  void disable();
  bool enabled() const { return enabled_; }

  // Hands one chunk to processRawEvents. An exception the handler threw is
  // rethrown here, after the driver has returned.
  void feed(const std::uint8_t *bytes, std::size_t size);
  // Bytes the driver holds for the next chunk.
  int pendingBytes() const { return ring_.count; }
  // Throws away the bytes held, as mscConfig does: what follows a stretch
  // of dropped bytes must not be framed with what came before it.
  void dropPending();

 private:
  // The driver hands the sink the DeviceRecord; the sink casts it back.
  struct Binding {
    DeviceRecord record;  // first member
    DriverBinding *owner;
  };
  static int sink(DeviceRecord *device, PointerEvent *event);

  Binding binding_{};
  ByteRing ring_{};
  Handler handler_;
  std::exception_ptr error_;
  bool configured_ = false;
  bool enabled_ = false;
};

}  // namespace mscmouse
