// Test doubles for the laser tool and the capture: a laser block with known
// points, a pushing (or pulled) line-scan sensor, its parameter store and a
// result sink that records what it receives.
#pragma once
#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "detect/QxDetectInterfaces.h"
#include "device/QxLumotrixDeviceDefaults.h"
#include "kernel/QxStringUtils.h"

class CFakeBlock final : public IQxLumoResultBlock {
public:
    CFakeBlock(uint64_t frame, uint64_t ts, uint64_t enc, uint32_t points = 4) : m_frame(frame), m_ts(ts), m_enc(enc) {
        // Coordinates follow from the index, so expected values can be worked out by hand. Point 2
        // has the 3D position (2, 4, 102) and the pixel pairs (12, 22) and (32, 42). The four
        // lists hold the same points in different layouts and must stay equally long.
        for (uint32_t i = 0; i < points; ++i) {
            m_p3.push_back({int32_t(i), 1.0 * i, 2.0 * i, 100.0 + i});
            m_p2.push_back({int32_t(i), {int32_t(10 + i), int32_t(20 + i)}, {int32_t(30 + i), int32_t(40 + i)}});
            m_pf.push_back({float(i), float(2 * i), float(100 + i), 0});
            m_lr.push_back({{int32_t(10 + i), int32_t(20 + i)}, {int32_t(30 + i), int32_t(40 + i)}});
        }
    }
    bool QuerySurface(IQxSurface**, IQxSurface**) override { return false; }
    void QueryColorSurface(IQxSurface**) override {}
    uint64_t GetFrameIndex() override { return m_frame; }
    uint64_t GetTimeStamp() override { return m_ts; }
    // Only stores the parameters and leaves the points where they are. GetXOffset reads the two
    // offsets back from here.
    void ProcessData(const SQxLaserResultAfterProcParam& p) override { m_param = p; }
    // Keeps the low 32 bits: a time stamp of 0x100000005 reads as 5 here and in full from
    // GetTimeStamp.
    uint32_t GetOriTimeStamp() override { return uint32_t(m_ts); }
    uint32_t GetOriFrameIndex() override { return uint32_t(m_frame); }
    uint64_t GetEncodeNo() override { return m_enc; }
    float GetSwingAngle(bool& present) override { return present = false, 0.0f; }
    void SetEndOnceScan(uint8_t) override {}
    uint8_t IsEndOnceScan() override { return 0; }
    uint8_t IsEndAngle() override { return 0; }
    int32_t GetXOffset(double& x, double& f) override { return x = m_param.dXOffset, f = m_param.dFrameOffset, 0; }
    // Returns a pointer into the block's own list, valid while the block lives and the list is
    // unchanged. The count comes from m_p3 for both layouts, which holds because the constructor
    // fills m_p3 and m_pf together. Any other type gives null and a count of 0.
    const void* Get3DResult(EQxResultDataType t, int32_t& n) override {
        n = int32_t(m_p3.size());
        if (t == keResultDataType_Position) return m_p3.data();
        if (t == keResultDataType_PointXYZ) return m_pf.data();
        return n = 0, nullptr;
    }
    const void* Get2DResult(EQxResultDataType t, int32_t& n) override {
        n = int32_t(m_p2.size());
        if (t == keResultDataType_Position) return m_p2.data();
        if (t == keResultDataType_PointXYZ) return m_lr.data();
        return n = 0, nullptr;
    }
    int32_t GetResult(EQxResultDataType, void*, void*, int32_t& n) override { return n = 0, 0; }
    uint8_t IsValidFrameIndex() override { return 1; }
    uint32_t QuerySaveDataTotleSize() override { return 0; }
    int SaveData(const char*, double, IQxDebugSaveProgress*) override { return 0; }
    uint32_t GetOriPointCount() override { return uint32_t(m_p3.size()); }
    void GetVolume(SQxCoalBlockData*, float*) override {}
    uint16_t GetBlockID() override { return 0; }
    uint8_t IsLastLine() override { return 0; }
    // On success the caller owns the added reference. Without an addition, *out keeps its old
    // value.
    bool QueryAdditionData(IQxUnknown** out) override {
        if (!m_addition) return false;
        *out = QxSafeAddRef(m_addition.get());
        return true;
    }

