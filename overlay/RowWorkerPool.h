#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace Quve {

// A few persistent helper threads that share the rows of a software-drawn frame with the
// calling thread. Threads are started once; a frame only wakes them, so drawing creates no
// threads and allocates nothing. The hand-over uses one mutex and two condition variables,
// held only to publish a batch and to report that a thread has finished with it.
class RowWorkerPool {
public:
    using Task = void (*)(void* context, std::size_t index);

    RowWorkerPool() = default;
    ~RowWorkerPool();
    RowWorkerPool(const RowWorkerPool&) = delete;
    RowWorkerPool& operator=(const RowWorkerPool&) = delete;

    // Starts helperCount threads beside the caller (0 is allowed: the caller does all the
    // work). False when the system refused a thread; the pool then runs with those it has.
    bool Start(unsigned helperCount);

    // Runs task(context, i) for every i in [0, count) on the helpers and the calling thread
    // and returns when all calls have returned. Tasks must not throw.
    void Run(std::size_t count, Task task, void* context);

    std::size_t ThreadCount() const { return helpers.size() + 1; }

private:
    void HelperLoop();
    void Drain();

    std::vector<std::thread> helpers;
    std::mutex mutex;
    std::condition_variable batchPublished;
    std::condition_variable helperFinished;
    uint64_t batch = 0;          // guarded by mutex
    std::size_t helpersBusy = 0; // guarded by mutex
    bool stopping = false;       // guarded by mutex
    Task batchTask = nullptr;
    void* batchContext = nullptr;
    std::size_t batchCount = 0;
    std::atomic<std::size_t> nextIndex{0};
};

} // namespace Quve
