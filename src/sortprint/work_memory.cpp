#include "sortprint/work_memory.h"

#include <sys/mman.h>

#include <cstdint>

namespace vx {

namespace {

constexpr size_t kLargePage = size_t{2} << 20;

}  // namespace

WorkMemory::WorkMemory(size_t reserve) : reserve_(reserve) {}

WorkMemory::~WorkMemory() {
  if (mapping_) ::munmap(mapping_, mapping_size_);
}

// The space is set aside at the first block asked for, so that a run that
// makes no report maps nothing.
bool WorkMemory::reserveSpace() {
  if (tried_) return base_ != nullptr;
  tried_ = true;
  if (reserve_ == 0) return false;
  const size_t size = reserve_ + kLargePage;
  void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) return false;
  mapping_ = static_cast<char*>(p);
  mapping_size_ = size;
  const uintptr_t at = reinterpret_cast<uintptr_t>(mapping_);
  base_ = reinterpret_cast<char*>((at + kLargePage - 1) & ~(kLargePage - 1));
  size_ = reserve_;
#ifdef MADV_HUGEPAGE
  // Only a wish: without large pages the block works the same.
  ::madvise(base_, size_, MADV_HUGEPAGE);
#endif
  return true;
}

void* WorkMemory::do_allocate(size_t bytes, size_t alignment) {
  if (reserveSpace()) {
    const size_t start = (used_ + alignment - 1) & ~(alignment - 1);
    if (start <= size_ && bytes <= size_ - start) {
      used_ = start + bytes;
      return base_ + start;
    }
  }
  return std::pmr::new_delete_resource()->allocate(bytes, alignment);
}

void WorkMemory::do_deallocate(void* p, size_t bytes, size_t alignment) {
  if (holds(p)) return;  // given back by rewind or clear
  std::pmr::new_delete_resource()->deallocate(p, bytes, alignment);
}

}  // namespace vx