    SQxLaserResultAfterProcParam m_param;
    CQxRef<IQxUnknown> m_addition;
    std::vector<SQxLv3DPosition> m_p3;
    std::vector<SQxLv2DPosition> m_p2;
    std::vector<SQxLvPointXYZ> m_pf;
    std::vector<SQxLv2DLRPoint> m_lr;

private:
    uint64_t m_frame, m_ts, m_enc;
};

class CFakeStore final : public IQxDeviceAppDataStore {
public:
    int WriteAppParam(EQxDeviceAppDataParam key, const void* data, uint32_t length) override {
        // 60 bytes are accepted and 61 refused. The check comes first, so a refused write changes
        // neither the record nor its write count.
        if (length > 60) return keErrorCode_InvalidParam;
        std::lock_guard<std::mutex> lk(m);
        auto* p = static_cast<const uint8_t*>(data);
        // assign replaces the whole record, so a shorter write leaves no tail of the longer one
        // before it.
        rec[key].assign(p, p + length);
        ++writes[key];
        return 0;
    }
    int ReadAppParam(EQxDeviceAppDataParam key, void* data, uint32_t length) override {
        std::lock_guard<std::mutex> lk(m);
        auto it = rec.find(key);
        // A key that was not written answers with the checksum code, which is distinct from the
        // length code below.
        if (it == rec.end()) return keErrorCode_ChecksumMismatch;
        // Lengths must match exactly: a record of 12 bytes cannot be read with 8 or 16, and data
        // stays untouched.
        if (it->second.size() != length) return keErrorCode_AppDataLengthMismatch;
        std::memcpy(data, it->second.data(), length);
        return 0;
    }
    template <class T>
    void Put(uint32_t key, const T& v) {
        // Goes through WriteAppParam, so it counts in writes and has the same 60-byte limit. T
        // must be plain data, because its bytes are copied as they are.
        WriteAppParam(EQxDeviceAppDataParam(key), &v, sizeof(v));
    }
    template <class T>
    T Get(uint32_t key) {
        // Zeroed first, so a missing record or one of another length gives a zero value instead of
        // an error.
        T v{};
        ReadAppParam(EQxDeviceAppDataParam(key), &v, sizeof(v));
        return v;
    }
    // Guards rec and writes inside the two access methods. It is not recursive, so Put and Get
    // must not be called while holding it. Code that reads the maps directly while another thread
    // may write has to lock it itself.
    std::mutex m;
    std::map<uint32_t, std::vector<uint8_t>> rec;
    std::map<uint32_t, int> writes;
};

