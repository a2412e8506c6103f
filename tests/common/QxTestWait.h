// Waiting in tests for something another thread does.
#pragma once
#include <chrono>
#include <cstdint>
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

// A reference count that other threads raise for moments (a board's poll
// loop, a capture's thread). want 0: the count once it stayed the same for
// 150 ms; else the count once it is want again (at most 3 s).
template <class Count>
uint32_t SettledCount(Count&& count, uint32_t want = 0) {
    uint32_t last = count();
    for (int i = 0, same = 0; i < 300; ++i) {
        if (want ? last == want : same == 3) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(want ? 10 : 50));
        const uint32_t now = count();
        same = now == last ? same + 1 : 0;
        last = now;
    }
    return last;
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
