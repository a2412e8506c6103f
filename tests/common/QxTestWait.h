// Waiting in tests for something another thread does.
#pragma once
#include <chrono>
#include <thread>
#include <utility>

namespace qxtest {

// Polls pred every stepMs until it holds or timeoutMs have passed; answers
// whether it held.
template <class Pred>
bool WaitUntil(Pred&& pred, int timeoutMs = 5000, int stepMs = 2) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (pred()) return true;
        if (std::chrono::steady_clock::now() >= end) return bool(pred());
        std::this_thread::sleep_for(std::chrono::milliseconds(stepMs));
    }
}

// Runs f when it goes out of scope: a test stops its stream before the state
// its callbacks write goes, also when an assertion ends the test early.
template <class F>
class CQxAtScopeEnd {
public:
    explicit CQxAtScopeEnd(F f) : m_f(std::move(f)) {}
    ~CQxAtScopeEnd() { m_f(); }
    CQxAtScopeEnd(const CQxAtScopeEnd&) = delete;
    CQxAtScopeEnd& operator=(const CQxAtScopeEnd&) = delete;

private:
    F m_f;
};

}  // namespace qxtest
