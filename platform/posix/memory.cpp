// Aligned blocks from mmap.
#include "platform/memory.h"

#include <pthread.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>

namespace orlk::os {
namespace {

// Transparent huge pages are asked for only where the build says so (ORINLINK_HUGE_PAGES). On
// the machines measured (bench/notes.md) the kernel's clearing of each fresh 2 MiB page cost
// far more than the page faults it saved: a load of a million triangles spent 1.1 s in the
// kernel with them and 0.3 s without.
void advise_huge_pages([[maybe_unused]] void* block, [[maybe_unused]] std::size_t size) {
#if defined(ORINLINK_HUGE_PAGES) && defined(MADV_HUGEPAGE)
    ::madvise(block, size, MADV_HUGEPAGE);  // a hint: refused where huge pages are off
#endif
}

// The pages of a fresh block are all about to be written: asking for them in one call saves a
// page fault per 4 KiB page. A hint only, refused by kernels older than 5.14.
void populate([[maybe_unused]] void* block, [[maybe_unused]] std::size_t size) {
#if defined(MADV_POPULATE_WRITE)
    ::madvise(block, size, MADV_POPULATE_WRITE);
#endif
}

}  // namespace

void* map_aligned(std::size_t size, std::size_t alignment) {
    // The alignment more, then the unaligned head and the tail beyond the block go back.
    const std::size_t span = size + alignment;
    void* const mapped =
        ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned =
        (start + alignment - 1) & ~(static_cast<std::uintptr_t>(alignment) - 1);
    const std::size_t head = aligned - start;
    if (head != 0) ::munmap(mapped, head);
    const std::size_t tail = span - head - size;
    if (tail != 0) ::munmap(reinterpret_cast<void*>(aligned + size), tail);
    void* const block = reinterpret_cast<void*>(aligned);
    advise_huge_pages(block, size);
    populate(block, size);
    return block;
}

void unmap_aligned(void* block, std::size_t size) { ::munmap(block, size); }

// The installed memory, or less where the process may use less: a cgroup's memory.max (as a
// container sets it) or an address-space limit.
std::uint64_t physical_memory() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) return 0;
    std::uint64_t usable = static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
    if (std::FILE* limit = std::fopen("/sys/fs/cgroup/memory.max", "r")) {
        unsigned long long bytes = 0;
        if (std::fscanf(limit, "%llu", &bytes) == 1 && bytes > 0 && bytes < usable) usable = bytes;
        std::fclose(limit);
    }
    rlimit space{};
    if (::getrlimit(RLIMIT_AS, &space) == 0 && space.rlim_cur != RLIM_INFINITY &&
        space.rlim_cur < usable)
        usable = space.rlim_cur;
    return usable;
}

namespace {
pthread_key_t threadEndKey;
}  // namespace

void on_thread_end(void (*end)(void* value)) { pthread_key_create(&threadEndKey, end); }

void set_thread_end_value(void* value) { pthread_setspecific(threadEndKey, value); }

}  // namespace orlk::os
