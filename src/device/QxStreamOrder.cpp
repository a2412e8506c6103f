#include "device/QxStreamOrder.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "kernel/QxClock.h"
#include "kernel/QxLogUtils.h"

namespace {

uint64_t RangeKey(const SQxXilinxGetLaserData& r) { return (uint64_t(r.nFirst) << 32) | r.nLast; }

uint32_t LoadU32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

}  // namespace

// ---------------------------------------------------------------- counters

SQxStreamCounts SQxStreamCounts::operator-(const SQxStreamCounts& o) const {
    return {nReceived - o.nReceived,
            nDelivered - o.nDelivered,
            nLostFrames - o.nLostFrames,
            nQueueFull - o.nQueueFull,
            nUnconsumed - o.nUnconsumed,
            nMalformed - o.nMalformed,
            nResendRequests - o.nResendRequests,
            nResent - o.nResent};
}

SQxStreamCounts SQxStreamCounters::Read() const {
    return {nReceived.load(),   nDelivered.load(), nLostFrames.load(),     nQueueFull.load(),
            nUnconsumed.load(), nMalformed.load(), nResendRequests.load(), nResent.load()};
}

// ---------------------------------------------------------------- push queue

void CQxPushQueue::SetLimits(uint32_t maxCount, uint64_t maxBytes) {
    std::lock_guard<std::mutex> g(m_Lock);
    m_nMaxCount = maxCount;
    m_nMaxBytes = maxBytes;
}

bool CQxPushQueue::Push(SQxXilinxPushDataEle&& e, uint64_t bytes) {
    {
        std::lock_guard<std::mutex> g(m_Lock);
        if (m_Items.size() >= m_nMaxCount || (!m_Items.empty() && m_nBytes + bytes > m_nMaxBytes)) return false;
        m_Items.push_back({std::move(e), bytes});
        m_nItems.store(uint32_t(m_Items.size()), std::memory_order_release);
        m_nBytes += bytes;
    }
    if (m_pWake) m_pWake->Set();
    return true;
}

bool CQxPushQueue::Pop(SQxXilinxPushDataEle& e) {
    std::lock_guard<std::mutex> g(m_Lock);
    if (m_Items.empty()) return false;
    e = std::move(m_Items.front().e);
    m_nBytes -= m_Items.front().bytes;
    m_Items.pop_front();
    m_nItems.store(uint32_t(m_Items.size()), std::memory_order_relaxed);
    return true;
}

bool CQxPushQueue::SpinForPush(uint32_t us) const {
    if (m_nItems.load(std::memory_order_acquire) != 0) return true;
    // The real clock: a spin must end whatever clock the tests install.
    const auto end = std::chrono::steady_clock::now() + std::chrono::microseconds(us);
    do {
        for (int i = 0; i < 16; ++i) {
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#endif
            if (m_nItems.load(std::memory_order_acquire) != 0) return true;
        }
    } while (std::chrono::steady_clock::now() < end);
    return false;
}

bool CQxPushQueue::IsEmpty() {
    std::lock_guard<std::mutex> g(m_Lock);
    return m_Items.empty();
}

uint32_t CQxPushQueue::GetCount() {
    std::lock_guard<std::mutex> g(m_Lock);
    return uint32_t(m_Items.size());
}

uint64_t CQxPushQueue::GetBytes() {
    std::lock_guard<std::mutex> g(m_Lock);
    return m_nBytes;
}

void CQxPushQueue::ReleaseAll() {
    SQxXilinxPushDataEle e;
    while (Pop(e)) e.pBlock.reset();
}

// ---------------------------------------------------------------- order

void CQxStreamOrder::Reset(uint32_t idMode, uint32_t firstId) {
    Clear();
    m_nMask = idMode ? 0xFFFF : 0xFFFFFFFF;
    m_nLastLaserFrameId = int64_t(firstId & m_nMask) - 1;
    std::lock_guard<std::mutex> g(m_LostMapLock);
    m_LostFrameMap.clear();
    m_bLostTableFull = false;
}

void CQxStreamOrder::Clear() {
    SQxXilinxGetLaserData r;
    while (m_Requests.Pop(r)) {
    }
    m_Cache.clear();
}

