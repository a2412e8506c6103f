// The receive side of one sensor's stream: the push queue that the
// processing thread drains (bounded in elements and in bytes), the frame-id
// order of a swing scan with its gap cache, the resend requests and the table
// of frames the sensor reported gone, and the counters of the stream.
//
// Threads: the receive thread pushes and orders; the resend thread runs
// OnRequestTick; the processing thread pops. Reset runs while no frame is
// taken (no stream).
#pragma once
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>

#include "kernel/QxLogUtils.h"
#include "kernel/QxMemBlock.h"
#include "kernel/QxMultiThreadQueue.h"
#include "kernel/QxThread.h"

// Push kinds: the first word of every command-17 payload.
enum EQxXilinxPushDataType : int32_t {
    keXilinxPushDataType_LaserData = -1,
    keXilinxPushDataType_PLStatistics = 1,
    keXilinxPushDataType_LogisticsResult = 2,
    keXilinxPushDataType_LogisticsObjInfo = 3,
    keXilinxPushDataType_LogisticsData = 4,
    keXilinxPushDataType_CircleMark = 5,
    keXilinxPushDataType_DivRebar = 6,
    keXilinxPushDataType_TestData = 7,
    keXilinxPushDataType_RGBImage = 10,
    keXilinxPushDataType_RGBColorData = 11,
    keXilinxPushDataType_CustomData = 100,
    keXilinxPushDataType_TransData = 101,
    keXilinxPushDataType_ChipInfo = 10001,
    keXilinxPushDataType_SwingTimeOut = 10002,
    keXilinxPushDataType_CheckErrorInfo = 10003,
    keXilinxPushDataType_Push10004 = 10004,
    keXilinxPushDataType_TraceResult = 10005,
    keXilinxPushDataType_NotifyData = 10006,
    keXilinxPushDataType_LogisticsTime = 10007,
    keXilinxPushDataType_Push10008 = 10008,
    keXilinxPushDataType_Push10009 = 10009,
    keXilinxPushDataType_ReopenSensor = 10010,
    keXilinxPushDataType_NewClient = 10011,
};

struct SQxXilinxPushDataEle {
    int32_t nType = 0;
    CQxRef<IQxMemBlock> pBlock;
};

// Inclusive frame-id range; also the payload of message 209.
struct SQxXilinxGetLaserData {
    uint32_t nFirst = 0;
    uint32_t nLast = 0;
    bool operator==(const SQxXilinxGetLaserData&) const = default;
};

// Plain values of the counters, read at one moment.
struct SQxStreamCounts {
    uint64_t nReceived = 0, nDelivered = 0, nLostFrames = 0, nQueueFull = 0, nUnconsumed = 0, nMalformed = 0,
             nResendRequests = 0, nResent = 0;
    SQxStreamCounts operator-(const SQxStreamCounts& o) const;
};

// Counters of a sensor's stream, for diagnosis. Any thread may add to them.
struct SQxStreamCounters {
    std::atomic<uint64_t> nReceived{0};        // laser frames taken from the channel while streaming
    std::atomic<uint64_t> nDelivered{0};       // blocks handed to the data callback
    std::atomic<uint64_t> nLostFrames{0};      // frame ids never received (gaps, reported gone, given up)
    std::atomic<uint64_t> nQueueFull{0};       // dropped at the queue bound or at the full gap cache
    std::atomic<uint64_t> nUnconsumed{0};      // pushes dropped because no stream takes them
    std::atomic<uint64_t> nMalformed{0};       // frames and pushes refused as malformed
    std::atomic<uint64_t> nResendRequests{0};  // resend requests sent to the sensor
    std::atomic<uint64_t> nResent{0};          // frames that filled a gap (sent again or late)
    SQxStreamCounts Read() const;
};

// The queue of pushed blocks for the processing thread, bounded from
// creation in elements and in bytes; a push that finds it full stores
// nothing. A push that finds it empty is taken whatever its size.
class CQxPushQueue {
public:
    static constexpr uint32_t kiMaxCount = 1000;
    static constexpr uint64_t kiMaxBytes = 256ull * 1024 * 1024;

