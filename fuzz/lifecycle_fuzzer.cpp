// SPDX-License-Identifier: MIT
// Runs random sequences of config, enable, disable, control and chunks
// against a port whose open fails when the input says so, and holds every
// result, message, port call, record field and pending byte against a
// model of the entry points' state and failure tables.
//
// Input: a flags byte (bit 0: the port is open before the first config),
// then operations, each an opcode byte and the bytes it needs.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "captured_messages.hpp"
#include "fake_port.hpp"
#include "fuzz_check.hpp"
#include "fuzz_input.hpp"
#include "mscdriver.h"
#include "reference_decoder.hpp"
#include "ring_audit.hpp"

namespace {

using msc::test_host::FakePort;
using msc::test_host::PortCall;

// Messages are compared whole in expectCall(), so the space before each newline is part of what
// must match.
const std::string kConfigFailed = "MSC: Failed to Configure MSC device \n";
const std::string kEnableFailed = "MSC: Failed to open MSC device. \n";
const std::string kControlClosed = "MSC: Control access on Unconfigured Device \n";
// Written into both host words before each config. Being nonzero, it shows whether a successful
// config cleared them and a failed one left them alone.
constexpr std::int32_t kHostWord = 0x5a5a;

// The order is the input format: run() casts opcode % 8 to this type, and the eight values cover
// every remainder. Reordering them changes what a saved input does.
enum Operation { kConfig, kEnable, kDisable, kControl, kChunk, kDeviceRef, kSettings, kDebug };

// What the sinks check against. They get only the device and the event, so chunk() puts its
// expectations here before each call. The initial sink id 0 matches neither sink, so an event
// delivered before the first chunk fails.
struct Harness {
  DeviceRecord device;  // first, so the sinks' DeviceRecord* leads back here
  std::vector<msc::fuzz::ReferenceEvent> expectedEvents;
  std::size_t delivered = 0;
  int sinkThatShouldRun = 0;
};

// Takes the next expected event in order. A surplus event fails here; a missing one shows only in
// chunk(), which compares the totals after the call.
int deliverTo(int sinkId, DeviceRecord *device, PointerEvent *event) {
  Harness &harness = *reinterpret_cast<Harness *>(device);
  MSC_FUZZ_CHECK(sinkId == harness.sinkThatShouldRun, "sink %d called, want sink %d", sinkId,
                 harness.sinkThatShouldRun);
  MSC_FUZZ_CHECK(harness.delivered < harness.expectedEvents.size(), "one event too many");
  const auto &want = harness.expectedEvents[harness.delivered++];
  MSC_FUZZ_CHECK(event->kind == 1 && event->length == 52 && event->dx == want.dx &&
                     event->dy == want.dy && event->buttons == want.buttons,
                 "got (%d, %d, %d), want (%d, %d, %d)", event->dx, event->dy, event->buttons,
                 want.dx, want.dy, want.buttons);
  return 0;
}
// Two sinks that differ only in id, so that a second config naming the other one can be seen to
// take effect.
int sinkOne(DeviceRecord *device, PointerEvent *event) { return deliverTo(1, device, event); }
int sinkTwo(DeviceRecord *device, PointerEvent *event) { return deliverTo(2, device, event); }

// What the driver should have done, kept beside the real record.
struct Model {
  // Set by the first successful config and not cleared again, since a later failed config must
  // leave the record as it was.
  bool bound = false;
  bool portOpen = false;
  int sinkId = 0;
  // Oldest first: the tail that decodeWhole() left over, put in front of the next chunk.
  std::vector<std::uint8_t> pending;
};

// The settings text request 0 must carry: the host's text cut to 127
// characters with its first three replaced by the fixed framing.
std::string expectedSettings(const std::string &settings) {
  // "abcdef" becomes "8N2def" and "ab" becomes "8N2". The size test comes first because substr(3)
  // throws on a text shorter than three.
  std::string text = settings.substr(0, 127);
  return text.size() <= 3 ? std::string("8N2") : "8N2" + text.substr(3);
}

// Compares pointers by address, not what they point to, so config() checks the ring's contents
// separately.
bool sameRecord(const DeviceRecord &a, const DeviceRecord &b) {
  return a.hostWordA == b.hostWordA && a.port == b.port && a.ring == b.ring &&
         a.hostWordB == b.hostWordB && a.config == b.config && a.enable == b.enable &&
         a.disable == b.disable && a.control == b.control &&
         a.processRawEvents == b.processRawEvents && a.sink == b.sink;
}

PortCall openCall() { return {PortCall::kOpen, 0, false, {}}; }
PortCall closeCall() { return {PortCall::kClose, 0, false, {}}; }
PortCall controlCall(int request, std::string text = {}, bool hasArgument = false) {
  return {PortCall::kControl, request, hasArgument, std::move(text)};
}

// Runs each operation on the driver and on the model, then compares the two. The device record
// points into port_, so a Session must stay where it was built.
class Session {
 public:
  explicit Session(bool portOpenAtStart) : ring_(std::make_unique<ByteRing>()) {
    harness_.device = DeviceRecord{};
    harness_.device.port = &port_.record;
    harness_.device.ring = ring_.get();
    // An unbound record's ring is whatever the host left in it.
    std::memset(ring_.get(), 0, sizeof *ring_);
    // Zeroing left both pointers null, but checkState() audits the ring even before a config has
    // succeeded, so they must already point into data.
    ring_->readPtr = ring_->writePtr = ring_->data;
    if (portOpenAtStart) port_.record.handle = 3;
    model_.portOpen = portOpenAtStart;
  }

