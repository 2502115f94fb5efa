// Large blocks of memory straight from the operating system for the library's own allocators,
// and a call when a thread ends to settle what a thread kept.
#ifndef ORINLINK_PLATFORM_MEMORY_H
#define ORINLINK_PLATFORM_MEMORY_H

#include <cstddef>
#include <cstdint>

namespace orlk::os {

// `size` bytes of zeroed, readable and writable memory whose address is a multiple of
// `alignment` (a power of two, at least 64 KiB; `size` a multiple of it), or null when the system
// has none to give.
void* map_aligned(std::size_t size, std::size_t alignment);

// Gives a block from map_aligned back to the system.
void unmap_aligned(void* block, std::size_t size);

// The memory this process may use, in bytes: the installed physical memory, or less where the
// system limits the process (a cgroup's memory limit, an address-space limit); 0 when the
// system cannot tell.
std::uint64_t physical_memory();

// How much record memory one model load may take: ORINLINK_MODEL_MEMORY_LIMIT when it holds a
// positive number of bytes (a K, M or G after it multiplies by 1024, 1024² or 1024³), half of
// the memory the process may use (physical_memory) otherwise. A load that would pass it stops like
// a failed load, so that no file, however small it is compressed, can take the machine's memory.
std::uint64_t model_memory_bound();

// Makes `end(value)` run when a thread ends, for the value that the thread gave last through
// set_thread_end_value (none for a thread that gave none). Called once, before any value is set.
void on_thread_end(void (*end)(void* value));
void set_thread_end_value(void* value);

}  // namespace orlk::os

#endif  // ORINLINK_PLATFORM_MEMORY_H