bool CQxStreamOrder::IsLostLaserFrameId(uint32_t id) {
    std::lock_guard<std::mutex> g(m_LostMapLock);
    auto it = m_LostFrameMap.upper_bound(id);
    if (it == m_LostFrameMap.begin()) return false;
    return id <= std::prev(it)->second;
}

size_t CQxStreamOrder::LostRanges() {
    std::lock_guard<std::mutex> g(m_LostMapLock);
    return m_LostFrameMap.size();
}

// Frames that the sensor reported gone, or whose gap was given up, are
// skipped: the expected id moves past each run of them at once, and the run
// leaves the table.
bool CQxStreamOrder::_SkipLost() {
    bool skipped = false;
    for (;;) {
        const uint32_t expected = uint32_t(m_nLastLaserFrameId + 1) & m_nMask;
        uint32_t end;
        {
            std::lock_guard<std::mutex> g(m_LostMapLock);
            auto it = m_LostFrameMap.upper_bound(expected);
            if (it == m_LostFrameMap.begin()) break;
            --it;
            if (expected > it->second) break;
            end = it->second;
            m_LostFrameMap.erase(it);
        }
        m_Counters.nLostFrames += uint64_t(end) - expected + 1;
        m_nLastLaserFrameId = end;
        skipped = true;
    }
    return skipped;
}

void CQxStreamOrder::CountFrame(uint32_t id) {
    id &= m_nMask;
    const uint32_t expected = uint32_t(m_nLastLaserFrameId + 1) & m_nMask;
    const uint32_t ahead = (id - expected) & m_nMask;
    if (ahead > m_nMask / 2) return;  // old, repeated, or a sensor that numbers anew: no gap to count
    m_Counters.nLostFrames += ahead;
    m_nLastLaserFrameId = id;
}

// Frame ids are compared modulo the id width, so a wrap is not a gap.
bool CQxStreamOrder::PushLaserData(uint32_t id, CQxRef<IQxMemBlock> block, uint64_t bytes, bool& kept) {
    kept = false;
    id &= m_nMask;
    _SkipLost();
    const uint32_t expected = uint32_t(m_nLastLaserFrameId + 1) & m_nMask;
    const uint32_t ahead = (id - expected) & m_nMask;  // how far id lies beyond the expected one
    SQxXilinxPushDataEle e{keXilinxPushDataType_LaserData, std::move(block)};
    if (ahead == 0) {
        if (m_Queue.Push(std::move(e), bytes)) {
            // Frames waiting behind it: this one filled a gap. (The cache is
            // empty while it is offered again itself.)
            if (!m_Cache.empty()) m_Counters.nResent++;
            m_nLastLaserFrameId = id;
            return true;
        }
    } else if (ahead > m_nMask / 2) {
        return false;  // old or repeated frame: released
    }
    if (m_Cache.size() >= kiLaserCacheMax) {
        DroppedAtBound("Lose Laser Block");
        return false;
    }
    // The cache stays in frame-id order, so a late frame that fills a gap is
    // found at the front; a frame already cached is dropped.
    auto at = m_Cache.begin();
    for (; at != m_Cache.end(); ++at) {
        const uint32_t cahead = (at->id - expected) & m_nMask;
        if (cahead == ahead) return false;
        if (cahead > ahead) break;
    }
    m_Cache.insert(at, SCached{id, std::move(e), bytes});
    kept = true;
    if (ahead != 0 && m_Cache.front().id != expected)
        m_Requests.Push(SQxXilinxGetLaserData{expected, (m_Cache.front().id - 1) & m_nMask});
    return false;
}

void CQxStreamOrder::PushCacheLaserData() {
    if (m_Cache.empty()) return;
    std::deque<SCached> pending;
    pending.swap(m_Cache);
    while (!pending.empty()) {
        SCached c = std::move(pending.front());
        pending.pop_front();
        bool kept = false;
        if (PushLaserData(c.id, std::move(c.e.pBlock), c.bytes, kept)) continue;
        if (!kept) continue;  // released as old
        // Not taken: it is cached again, with the rest behind it in order.
        for (auto& r : pending) m_Cache.push_back(std::move(r));
        return;
    }
}