// A line-scan sensor that pushes blocks from the test (callback mode), or
// keeps them for GetAutoDetectBlock (pull mode).
class CFakeDevice final : public CQxLumotrixDeviceDefaults {
public:
    explicit CFakeDevice(bool callbackMode = true, uint32_t type = keDeviceType_Lumotrix)
        : m_callback(callbackMode), m_type(type) {
        // The info record is zero except for the four bytes at offset 512, which hold 65535.
        // memcpy writes them because a byte array promises no alignment for a uint32_t.
        std::memset(m_info, 0, sizeof(m_info));
        uint32_t maxEnc = 65535;
        std::memcpy(m_info + 512, &maxEnc, 4);
        // A non-zero fill makes bytes that no write has touched stand out in a read.
        std::memset(m_area1, 0xEE, sizeof(m_area1));
    }
    uint32_t GetDeviceType() override { return m_type; }
    SQxLvEyeDeviceInfoEx* GetDeviceInfo() override { return reinterpret_cast<SQxLvEyeDeviceInfoEx*>(m_info); }
    int GetResolution(SQxVideoResolution& r) override { return r.nWidth = 1536, r.nHeight = 2048, 0; }
    int ReadData(EQxOpDataType t, unsigned char* d, uint32_t n, uint32_t*) override {
        if (t != keOpDataType_LaserStandard) return keErrorCode_NotSupported;
        // Copies at most the 108 bytes of the area. With a longer n, the rest of d keeps its old
        // content.
        std::memcpy(d, m_area1, std::min<uint32_t>(n, sizeof(m_area1)));
        return 0;
    }
    int WriteData(EQxOpDataType t, const unsigned char* d, uint32_t n) override {
        if (t != keOpDataType_LaserStandard) return keErrorCode_NotSupported;
        std::memcpy(m_area1, d, std::min<uint32_t>(n, sizeof(m_area1)));
        // Holds the length asked for by the last write, not a number of writes and not the bytes
        // copied. A write of 200 copies 108 bytes and records 200.
        m_area1Writes = n;
        return 0;
    }
    int GetDetectROI(SQxLvROIRect& l, SQxLvROIRect& r) override { return l = {0, 100, 5, 900}, r = l, 0; }
    int GetCalibROI(SQxLvROIRect& l, SQxLvROIRect& r) override { return l = {0, 100, 7, 800}, r = l, 0; }
    int GetFrameRate(uint16_t& f) override { return f = m_fps, 0; }
    int QueryParamRange(EQxDeviceParamType, uint32_t& lo, uint32_t& hi) override { return lo = 1, hi = 1000, 0; }
    uint32_t GetHardWareVersion() override { return 4; }
    int PreAutoDetect() override { return 0; }
    int EnableTransPicMode(uint8_t on) override { return m_transPic = on, 0; }
    uint8_t IsEnableTransPicMode() override { return m_transPic; }
    bool IsCallBackMode() override { return m_callback; }
    bool IsAutoDetecting() override { return m_streaming.load(); }
    int SetSpeedMode(uint32_t m) override { return m_speedMode = int(m), 0; }
    int SetSpeedCoe(float c) override { return m_speedCoe = c, 0; }
    bool QueryAppDataStore(IQxDeviceAppDataStore** out) override {
        *out = QxSafeAddRef(static_cast<IQxDeviceAppDataStore*>(m_store.get()));
        return *out != nullptr;
    }
    int BeginGetAutoDetect(uint32_t mode, IQxEyeDeviceDataCallBack* cb, IQxSignal** out) override {
        std::lock_guard<std::mutex> lk(m_lock);
        // A test sets m_beginCode to make the start fail. The check comes before any change, so a
        // refused start leaves m_starts and the stream as they were.
        if (m_beginCode) return m_beginCode;
        m_mode = mode;
        // A plain pointer without a reference: the callback has to outlive the stream, until
        // EndGetAutoDetect clears it.
        m_cb = cb;
        // Each start gets a signal of its own. One that a caller kept from an earlier run stays a
        // separate object.
        m_signal = CQxRef<IQxSignal>();
        QxKernel::QxCreateSignal(m_signal.put());
        if (out) *out = QxSafeAddRef(m_signal.get());
        m_streaming = true;
        ++m_starts;
        return 0;
    }
    int EndGetAutoDetect() override {
        std::lock_guard<std::mutex> lk(m_lock);  // no push is in flight after this returns
        m_cb = nullptr;
        // Closed before it is let go, so that whoever still holds a reference sees the end of the
        // stream. The null check allows an end without a start, which still counts in m_stops.
        if (m_signal) m_signal->Close();
        m_signal = CQxRef<IQxSignal>();
        m_streaming = false;
        ++m_stops;
        return 0;
    }
    int GetAutoDetectBlock(IQxLumoResultBlock** out, uint32_t ms) override {
        {
            std::lock_guard<std::mutex> lk(m_lock);
            if (!m_queue.empty()) {
                *out = m_queue.front().detach();
                // The entry has already passed its reference to the caller through detach, so
                // erasing it releases nothing. Blocks leave in the order they were queued.
                m_queue.erase(m_queue.begin());
                return 0;
            }
        }
        // Sleeps outside the lock, so that Queue and EndGetAutoDetect can proceed meanwhile. The
        // cap of 5 ms holds even when the caller allows a much longer wait.
        QxSleep(std::min<uint32_t>(ms, 5));
        return m_nullPull ? 0 : keErrorCode_CommandTimeout;  // a 0 without a block must not be delivered
    }
    // Makes a new block on each call and gives its only reference to the caller. It needs no
    // running stream.
    int Detect(uint32_t, IQxDataBlock** out) override {
        *out = new CFakeBlock(1, 1000, 0);
        return 0;
    }
    // Pushes one block as the processing thread would; false when no stream runs.
    bool Push(IQxDataBlock* block) {
        // Held across the callback, which lets EndGetAutoDetect wait for a push to finish. The
        // mutex is not recursive, so the callback must not call Push, Queue or EndGetAutoDetect on
        // this device.
        std::lock_guard<std::mutex> lk(m_lock);
        if (!m_cb) return false;
        m_cb->OnOutputResultBlock(block);
        return true;
    }
    void Queue(IQxLumoResultBlock* block) {
        std::lock_guard<std::mutex> lk(m_lock);
        // Takes a reference of its own, so the test may release its block right after queuing it.
        m_queue.emplace_back(QxSafeAddRef(block));
    }
    // A borrowed pointer, read without the lock: null before a start and after a stop. Call it
    // from the thread that starts and stops the stream.
    IQxSignal* Signal() { return m_signal.get(); }

