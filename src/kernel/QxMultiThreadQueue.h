// Bounded first-in first-out queue with its own mutex. The queue never owns
// what its elements point to: the pusher adds a reference, the popper
// releases it. A full queue stores nothing and Push answers false; the
// caller logs and drops the element.
#pragma once
#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <utility>

template <class T>
class CQxMultiThreadQueue {
public:
    static constexpr uint32_t kUnbounded = 0xFFFFFFFFu;

    bool Push(const T& element) {
        std::lock_guard<std::mutex> lk(m_mutex);
        if (m_queue.size() >= m_nMaxCount.load(std::memory_order_relaxed)) return false;
        m_queue.push_back(element);
        return true;
    }
    bool Push(T&& element) {
        std::lock_guard<std::mutex> lk(m_mutex);
        if (m_queue.size() >= m_nMaxCount.load(std::memory_order_relaxed)) return false;
        m_queue.push_back(std::move(element));
        return true;
    }
    bool Pop(T& element) {
        std::lock_guard<std::mutex> lk(m_mutex);
        if (m_queue.empty()) return false;
        element = std::move(m_queue.front());
        m_queue.pop_front();
        return true;
    }
    bool IsEmpty() {
        std::lock_guard<std::mutex> lk(m_mutex);
        return m_queue.empty();
    }
    uint32_t GetCount() {
        std::lock_guard<std::mutex> lk(m_mutex);
        return uint32_t(m_queue.size());
    }
    // Drops every element; elements holding references must be popped and
    // released by the owner instead.
    void Clear() {
        std::lock_guard<std::mutex> lk(m_mutex);
        m_queue.clear();
    }
    // Takes effect for the next Push; elements already queued stay.
    void SetMaxCount(uint32_t maxCount) { m_nMaxCount.store(maxCount, std::memory_order_relaxed); }
    uint32_t GetMaxCount() const { return m_nMaxCount.load(std::memory_order_relaxed); }

private:
    std::mutex m_mutex;
    std::deque<T> m_queue;
    std::atomic<uint32_t> m_nMaxCount{kUnbounded};
};
