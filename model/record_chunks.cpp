// Record memory: chunks filled per thread by bumping a pointer, each with a count of the records
// alive in it; and every record type's operator new and delete.
#include "model/record_chunks.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <type_traits>

#include "orinlink/model.h"
#include "platform/memory.h"

namespace orlk::model {
namespace {

#if defined(__ELF__)
#define ORLK_FAST_TLS __attribute__((tls_model("initial-exec")))
#else
#define ORLK_FAST_TLS
#endif

// At the start of every block. While a thread fills the chunk, `live` holds kFilling less the
// records deleted so far; the filling thread counts what it makes on its own, and settles both
// when it moves on. Afterwards `live` is the number of records alive in the chunk.
struct alignas(64) ChunkHeader {
    std::atomic<std::uint64_t> live;
    std::size_t bytes;  // the block's length
};

constexpr std::uint64_t kFilling = std::uint64_t{1} << 62;
constexpr std::size_t kLargestInChunk = kChunkBytes / 4;

std::atomic<std::size_t> blocksMapped{0};

}  // namespace

// What a load's records may still take; shared by the load's threads.
struct RecordBudget::Account {
    std::atomic<std::uint64_t> left;
};

namespace {

thread_local RecordBudget::Account* threadBudget ORLK_FAST_TLS = nullptr;

void charge(std::size_t bytes) {
    RecordBudget::Account* const account = threadBudget;
    if (account == nullptr) return;
    std::uint64_t left = account->left.load(std::memory_order_relaxed);
    do {
        if (bytes > left) throw RecordsOverBudget();
    } while (!account->left.compare_exchange_weak(left, left - bytes, std::memory_order_relaxed));
}

// The header of a fresh block, which counts `live` records.
ChunkHeader* start_block(void* block, std::size_t bytes, std::uint64_t live) {
    blocksMapped.fetch_add(1, std::memory_order_relaxed);
    auto* const header = ::new (block) ChunkHeader{};
    header->live.store(live, std::memory_order_relaxed);
    header->bytes = bytes;
    return header;
}

ChunkHeader* map_block(std::size_t bytes, std::uint64_t live) {
    charge(bytes);
    void* const block = orlk::os::map_aligned(bytes, kChunkBytes);
    if (block == nullptr) throw std::bad_alloc();
    return start_block(block, bytes, live);
}

void unmap_block(ChunkHeader* header) {
    const std::size_t bytes = header->bytes;
    header->~ChunkHeader();
    orlk::os::unmap_aligned(header, bytes);
    blocksMapped.fetch_sub(1, std::memory_order_relaxed);
}

// Takes `count` from a block's live count; the one who takes the last gives the block back.
void drop(ChunkHeader* header, std::uint64_t count) {
    if (header->live.fetch_sub(count, std::memory_order_acq_rel) == count) unmap_block(header);
}

// A ring of blocks mapped and filled ahead by a helper thread (ChunkSupply).
}  // namespace

struct ChunkSupply::Ring {
    static constexpr std::size_t kAhead = 1;  // one chunk ahead keeps ahead of a load

    std::mutex mutex;
    std::condition_variable changed;
    std::deque<void*> ready;
    bool stopping = false;
    bool failed = false;  // the system gave no more memory: blocks are made by the taker
    std::thread thread;

    void run() {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            changed.wait(lock, [&] { return stopping || ready.size() < kAhead; });
            if (stopping) return;
            lock.unlock();
            void* const block = orlk::os::map_aligned(kChunkBytes, kChunkBytes);
            lock.lock();
            if (block == nullptr) {
                failed = true;
                changed.notify_all();
                return;
            }
            ready.push_back(block);
            changed.notify_all();
        }
    }

    // A block made ahead, or null when the helper has stopped making them.
    void* take() {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return !ready.empty() || failed || stopping; });
        if (ready.empty()) return nullptr;
        void* const block = ready.front();
        ready.pop_front();
        changed.notify_all();
        return block;
    }

    void stop() {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
            changed.notify_all();
        }
        if (thread.joinable()) thread.join();
        for (void* block : ready) orlk::os::unmap_aligned(block, kChunkBytes);
        ready.clear();
    }
};

