// Test doubles for the device layer: a scripted command channel with a
// command log, a laser block maker that makes plain test blocks, a recording
// data callback and notifier.
#pragma once
#include <atomic>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "device/QxDeviceServices.h"
#include "device/QxXilinxLumoDevice.h"
#include "kernel/QxClock.h"
#include "kernel/QxThread.h"

namespace qxtest {

using Bytes = std::vector<uint8_t>;

struct SCmd {
    uint32_t kind;  // 1 read register, 2 write register, else the custom command
    uint32_t address;
    Bytes data;
};

inline Bytes U32(uint32_t v) { return Bytes{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }

// Registers by address (the read must ask exactly the stored length),
// storage as a byte map, custom messages answered by handlers.
class CFakeChannel : public IQxDeviceCmdChannel {
public:
    std::mutex lock;
    std::map<uint32_t, Bytes> regs;
    std::map<uint32_t, int> regFail;  // address -> code for reads and writes
    std::map<uint64_t, uint8_t> storage;
    std::map<uint32_t, int> storageFail;                                    // area address -> code
    std::map<uint32_t, std::function<int(const Bytes&, Bytes*)>> handlers;  // custom command
    std::vector<SCmd> log;
    std::atomic<int> heartbeatMode{0};  // 0 answer, 1 silent, 2 offline
    std::vector<IQxSignal*> pendingAcks;
    std::atomic<int> reconnects{0};

    ~CFakeChannel() override {
        for (IQxSignal* s : pendingAcks) s->Release();
    }
    void SetU32(uint32_t a, uint32_t v) { regs[a] = U32(v); }
    void SetBytes(uint32_t a, const Bytes& b) { regs[a] = b; }
    size_t Count(uint32_t kind, uint32_t address = 0xFFFFFFFF) {
        std::lock_guard<std::mutex> g(lock);
        size_t n = 0;
        for (auto& c : log)
            if (c.kind == kind && (address == 0xFFFFFFFF || c.address == address)) ++n;
        return n;
    }
    std::vector<SCmd> Log() {
        std::lock_guard<std::mutex> g(lock);
        return log;
    }

    int SetRegister(uint32_t address, const void* data, uint32_t length) override {
        std::lock_guard<std::mutex> g(lock);
        const uint8_t* p = static_cast<const uint8_t*>(data);
        log.push_back({2, address, Bytes(p, p + length)});
        if (regFail.count(address)) return regFail[address];
        regs[address] = Bytes(p, p + length);
        return 0;
    }
    int GetRegister(uint32_t address, void* data, uint32_t length) override {
        std::lock_guard<std::mutex> g(lock);
        log.push_back({1, address, {}});
        if (regFail.count(address)) return regFail[address];
        auto it = regs.find(address);
        if (it == regs.end()) return -1;
        if (it->second.size() != length) return keErrorCode_ResponseLengthMismatch;
        std::memcpy(data, it->second.data(), length);
        return 0;
    }
    int SetCustomMsg(uint32_t command, const void* data, uint32_t length, IQxSignal** outSignal) override {
        Bytes payload(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + length);
        std::function<int(const Bytes&, Bytes*)> h;
        {
            std::lock_guard<std::mutex> g(lock);
            log.push_back({command, 0, payload});
            if (handlers.count(command)) h = handlers[command];
        }
        if (command == keXilinxCommand_CheckOnline) {
            if (heartbeatMode == 2) return keErrorCode_DeviceOffline;
            if (outSignal) {
                QxKernel::QxCreateSignal(outSignal);
                if (heartbeatMode == 0)
                    (*outSignal)->Fire();
                else {
                    std::lock_guard<std::mutex> g(lock);
                    pendingAcks.push_back(QxSafeAddRef(*outSignal));
                }
            }
            return 0;
        }
        return h ? h(payload, nullptr) : 0;
    }
    int GetCustomMsg(uint32_t command, const void* data, uint32_t length, IQxMemBlock** outReply) override {
        Bytes payload(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + length);
        std::function<int(const Bytes&, Bytes*)> h;
        {
            std::lock_guard<std::mutex> g(lock);
            log.push_back({command, 0, payload});
            if (handlers.count(command)) h = handlers[command];
        }
        Bytes reply;
        int rc = h ? h(payload, &reply) : 0;
        if (rc == 0 && outReply && !reply.empty()) {
            QxCreateCustomMemBlock(uint32_t(reply.size()), outReply);
            SQxLockMemory m;
            (*outReply)->LockMemory(m);
            std::memcpy(m.data, reply.data(), reply.size());
            (*outReply)->UnLockMemory();
        }
        return rc;
    }
    int ReConnect(const uint8_t*) override {
        reconnects++;
        return 0;
    }
    int ReadCustomData(uint32_t address, void* dst, uint32_t size, const void*, uint32_t, uint32_t) override {
        std::lock_guard<std::mutex> g(lock);
        log.push_back({14, address, U32(size)});
        if (storageFail.count(address)) return storageFail[address];
        uint8_t* d = static_cast<uint8_t*>(dst);
        for (uint32_t i = 0; i < size; ++i) {
            auto it = storage.find(uint64_t(address) + i);
            d[i] = it == storage.end() ? 0xFF : it->second;
        }
        return 0;
    }
    int WriteCustomData(uint32_t address, const void* src, uint32_t size, const void*, uint32_t, uint32_t,
                        uint64_t) override {
        std::lock_guard<std::mutex> g(lock);
        log.push_back({13, address, U32(size)});
        if (storageFail.count(address)) return storageFail[address];
        const uint8_t* s = static_cast<const uint8_t*>(src);
        for (uint32_t i = 0; i < size; ++i) storage[uint64_t(address) + i] = s[i];
        return 0;
    }
};

// Installs one fake channel for the next Open.
inline CFakeChannel*& NextChannel() {
    static CFakeChannel* s = nullptr;
    return s;
}
inline bool FakeChannelFactory(IQxSurfacePool*, IQxRandomMemBlockPool*, const char*, IQxDeviceReceiver*,
                               IQxDeviceCmdChannel** out) {
    CFakeChannel* ch = NextChannel();
    if (!ch) return false;
    *out = QxSafeAddRef(ch);
    return true;
}

// A laser result block with nothing in it: no images, no points, values 0.
// The test blocks derive from it and answer what they carry.
class CInertBlock : public IQxLumoResultBlock {
public:
    bool QuerySurface(IQxSurface**, IQxSurface**) override { return false; }
    void QueryColorSurface(IQxSurface** c) override { *c = nullptr; }
    uint64_t GetFrameIndex() override { return 0; }
    uint64_t GetTimeStamp() override { return 0; }
    void ProcessData(const SQxLaserResultAfterProcParam&) override {}
    uint32_t GetOriTimeStamp() override { return 0; }
    uint32_t GetOriFrameIndex() override { return 0; }
    uint64_t GetEncodeNo() override { return 0; }
    float GetSwingAngle(bool& valid) override { return valid = false, 0.0f; }
    void SetEndOnceScan(uint8_t) override {}
    uint8_t IsEndOnceScan() override { return 0; }
    uint8_t IsEndAngle() override { return 0; }
    int32_t GetXOffset(double& x, double& f) override { return x = f = 0, 0; }
    const void* Get3DResult(EQxResultDataType, int32_t& n) override { return n = 0, nullptr; }
    const void* Get2DResult(EQxResultDataType, int32_t& n) override { return n = 0, nullptr; }
    int32_t GetResult(EQxResultDataType, void*, void*, int32_t& n) override { return n = 0, 0; }
    uint8_t IsValidFrameIndex() override { return 1; }
    uint32_t QuerySaveDataTotleSize() override { return 0; }
    void SaveData(const char*, double, IQxDebugSaveProgress*) override {}
    uint32_t GetOriPointCount() override { return 0; }
    void GetVolume(SQxCoalBlockData*, float*) override {}
    uint16_t GetBlockID() override { return 0; }
    uint8_t IsLastLine() override { return 0; }
};

// A laser result block that only carries the values the device gives it.
class CTestBlock : public CInertBlock {
public:
    explicit CTestBlock(std::atomic<int>& live) : m_live(live) { ++m_live; }
    uint32_t nRawFrameIndex = 0;
    uint64_t nFrameIndex = 0;
    uint32_t nPointCount = 0;
    uint8_t bEndOnceScan = 0, bEndAngle = 0;
    bool bAngleValid = false;
    float fAngle = 0;

    uint64_t GetFrameIndex() override { return nFrameIndex; }
    uint32_t GetOriFrameIndex() override { return nRawFrameIndex; }
    float GetSwingAngle(bool& valid) override {
        valid = bAngleValid;
        return fAngle;
    }
    void SetEndOnceScan(uint8_t end) override { bEndOnceScan = end; }
    uint8_t IsEndOnceScan() override { return bEndOnceScan; }
    uint8_t IsEndAngle() override { return bEndAngle; }
    uint32_t GetOriPointCount() override { return nPointCount; }

private:
    ~CTestBlock() override { --m_live; }
    std::atomic<int>& m_live;
};

// The laser block maker of the device services, making test blocks and
// counting the ones alive.
class CTestBlockFactory {
public:
    std::atomic<int> live{0};
    void Install() {
        Current() = this;
        QxDeviceServices::SetLaserBlockFactory(&Create);
    }
    static void Uninstall() {
        QxDeviceServices::SetLaserBlockFactory(nullptr);
        Current() = nullptr;
    }

private:
    static CTestBlockFactory*& Current() {
        static CTestBlockFactory* s = nullptr;
        return s;
    }
    static int32_t Create(IQxMemBlock*, const SQxLumoLaserFrameInfo& info, const SQxLumoBlockSource& src,
                          IQxDataBlock** out) {
        auto* b = new CTestBlock(Current()->live);
        b->nRawFrameIndex = info.nRawFrameIndex;
        b->nFrameIndex = src.nFrameIndex;
        b->nPointCount = info.nPointCount;
        b->bEndAngle = info.bLastLine;
        b->bAngleValid = info.bAnglePresent;
        b->fAngle = float(info.nRawEncoder) * src.fAngleResolution;
        *out = b;
        return 0;
    }
};

class CRecordingCallback : public IQxEyeDeviceDataCallBack {
public:
    std::mutex lock;
    std::vector<uint32_t> frames;
    void OnOutputSurface(IQxSurface*, IQxSurface*, const SQxOutputFrameProps&) override {}
    void OnOutputResultBlock(IQxDataBlock* block) override {
        auto* lumo = dynamic_cast<IQxLumoResultBlock*>(block);
        std::lock_guard<std::mutex> g(lock);
        frames.push_back(lumo ? lumo->GetOriFrameIndex() : 0xFFFFFFFFu);
    }
    size_t Count() {
        std::lock_guard<std::mutex> g(lock);
        return frames.size();
    }
    std::vector<uint32_t> Frames() {
        std::lock_guard<std::mutex> g(lock);
        return frames;
    }
    bool WaitFor(size_t n, uint32_t ms = 5000) {
        for (uint32_t i = 0; i < ms; ++i) {
            if (Count() >= n) return true;
            QxClock::SleepMs(1);
        }
        return Count() >= n;
    }
};

class CRecordingNotify : public IQxDeviceNotify {
public:
    std::mutex lock;
    std::vector<uint32_t> statuses;
    std::vector<std::pair<uint32_t, Bytes>> data;
    void OnChangeStatus(IQxDevice*, EQxDeviceWorkStatus s) override {
        std::lock_guard<std::mutex> g(lock);
        statuses.push_back(uint32_t(s));
    }
    void OnNotifyData(EQxDeviceNotify kind, unsigned char* d, uint32_t n) override {
        std::lock_guard<std::mutex> g(lock);
        data.push_back({uint32_t(kind), Bytes(d, d + n)});
    }
};

// A minimal laser frame as the sensor sends it (head 256, 3D header at 140).
inline Bytes MakeLaserFrame(uint32_t frameId, uint16_t points = 4, uint32_t kind = 4) {
    const uint32_t g = 140;
    Bytes f(256 + points * 16u, 0);
    auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&f[at], &v, 4); };
    put32(8, 256 - g);  // point data right behind the head
    put32(g, frameId);
    put32(g + 4, kind);
    put32(g + 8, frameId & 0xFFFF);
    put32(g + 12, frameId * 10);
    uint16_t n = points;
    std::memcpy(&f[g + 28], &n, 2);
    return f;
}

