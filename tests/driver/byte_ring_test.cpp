// The ring's own edges, through its own header: empty, full, wrap-around.
#include "byte_ring.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <vector>

namespace {

using msc::ring::append;
using msc::ring::drain;
using msc::ring::peek;
using msc::ring::reset;
using msc::ring::take;

std::ptrdiff_t position(const ByteRing &ring, const std::uint8_t *pointer) {
  return pointer - ring.data;
}

// Pointers and count must agree: writePtr is count positions ahead of readPtr.
void expectConsistent(const ByteRing &ring) {
  ASSERT_GE(ring.count, 0);
  ASSERT_LE(ring.count, MSC_RING_CAPACITY);
  ASSERT_GE(position(ring, ring.readPtr), 0);
  ASSERT_LT(position(ring, ring.readPtr), MSC_RING_CAPACITY);
  EXPECT_EQ((position(ring, ring.readPtr) + ring.count) % MSC_RING_CAPACITY,
            position(ring, ring.writePtr));
}

class ByteRingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Garbage first, so reset has something to clear.
    std::iota(std::begin(ring.data), std::end(ring.data), std::uint8_t{1});
    reset(ring);
  }

  // Moves both pointers to `at` with the ring empty.
  void startAt(int at) {
    for (int i = 0; i < at; ++i) append(ring, 0);
    for (int i = 0; i < at; ++i) ASSERT_TRUE(take(ring, window, 1));
    ASSERT_EQ(position(ring, ring.readPtr), at);
  }

  ByteRing ring;
  std::uint8_t window[8] = {};
};

TEST_F(ByteRingTest, ResetClearsStorageAndEmpties) {
  for (std::uint8_t byte : ring.data) ASSERT_EQ(byte, 0);
  EXPECT_EQ(ring.count, 0);
  EXPECT_EQ(ring.readPtr, ring.data);
  EXPECT_EQ(ring.writePtr, ring.data);
  EXPECT_EQ(peek(ring, window, 5), 0);
  EXPECT_FALSE(take(ring, window, 1));
}

TEST_F(ByteRingTest, TakeIsAllOrNothing) {
  for (std::uint8_t byte : {1, 2, 3, 4}) append(ring, byte);
  EXPECT_FALSE(take(ring, window, 5));
  EXPECT_EQ(ring.count, 4);
  EXPECT_EQ(peek(ring, window, 5), 4);
  EXPECT_EQ(std::vector<std::uint8_t>(window, window + 4), (std::vector<std::uint8_t>{1, 2, 3, 4}));
  EXPECT_EQ(ring.count, 4) << "peek must not remove";
  ASSERT_TRUE(take(ring, window, 4));
  EXPECT_EQ(std::vector<std::uint8_t>(window, window + 4), (std::vector<std::uint8_t>{1, 2, 3, 4}));
  EXPECT_EQ(ring.count, 0);
  expectConsistent(ring);
}

TEST_F(ByteRingTest, FillsToCapacityThenDropsAndKeepsOrder) {
  for (int i = 0; i < MSC_RING_CAPACITY; ++i) append(ring, static_cast<std::uint8_t>(i * 7));
  EXPECT_EQ(ring.count, MSC_RING_CAPACITY);
  EXPECT_EQ(ring.writePtr, ring.data) << "writePtr wraps back to position 0";
  EXPECT_EQ(ring.readPtr, ring.writePtr) << "full: the pointers meet";
  append(ring, 0xAA);
  EXPECT_EQ(ring.count, MSC_RING_CAPACITY) << "the 8193rd byte is dropped";
  for (int i = 0; i < MSC_RING_CAPACITY; ++i) {
    ASSERT_TRUE(take(ring, window, 1));
    ASSERT_EQ(window[0], static_cast<std::uint8_t>(i * 7)) << "at byte " << i;
  }
  EXPECT_EQ(ring.readPtr, ring.data);
  EXPECT_EQ(ring.writePtr, ring.data);
  EXPECT_FALSE(take(ring, window, 1));
}

TEST_F(ByteRingTest, PeekAndTakeAcrossTheWrap) {
  startAt(MSC_RING_CAPACITY - 2);
  for (std::uint8_t byte : {10, 11, 12, 13, 14}) append(ring, byte);
  expectConsistent(ring);
  EXPECT_EQ(position(ring, ring.writePtr), 3);

  ASSERT_EQ(peek(ring, window, 5), 5);
  EXPECT_EQ(std::vector<std::uint8_t>(window, window + 5),
            (std::vector<std::uint8_t>{10, 11, 12, 13, 14}));
  EXPECT_EQ(position(ring, ring.readPtr), MSC_RING_CAPACITY - 2) << "peek must not move readPtr";

  ASSERT_TRUE(take(ring, window, 3));
  EXPECT_EQ(std::vector<std::uint8_t>(window, window + 3), (std::vector<std::uint8_t>{10, 11, 12}));
  EXPECT_EQ(position(ring, ring.readPtr), 1);
  EXPECT_EQ(ring.count, 2);
  expectConsistent(ring);
}

TEST_F(ByteRingTest, DrainEmptiesAndLeavesAnEmptyRingAlone) {
  drain(ring);
  EXPECT_EQ(ring.count, 0);
  EXPECT_EQ(ring.readPtr, ring.data);
  startAt(MSC_RING_CAPACITY - 1);
  for (std::uint8_t byte : {1, 2, 3}) append(ring, byte);
  drain(ring);
  EXPECT_EQ(ring.count, 0);
  EXPECT_EQ(position(ring, ring.readPtr), 2);
  expectConsistent(ring);
}

TEST_F(ByteRingTest, NegativeCountsTakeAndPeekNothing) {
  append(ring, 9);
  EXPECT_FALSE(take(ring, window, -1));
  EXPECT_EQ(peek(ring, window, -3), 0);
  EXPECT_EQ(ring.count, 1);
}

}  // namespace
