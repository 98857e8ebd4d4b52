// The replaced global operator new and delete of the benchmark binary: every allocation goes
// through here, counted only while counting is on. The benchmarks run on one thread.
#include "bench/count_allocations.h"

#include <cstdlib>
#include <new>

namespace bench {

namespace {

// Constant initialisation sets this false before any constructor of a static object runs, so an
// allocation made before main finds it ready and goes uncounted. Neither variable is atomic or
// locked, which holds only while one thread allocates.
bool counting = false;
std::uint64_t allocations = 0;

void* allocate(std::size_t size) {
  if (counting) ++allocations;
  // malloc(0) may return null, which would look like exhausted memory here, while operator new
  // must give a real pointer even for no bytes; so zero asks for one byte.
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}

void* allocateAligned(std::size_t size, std::align_val_t alignment) {
  if (counting) ++allocations;
  const auto align = static_cast<std::size_t>(alignment);
  // aligned_alloc wants a size that is a multiple of the alignment.
  const std::size_t rounded = (size + align - 1) / align * align;
  // 40 bytes aligned to 32 become (40 + 31) / 32 * 32 = 64. Size 0 rounds to 0, so one whole
  // alignment unit is asked for instead.
  if (void* memory = std::aligned_alloc(align, rounded == 0 ? align : rounded)) return memory;
  throw std::bad_alloc();
}

}  // namespace

void startCountingAllocations() {
  // A second start discards the count before it.
  allocations = 0;
  counting = true;
}

std::uint64_t stopCountingAllocations() {
  counting = false;
  return allocations;
}

}  // namespace bench

void* operator new(std::size_t size) {
  return bench::allocate(size);
}
void* operator new[](std::size_t size) {
  return bench::allocate(size);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
  return bench::allocateAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return bench::allocateAligned(size, alignment);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  // The nothrow forms report failure as null, so the exception ends here; the failed attempt has
  // still been counted.
  try {
    return bench::allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return bench::allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void operator delete(void* memory) noexcept {
  // Memory from malloc and from aligned_alloc is both given back by free, so no form of delete
  // needs the size or the alignment.
  std::free(memory);
}
void operator delete[](void* memory) noexcept {
  std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
  std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
  std::free(memory);
}
void operator delete(void* memory, std::align_val_t) noexcept {
  std::free(memory);
}
void operator delete[](void* memory, std::align_val_t) noexcept {
  std::free(memory);
}
void operator delete(void* memory, std::size_t, std::align_val_t) noexcept {
  std::free(memory);
}
void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept {
  std::free(memory);
}