inline IQxMemBlock* MakeBlock(const Bytes& b) {
    IQxMemBlock* blk = nullptr;
    QxCreateCustomMemBlock(uint32_t(b.size() ? b.size() : 1), &blk);
    SQxLockMemory m;
    blk->LockMemory(m);
    if (!b.empty()) std::memcpy(m.data, b.data(), b.size());
    blk->UnLockMemory();
    return blk;
}

// Every operation of the colour camera, for fakes that stand in for it in
// tests of the device's image paths; each answers keErrorCode_NotSupported
// unless the fake overrides it.
#define QX_FAKE_RGB_CAMERA_OPS(X) \
    X(int, Enable, (uint8_t), nullptr, "colour camera fake") \
    X(uint8_t, IsEnableAWB, (int* code), code, "colour camera fake") \
    X(int, SetRGBROI, (const SQxLvROIRect&), nullptr, "colour camera fake") \
    X(int, GetRGBROI, (SQxLvROIRect&), nullptr, "colour camera fake") \
    X(int, EnableAWB, (uint8_t), nullptr, "colour camera fake") \
    X(int, SetRVal, (float), nullptr, "colour camera fake") \
    X(float, GetRVal, (int* code), code, "colour camera fake") \
    X(int, SetGVal, (float), nullptr, "colour camera fake") \
    X(float, GetGVal, (int* code), code, "colour camera fake") \
    X(int, SetBVal, (float), nullptr, "colour camera fake") \
    X(float, GetBVal, (int* code), code, "colour camera fake") \
    X(int, SetRGBFrameRate, (uint32_t), nullptr, "colour camera fake") \
    X(uint32_t, GetRGBFrameRate, (int* code), code, "colour camera fake") \
    X(int, SetRGBExpose, (uint32_t), nullptr, "colour camera fake") \
    X(uint32_t, GetRGBExpose, (int* code), code, "colour camera fake") \
    X(int, RefreshRGBExpose, (), nullptr, "colour camera fake") \
    X(int, SetRGBGain, (uint32_t), nullptr, "colour camera fake") \
    X(uint32_t, GetRGBGain, (int* code), code, "colour camera fake") \
    X(int, SetRGBTriggerMode, (uint32_t), nullptr, "colour camera fake") \
    X(uint32_t, GetRGBTriggerMode, (int* code), code, "colour camera fake") \
    X(int, SetRGBTriggerCount, (uint32_t), nullptr, "colour camera fake") \
    X(uint32_t, GetRGBTriggerCount, (int* code), code, "colour camera fake") \
    X(int, GenRGBSoftSignal, (), nullptr, "colour camera fake") \
    X(int, SetRGBDelaySnapShot, (const uint32_t*), nullptr, "colour camera fake") \
    X(int, GetRGBDelaySnapShot, (uint32_t*), nullptr, "colour camera fake") \
    X(int, EnableAutoExpose, (uint8_t), nullptr, "colour camera fake") \
    X(uint8_t, IsEnableAutoExpose, (int* code), code, "colour camera fake") \
    X(int, SetAutoExposeThres, (float), nullptr, "colour camera fake") \
    X(float, GetAutoExposeThres, (int* code), code, "colour camera fake") \
    X(int, SetAutoExposeAdjustTimeOut, (uint32_t), nullptr, "colour camera fake") \
    X(uint32_t, GetAutoExposeAdjustTimeOut, (int* code), code, "colour camera fake") \
    X(int, SetColorCortectMatrix, (const double(*)[3]), nullptr, "colour camera fake") \
    X(int, GetColorCortectMatrix, (double(*)[3]), nullptr, "colour camera fake") \
    X(int, SwitchAWBAlgo, (uint8_t), nullptr, "colour camera fake") \
    X(int, EnableColorSync, (uint8_t), nullptr, "colour camera fake") \
    X(uint8_t, IsEnableColorSync, (int* code), code, "colour camera fake") \
    X(int, SetRGBASyncParamData, (float, const float*, const float*, uint32_t), nullptr, "colour camera fake") \
    X(int, GetRGBASyncParamData, (float&, float*, float*, uint32_t&), nullptr, "colour camera fake") \
    X(float, CalcMaxDx, (const SQxLv3DPointF&, uint32_t, float), nullptr, "colour camera fake") \
    X(const void*, CalcRGBUV, (const SQxLv3DPointF*, int), nullptr, "colour camera fake") \
    X(int, SetGrayMode, (uint8_t), nullptr, "colour camera fake") \
    X(int, IsGrayMode, (uint8_t&), nullptr, "colour camera fake") \
    X(int, IsSupportRGBHDR, (uint8_t&), nullptr, "colour camera fake") \
    X(int, EnableHDR, (uint8_t), nullptr, "colour camera fake") \
    X(int, IsEnableHDR, (uint8_t&), nullptr, "colour camera fake") \
    X(int, SetHDRHighExpose, (uint32_t), nullptr, "colour camera fake") \
    X(uint32_t, GetHDRHighExpose, (int* code), code, "colour camera fake") \
    X(int, SetHDRLowExpose, (uint32_t), nullptr, "colour camera fake") \
    X(uint32_t, GetHDRLowExpose, (int* code), code, "colour camera fake") \
    X(int, ConfigMoltenPoolROI, (const SQxLvROIRect*), nullptr, "colour camera fake") \
    X(int, GetConfigMoltenPoolROI, (SQxLvROIRect*), nullptr, "colour camera fake") \
    X(int, SetRGBHDRImageMode, (EQxRGBHDROutImageMode), nullptr, "colour camera fake") \
    X(EQxRGBHDROutImageMode, GetRGBHDRImageMode, (int* code), code, "colour camera fake")