  // Each operation takes two bytes, even one that ignores its argument. A lone last opcode gets
  // argument 0, because reads past the end yield zero.
  void run(msc::fuzz::FuzzInput &input) {
    while (!input.empty()) {
      const std::uint8_t opcode = input.byte();
      const std::uint8_t argument = input.byte();
      // expectCall() compares the whole list, so it may hold only this operation's calls.
      port_.calls.clear();
      switch (static_cast<Operation>(opcode % 8)) {
        case kConfig:
          config(argument);
          break;
        case kEnable:
          enable(argument);
          break;
        case kDisable:
          disable();
          break;
        case kControl:
          control(argument);
          break;
        case kChunk:
          chunk(argument, input);
          break;
        case kDeviceRef:
          port_.setDeviceRef(argument & 1);
          break;
        case kSettings:
          settings(argument, input);
          break;
        case kDebug:
          ddxDebug = argument & 1;
          break;
      }
      checkState(opcode % 8);
    }
  }

 private:
  // Bit 0 makes the open fail, bit 1 picks the sink, bit 2 asks for the call through the record.
  // With argument 6, a bound record, an open port and a device reference, the expected calls are
  // close, open, close, and sink two is installed.
  void config(std::uint8_t argument) {
    port_.openResult = (argument & 1) ? -1 : 0;
    const int sinkId = argument & 2 ? 2 : 1;
    // Must come before the copy below, or a failed config would seem to have changed the host
    // words.
    harness_.device.hostWordA = harness_.device.hostWordB = kHostWord;
    const DeviceRecord before = harness_.device;
    const ByteRing ringBefore = *ring_;

    std::vector<PortCall> calls;
    if (model_.portOpen) calls.push_back(closeCall());
    const bool opens = port_.record.deviceRef != nullptr && port_.openResult == 0;
    if (port_.record.deviceRef != nullptr) calls.push_back(openCall());
    if (opens) calls.push_back(closeCall());

    // The host calls mscConfig first and, once bound, may call it again
    // through the record.
    const EventSink sink = sinkId == 1 ? sinkOne : sinkTwo;
    // Before the first success the record's config pointer is still null, so only mscConfig can be
    // called.
    const bool throughRecord = model_.bound && (argument & 4);
    const int result = throughRecord ? harness_.device.config(&harness_.device, sink)
                                     : mscConfig(&harness_.device, sink);
    expectCall("config", result, opens ? 0 : 1, calls, opens ? "" : kConfigFailed);
    // Closed on either outcome: an open port is closed first, and a successful open is closed
    // again.
    model_.portOpen = false;
    if (!opens) {
      MSC_FUZZ_CHECK(sameRecord(before, harness_.device),
                     "a failed config changed the device record");
      MSC_FUZZ_CHECK(std::memcmp(&ringBefore, ring_.get(), sizeof ringBefore) == 0,
                     "a failed config changed the ring");
      // The model keeps its binding, sink and pending bytes, so an already bound record must go on
      // working with its earlier sink.
      return;
    }
    const DeviceRecord &device = harness_.device;
    MSC_FUZZ_CHECK(device.config == mscConfig && device.enable && device.disable &&
                       device.control && device.processRawEvents && device.sink == sink,
                   "config did not install the entry points and the sink");
    MSC_FUZZ_CHECK(device.hostWordA == 0 && device.hostWordB == 0, "host words not cleared");
    MSC_FUZZ_CHECK(
        ring_->readPtr == ring_->data && ring_->writePtr == ring_->data && ring_->count == 0,
        "config did not reset the ring");
    for (const std::uint8_t byte : ring_->data) MSC_FUZZ_CHECK(byte == 0, "ring not zeroed");
    // Null until a config has succeeded, so the first success has nothing to compare with.
    if (installed_.config) {
      MSC_FUZZ_CHECK(device.enable == installed_.enable && device.disable == installed_.disable &&
                         device.control == installed_.control &&
                         device.processRawEvents == installed_.processRawEvents,
                     "a second config installed other entry points");
    }
    installed_ = device;
    model_.bound = true;
    model_.sinkId = sinkId;
    model_.pending.clear();
  }