    ~CQxPushQueue() { ReleaseAll(); }
    // Sets the event (when given) after every element taken, so the consumer
    // wakes at once.
    void SetWakeEvent(IQxEvent* wake) { m_pWake = wake; }
    void SetLimits(uint32_t maxCount, uint64_t maxBytes);
    // The element passes to the queue only when true is answered.
    bool Push(SQxXilinxPushDataEle&& e, uint64_t bytes);
    bool Pop(SQxXilinxPushDataEle& e);
    // Spins up to us microseconds (no lock, no sleep) until an element is
    // queued; true when one is. Cheaper than a sleep and a wake-up when the
    // next element is that close.
    bool SpinForPush(uint32_t us) const;
    bool IsEmpty();
    uint32_t GetCount();
    uint64_t GetBytes();
    // Drops every element.
    void ReleaseAll();

private:
    struct SItem {
        SQxXilinxPushDataEle e;
        uint64_t bytes;
    };
    std::mutex m_Lock;
    std::deque<SItem> m_Items;
    std::atomic<uint32_t> m_nItems{0};  // m_Items.size(), for the spin
    uint64_t m_nBytes = 0;
    uint32_t m_nMaxCount = kiMaxCount;
    uint64_t m_nMaxBytes = kiMaxBytes;
    IQxEvent* m_pWake = nullptr;
};

class CQxStreamOrder {
public:
    static constexpr uint32_t kiLaserCacheMax = 1000;  // frames held ahead of a gap
    static constexpr uint32_t kiResendRetries = 5;     // requests for one gap before it is given up
    static constexpr uint32_t kiResendRepeatMs = 200;  // the same range is not asked for again sooner
    static constexpr uint32_t kiLostRangesMax = 4096;  // ranges of the lost-frame table

    CQxStreamOrder(CQxPushQueue& queue, SQxStreamCounters& counters) : m_Queue(queue), m_Counters(counters) {}
    ~CQxStreamOrder() { Clear(); }

    // A new stream: ids from firstId (a stream's first frame is 0), 16-bit
    // ids when idMode is not 0; empties the cache, the requests and the
    // lost-frame table.
    void Reset(uint32_t idMode, uint32_t firstId = 0);
    uint32_t Mask() const { return m_nMask; }

    // Ordered road (receive thread): takes the block. True when the frame
    // went to the queue; kept when it waits in the cache.
    bool PushLaserData(uint32_t id, CQxRef<IQxMemBlock> block, uint64_t bytes, bool& kept);
    // Hands on, in order, the cached frames whose turn has come.
    void PushCacheLaserData();
    // Unordered road (receive thread): counts the ids missing before id.
    void CountFrame(uint32_t id);
    bool IsLostLaserFrameId(uint32_t id);
    bool IsCacheEmpty() const { return m_Cache.empty(); }
    bool IsRequestQueueEmpty() { return m_Requests.IsEmpty(); }
    size_t CacheSize() const { return m_Cache.size(); }
    size_t LostRanges();

    // Resend thread, every 10 ms: idle when no stream runs. Sends the queued
    // ranges through send (result 0: sent); nowMs is asked only when a range
    // is there.
    void OnRequestTick(bool idle, bool capturing, const std::function<uint64_t()>& nowMs,
                       const std::function<int(const SQxXilinxGetLaserData&)>& send);
    // The reply to a resend request: uint32 ids the sensor can no longer
    // send. Only ids inside the requested range are taken.
    void OnResendReply(const SQxXilinxGetLaserData& range, const uint8_t* data, uint64_t length);

    // Counts a push dropped at a full queue or cache and logs text, at most
    // once a second.
    void DroppedAtBound(const char* text);
    // Releases the cached frames and forgets the requests.
    void Clear();

private:
    struct SCached {
        uint32_t id;
        SQxXilinxPushDataEle e;
        uint64_t bytes;
    };
    void _AddLost(uint32_t first, uint32_t last);
    bool _AddLostRun(uint32_t first, uint32_t last);
    bool _SkipLost();

    CQxPushQueue& m_Queue;
    SQxStreamCounters& m_Counters;
    std::atomic<uint32_t> m_nMask{0xFFFFFFFF};  // written at Reset, read by every thread
    int64_t m_nLastLaserFrameId = -1;
    std::deque<SCached> m_Cache;  // receive thread only, in frame-id order
    CQxMultiThreadQueue<SQxXilinxGetLaserData> m_Requests;
    std::mutex m_LostMapLock;
    std::map<uint32_t, uint32_t> m_LostFrameMap;  // first id -> last id, ranges that do not wrap
    std::atomic<bool> m_bLostTableFull{false};
    // resend thread only
    std::map<uint64_t, uint32_t> m_GapRequests;  // range key -> requests sent
    SQxXilinxGetLaserData m_LastSent{0, 0};
    uint64_t m_nLastSentMs = 0;
    bool m_bRunning = true;
    CQxLogRateLimit m_LossLog;
};