    CQxRef<CFakeStore> m_store{new CFakeStore()};
    uint8_t m_area1[108];
    uint32_t m_area1Writes = 0;
    uint16_t m_fps = 100;
    int m_speedMode = -1;
    float m_speedCoe = 0;
    uint8_t m_transPic = 0;
    int m_beginCode = 0;
    bool m_nullPull = false;
    uint32_t m_mode = 0;
    int m_starts = 0, m_stops = 0;

private:
    bool m_callback;
    uint32_t m_type;
    uint8_t m_info[1084];
    std::mutex m_lock;
    IQxEyeDeviceDataCallBack* m_cb = nullptr;
    CQxRef<IQxSignal> m_signal;
    // Atomic because IsAutoDetecting reads it without taking m_lock.
    std::atomic<bool> m_streaming{false};
    std::vector<CQxRef<IQxLumoResultBlock>> m_queue;
};

class CFakeSink final : public IQxEyeDeviceSink {
public:
    // A copy of what one delivery carried, so a test can check it after the result itself is gone.
    struct Call {
        bool ex;
        bool last;
        bool null;
        double xOffset;
        double frameOffset;
    };
    void OutputSurface(IQxSurface*, IQxSurface*) override {}
    void OutputResult(IQxDetectResult* r) override { _Add(false, false, r); }
    void OutputResultEx(IQxDetectResult* r, bool last) override { _Add(true, last, r); }
    // Returns a copy made under the lock, so a test can walk through it while more results arrive.
    std::vector<Call> Calls() {
        std::lock_guard<std::mutex> lk(m);
        return calls;
    }

private:
    void _Add(bool ex, bool last, IQxDetectResult* r) {
        Call c{ex, last, r == nullptr, 0, 0};
        // A cast from null gives null, so a null result is recorded with null set and both offsets
        // 0, as is a result of another kind apart from the null mark. The offsets are read before
        // locking, so no call into the result runs under m.
        if (auto* l = dynamic_cast<IQxDetectLaserResult*>(r)) l->GetOffsetValue(c.xOffset, c.frameOffset);
        std::lock_guard<std::mutex> lk(m);
        calls.push_back(c);
    }
    std::mutex m;
    std::vector<Call> calls;
};
