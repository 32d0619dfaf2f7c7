/* The record handed to the host's sink for every decoded packet.
 * Compiles as C11 and as C++. */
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

typedef struct PointerEvent {
  int16_t kind;         /* MSC_EVENT_KIND_POINTER */
  int16_t length;       /* MSC_EVENT_LENGTH, the size of the whole record */
  int16_t dx;           /* X1 + X2 */
  int16_t dy;           /* -(Y1 + Y2): positive is downward */
  int16_t extra1;       /* 0 */
  int16_t extra2;       /* 0 */
  int32_t buttons;      /* MSC_BUTTON_* of the buttons held */
  uint8_t reserved[36]; /* zeroed once per decoder call */
} PointerEvent;

#ifdef __cplusplus
#define MSC_STATIC_ASSERT(condition, message) static_assert(condition, message)
#else
#define MSC_STATIC_ASSERT(condition, message) _Static_assert(condition, message)
#endif

MSC_STATIC_ASSERT(sizeof(PointerEvent) == MSC_EVENT_LENGTH, "PointerEvent is 52 bytes");
MSC_STATIC_ASSERT(offsetof(PointerEvent, kind) == 0, "kind at 0");
MSC_STATIC_ASSERT(offsetof(PointerEvent, length) == 2, "length at 2");
MSC_STATIC_ASSERT(offsetof(PointerEvent, dx) == 4, "dx at 4");
MSC_STATIC_ASSERT(offsetof(PointerEvent, dy) == 6, "dy at 6");
MSC_STATIC_ASSERT(offsetof(PointerEvent, extra1) == 8, "extra1 at 8");
MSC_STATIC_ASSERT(offsetof(PointerEvent, extra2) == 10, "extra2 at 10");
MSC_STATIC_ASSERT(offsetof(PointerEvent, buttons) == 12, "buttons at 12");
MSC_STATIC_ASSERT(offsetof(PointerEvent, reserved) == 16, "36 bytes after buttons");

#undef MSC_STATIC_ASSERT

#ifdef __cplusplus
}
#endif

#endif