void CQxStreamOrder::DroppedAtBound(const char* text) {
    m_Counters.nQueueFull++;
    uint64_t held = 0;
    if (m_LossLog.Allow(QxClock::NowMs(), held))
        QxLogUtils::PrintLog(2, "%s (%llu more since the last report, %llu in all)", text, (unsigned long long)held,
                             (unsigned long long)m_Counters.nQueueFull.load());
}

// ---------------------------------------------------------------- lost table

bool CQxStreamOrder::_AddLostRun(uint32_t first, uint32_t last) {
    // A run that touches ranges of the table merges with them; only a run
    // on its own needs a new entry, and the table has a bound.
    uint64_t f = first, l = last;
    bool merged = false;
    auto it = m_LostFrameMap.upper_bound(first);
    if (it != m_LostFrameMap.begin()) {
        auto prev = std::prev(it);
        if (uint64_t(prev->second) + 1 >= f) {
            f = prev->first;
            l = std::max<uint64_t>(l, prev->second);
            m_LostFrameMap.erase(prev);
            merged = true;
        }
    }
    while (it != m_LostFrameMap.end() && uint64_t(it->first) <= l + 1) {
        l = std::max<uint64_t>(l, it->second);
        it = m_LostFrameMap.erase(it);
        merged = true;
    }
    if (!merged && m_LostFrameMap.size() >= kiLostRangesMax) {
        if (!m_bLostTableFull.exchange(true))
            QxLogUtils::PrintLog(2, "Lost Frame Table Full (%u ranges)", kiLostRangesMax);
        return false;
    }
    m_LostFrameMap.emplace(uint32_t(f), uint32_t(l));
    return true;
}

void CQxStreamOrder::_AddLost(uint32_t first, uint32_t last) {
    std::lock_guard<std::mutex> g(m_LostMapLock);
    if (first <= last) {
        _AddLostRun(first, last);
    } else if (_AddLostRun(first, m_nMask)) {  // a range over the wrap
        _AddLostRun(0, last);
    }
}

void CQxStreamOrder::OnResendReply(const SQxXilinxGetLaserData& range, const uint8_t* data, uint64_t length) {
    if (!data) return;
    const uint32_t mask = m_nMask;
    const uint32_t span = (range.nLast - range.nFirst) & mask;
    // Runs of consecutive ids become one range each; ids outside the range
    // asked for are not the sensor's answer to it.
    bool open = false;
    uint32_t runFirst = 0, runLast = 0;
    for (uint64_t at = 0; at + 4 <= length; at += 4) {
        const uint32_t raw = LoadU32(data + at);
        const uint32_t id = raw & mask;
        if (raw != id || ((id - range.nFirst) & mask) > span) continue;
        if (open && id == ((runLast + 1) & mask)) {
            runLast = id;
            continue;
        }
        if (open) _AddLost(runFirst, runLast);
        open = true;
        runFirst = runLast = id;
    }
    if (open) _AddLost(runFirst, runLast);
}

// ---------------------------------------------------------------- resend thread

void CQxStreamOrder::OnRequestTick(bool idle, bool capturing, const std::function<uint64_t()>& nowMs,
                                   const std::function<int(const SQxXilinxGetLaserData&)>& send) {
    if (idle) {
        if (m_bRunning) {
            m_LastSent = {0, 0};
            m_GapRequests.clear();
            m_bRunning = false;
        }
        return;
    }
    m_bRunning = true;
    if (!capturing) return;
    SQxXilinxGetLaserData r;
    while (m_Requests.Pop(r)) {
        const uint64_t now = nowMs();
        if (r == m_LastSent) {
            if (now - m_nLastSentMs <= kiResendRepeatMs) continue;
            m_LastSent = {0, 0};
        }
        // A gap asked for too often is given up as lost, so the frames
        // behind it are not held forever.
        if (m_GapRequests.size() >= kiLostRangesMax) m_GapRequests.clear();
        uint32_t& tries = m_GapRequests[RangeKey(r)];
        if (++tries > kiResendRetries) {
            _AddLost(r.nFirst, r.nLast);
            continue;
        }
        m_Counters.nResendRequests++;
        if (send(r) == 0) {
            m_LastSent = r;
            m_nLastSentMs = now;
        }
    }
}
