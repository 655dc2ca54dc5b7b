#pragma once
// A serial queue: one worker thread that runs the submitted blocks one after another, in order.
#include <QString>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class DispatchQueue {
public:
    explicit DispatchQueue(QString label);
    // Runs what is queued, then stops the thread. Must not be destroyed from its own thread.
    ~DispatchQueue();
    DispatchQueue(const DispatchQueue&) = delete;
    DispatchQueue& operator=(const DispatchQueue&) = delete;

    void async(std::function<void()> block);
    // Runs the block on the queue and waits for it (runs it at once when called on the queue).
    void sync(const std::function<void()>& block);
    bool isCurrent() const { return std::this_thread::get_id() == m_thread.get_id(); }
    const QString& label() const { return m_label; }

private:
    void run();

    QString m_label;
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_blocks;
    bool m_stopping = false;
    std::thread m_thread;
};
