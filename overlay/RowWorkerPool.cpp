#include "overlay/RowWorkerPool.h"

#include <system_error>

namespace Quve {

RowWorkerPool::~RowWorkerPool() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    batchPublished.notify_all();
    for (std::thread& helper : helpers) {
        helper.join();
    }
}

bool RowWorkerPool::Start(unsigned helperCount) {
    helpers.reserve(helperCount);
    try {
        for (unsigned i = 0; i < helperCount; ++i) {
            helpers.emplace_back(&RowWorkerPool::HelperLoop, this);
        }
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void RowWorkerPool::Run(std::size_t count, Task task, void* context) {
    if (helpers.empty() || count <= 1) {
        for (std::size_t i = 0; i < count; ++i) {
            task(context, i);
        }
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        batchTask = task;
        batchContext = context;
        batchCount = count;
        nextIndex.store(0, std::memory_order_relaxed);
        helpersBusy = helpers.size();
        ++batch;
    }
    batchPublished.notify_all();
    Drain();
    // Every helper reports back, also one that woke too late to find work, so none can still
    // read this batch when the next one is published.
    std::unique_lock<std::mutex> lock(mutex);
    helperFinished.wait(lock, [this] { return helpersBusy == 0; });
}

void RowWorkerPool::Drain() {
    for (std::size_t i = nextIndex.fetch_add(1, std::memory_order_relaxed); i < batchCount;
         i = nextIndex.fetch_add(1, std::memory_order_relaxed)) {
        batchTask(batchContext, i);
    }
}

void RowWorkerPool::HelperLoop() {
    uint64_t seen = 0;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex);
            batchPublished.wait(lock, [&] { return stopping || batch != seen; });
            if (stopping) {
                return;
            }
            seen = batch;
        }
        Drain();
        {
            std::lock_guard<std::mutex> lock(mutex);
            --helpersBusy;
        }
        helperFinished.notify_one();
    }
}

} // namespace Quve
