// Test doubles behind device handles: a sensor that answers every operation
// the configuration and laser families forward to with a known value and
// counts the calls, its strobe interface, a bare sensor without features and
// a control board.
#pragma once
#include <atomic>
#include <cstring>

#include "core/QxApplication.h"
#include "core/QxPluginInterfaces.h"
#include "core/QxSDKAppHelper.h"
#include "core/QxSDKDeviceCenter.h"
#include "device/QxLumotrixDeviceDefaults.h"

// Counts the operations that reach a fake.
struct SQxCalls {
    std::atomic<int> n{0};
    void Hit() { ++n; }
};

// Every strobe operation: flags read 1, values their own number, setters 0.
class CFakeStrobe final : public IQxHardwareStrobeLaser {
public:
    explicit CFakeStrobe(SQxCalls& c) : m_c(c) {}
#define QX_FLAG(name) \
    int name(uint8_t& v) override { return m_c.Hit(), v = 1, 0; }
#define QX_SET8(name) \
    int name(uint8_t) override { return m_c.Hit(), 0; }
#define QX_U32(get, set, value)                                           \
    int get(unsigned int& v) override { return m_c.Hit(), v = value, 0; } \
    int set(unsigned int) override { return m_c.Hit(), 0; }
    QX_FLAG(IsSupportStrobeByPl)
    QX_SET8(SetInstallStrobeDevice) QX_FLAG(IsInstallStrobeDevice) QX_FLAG(IsSupportStrobe) QX_SET8(EnableStrobe)
        QX_FLAG(IsEnableStrobe) QX_SET8(TurnOnStrobeLaser) QX_FLAG(IsTurnOnStrobeLaser)
            QX_U32(GetStrobeTime, SetStrobeTime, 11) int GetStrobeTimeOffset(int& v) override {
        return m_c.Hit(), v = -7, 0;
    }
    int SetStrobeTimeOffset(int) override { return m_c.Hit(), 0; }
    int GetStrobeTimeRatio(float& v) override { return m_c.Hit(), v = 0.5f, 0; }
    int SetStrobeTimeRatio(float) override { return m_c.Hit(), 0; }
    QX_FLAG(IsSupportPwmByPl)
    QX_SET8(SetInstallPwmDevice) QX_FLAG(IsInstallPwmDevice) QX_FLAG(IsSupportPwmControl)
        QX_U32(GetPwmFreq, SetPwmFreq, 13) QX_U32(GetPwmRatio, SetPwmRatio, 17) QX_FLAG(IsSupportExtLightByPl)
            QX_SET8(SetInstallExtLightDevice) QX_FLAG(IsInstallExtLightDevice) QX_FLAG(IsSupportExtLight)
                QX_SET8(EnableExtLight) QX_FLAG(IsEnableExtLight) QX_SET8(EnableAutoControlExtLight)
                    QX_FLAG(IsEnableAutoControlExtLight) QX_U32(GetAutoControlWaitTime, SetAutoControlWaitTime, 19)
                        QX_FLAG(IsSupportCh3ByPl) QX_SET8(SetInstallCh3Device) QX_FLAG(IsInstallCh3Device)
                            QX_FLAG(IsSupportCh3) QX_SET8(EnableCh3) QX_FLAG(IsEnableCh3)
                                QX_U32(GetCh3Freq, SetCh3Freq, 23) QX_U32(GetCh3Ratio, SetCh3Ratio, 29)
                                    QX_U32(GetAutoTurnOffStrobeLaserTime, SetAutoTurnOffStrobeLaserTime, 31)
#undef QX_FLAG
#undef QX_SET8
#undef QX_U32
                                        void CheckTask() override {
    }

private:
    SQxCalls& m_c;
};

