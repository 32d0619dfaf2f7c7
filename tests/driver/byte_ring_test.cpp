// SPDX-License-Identifier: MIT
// The ring's own edges, through its own header: empty, full, wrap-around.
#include "byte_ring.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <vector>

namespace {

using msc::ring::reset;
using msc::ring::take;

void append(ByteRing &ring, std::vector<std::uint8_t> bytes) {
  msc::ring::append(ring, bytes.data(), static_cast<int>(bytes.size()));
}

// The bytes held, front first, read straight from the storage.
std::vector<std::uint8_t> held(const ByteRing &ring) {
  std::vector<std::uint8_t> bytes;
  const std::ptrdiff_t start = ring.readPtr - ring.data;
  for (int i = 0; i < ring.count; ++i) bytes.push_back(ring.data[(start + i) % MSC_RING_CAPACITY]);
  return bytes;
}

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
    append(ring, std::vector<std::uint8_t>(static_cast<std::size_t>(at), 0));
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
  EXPECT_FALSE(take(ring, window, 1));
}

TEST_F(ByteRingTest, TakeIsAllOrNothing) {
  append(ring, {1, 2, 3, 4});
  EXPECT_FALSE(take(ring, window, 5));
  EXPECT_EQ(held(ring), (std::vector<std::uint8_t>{1, 2, 3, 4}))
      << "a refused take removes nothing";
  ASSERT_TRUE(take(ring, window, 4));
  EXPECT_EQ(std::vector<std::uint8_t>(window, window + 4), (std::vector<std::uint8_t>{1, 2, 3, 4}));
  EXPECT_EQ(ring.count, 0);
  expectConsistent(ring);
}

TEST_F(ByteRingTest, FillsToCapacityThenDropsAndKeepsOrder) {
  std::vector<std::uint8_t> bytes;
  for (int i = 0; i < MSC_RING_CAPACITY + 3; ++i) bytes.push_back(static_cast<std::uint8_t>(i * 7));
  // Two appends, the second overflowing: only what finds room is stored.
  append(ring, std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 100));
  append(ring, std::vector<std::uint8_t>(bytes.begin() + 100, bytes.end()));
  EXPECT_EQ(ring.count, MSC_RING_CAPACITY);
  EXPECT_EQ(ring.writePtr, ring.data) << "writePtr wraps back to position 0";
  EXPECT_EQ(ring.readPtr, ring.writePtr) << "full: the pointers meet";
  append(ring, {0xAA});
  EXPECT_EQ(ring.count, MSC_RING_CAPACITY) << "a byte that finds the ring full is dropped";
  for (int i = 0; i < MSC_RING_CAPACITY; ++i) {
    ASSERT_TRUE(take(ring, window, 1));
    ASSERT_EQ(window[0], static_cast<std::uint8_t>(i * 7)) << "at byte " << i;
  }
  EXPECT_EQ(ring.readPtr, ring.data);
  EXPECT_EQ(ring.writePtr, ring.data);
  EXPECT_FALSE(take(ring, window, 1));
}

TEST_F(ByteRingTest, AppendAndTakeAcrossTheWrap) {
  startAt(MSC_RING_CAPACITY - 2);
  append(ring, {10, 11, 12, 13, 14});
  expectConsistent(ring);
  EXPECT_EQ(position(ring, ring.writePtr), 3);
  EXPECT_EQ(ring.data[MSC_RING_CAPACITY - 1], 11);
  EXPECT_EQ(ring.data[0], 12) << "the third byte wraps to position 0";

  ASSERT_TRUE(take(ring, window, 3));
  EXPECT_EQ(std::vector<std::uint8_t>(window, window + 3), (std::vector<std::uint8_t>{10, 11, 12}));
  EXPECT_EQ(position(ring, ring.readPtr), 1);
  EXPECT_EQ(ring.count, 2);
  expectConsistent(ring);
}

// The front of a packet leaves across the wrap; the bytes behind it stay.
TEST_F(ByteRingTest, FrontOfFiveAcrossTheWrapRemovesOnlyItsBytes) {
  startAt(MSC_RING_CAPACITY - 3);
  append(ring, {0x80, 1, 2, 3, 0x87, 5});
  msc::ring::takeFrontOfFive(ring, window, 4);
  EXPECT_EQ(std::vector<std::uint8_t>(window, window + 4),
            (std::vector<std::uint8_t>{0x80, 1, 2, 3}));
  EXPECT_EQ(position(ring, ring.readPtr), 1);
  EXPECT_EQ(held(ring), (std::vector<std::uint8_t>{0x87, 5}));
  expectConsistent(ring);
}

TEST_F(ByteRingTest, NegativeCountsStoreAndTakeNothing) {
  append(ring, {9});
  EXPECT_FALSE(take(ring, window, -1));
  const std::uint8_t more[] = {1, 2};
  msc::ring::append(ring, more, -2);
  EXPECT_EQ(held(ring), (std::vector<std::uint8_t>{9}));
  expectConsistent(ring);
}

}  // namespace