  // Does nothing while unbound, as the record's enable pointer is null then. With the port already
  // open no open call is expected, so a failing openResult has no effect, and requests 0 and 6 are
  // still sent.
  void enable(std::uint8_t argument) {
    if (!model_.bound) return;
    port_.openResult = (argument & 1) ? -1 : 0;
    std::vector<PortCall> calls;
    bool opens = true;
    if (!model_.portOpen) {
      opens = port_.record.deviceRef != nullptr && port_.openResult == 0;
      if (port_.record.deviceRef != nullptr) calls.push_back(openCall());
    }
    if (opens) {
      calls.push_back(controlCall(0, expectedSettings(port_.settings), true));
      calls.push_back(controlCall(6));
    }
    const int result = harness_.device.enable(&harness_.device);
    expectCall("enable", result, opens ? 0 : 1, calls, opens ? "" : kEnableFailed);
    model_.portOpen = opens;
  }

  // Request 2 and the close are expected even when the port is already closed, so disabling twice
  // gives the same calls twice.
  void disable() {
    if (!model_.bound) return;
    const int result = harness_.device.disable(&harness_.device);
    expectCall("disable", result, 0, {controlCall(2), closeCall()}, "");
    model_.portOpen = false;
  }

  // Whatever the argument, the result must be 1 with no port call; only the message depends on
  // whether the port is open.
  void control(std::uint8_t argument) {
    if (!model_.bound) return;
    const int result = harness_.device.control(&harness_.device, argument, &port_);
    expectCall("control", result, 1, {}, model_.portOpen ? "" : kControlClosed);
  }