// Bases of fake hardware objects: every operation the real object has not
// built yet answers as it does there (the same list); a fake overrides what
// its test needs.
class CFakeRGBCameraBase : public IQxRGBCamera {
public:
    uint8_t IsEnable() override { return 0; }
    int SetIsSupportRGBHDR(uint8_t) override { return 0; }
    int GetResolution(SQxVideoResolution& res) override { return res = {0, 0}, 0; }
    uint32_t GetColorFormat() override { return keLvImageType_BayerRG; }
    QX_FAKE_RGB_CAMERA_OPS(QX_PENDING_OVERRIDE)
};
// Every operation of the swing motor, for fakes that stand in for it where a
// test needs a motor the simulator does not play (each answers
// keErrorCode_NotSupported unless the fake overrides it).
#define QX_FAKE_SWING_MOTOR(X)                                                                         \
    X(int, Enable, (uint8_t, uint8_t), nullptr, "")                             \
    X(int, EnableLaserLight, (uint8_t), nullptr, "")                            \
    X(uint8_t, IsEnableLaserLight, (int* code), code, "")                       \
    X(int, SetLaserLight, (uint32_t), nullptr, "")                              \
    X(uint32_t, GetLaserLight, (int* code), code, "")                           \
    X(int, SetAngleSpeed, (int32_t), nullptr, "")                               \
    X(int, GetAngleSpeed, (int32_t&), nullptr, "")                              \
    X(int, SetSwingBackAngleSpeed, (int32_t), nullptr, "")                      \
    X(int, GetSwingBackAngleSpeed, (int32_t&), nullptr, "")                     \
    X(int, ResetAngleSpeed, (), nullptr, "")                                    \
    X(int, GetSwingAngleSpeedRange, (int32_t&, int32_t&), nullptr, "")          \
    X(int, EnableCheckSwingAngleSpeed, (uint8_t), nullptr, "")                  \
    X(uint8_t, IsEnableCheckSwingAngleSpeed, (), nullptr, "")                   \
    X(int, QueryMotorMaxAngle, (int32_t&), nullptr, "")                         \
    X(int, SetMotorAngle, (float, float), nullptr, "")                          \
    X(int, GetMotorAngle, (float&, float&), nullptr, "")                        \
    X(int, SetCurPosToMotorStartPos, (), nullptr, "")                           \
    X(int, SetCurPosToMotorEndPos, (), nullptr, "")                             \
    X(int, Rotate, (float, uint8_t), nullptr, "")                               \
    X(int, RotateStopPos, (uint8_t), nullptr, "")                               \
    X(int, RotateToStartPos, (uint8_t), nullptr, "")                            \
    X(int, SetScanMode, (uint32_t), nullptr, "")                                \
    X(int, SetStopTime, (uint32_t), nullptr, "")                                \
    X(int32_t, GetCurPos, (int* code), code, "")                                \
    X(float, GetCurAngle, (int* code), code, "")                                \
    X(int, GetSwingMotorInfo, (SQxSwingMotorDevInfo&), nullptr, "")             \
    X(int, SetZeroPos, (), nullptr, "")                                         \
    X(int, SetLeftLimitPos, (), nullptr, "")                                    \
    X(int, SetRightLimitPos, (), nullptr, "")                                   \
    X(int, MoveLeft, (), nullptr, "")                                           \
    X(int, MoveRight, (), nullptr, "")                                          \
    X(bool, IsIdleStatus, (int* code), code, "")                                \
    X(int, WaitIdleStatus, (), nullptr, "")                                     \
    X(uint32_t, QuerySwingStatus, (int* code), code, "")                        \
    X(uint32_t, QueryWarningInfo, (int* code), code, "")                        \
    X(uint32_t, QueryMotorZero, (int* code), code, "")                          \
    X(int, SetEndAngleThres, (float), nullptr, "")                              \
    X(float, GetEndAngleThres, (), nullptr, "")                                 \
    X(int, SetStopAngle, (int32_t), nullptr, "")                                \
    X(int32_t, GetStopAngle, (), nullptr, "")                                   \
    X(int32_t, GetSwingVersionCode, (), nullptr, "")                            \
    X(int, StopSwing, (), nullptr, "")                                          \
    X(void, SetSwingRotateDirect, (EQxSwingRotateDirect), nullptr, "")          \
    X(EQxSwingRotateDirect, GetSwingRotateDirect, (), nullptr, "")              \
    X(int, SetWorkDistanceRange, (double, double), nullptr, "")                 \
    X(int, GetWorkDistanceRange, (double&, double&), nullptr, "")               \
    X(int, UpdateDistanceRange, (), nullptr, "")                                \
    X(int, ConfigCalibrateParam, (const SQxCalibResult&), nullptr, "")          \
    X(int, ConfigOffsetParam, (int32_t, int32_t, float, float), nullptr, "")    \
    X(int, QueryOffsetParam, (int32_t&, int32_t&, float&, float&), nullptr, "") \
    X(int, EnableFlash, (uint8_t), nullptr, "")                                 \
    X(int, SetRoateAngleThres, (float), nullptr, "")                            \
    X(float, GetRoateAngleThres, (), nullptr, "")                               \
    X(int, SetSpeedPI, (uint32_t, uint32_t), nullptr, "")                       \
    X(int, GetSpeedPI, (uint32_t*, uint32_t*), nullptr, "")                     \
    X(int, SetCurrentPI, (uint32_t, uint32_t), nullptr, "")                     \
    X(int, GetCurrentPI, (uint32_t*, uint32_t*), nullptr, "")                   \
    X(int, EnableAdjustPID, (uint8_t), nullptr, "")                             \
    X(int, Update, (const char*), nullptr, "")                                  \
    X(int, TestSelf, (const unsigned char*, uint32_t), nullptr, "")             \
    X(int, SetSpeedFactor, (float), nullptr, "")                                \
    X(int, ResetMotor, (), nullptr, "")                                         \
    X(int, Reboot, (), nullptr, "")                                             \
    X(int, FindMotorZero, (), nullptr, "")                                      \
    X(int, MotorSelfCheck, (), nullptr, "")                                     \
    X(int, ReadSwingDevLog, (unsigned char*, uint32_t*), nullptr, "")           \
    X(int, CheckSPIComm, (), nullptr, "")                                       \
    X(int, EnableCover, (uint8_t), nullptr, "")                                 \
    X(int, IsEnableCover, (bool&), nullptr, "")                                 \
    X(int, OpenCover, (), nullptr, "")                                          \
    X(int, CloseCover, (), nullptr, "")                                         \
    X(int, FindZero, (), nullptr, "")                                           \
    X(int, MFindZero, (), nullptr, "")                                          \
    X(int, SetOpenCoverRound, (int8_t), nullptr, "")                            \
    X(int, GetOpenCoverRound, (char&), nullptr, "")                             \
    X(int, SetDustOpenAngle, (uint8_t), nullptr, "")                            \
    X(int, GetDustOpenAngle, (char&), nullptr, "")                              \
    X(int, SetCloseCoverOffset, (int16_t), nullptr, "")                         \
    X(int, GetCloseCoverOffset, (int16_t&), nullptr, "")                        \
    X(int, Support, (), nullptr, "")                                            \
    X(int, UnSupport, (), nullptr, "")                                          \
    X(uint8_t, IsSupport, (), nullptr, "")                                      \
    X(int, SaveClosePos, (), nullptr, "")

class CFakeSwingMotorBase : public IQxSwingMotorDevice,
                            public IQxSwingMotorDebugInterface,
                            public IQxSwingMotorCoverInterface {
public:
    uint8_t IsEnable() override { return 0; }
    uint32_t GetScanMode() override { return keSwingMotorScanMode_BackAndForth; }
    QX_FAKE_SWING_MOTOR(QX_PENDING_OVERRIDE)
};

}  // namespace qxtest