// A sensor with every feature of the families; each operation counts.
class CFakeSensor final : public CQxLumotrixDeviceDefaults {
public:
    CFakeSensor() {
        std::memset(&m_info, 0, sizeof(m_info));
        m_info.nFixedDisparity = 5;
        m_info.nWidth = 1280, m_info.nHeight = 1024;
    }
    ~CFakeSensor() override { QxSafeRelease(&m_strobe); }
    SQxCalls calls;
    CFakeStrobe* m_strobe = new CFakeStrobe(calls);
    SQxLvROIRect m_roi[2] = {{100, 400, 10, 900}, {100, 400, 10, 900}};
    int m_roiSets = 0;
    bool m_adjust = false;  // the sensor widens a requested ROI by one column

#define H calls.Hit()
    SQxLvEyeDeviceInfoEx* GetDeviceInfo() override { return &m_info; }
    int GetResolution(SQxVideoResolution& r) override { return r = {1280, 1024}, 0; }
    int GetOriResolution(SQxVideoResolution& r) override { return r = {1280, 1024}, 0; }
    int GetParallaxOffset(int*) override { return 5; }
    int SetDetectROI(const SQxLvROIRect& l, const SQxLvROIRect& r) override {
        H, ++m_roiSets;
        m_roi[0] = l, m_roi[1] = r;
        if (m_adjust && m_roiSets == 1) m_roi[0].nRight += 1;
        return 0;
    }
    int GetDetectROI(SQxLvROIRect& l, SQxLvROIRect& r) override { return H, l = m_roi[0], r = m_roi[1], 0; }
    int SetExpose(EQxLvExposeMode, uint32_t) override { return H, 0; }
    int GetExpose(EQxLvExposeMode& m, uint32_t& v) override { return H, m = EQxLvExposeMode(1), v = 777, 0; }
    int ConfigSideCaptureExpose(EQxLvExposeMode, uint32_t) override { return H, 0; }
    int GetSideCaptureExpose(EQxLvExposeMode& m, uint32_t& v) override { return H, m = EQxLvExposeMode(1), v = 555, 0; }
    int IsSupportSideCapture(uint8_t& v) override { return H, v = 1, 0; }
    int SetCameraGain(uint32_t, uint16_t) override { return H, 0; }
    int GetCameraGain(uint32_t, uint16_t& g) override { return H, g = 42, 0; }
    int SetFrameRate(uint16_t) override { return H, 0; }
    int GetFrameRate(uint16_t& f) override { return H, f = 250, 0; }
    int GetRunningFPS(int* c) override { return H, c ? *c = 0 : 0, 199; }
    int GetQMatrix(double* q) override {
        H;
        for (int i = 0; i < 16; ++i) q[i] = 0;
        q[3] = -640, q[11] = 100000, q[14] = 1;
        return 0;
    }
    int SetCaptureMode(EQxCaptureMode) override { return H, 0; }
    int GetCaptureMode(EQxCaptureMode& m) override { return H, m = EQxCaptureMode(2), 0; }
    bool IsSupportCaptureMode() override { return H, true; }
    int EnableSideCapture(uint8_t) override { return H, 0; }
    int IsEnableSideCapture(uint8_t& v) override { return H, v = 1, 0; }
    int SetTrackingScanPara(SQxTrackingScanPara*, uint32_t) override { return H, 0; }
    int GetTrackingScanPara(SQxTrackingScanPara*) override { return H, 0; }
    int SetToTrackingScanMode(SQxTrackingScanPara*) override { return H, 0; }
    int RestoreToNonTrackingScanMode(SQxTrackingScanPara*) override { return H, 0; }
    int IsSupportLowExp(uint8_t& v) override { return H, v = 1, 0; }
    int EnableLowExp(uint8_t) override { return H, 0; }
    int IsEnableLowExp(uint8_t& v) override { return H, v = 1, 0; }
    int EnableISPAWB(uint8_t) override { return H, 0; }
    int IsEnableISPAWB(uint8_t& v) override { return H, v = 1, 0; }
    int EnableISPCCM(uint8_t) override { return H, 0; }
    int IsEnableISPCCM(uint8_t& v) override { return H, v = 1, 0; }
    int EnableISPBeautify(uint8_t) override { return H, 0; }
    int IsEnableISPBeautify(uint8_t& v) override { return H, v = 1, 0; }
    int IsSupportTimeStamp(uint8_t& v) override { return H, v = 1, 0; }
    int EnableTimeStamp(uint8_t) override { return H, 0; }
    int IsEnableTimeStamp(uint8_t& v) override { return H, v = 1, 0; }
    int GetTimeStamp(uint64_t& t) override { return H, t = 0x123456789ull, 0; }
    int ConfigDetectEnvLevel(EQxEnvType, uint32_t) override { return H, 0; }
    int GetConfigDetectEnvLevel(SQxEnvLevel& l) override { return H, l = {1, 3}, 0; }
    int GetDetectEnvLevelRange(EQxEnvType, SQxLvRange& r) override { return H, r = {0, 4}, 0; }
    int EnableCompress(uint8_t) override { return H, 0; }
    int IsEnableCompress(uint8_t& v) override { return H, v = 0, 0; }
    bool IsSupportHighFrequenceFallingEdge() override { return H, true; }
    int GetMaxWorkRange(double& lo, double& hi) override { return H, lo = 100, hi = 900, 0; }
    bool QueryHardwareStrobeLaser(IQxHardwareStrobeLaser** out) override {
        return H, *out = QxSafeAddRef(static_cast<IQxHardwareStrobeLaser*>(m_strobe)), true;
    }
#undef H

private:
    SQxLvEyeDeviceInfoEx m_info;
};

// A sensor without any of the features: the defaults answer.
class CBareSensor final : public CQxLumotrixDeviceDefaults {};

// A control board: a device of another kind.
class CFakeBoard final : public CQxNubraDeviceDefaults {
public:
    SQxCalls calls;
    uint32_t GetDeviceType() override { return calls.Hit(), keDeviceType_Nubra; }
    int Open(void*) override { return 0; }
    bool IsOpen() override { return true; }
    int SetNotify(IQxDeviceNotify*) override { return 0; }
    int GetResolution(SQxVideoResolution& r) override { return r = {1280, 960}, 0; }
    int GetVersion(SQxLvVersionInfo&) override { return 0; }
    int GetImage(IQxSurface**, IQxSurface**, uint32_t) override { return keErrorCode_NotSupported; }
    int Reconnect() override { return 0; }
};

// Handles of the application's registry over the fakes.
inline void* MakeHandle(IQxDevice* device) {
    CQxSDKDeviceCenter* c = nullptr;
    if (!QxSDKAppHelper::GetApp() || !QxSDKAppHelper::GetApp()->QueryDeviceCenter(&c) || !c) return nullptr;
    void* h = c->CreateHandle(device);
    c->Release();
    return h;
}
inline void DropHandle(void* handle) {
    CQxSDKDeviceCenter* c = nullptr;
    if (!QxSDKAppHelper::GetApp() || !QxSDKAppHelper::GetApp()->QueryDeviceCenter(&c) || !c) return;
    c->DestroyHandle(handle);
    c->Release();
}
