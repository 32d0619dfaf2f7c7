/* SPDX-License-Identifier: MIT */
/* The record handed to the host's sink for every decoded packet.
 * Compiles as C99, C11 and C++. */
#ifndef MSC_POINTER_EVENT_H
#define MSC_POINTER_EVENT_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum { MSC_EVENT_KIND_POINTER = 1, MSC_EVENT_LENGTH = 52 };

/* Button mask bits. Middle is 4 and right is 2, not the reverse. */
enum { MSC_BUTTON_LEFT = 1, MSC_BUTTON_RIGHT = 2, MSC_BUTTON_MIDDLE = 4 };

/* ABI: the layout of PointerEvent is part of libmscdriver.so.0's binary interface
 * (tests/driver/abi_layout_test.c writes it down); changing it means a new
 * soname and a new version node in driver/libmscdriver.map. */
typedef struct PointerEvent {
  int16_t kind;         /* MSC_EVENT_KIND_POINTER */
  int16_t length;       /* MSC_EVENT_LENGTH, the size of the whole record */
  int16_t dx;           /* X1 + X2 */
  int16_t dy;           /* -(Y1 + Y2): positive is downward */
  int16_t extra1;       /* 0 */
  int16_t extra2;       /* 0 */
  int32_t buttons;      /* MSC_BUTTON_* of the buttons held */
  uint8_t reserved[36]; /* zeroed in a decoder call that frames a packet, before its first */
} PointerEvent;

/* The layout is fixed: the host reads the record by these offsets. C99 has
 * no static assertion, so there a negative array size stops the build. */
#if defined(__cplusplus)
#define MSC_LAYOUT_CHECK(name, condition) static_assert(condition, #name)
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define MSC_LAYOUT_CHECK(name, condition) _Static_assert(condition, #name)
#else
#define MSC_LAYOUT_CHECK(name, condition) typedef char msc_layout_##name[(condition) ? 1 : -1]
#endif

MSC_LAYOUT_CHECK(size_is_52, sizeof(PointerEvent) == MSC_EVENT_LENGTH);
MSC_LAYOUT_CHECK(kind_at_0, offsetof(PointerEvent, kind) == 0);
MSC_LAYOUT_CHECK(length_at_2, offsetof(PointerEvent, length) == 2);
MSC_LAYOUT_CHECK(dx_at_4, offsetof(PointerEvent, dx) == 4);
MSC_LAYOUT_CHECK(dy_at_6, offsetof(PointerEvent, dy) == 6);
MSC_LAYOUT_CHECK(extra1_at_8, offsetof(PointerEvent, extra1) == 8);
MSC_LAYOUT_CHECK(extra2_at_10, offsetof(PointerEvent, extra2) == 10);
MSC_LAYOUT_CHECK(buttons_at_12, offsetof(PointerEvent, buttons) == 12);
MSC_LAYOUT_CHECK(reserved_at_16, offsetof(PointerEvent, reserved) == 16);

#undef MSC_LAYOUT_CHECK

#ifdef __cplusplus
}
#endif

#endif
