// Recycling of result objects: a pool hands out elements it made and takes
// them back when only its own reference is left, and the allocators that make
// the elements of a pool.
#pragma once
#include <cstdint>
#include <deque>
#include <mutex>
#include <new>
#include <queue>

#include "detect/QxDetectInterfaces.h"
#include "kernel/QxUnknown.h"

// Makes the elements of one pool.
class IQxElementAlloc : public IQxUnknown {
public:
    // Makes one new element (reference count 1) into *out; false when none.
    virtual bool AllocElement(void* param, IQxPoolElement** out) = 0;
    // Called when a recycled element is handed out again.
    virtual void SetElementParam(IQxPoolElement* /*element*/, void* /*param*/) {}
};

// A pool of elements seen through the interface T.
template <class T>
class IQxPool : public IQxPoolUnknown {
public:
    // Hands out one element with an added reference; the first value is not
    // read, the parameter goes to the allocator.
    virtual bool QueryPoolElement(uint32_t value, void* param, T** out) = 0;
};

// Allocator of default-constructed E elements; the parameter is ignored.
template <class E>
class CQxElementAllocOf final : public IQxElementAlloc {
public:
    bool AllocElement(void* /*param*/, IQxPoolElement** out) override {
        if (!out) return false;
        *out = new (std::nothrow) E();
        return *out != nullptr;
    }
};

// First-in first-out pool that never shrinks while it lives. It owns one
// reference to every element it made; an element whose count falls to that
// one reference comes back, cleared, to the free queue.
template <class T>
class CQxPool final : public IQxPool<T> {
public:
    static constexpr uint32_t keUnbounded = 0xFFFFFFFFu;

    // Creates a pool over the allocator (a reference is added) making at
    // most `capacity` elements; false and *out null for a null allocator or
    // a capacity of 0.
    static bool CreateInstance(IQxElementAlloc* alloc, uint32_t capacity, IQxPool<T>** out) {
        return QxHandOut(new (std::nothrow) CQxPool<T>(), out,
                         [&](CQxPool<T>* pool) { return pool->_Init(alloc, capacity); });
    }

    bool QueryPoolElement(uint32_t /*value*/, void* param, T** out) override {
        if (!out || !m_pAlloc) return false;
        std::lock_guard<std::mutex> lock(m_mutex);
        IQxPoolElement* element = nullptr;
        if (!m_free.empty()) {
            element = m_free.front();
            m_free.pop_front();
            m_pAlloc->SetElementParam(element, param);
        } else {
            if (m_all.size() >= m_capacity) return false;
            if (!m_pAlloc->AllocElement(param, &element) || !element) return false;
            m_all.push(element);  // the pool's reference
        }
        T* typed = dynamic_cast<T*>(element);
        if (!typed) {  // not of this pool's kind: kept for the next hand-out
            m_free.push_back(element);
            return false;
        }
        element->SetParent(this);
        typed->AddRef();
        *out = typed;
        return true;
    }

    bool RecoveryResource(IQxPoolElement* element) override {
        if (!element) return false;
        // Only the pool's reference is left: nobody else sees the element.
        element->ClearResource();
        element->SetParent(nullptr);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_free.push_back(element);
        return true;
    }

private:
    CQxPool() = default;

    bool _Init(IQxElementAlloc* alloc, uint32_t capacity) {
        if (!alloc || capacity == 0) return false;
        QxReplaceRef(m_pAlloc, alloc);
        m_capacity = capacity;
        return true;
    }

    // Elements still held outside are detached before the pool's reference
    // goes: they keep their data, never call back into this pool, and are
    // deleted by their last holder. Free elements are deleted here.
    ~CQxPool() override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_free.clear();
        for (std::size_t n = m_all.size(); n > 0; --n) {
            IQxPoolElement* element = m_all.front();
            m_all.pop();
            element->SetParent(nullptr);
            m_all.push(element);
        }
        QxSafeRelease(&m_all);
        QxSafeRelease(&m_pAlloc);
    }

    std::mutex m_mutex;
    std::queue<IQxPoolElement*> m_all;   // every element made, in order made
    std::deque<IQxPoolElement*> m_free;  // handed back, oldest first; no reference
    uint32_t m_capacity = keUnbounded;
    IQxElementAlloc* m_pAlloc = nullptr;
};
