// The capture callback a detection tool hands to the capture engine. The tool
// detaches it under the lock before it goes away, so a delivery in flight
// finishes first and none reaches a freed tool. The lock is recursive: a tool
// released from inside its own delivery (the caller's callback ended the
// tool) detaches on the delivering thread without waiting for itself, and the
// tool touches nothing of its own once it has handed the line on.
#pragma once
#include <chrono>
#include <mutex>
#include <thread>

#include "detect/QxDetectInterfaces.h"
#include "kernel/QxLogUtils.h"

template <class Owner>
class CQxToolCaptureCB final : public IQxDataCaptureCallBack {
public:
    explicit CQxToolCaptureCB(Owner* owner) : m_pOwner(owner) {}
    // Image streams reach owners that take them (OnCaptureSurface of the same form).
    void OnCaptureSurface(IQxUnknown* source, IQxSurfaceCollection* surfaces,
                          const SQxOutputFrameProps& props) override {
        if constexpr (requires(Owner * o) { o->OnCaptureSurface(source, surfaces, props); }) {
            std::lock_guard<std::recursive_mutex> lk(m_lock);
            if (m_pOwner) m_pOwner->OnCaptureSurface(source, surfaces, props);
        }
    }
    void OnCaptureResultData(IQxUnknown* source, IQxDetectResult* result) override {
        if constexpr (requires(Owner * o) { o->OnCaptureResultData(source, result); }) {
            std::lock_guard<std::recursive_mutex> lk(m_lock);
            if (m_pOwner) m_pOwner->OnCaptureResultData(source, result);
        }
    }
    // Blocks that are no laser lines go to owners that take them.
    void OnOutputUnknownData(IQxUnknown* source, IQxDataBlock* block) override {
        if constexpr (requires(Owner * o) { o->OnOutputUnknownData(source, block); }) {
            std::lock_guard<std::recursive_mutex> lk(m_lock);
            if (m_pOwner) m_pOwner->OnOutputUnknownData(source, block);
        }
    }
    // Owners that take the raw blocks of laser lines as well say so (kRawBlocks).
    bool NeedOriBlockInfo() override {
        if constexpr (requires { Owner::kRawBlocks; })
            return Owner::kRawBlocks;
        else
            return false;
    }
    void Detach() {
        std::lock_guard<std::recursive_mutex> lk(m_lock);
        m_pOwner = nullptr;
    }
    // Waits up to ms until no delivery runs in the owner (at once on the
    // delivering thread itself): a start from another thread after a stop
    // from inside a callback lets the rest of that delivery finish before it
    // resets the owner's state. False when one still runs.
    bool WaitIdle(uint32_t ms) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            if (m_lock.try_lock()) {
                m_lock.unlock();
                return true;
            }
            if (std::chrono::steady_clock::now() >= until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // The owner's start, before it resets its state: WaitIdle bounded to 5 s,
    // with a log line naming the tool when a delivery still runs.
    void SettleBeforeStart(const char* tool) {
        if (!WaitIdle(5000)) QxLogUtils::PrintLog(2, "%s Start While A Delivery Runs", tool);
    }

private:
    std::recursive_mutex m_lock;
    Owner* m_pOwner;  // no reference: the tool owns this object
};
