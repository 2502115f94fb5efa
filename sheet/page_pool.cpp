/*
 * A thread pool for httplib that grows on demand. enqueue queues the job and starts one more
 * thread when queued jobs outnumber idle workers, up to most_. Workers count themselves idle while
 * they wait on wake_ and run jobs outside the lock. shutdown stops new jobs, wakes every worker
 * and joins them; queued jobs still run before the workers exit.
 */
#include "sheet/page_pool.h"

#include <system_error>

namespace orinsheet {

GrowingPool::GrowingPool(std::size_t initial, std::size_t most) : most_(most) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Holds the lock because start_thread expects it; initial is capped at most.
    for (std::size_t i = 0; i < initial && i < most; ++i) start_thread();
}

GrowingPool::~GrowingPool() { shutdown(); }

void GrowingPool::start_thread() {
    try {
        // A failed thread start leaves threads_ unchanged.
        threads_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
        // No thread to be had: the job waits for one of the others.
    }
}

void GrowingPool::enqueue(std::function<void()> job) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) return;
    jobs_.push_back(std::move(job));
    // With 0 idle and 1 queued, a thread starts; with 2 idle and 1 queued, none does.
    if (idle_ < jobs_.size() && threads_.size() < most_) start_thread();
    wake_.notify_one();
}

void GrowingPool::shutdown() {
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        // The threads are taken out so they are joined without the lock, which the exiting workers
        // need.
        threads.swap(threads_);
    }
    wake_.notify_all();
    for (std::thread& t : threads) {
        if (t.joinable()) t.join();
    }
}

std::size_t GrowingPool::threads() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return threads_.size();
}

void GrowingPool::work() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // idle_ counts only workers waiting here, which is what enqueue compares against.
            ++idle_;
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            --idle_;
            // Jobs taken before the stop still run, as httplib's own pool does.
            if (jobs_.empty()) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job();
    }
}

}  // namespace orinsheet
