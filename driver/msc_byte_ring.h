/* SPDX-License-Identifier: MIT */
/* The byte ring that carries a device's byte stream from one decoder call to
 * the next. The host provides its storage; only the driver touches its
 * content. Compiles as C99, C11 and C++. */
#ifndef MSC_BYTE_RING_H
#define MSC_BYTE_RING_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum { MSC_RING_CAPACITY = 8192 };

/* ABI: the layout of ByteRing is part of libmscdriver.so.0's binary interface
 * (tests/driver/abi_layout_test.c writes it down); changing it means a new
 * soname and a new version node in driver/libmscdriver.map. */
typedef struct ByteRing {
  uint8_t *readPtr;  /* oldest byte held, the next to be taken */
  uint8_t *writePtr; /* where the next appended byte goes */
  int32_t count;     /* bytes held, 0..MSC_RING_CAPACITY */
  uint8_t data[MSC_RING_CAPACITY];
} ByteRing;

#ifdef __cplusplus
}
#endif

#endif
