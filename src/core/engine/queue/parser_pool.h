#pragma once
// The threads the parses run on. A site of many pages gives one parse per
// page: a thread made and ended for each would cost more than many a parse,
// so the threads stay and take the next task as they finish one. A thread is
// added when every one is busy, up to the limit given with the task.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace quarrow {

class TParserPool {
public:
    TParserPool() = default;
    // Waits for the tasks given so far, then ends the threads.
    ~TParserPool();
    TParserPool(const TParserPool&) = delete;
    TParserPool& operator=(const TParserPool&) = delete;

    // Runs task on a thread of the pool, adding one (while fewer than
    // maxThreads exist) when none is idle. Raises std::system_error when no
    // thread exists and none can be made (the task is then not run).
    void Run(std::function<void()> task, int maxThreads);

private:
    void Work();

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_tasks;
    std::vector<std::thread> m_threads;
    int m_idle = 0;
    bool m_ending = false;
};

}  // namespace quarrow
