// Test doubles of multi-device scanning: a laser block with known points and
// a line-scan sensor that keeps its multi-device block in custom data and
// pushes blocks from the test into the queue it was started with.
#pragma once
#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

#include "FusionTestUtil.h"
#include "device/QxLumotrixDeviceDefaults.h"
#include "sim/QxSimMulDevRecord.h"

// A block serving fixed points in layouts 0 and 3; counts every decode.
class CFakeBlock : public IQxLumoResultBlock {
public:
    // Fills both layouts with the same points, tagged 500 plus the row. An oriCount of 0 means the
    // number of ys; another value lets the block report an original count that differs from what
    // it serves.
    CFakeBlock(std::vector<double> ys, uint64_t frame, uint64_t ts, uint64_t enc, uint32_t oriCount = 0)
        : m_frame(frame), m_ts(ts), m_enc(enc) {
        int32_t row = 0;
        for (double y : ys) {
            m_pos.Add(1.0, y, 0.0, 500u + uint32_t(row), row);
            m_rgba.Add(1.0, y, 0.0, 500u + uint32_t(row), row);
            ++row;
        }
        m_ori = oriCount ? oriCount : uint32_t(ys.size());
    }
    // Raised by Get3DResult alone, also for a layout it does not serve. Get2DResult leaves it
    // unchanged.
    int decodes = 0;
    bool QuerySurface(IQxSurface**, IQxSurface**) override { return false; }
    void QueryColorSurface(IQxSurface**) override {}
    uint64_t GetFrameIndex() override { return m_frame; }
    uint64_t GetTimeStamp() override { return m_ts; }
    void ProcessData(const SQxLaserResultAfterProcParam&) override {}
    uint32_t GetOriTimeStamp() override { return 0; }
    uint32_t GetOriFrameIndex() override { return 0; }
    uint64_t GetEncodeNo() override { return m_enc; }
    float GetSwingAngle(bool& p) override { return p = false, 0.0f; }
    void SetEndOnceScan(uint8_t) override {}
    uint8_t IsEndOnceScan() override { return 0; }
    uint8_t IsEndAngle() override { return 0; }
    int32_t GetXOffset(double& x, double& f) override { return x = f = 0, 0; }
    // The pointer leads into the block's own vectors, so it is valid only while the block lives.
    // An unserved layout gives null and a count of 0.
    const void* Get3DResult(EQxResultDataType t, int32_t& n) override {
        ++decodes;
        n = int32_t(m_pos.p3.size());
        if (t == 0) return m_pos.p3.data();
        if (t == 3) return m_rgba.p3.data();
        n = 0;
        return nullptr;
    }
    const void* Get2DResult(EQxResultDataType t, int32_t& n) override {
        // The count of m_pos holds for both layouts because the constructor adds to the two lines
        // in step.
        n = int32_t(m_pos.p3.size());
        if (t == 0) return m_pos.p2.data();
        if (t == 3) return m_rgba.p2.data();
        n = 0;
        return nullptr;
    }
    int32_t GetResult(EQxResultDataType, void*, void*, int32_t& n) override { return n = 0, 0; }
    uint8_t IsValidFrameIndex() override { return 1; }
    uint32_t QuerySaveDataTotleSize() override { return 0; }
    int SaveData(const char*, double, IQxDebugSaveProgress*) override { return 0; }
    uint32_t GetOriPointCount() override { return m_ori; }
    void GetVolume(SQxCoalBlockData*, float*) override {}
    uint16_t GetBlockID() override { return 0; }
    uint8_t IsLastLine() override { return 0; }

private:
    Line<SQxLv3DPosition> m_pos;
    Line<SQxLvPointXYZRGBA> m_rgba;
    uint64_t m_frame, m_ts, m_enc;
    uint32_t m_ori;
};