namespace {

thread_local ChunkSupply::Ring* threadSupply ORLK_FAST_TLS = nullptr;

// A chunk-sized block for a record chunk: from the calling thread's supply when it has one.
ChunkHeader* supplied_block(std::size_t bytes, std::uint64_t live) {
    ChunkSupply::Ring* const supply = threadSupply;
    if (supply == nullptr) return map_block(bytes, live);
    charge(bytes);
    void* block = supply->take();
    if (block == nullptr) block = orlk::os::map_aligned(bytes, kChunkBytes);
    if (block == nullptr) throw std::bad_alloc();
    return start_block(block, bytes, live);
}

// The chunk that a thread fills, made for the thread on its first record and settled when the
// thread ends. The thread reaches it through a plain pointer, which costs no initialisation
// check; the platform's thread-end call (not a destructor of thread-local storage, which not
// every runtime runs reliably in a library) settles it.
struct Filler {
    char* next = nullptr;
    char* end = nullptr;
    ChunkHeader* chunk = nullptr;
    std::uint64_t made = 0;  // records made in `chunk`

    // Settles the chunk: what was made in it stands in the count from now on.
    void move_on() {
        ChunkHeader* const settled = chunk;
        const std::uint64_t count = made;
        next = end = nullptr;
        chunk = nullptr;
        made = 0;
        if (settled != nullptr) drop(settled, kFilling - count);
    }

    void start_chunk() {
        ChunkHeader* const fresh = supplied_block(kChunkBytes, kFilling);
        move_on();
        chunk = fresh;
        next = reinterpret_cast<char*>(fresh) + sizeof(ChunkHeader);
        end = reinterpret_cast<char*>(fresh) + kChunkBytes;
    }
};

thread_local Filler* threadFiller ORLK_FAST_TLS = nullptr;

void settle_at_thread_end(void* value) {
    auto* const filler = static_cast<Filler*>(value);
    filler->move_on();
    delete filler;
}

Filler& this_threads_filler() {
    Filler* filler = threadFiller;
    if (filler == nullptr) {
        static const bool registered = (orlk::os::on_thread_end(settle_at_thread_end), true);
        (void)registered;
        filler = threadFiller = new Filler;
        orlk::os::set_thread_end_value(filler);
    }
    return *filler;
}

char* aligned(char* p, std::size_t alignment) {
    const auto address = reinterpret_cast<std::uintptr_t>(p);
    return reinterpret_cast<char*>((address + alignment - 1) & ~(alignment - 1));
}

// A record too large to share a chunk: a block of its own, whose header counts it alone.
void* allocate_alone(std::size_t size) {
    const std::size_t bytes =
        (sizeof(ChunkHeader) + size + kChunkBytes - 1) / kChunkBytes * kChunkBytes;
    if (bytes < size) throw std::bad_alloc();  // the size wrapped round
    ChunkHeader* const header = map_block(bytes, 1);
    return reinterpret_cast<char*>(header) + sizeof(ChunkHeader);
}

}  // namespace

void* allocate_record(std::size_t size) {
    if (size == 0) size = 1;
    if (size > kLargestInChunk) return allocate_alone(size);
    const std::size_t alignment = size % 16 == 0 ? 16 : 8;
    Filler& f = this_threads_filler();
    char* record = aligned(f.next, alignment);
    if (f.chunk == nullptr || static_cast<std::size_t>(f.end - record) < size) {
        f.start_chunk();
        record = aligned(f.next, alignment);
    }
    f.next = record + size;
    ++f.made;
    return record;
}

void release_record(void* record) noexcept {
    if (record == nullptr) return;
    const auto address = reinterpret_cast<std::uintptr_t>(record);
    auto* const header = reinterpret_cast<ChunkHeader*>(address & ~(kChunkBytes - 1));
    drop(header, 1);
}

