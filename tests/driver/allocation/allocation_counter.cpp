// SPDX-License-Identifier: MIT
// Counts heap allocations between start and stop by wrapping malloc and operator new.
#include "allocation_counter.hpp"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

std::atomic<bool> counting{false};
std::atomic<long> allocations{0};

void noteAllocation() {
  if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

namespace msc::memory {

void startCounting() {
  allocations.store(0);
  counting.store(true);
}

long stopCounting() {
  counting.store(false);
  return allocations.load();
}

}  // namespace msc::memory

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MSC_UNDER_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define MSC_UNDER_ASAN 1
#endif

#ifdef MSC_UNDER_ASAN
// AddressSanitizer owns malloc and operator new; replacing them would mix
// two allocators. Its allocator reports every allocation to a hook instead.
// Declared here: gcc's runtime has the function but ships no header for it.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onAllocation)(const volatile void *,
                                                                              std::size_t),
                                                         void (*onFree)(const volatile void *));

namespace {

void onAllocation(const volatile void *, std::size_t) { noteAllocation(); }
void onFree(const volatile void *) {}
[[maybe_unused]] const int hooksInstalled =
    __sanitizer_install_malloc_and_free_hooks(onAllocation, onFree);

}  // namespace

#else
// Every allocation of the process, the driver's shared library included,
// comes through these definitions, which hand the work to glibc's own.
extern "C" {
void *__libc_malloc(std::size_t size);
void *__libc_calloc(std::size_t count, std::size_t size);
void *__libc_realloc(void *pointer, std::size_t size);
void *__libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void *pointer);

void *malloc(std::size_t size) {
  noteAllocation();
  return __libc_malloc(size);
}

void *calloc(std::size_t count, std::size_t size) {
  noteAllocation();
  return __libc_calloc(count, size);
}

void *realloc(void *pointer, std::size_t size) {
  noteAllocation();
  return __libc_realloc(pointer, size);
}

void *aligned_alloc(std::size_t alignment, std::size_t size) {
  noteAllocation();
  return __libc_memalign(alignment, size);
}

int posix_memalign(void **result, std::size_t alignment, std::size_t size) {
  noteAllocation();
  if (alignment % sizeof(void *) != 0 || (alignment & (alignment - 1)) != 0) return 22;  // EINVAL
  void *pointer = __libc_memalign(alignment, size);
  if (pointer == nullptr) return 12;  // ENOMEM
  *result = pointer;
  return 0;
}
}

namespace {

void *allocate(std::size_t size, std::size_t alignment) {
  noteAllocation();
  if (size == 0) size = 1;
  void *pointer = alignment <= alignof(std::max_align_t) ? __libc_malloc(size)
                                                         : __libc_memalign(alignment, size);
  if (pointer == nullptr) throw std::bad_alloc();
  return pointer;
}

void *allocateNoThrow(std::size_t size, std::size_t alignment) noexcept {
  try {
    return allocate(size, alignment);
  } catch (const std::bad_alloc &) {
    return nullptr;
  }
}

constexpr std::size_t kPlain = alignof(std::max_align_t);

}  // namespace

void *operator new(std::size_t size) { return allocate(size, kPlain); }
void *operator new[](std::size_t size) { return allocate(size, kPlain); }
void *operator new(std::size_t size, const std::nothrow_t &) noexcept {
  return allocateNoThrow(size, kPlain);
}
void *operator new[](std::size_t size, const std::nothrow_t &) noexcept {
  return allocateNoThrow(size, kPlain);
}
void *operator new(std::size_t size, std::align_val_t alignment) {
  return allocate(size, static_cast<std::size_t>(alignment));
}
void *operator new[](std::size_t size, std::align_val_t alignment) {
  return allocate(size, static_cast<std::size_t>(alignment));
}

void operator delete(void *pointer) noexcept { __libc_free(pointer); }
void operator delete[](void *pointer) noexcept { __libc_free(pointer); }
void operator delete(void *pointer, std::size_t) noexcept { __libc_free(pointer); }
void operator delete[](void *pointer, std::size_t) noexcept { __libc_free(pointer); }
void operator delete(void *pointer, std::align_val_t) noexcept { __libc_free(pointer); }
void operator delete[](void *pointer, std::align_val_t) noexcept { __libc_free(pointer); }
void operator delete(void *pointer, std::size_t, std::align_val_t) noexcept {
  __libc_free(pointer);
}
void operator delete[](void *pointer, std::size_t, std::align_val_t) noexcept {
  __libc_free(pointer);
}
#endif
