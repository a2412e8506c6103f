// The reference-counted root of every object that crosses between the
// library and its plug-ins. A new object holds one reference; Release at
// zero deletes it.
#pragma once
#include <atomic>
#include <cstdint>

class IQxUnknown {
public:
    virtual ~IQxUnknown() = default;
    // Returns the count before the increment.
    virtual uint32_t AddRef() { return m_nRef.fetch_add(1, std::memory_order_relaxed); }
    // Returns the new count; deletes the object at 0.
    virtual uint32_t Release() {
        uint32_t n = m_nRef.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (n == 0) delete this;
        return n;
    }
    uint32_t GetRefCount() const { return m_nRef.load(std::memory_order_acquire); }

protected:
    IQxUnknown() = default;
    IQxUnknown(const IQxUnknown&) = delete;
    IQxUnknown& operator=(const IQxUnknown&) = delete;
    std::atomic<uint32_t> m_nRef{1};
};