  void chunk(std::uint8_t argument, msc::fuzz::FuzzInput &input) {
    const int size = msc::fuzz::chunkSize(argument);
    std::size_t got = 0;
    // Taken before the bound test, so the bytes a chunk uses up do not depend on the model's
    // state.
    const std::uint8_t *start = input.bytes(size > 0 ? static_cast<std::size_t>(size) : 0, &got);
    if (!model_.bound) return;
    // A short input shrinks a positive size to what was there; zero and negative sizes go to the
    // driver as they are, with an empty buffer.
    const int sent = size > 0 ? static_cast<int>(got) : size;
    std::unique_ptr<std::uint8_t[]> bytes(new std::uint8_t[got]);
    std::memcpy(bytes.get(), start, got);

    // Decoding pending and new bytes together gives what the driver must reach across calls. Three
    // pending bytes that begin a packet plus four new ones make seven: one event, and two bytes
    // pending.
    std::vector<std::uint8_t> stream = model_.pending;
    stream.insert(stream.end(), bytes.get(), bytes.get() + got);
    const msc::fuzz::ReferenceDecoding decoding =
        msc::fuzz::decodeWhole(stream.data(), stream.size());
    harness_.expectedEvents = decoding.events;
    harness_.delivered = 0;
    harness_.sinkThatShouldRun = model_.sinkId;

    const int result =
        harness_.device.processRawEvents(&harness_.device, nullptr, sent, bytes.get());
    const std::vector<std::string> dump =
        ddxDebug ? msc::test_host::expectedDump(sent, bytes.get()) : std::vector<std::string>{};
    expectCall("processRawEvents", result, 0, {}, "", &dump);
    MSC_FUZZ_CHECK(harness_.delivered == decoding.events.size(), "%zu events, want %zu",
                   harness_.delivered, decoding.events.size());
    model_.pending.assign(stream.begin() + decoding.pendingFrom, stream.end());
  }

  // Up to 200 bytes, so that some texts pass the 127-character cut. Zero bytes become 'x', since a
  // NUL would end the text early for a reader of C strings while expectedSettings() goes by
  // length.
  void settings(std::uint8_t argument, msc::fuzz::FuzzInput &input) {
    std::size_t got = 0;
    const std::uint8_t *start = input.bytes(argument % 201, &got);
    std::string text;
    for (std::size_t i = 0; i < got; ++i) text += static_cast<char>(start[i] ? start[i] : 'x');
    port_.setSettings(text);
  }

  // Checks the result, then the port calls in order, then the printed lines, with any dump lines
  // before the message. Taking the messages also empties the store for the next operation.
  void expectCall(const char *name, int result, int wantResult, const std::vector<PortCall> &calls,
                  const std::string &message, const std::vector<std::string> *lines = nullptr) {
    MSC_FUZZ_CHECK(result == wantResult, "%s returned %d, want %d", name, result, wantResult);
    MSC_FUZZ_CHECK(port_.calls == calls, "%s called %s, want %s", name,
                   msc::test_host::describe(port_.calls).c_str(),
                   msc::test_host::describe(calls).c_str());
    const std::vector<std::string> printed = msc::test_host::takeMessages();
    std::vector<std::string> want;
    if (lines != nullptr) want = *lines;
    if (!message.empty()) want.push_back(message);
    MSC_FUZZ_CHECK(printed == want, "%s printed %zu lines (first \"%s\"), want %zu", name,
                   printed.size(), printed.empty() ? "" : printed[0].c_str(), want.size());
  }

  // After every operation: the port is where the tables put it, and the ring
  // is sound and holds exactly the bytes left pending.
  void checkState(int operation) {
    MSC_FUZZ_CHECK(port_.isOpen() == model_.portOpen, "after operation %d the port is %s",
                   operation, port_.isOpen() ? "open" : "closed");
    const std::string fault = msc::fuzz::ringFault(*ring_);
    MSC_FUZZ_CHECK(fault.empty(), "ring after operation %d: %s", operation, fault.c_str());
    // Until a config succeeds the ring's contents are the host's, so only its soundness is
    // checked.
    if (!model_.bound) return;
    MSC_FUZZ_CHECK(msc::fuzz::heldBytes(*ring_) == model_.pending,
                   "after operation %d: %d bytes pending, want %zu", operation, ring_->count,
                   model_.pending.size());
  }

  FakePort port_;
  std::unique_ptr<ByteRing> ring_;
  Harness harness_;
  Model model_;
  // The record as the last successful config left it.
  DeviceRecord installed_{};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  msc::fuzz::FuzzInput input(data, size);
  // The debug flag and the stored messages outlive a run, so both are reset; otherwise a result
  // could depend on the input before it.
  ddxDebug = 0;
  msc::test_host::takeMessages();
  Session session(input.byte() & 1);
  session.run(input);
  return 0;
}
