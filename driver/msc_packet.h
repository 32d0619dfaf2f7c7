/* SPDX-License-Identifier: MIT */
/* The Mouse Systems packet as the mouse sends it: its length, its header
 * byte and the header's button bits. Compiles as C99, C11 and C++. */
#ifndef MSC_PACKET_H
#define MSC_PACKET_H

#ifdef __cplusplus
extern "C" {
#endif

/* A packet is a header byte and four signed movement bytes: X1, Y1, X2, Y2,
 * at these offsets. Its event moves X1 + X2 across and Y1 + Y2 up. */
enum {
  MSC_PACKET_HEADER = 0,
  MSC_PACKET_X1 = 1,
  MSC_PACKET_Y1 = 2,
  MSC_PACKET_X2 = 3,
  MSC_PACKET_Y2 = 4,
  MSC_PACKET_SIZE = 5
};

/* A byte is a header when (byte & MSC_HEADER_MASK) == MSC_HEADER_MARK, so
 * headers lie in 0x80..0x87. Data bytes carry no marker: one in that range
 * looks like a header too. */
enum { MSC_HEADER_MASK = 0xF8, MSC_HEADER_MARK = 0x80 };

/* The header's low three bits, one per button, are 1 while it is released
 * and 0 while it is pressed. PointerEvent.buttons (MSC_BUTTON_*) orders them
 * differently: left is bit 2 here and bit 0 there. */
enum {
  MSC_HEADER_RIGHT_RELEASED = 1,
  MSC_HEADER_MIDDLE_RELEASED = 2,
  MSC_HEADER_LEFT_RELEASED = 4,
  MSC_HEADER_BUTTON_BITS = 7
};

#ifdef __cplusplus
}
#endif

#endif
