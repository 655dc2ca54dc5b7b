/*
 * A serial queue: async appends a block under the lock and wakes the worker. run takes blocks one
 * at a time and runs each outside the lock. On destruction the worker still runs every queued
 * block before it exits.
 */
#include "media/DispatchQueue.h"

#include <future>

// m_thread is declared last, so the lock and the deque exist before run starts.
DispatchQueue::DispatchQueue(QString label) : m_label(std::move(label)), m_thread([this] { run(); }) {}

DispatchQueue::~DispatchQueue() {
    {
        std::lock_guard lock(m_lock);
        m_stopping = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

void DispatchQueue::async(std::function<void()> block) {
    {
        std::lock_guard lock(m_lock);
        m_blocks.push_back(std::move(block));
    }
    m_wake.notify_one();
}

void DispatchQueue::sync(const std::function<void()>& block) {
    // Running at once on the queue's own thread avoids waiting for a block that could never start.
    if (isCurrent()) {
        block();
        return;
    }
    std::promise<void> done;
    async([&] {
        block();
        done.set_value();
    });
    done.get_future().wait();
}

void DispatchQueue::run() {
    for (;;) {
        std::function<void()> block;
        {
            std::unique_lock lock(m_lock);
            m_wake.wait(lock, [this] { return m_stopping || !m_blocks.empty(); });
            // Returns only when stopping and empty, so blocks queued before destruction still run.
            if (m_blocks.empty())
                return;
            block = std::move(m_blocks.front());
            m_blocks.pop_front();
        }
        block();
    }
}
