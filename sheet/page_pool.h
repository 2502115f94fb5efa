// The page's threads: each HTTP connection holds one while it lives, also one that trickles its
// header a byte at a time or sits idle. A fixed pool of a few dozen is locked by as many such
// connections; this one starts a thread whenever every thread is busy, up to a bound, so that
// it takes more connections than a page or a few scripts open to keep /api/stats from
// answering.
#ifndef ORINSHEET_PAGE_POOL_H
#define ORINSHEET_PAGE_POOL_H

#include <httplib.h>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace orinsheet {

class GrowingPool : public httplib::TaskQueue {
public:
    // `initial` threads at once; more, up to `most`, while every one is busy.
    GrowingPool(std::size_t initial, std::size_t most);
    ~GrowingPool() override;
    GrowingPool(const GrowingPool&) = delete;
    GrowingPool& operator=(const GrowingPool&) = delete;

    void enqueue(std::function<void()> job) override;
    void shutdown() override;
    std::size_t threads() const;

private:
    void start_thread();  // with mutex_ held
    void work();

    const std::size_t most_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    std::vector<std::thread> threads_;
    std::size_t idle_ = 0;
    bool stopping_ = false;
};

}  // namespace orinsheet

#endif
