// Aligned blocks from VirtualAlloc.
#include "platform/memory.h"

#include <cstdint>

#include "orinlink/win32.h"

namespace orlk::os {

// VirtualAlloc aligns to 64 KiB only: a larger alignment is found by reserving the size and the
// alignment more, releasing it and taking the aligned part of that range, again should another
// thread take the range in between.
void* map_aligned(std::size_t size, std::size_t alignment) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        void* const probe = VirtualAlloc(nullptr, size + alignment, MEM_RESERVE, PAGE_NOACCESS);
        if (probe == nullptr) return nullptr;
        const auto start = reinterpret_cast<std::uintptr_t>(probe);
        const std::uintptr_t aligned =
            (start + alignment - 1) & ~(static_cast<std::uintptr_t>(alignment) - 1);
        VirtualFree(probe, 0, MEM_RELEASE);
        void* const block = VirtualAlloc(reinterpret_cast<void*>(aligned), size,
                                         MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
        if (block != nullptr) return block;
    }
    return nullptr;
}

void unmap_aligned(void* block, std::size_t) { VirtualFree(block, 0, MEM_RELEASE); }

std::uint64_t physical_memory() {
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    if (!GlobalMemoryStatusEx(&status)) return 0;
    return status.ullTotalPhys;
}

// Fiber-local storage: its callback runs when a thread ends, as a POSIX key's destructor does.
namespace {
DWORD threadEndIndex = FLS_OUT_OF_INDEXES;
void (*threadEnd)(void*) = nullptr;

VOID WINAPI run_thread_end(PVOID value) {
    if (value != nullptr && threadEnd != nullptr) threadEnd(value);
}
}  // namespace

void on_thread_end(void (*end)(void* value)) {
    threadEnd = end;
    threadEndIndex = FlsAlloc(run_thread_end);
}

void set_thread_end_value(void* value) {
    if (threadEndIndex != FLS_OUT_OF_INDEXES) FlsSetValue(threadEndIndex, value);
}

}  // namespace orlk::os
