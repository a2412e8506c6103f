// Reference-counted root of nearly every object, and the null-safe helpers.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <new>
#include <queue>
#include <utility>
#include <vector>

#include "QxLv/plugin/QxLvUnknown.h"

template <class T>
inline void QxSafeRelease(T** pp) {
    if (pp && *pp) {
        (*pp)->Release();
        *pp = nullptr;
    }
}

template <class T>
inline void QxSafeRelease(std::vector<T*>* arr) {
    if (!arr) return;
    for (T* p : *arr)
        if (p) p->Release();
    arr->clear();
}

// Pops and releases every element of a first-in first-out queue.
template <class T>
inline void QxSafeRelease(std::queue<T*>* q) {
    if (!q) return;
    while (!q->empty()) {
        if (T* p = q->front()) p->Release();
        q->pop();
    }
}

template <class T>
inline void QxSafeRelease(std::deque<T*>* q) {
    if (!q) return;
    for (T* p : *q)
        if (p) p->Release();
    q->clear();
}

template <class T>
inline T* QxSafeAddRef(T* p) {
    if (p) p->AddRef();
    return p;
}

// Replaces a held reference by another (added) one.
template <class T>
inline void QxReplaceRef(T*& held, T* next) {
    QxSafeAddRef(next);
    QxSafeRelease(&held);
    held = next;
}

template <class T>
inline void QxSafeDeleteObject(T** pp) {
    if (pp && *pp) {
        delete *pp;
        *pp = nullptr;
    }
}

template <class T>
inline void QxSafeDeleteArray(T** pp) {
    if (pp && *pp) {
        delete[] * pp;
        *pp = nullptr;
    }
}

// Owning smart pointer for IQxUnknown objects (adopts one reference).
template <class T>
class CQxRef {
public:
    CQxRef() = default;
    explicit CQxRef(T* p) : m_p(p) {}  // adopts
    CQxRef(const CQxRef& o) : m_p(QxSafeAddRef(o.m_p)) {}
    CQxRef(CQxRef&& o) noexcept : m_p(o.m_p) { o.m_p = nullptr; }
    // Takes over the reference of a pointer to a derived interface.
    template <class U>
    CQxRef(CQxRef<U>&& o) noexcept : m_p(o.detach()) {}
    ~CQxRef() { QxSafeRelease(&m_p); }
    CQxRef& operator=(CQxRef o) noexcept {
        std::swap(m_p, o.m_p);
        return *this;
    }
    static CQxRef Share(T* p) { return CQxRef(QxSafeAddRef(p)); }
    T* get() const { return m_p; }
    T* operator->() const { return m_p; }
    T& operator*() const { return *m_p; }
    explicit operator bool() const { return m_p != nullptr; }
    bool operator==(std::nullptr_t) const { return m_p == nullptr; }
    bool operator==(const CQxRef& o) const { return m_p == o.m_p; }
    template <class U>
    bool operator==(const U* p) const {
        return m_p == p;
    }
    T** put() {
        QxSafeRelease(&m_p);
        return &m_p;
    }
    T* detach() {
        T* p = m_p;
        m_p = nullptr;
        return p;
    }
    // Releases the reference now (a thread object joins here).
    void reset() { QxSafeRelease(&m_p); }
    // Hands out one more reference (null when empty); true when there is one.
    template <class U>
    bool CopyTo(U** out) const {
        if (!out) return false;
        *out = QxSafeAddRef(m_p);
        return m_p != nullptr;
    }

private:
    T* m_p = nullptr;
};

// One more reference on p, owned (null stays null).
template <class T>
CQxRef<T> QxShare(T* p) {
    return CQxRef<T>::Share(p);
}

// Takes over the references of a list an interface call filled.
template <class T>
std::vector<CQxRef<T>> QxAdoptAll(std::vector<T*>&& list) {
    std::vector<CQxRef<T>> owned(list.begin(), list.end());
    list.clear();
    return owned;
}

// The one hand-out of every CreateInstance: obj is a new object holding one
// reference (null when it could not be made); init(obj) completes it. On
// success *out takes that reference; on any failure the object is released
// and *out is null.
template <class T, class Out, class Init>
inline bool QxHandOut(T* obj, Out** out, Init&& init) {
    CQxRef<T> ref(obj);
    if (!out) return false;
    *out = nullptr;
    if (!ref || !init(ref.get())) return false;
    *out = ref.detach();
    return true;
}
template <class T, class Out>
inline bool QxHandOut(T* obj, Out** out) {
    return QxHandOut(obj, out, [](T*) { return true; });
}
