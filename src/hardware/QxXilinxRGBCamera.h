// The colour camera of a sensor (capability bit 0x00000002): its settings
// are registers of the sensor, two computations are custom messages of the
// common-function request (207), and three settings live in the
// application-parameter store (keys 48 HDR supported, 49 molten-pool ROI,
// 54 HDR image mode).
//
// Kept values: camera on, colour sync, HDR on, the colour ROI, the pixel
// format and the three stored keys are read at creation and afterwards
// changed only by the setters, on success. Everything else is read from the
// sensor on every call.
//
// Locking: no lock of its own. Enable, SetRGBROI and EnableColorSync hold
// the device's recursive lock across the capture check and the write, so a
// capture cannot start between them. CalcRGBUV replaces its kept reply
// under a small lock; the pointer it hands out stays valid until the next
// CalcRGBUV call or the release of the object.
#pragma once
#include <mutex>

#include "device/QxDeviceCmdChannel.h"
#include "device/QxDeviceInterfaces.h"

class CQxXilinxRGBCamera : public IQxRGBCamera {
public:
    // Neither pointer is referenced (the device outlives the object); the
    // store may be null. Fails (out null) without executer or device.
    static bool CreateInstance(IQxDeviceCmdChannel* executer, IQxDeviceAppDataStore* store, IQxLumotrixDevice* device,
                               IQxRGBCamera** out);

    // Pixel format (EQxLvImageType) of the sensor's colour image type
    // (register 0x40013C): 0 -> 5, 1 -> 3, 2 -> 4, 3 -> 6, 4 -> 10; any other
    // type keeps `previous`.
    static uint32_t FormatOfColorType(uint32_t type, uint32_t previous);

    int Enable(uint8_t on) override;
    uint8_t IsEnable() override { return m_bEnable; }
    int SetRGBROI(const SQxLvROIRect& roi) override;
    int GetRGBROI(SQxLvROIRect& roi) override;
    int EnableAWB(uint8_t on) override;
    uint8_t IsEnableAWB(int* code) override;
    int SetRVal(float value) override;
    float GetRVal(int* code) override;
    int SetGVal(float value) override;
    float GetGVal(int* code) override;
    int SetBVal(float value) override;
    float GetBVal(int* code) override;
    int SetRGBFrameRate(uint32_t rate) override;
    uint32_t GetRGBFrameRate(int* code) override;
    int SetRGBExpose(uint32_t expose) override;
    uint32_t GetRGBExpose(int* code) override;
    int RefreshRGBExpose() override;
    int SetRGBGain(uint32_t gain) override;
    uint32_t GetRGBGain(int* code) override;
    int SetRGBTriggerMode(uint32_t mode) override;
    uint32_t GetRGBTriggerMode(int* code) override;
    int SetRGBTriggerCount(uint32_t count) override;
    uint32_t GetRGBTriggerCount(int* code) override;
    int GenRGBSoftSignal() override;
    int SetRGBDelaySnapShot(const uint32_t* values) override;
    int GetRGBDelaySnapShot(uint32_t* values) override;
    int EnableAutoExpose(uint8_t on) override;
    uint8_t IsEnableAutoExpose(int* code) override;
    int SetAutoExposeThres(float threshold) override;
    float GetAutoExposeThres(int* code) override;
    int SetAutoExposeAdjustTimeOut(uint32_t timeout) override;
    uint32_t GetAutoExposeAdjustTimeOut(int* code) override;
    int SetColorCortectMatrix(const double m[3][3]) override;
    int GetColorCortectMatrix(double m[3][3]) override;
    int SwitchAWBAlgo(uint8_t on) override;
    int EnableColorSync(uint8_t on) override;
    uint8_t IsEnableColorSync(int* code) override;
    int SetRGBASyncParamData(float a, const float* p, const float* q, uint32_t n) override;
    int GetRGBASyncParamData(float& a, float* p, float* q, uint32_t& n) override;
    float CalcMaxDx(const SQxLv3DPointF& point, uint32_t direction, float value) override;
    const void* CalcRGBUV(const SQxLv3DPointF* points, int n) override;
    int GetResolution(SQxVideoResolution& res) override;
    uint32_t GetColorFormat() override { return m_nColorFormat; }
    int SetGrayMode(uint8_t on) override;
    int IsGrayMode(uint8_t& on) override;
    int SetIsSupportRGBHDR(uint8_t on) override;
    int IsSupportRGBHDR(uint8_t& on) override;
    int EnableHDR(uint8_t on) override;
    int IsEnableHDR(uint8_t& on) override;
    int SetHDRHighExpose(uint32_t expose) override;
    uint32_t GetHDRHighExpose(int* code) override;
    int SetHDRLowExpose(uint32_t expose) override;
    uint32_t GetHDRLowExpose(int* code) override;
    int ConfigMoltenPoolROI(const SQxLvROIRect* roi) override;
    int GetConfigMoltenPoolROI(SQxLvROIRect* roi) override;
    int SetRGBHDRImageMode(EQxRGBHDROutImageMode mode) override;
    EQxRGBHDROutImageMode GetRGBHDRImageMode(int* code) override;

    // Common-function sub-commands of request 207 the camera sends.
    static constexpr uint32_t kiCalcRGBUV = 4;
    static constexpr uint32_t kiCalcMaxDx = 5;
    // Largest point count CalcRGBUV sends (the request stays below 1 MiB).
    static constexpr int kiMaxUVPoints = 65536;

private:
    CQxXilinxRGBCamera() = default;
    ~CQxXilinxRGBCamera() override;
    bool _Init(IQxLumotrixDevice* device, IQxDeviceCmdChannel* executer, IQxDeviceAppDataStore* store);
    void _UpdateColorPixelFormat();
    void _ReleaseUVReply();
    // A register write under the device lock, refused while it detects.
    template <class Write>
    int _WhileIdle(Write&& write);

    IQxDeviceCmdChannel* m_pCmdExecuter = nullptr;
    IQxLumotrixDevice* m_pDevice = nullptr;
    IQxDeviceAppDataStore* m_pAppDataStore = nullptr;
    SQxLvROIRect m_sROI{0, 0, 0, 0};
    SQxLvROIRect m_sMoltenPoolROI{0, 0, 0, 0};
    SQxVideoResolution m_sResolution{0, 0};
    uint8_t m_bColorSync = 0;
    uint8_t m_bEnable = 0;
    CQxRef<IQxMemBlock> m_pUVReply;
    bool m_bUVLocked = false;
    std::mutex m_UVLock;
    uint32_t m_nColorFormat = 3;
    uint8_t m_bSupportHDR = 0;
    uint8_t m_bEnableHDR = 0;
    EQxRGBHDROutImageMode m_eHDRImageMode = EQxRGBHDROutImageMode(0);
};
