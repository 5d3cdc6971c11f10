// A memory resource that passes each request on to another and counts the bytes it has handed out
// and not yet taken back: under a pool, how much of the heap the pool holds. It has no lock of its
// own; it follows the rule of whatever owns it.
#pragma once

#include <cstddef>
#include <memory_resource>

class CountedResource : public std::pmr::memory_resource {
 public:
  explicit CountedResource(std::pmr::memory_resource* upstream = std::pmr::new_delete_resource())
      : upstream_(upstream) {}

  size_t bytes() const { return bytes_; }

 private:
  void* do_allocate(size_t bytes, size_t alignment) override {
    void* memory = upstream_->allocate(bytes, alignment);
    bytes_ += bytes;
    return memory;
  }
  void do_deallocate(void* memory, size_t bytes, size_t alignment) override {
    upstream_->deallocate(memory, bytes, alignment);
    bytes_ -= bytes;
  }
  bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override {
    return this == &other;
  }

  std::pmr::memory_resource* upstream_;
  size_t bytes_ = 0;
};
