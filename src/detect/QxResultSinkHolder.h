// The result sink of a detection tool: installed and removed by the caller's
// thread, taken by the delivery thread for each result.
#pragma once
#include <mutex>
#include <utility>

#include "detect/QxDetectInterfaces.h"

class CQxResultSinkHolder {
public:
    // Installs sink (null: none). The sink it replaces is released after the
    // lock is let go: its last release may call back into the tool.
    void Set(IQxEyeDeviceSink* sink) {
        CQxRef<IQxEyeDeviceSink> old = QxShare(sink);
        {
            std::lock_guard<std::mutex> lk(m_Lock);
            std::swap(old, m_pSink);
        }
    }
    void Clear() { Set(nullptr); }
    // A reference of the sink installed now (null: none), to hand a result
    // to without the lock.
    CQxRef<IQxEyeDeviceSink> Get() {
        std::lock_guard<std::mutex> lk(m_Lock);
        return m_pSink;
    }
    // For a tool that keeps more of its delivery under the same lock: the
    // lock, and the sink while it is held.
    std::mutex& Lock() { return m_Lock; }
    const CQxRef<IQxEyeDeviceSink>& Locked() const { return m_pSink; }

private:
    std::mutex m_Lock;
    CQxRef<IQxEyeDeviceSink> m_pSink;
};