bool load_threads_allowed() {
    const char* const setting = std::getenv("ORINLINK_LOAD_THREADS");
    if (setting != nullptr && setting[0] == '1' && setting[1] == '\0') return false;
    return std::thread::hardware_concurrency() > 1;
}

ChunkSupply::ChunkSupply() : outer_(threadSupply) {
    if (!load_threads_allowed()) return;
    try {
        auto ring = std::make_unique<Ring>();
        ring->thread = std::thread([r = ring.get()] { r->run(); });
        ring_ = std::move(ring);
        threadSupply = ring_.get();
    } catch (...) {
        // No thread to be had: the chunks are made as before.
    }
}

ChunkSupply::~ChunkSupply() {
    if (!ring_) return;
    threadSupply = outer_;
    ring_->stop();
}

RecordBudget::RecordBudget(std::uint64_t bytes)
    : account_(std::make_unique<Account>()), outer_(threadBudget) {
    account_->left.store(bytes, std::memory_order_relaxed);
    threadBudget = account_.get();
}

RecordBudget::~RecordBudget() { threadBudget = outer_; }

RecordBudget::Account* current_budget() noexcept { return threadBudget; }

SharedBudget::SharedBudget(RecordBudget::Account* account) : outer_(threadBudget) {
    threadBudget = account;
}

SharedBudget::~SharedBudget() { threadBudget = outer_; }

void charge_record_bytes(std::size_t bytes) { charge(bytes); }

bool inside_budget() noexcept { return threadBudget != nullptr; }

std::size_t record_blocks_mapped() noexcept { return blocksMapped.load(std::memory_order_relaxed); }

std::size_t records_alive_in_this_threads_chunk() noexcept {
    const Filler* const f = threadFiller;
    if (f == nullptr || f->chunk == nullptr) return 0;
    const std::uint64_t deleted = kFilling - f->chunk->live.load(std::memory_order_acquire);
    return static_cast<std::size_t>(f->made - deleted);
}

void move_this_thread_on() noexcept {
    if (threadFiller != nullptr) threadFiller->move_on();
}

}  // namespace orlk::model

// The records' layouts are fixed: programs read them as they are.
#define ORLK_RECORD_MEMORY(Record)                                                              \
    static_assert(std::is_standard_layout_v<Record>);                                           \
    void* Record::operator new(std::size_t size) { return orlk::model::allocate_record(size); } \
    void Record::operator delete(void* record) noexcept { orlk::model::release_record(record); }

ORLK_RECORD_MEMORY(_tagModel)
ORLK_RECORD_MEMORY(_tagShell)
ORLK_RECORD_MEMORY(_tagFaces)
ORLK_RECORD_MEMORY(_tagFace)
ORLK_RECORD_MEMORY(_tagEdge)
ORLK_RECORD_MEMORY(_tagPoint)
ORLK_RECORD_MEMORY(_tagUV)
ORLK_RECORD_MEMORY(_tagTexture)
ORLK_RECORD_MEMORY(_tagMaterial)
ORLK_RECORD_MEMORY(_tagRGB)

// On 64-bit systems the records take the sizes that programs were built with.
#if UINTPTR_MAX == UINT64_MAX
static_assert(sizeof(_tagModel) == 40 && sizeof(_tagShell) == 72 && sizeof(_tagFaces) == 48);
static_assert(sizeof(_tagFace) == 56 && sizeof(_tagEdge) == 64 && sizeof(_tagPoint) == 72);
static_assert(sizeof(_tagUV) == 48 && sizeof(_tagTexture) == 48 && sizeof(_tagMaterial) == 80);
static_assert(sizeof(_tagRGB) == 24);
static_assert(offsetof(_tagEdge, mate) == 24 && offsetof(_tagEdge, face) == 56);
static_assert(offsetof(_tagPoint, x) == 8 && offsetof(_tagPoint, rounding) == 32);
static_assert(offsetof(_tagPoint, shell) == 64 && offsetof(_tagShell, notLattice) == 32);
static_assert(offsetof(_tagMaterial, userData) == 72 && offsetof(_tagTexture, userData) == 24);
#endif
