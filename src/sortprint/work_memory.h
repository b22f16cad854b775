// The memory of one report's large blocks: the catalogue's records as read
// and the tables of the sort. They are needed together and all at once, and
// are given up together when the run ends, so they are taken one after the
// other from one block of address space and never handed back one by one.
// The block asks the host for large pages: a whole catalogue and its sort
// tables then cost the host one or two page faults instead of some
// hundreds, which on a short run is a good part of its time.
#pragma once

#include <cstddef>
#include <memory_resource>

namespace vx {

class WorkMemory final : public std::pmr::memory_resource {
 public:
  // `reserve`: the address space set aside (nothing of it is in use until
  // it is touched). What does not fit is taken from the heap.
  explicit WorkMemory(size_t reserve = size_t{64} << 20);
  ~WorkMemory() override;
  WorkMemory(const WorkMemory&) = delete;
  WorkMemory& operator=(const WorkMemory&) = delete;

  // Where the next block would begin: blocks taken after a mark are all
  // given back at once by rewind(mark), which the caller does only once
  // none of them is in use any more.
  size_t mark() const { return used_; }
  void rewind(size_t mark) {
    if (mark < used_) used_ = mark;
  }
  // Everything taken from the block is free again.
  void clear() { used_ = 0; }

  // The bytes of the block in use.
  size_t used() const { return used_; }
  // Whether the block at p was taken from the reserved space.
  bool holds(const void* p) const {
    const char* c = static_cast<const char*>(p);
    return base_ && c >= base_ && c < base_ + size_;
  }

 private:
  void* do_allocate(size_t bytes, size_t alignment) override;
  void do_deallocate(void* p, size_t bytes, size_t alignment) override;
  bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override {
    return this == &other;
  }
  bool reserveSpace();

  char* mapping_ = nullptr;  // as the host gave it
  size_t mapping_size_ = 0;
  char* base_ = nullptr;     // its first large-page boundary
  size_t size_ = 0;          // usable from base_
  size_t used_ = 0;
  size_t reserve_;
  bool tried_ = false;
};

}  // namespace vx