class CFakeSensor final : public CQxLumotrixDeviceDefaults {
public:
    // Without a record the block is all 0xFF, which ReadMultiDevInfo refuses, so the sensor looks
    // like one that holds no group data.
    explicit CFakeSensor(std::optional<qxsim::MulDevRecord> rec, uint32_t type = keDeviceType_Lumotrix) : m_type(type) {
        std::memset(m_info, 0, sizeof m_info);
        std::memset(m_area1, 0x01, sizeof m_area1);
        if (rec)
            m_block = qxsim::BuildMulDevBlock(*rec);
        else
            m_block.assign(4096, 0xFF);
    }
    uint32_t GetDeviceType() override { return m_type; }
    SQxLvEyeDeviceInfoEx* GetDeviceInfo() override { return reinterpret_cast<SQxLvEyeDeviceInfoEx*>(m_info); }
    int GetResolution(SQxVideoResolution& r) override { return r.nWidth = 1536, r.nHeight = 2048, 0; }
    int ReadCustomData(uint32_t off, unsigned char* d, uint32_t n) override {
        // A code set by the test wins over the argument checks, so a storage failure can be played
        // for any request.
        if (m_readCode) return m_readCode;
        if (off != 0x3FF000 || n != 4096) return keErrorCode_InvalidParam;
        // Copies the full 4096 bytes, so a test that replaces m_block must keep it at least that
        // long.
        std::memcpy(d, m_block.data(), n);
        return 0;
    }
    int ReadData(EQxOpDataType t, unsigned char* d, uint32_t n, uint32_t* got) override {
        if (t != keOpDataType_LaserStandard) return keErrorCode_NotSupported;
        // The copy is limited by both the caller's buffer and the stored area.
        const uint32_t k = std::min<uint32_t>(n, sizeof m_area1);
        std::memcpy(d, m_area1, k);
        // A nonzero m_reportedLength changes just the length told to the caller, never the bytes
        // copied, so a test can claim more data than exists.
        if (got) *got = m_reportedLength ? m_reportedLength : k;
        return 0;
    }
    int WriteData(EQxOpDataType t, const unsigned char* d, uint32_t n) override {
        if (t != keOpDataType_LaserStandard) return keErrorCode_NotSupported;
        // A short write replaces the front of the area and keeps the rest; a long one is cut to
        // the area's size.
        std::memcpy(m_area1, d, std::min<uint32_t>(n, sizeof m_area1));
        return 0;
    }
    int GetFrameRate(uint16_t& f) override { return f = m_fps, m_fpsCode; }
    int QueryParamRange(EQxDeviceParamType, uint32_t& lo, uint32_t& hi) override { return lo = m_lo, hi = m_hi, 0; }
    int PreAutoDetect() override { return 0; }
    int SetTriggerMode(uint32_t m) override { return m_trigger = int(m), 0; }
    int EnableTransPicMode(uint8_t on) override { return m_transPic = on, 0; }
    uint8_t IsEnableTransPicMode() override { return m_transPic; }
    bool IsAutoDetecting() override { return m_streaming.load(); }
    int SetSpeedMode(uint32_t) override { return 0; }
    int SetSpeedCoe(float c) override { return m_speedCoe = c, ++m_speedCoeCalls, 0; }
    bool IsSupportHighFrequenceFallingEdge() override { return true; }
    int BeginGetAutoDetect(uint32_t, IQxEyeDeviceDataCallBack* cb, IQxSignal** out) override {
        std::lock_guard<std::mutex> lk(m_lock);
        // A forced failure returns before any state changes: the callback is not kept and m_starts
        // does not count the attempt.
        if (m_beginCode) return m_beginCode;
        m_cb = cb;
        // Drops the signal of an earlier start before the pointer is overwritten, or a second
        // start without a stop would leak it.
        QxSafeRelease(&m_signal);
        QxKernel::QxCreateSignal(&m_signal);
        // The caller gets its own reference and must release it; the sensor keeps one for
        // FireSignal and EndGetAutoDetect.
        if (out) *out = QxSafeAddRef(m_signal);
        m_streaming = true;
        ++m_starts;
        return 0;
    }
    int EndGetAutoDetect() override {
        std::lock_guard<std::mutex> lk(m_lock);
        // Cleared under the lock, so a Push already running finishes first and later ones return
        // false.
        m_cb = nullptr;
        if (m_signal) m_signal->Close();
        QxSafeRelease(&m_signal);
        m_streaming = false;
        // Counts each call, also one without a running stream; the null check above makes such a
        // call harmless.
        ++m_stops;
        return 0;
    }
    int Detect(IQxLumoResultBlock** out) override {
        *out = new CFakeBlock({1, 2}, 0, 0, 0);
        return 0;
    }
    // Pushes one block of frame f as the processing thread would.
    bool Push(uint64_t f, std::vector<double> ys = {0, 1}, uint64_t ts = 0) {
        std::lock_guard<std::mutex> lk(m_lock);
        if (!m_cb) return false;
        // With ts 0 the time is derived from the frame: frame 0 gets 1000, frame 2 gets 3000. The
        // encoder number equals the frame index.
        auto* b = new CFakeBlock(std::move(ys), f, ts ? ts : 1000 * (f + 1), f);
        // Runs with m_lock held. The mutex is not recursive, so the callback must not start, stop
        // or push on this sensor from the same thread.
        m_cb->OnOutputResultBlock(b);
        // Gives up the creator's reference; a receiver that queues the block has to hold its own.
        b->Release();
        return true;
    }
    // Ends this sensor's scan (one-by-one mode).
    void FireSignal() {
        std::lock_guard<std::mutex> lk(m_lock);
        // Before a start and after a stop there is no signal, and the call does nothing.
        if (m_signal) m_signal->Fire();
    }
    ~CFakeSensor() override { QxSafeRelease(&m_signal); }

    std::vector<uint8_t> m_block;
    uint8_t m_area1[108];
    // 0 means that ReadData reports the number of bytes it copied.
    uint32_t m_reportedLength = 0;
    int m_readCode = 0;
    uint16_t m_fps = 100;
    // GetFrameRate stores m_fps even when this code makes it fail.
    int m_fpsCode = 0;
    uint32_t m_lo = 1, m_hi = 1000;
    // Stays -1 until SetTriggerMode is called, so a test can tell an untouched sensor from one set
    // to a mode.
    int m_trigger = -1;
    uint8_t m_transPic = 0;
    float m_speedCoe = 0;
    int m_speedCoeCalls = 0;
    int m_beginCode = 0;
    std::atomic<int> m_starts{0}, m_stops{0};  // read by tests while job threads start streams

private:
    uint32_t m_type;
    uint8_t m_info[1084];
    // Guards m_cb and m_signal, which test and job threads both reach. m_streaming is atomic
    // because IsAutoDetecting reads it without the lock.
    std::mutex m_lock;
    IQxEyeDeviceDataCallBack* m_cb = nullptr;
    IQxSignal* m_signal = nullptr;
    std::atomic<bool> m_streaming{false};
};

// A multi-device record of a sensor with index idx, shifted by dy in Y.
inline qxsim::MulDevRecord Rec(int32_t idx, std::optional<int32_t> order = std::nullopt, double dy = 0) {
    qxsim::MulDevRecord r;
    r.index = idx;
    // Element 7 is the last of the second row of the 3 by 4 transform, the shift in Y.
    r.matrix[7] = dy;
    r.order = order;
    return r;
}
