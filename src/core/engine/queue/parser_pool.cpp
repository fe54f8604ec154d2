#include "engine/queue/parser_pool.h"

#include <system_error>

namespace quarrow {

TParserPool::~TParserPool() {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_ending = true;
    }
    m_wake.notify_all();
    for (std::thread& thread : m_threads) thread.join();
}

void TParserPool::Run(std::function<void()> task, int maxThreads) {
    std::unique_lock<std::mutex> guard(m_lock);
    m_tasks.push_back(std::move(task));
    if (m_idle >= static_cast<int>(m_tasks.size()) || static_cast<int>(m_threads.size()) >= maxThreads) {
        guard.unlock();
        m_wake.notify_one();
        return;
    }
    try {
        m_threads.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
        // The threads there are take the task; without any, it is not run.
        if (!m_threads.empty()) return;
        m_tasks.pop_back();
        throw;
    }
}

void TParserPool::Work() {
    std::unique_lock<std::mutex> guard(m_lock);
    while (true) {
        ++m_idle;
        m_wake.wait(guard, [this] { return m_ending || !m_tasks.empty(); });
        --m_idle;
        if (m_tasks.empty()) return;  // ending, and nothing left to do
        std::function<void()> task = std::move(m_tasks.front());
        m_tasks.pop_front();
        guard.unlock();
        task();
        task = nullptr;  // what the task holds goes here, outside the lock
        guard.lock();
    }
}

}  // namespace quarrow
