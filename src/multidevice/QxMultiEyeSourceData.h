// The data source of a sensor group: reads each sensor's place in the group
// from its storage, starts the sensors together or one after another, keeps
// one bounded frame queue per sensor and yields one fused line per frame index
// (or, in falling-edge mode, the next frame of any one sensor).
#pragma once
#include <atomic>
#include <cstdint>
#include <list>
#include <mutex>
#include <vector>

#include "multidevice/QxLumoDetectMulDevLaserResult.h"
#include "multidevice/QxMulDevInterfaces.h"

// One received frame of a sensor.
struct _SQxRecvFrameInfo {
    uint64_t nFrameIndex = 0;
    uint64_t nTimeStamp = 0;
    CQxRef<IQxSurface> pLeftSurface;
    CQxRef<IQxSurface> pRightSurface;
    CQxRef<IQxLumoResultBlock> pResultBlock;
    uint64_t nArrivalMs = 0;  // product clock at arrival, for the age bound
};

// The frame queue of one started sensor. The sensor appends on its processing
// thread; the source's reader copies and removes under the same mutex.
class CQxMultiEyeDeviceDataCallBack final : public IQxEyeDeviceDataCallBack {
public:
    CQxMultiEyeDeviceDataCallBack(uint8_t hasMatrix, const double* matrix, double yMin, double yMax, int32_t order,
                                  IQxDevice* device, const SQxMulDevQueueLimits& limits);
    ~CQxMultiEyeDeviceDataCallBack();

    void OnOutputSurface(IQxSurface* left, IQxSurface* right, const SQxOutputFrameProps& props) override;
    void OnOutputResultBlock(IQxDataBlock* block) override;

    // A copy of the first entry with a reference on each object for the caller.
    bool Next(_SQxRecvFrameInfo& frame);
    bool Pop();
    bool QueryConvertMatrix(double* matrix, double* yRange);
    int32_t QueryOrder() const { return m_nOrder; }
    IQxDevice* QueryDevice() const { return m_pDevice.get(); }  // no reference added
    size_t GetDepth();
    uint64_t GetDropCount() const { return m_nDropped.load(); }

    static void ReleaseFrame(_SQxRecvFrameInfo& frame);

private:
    void _Append(_SQxRecvFrameInfo&& frame);

    std::mutex m_mutexFrame;
    double m_dMatrix[12];
    double m_dYRangeMin, m_dYRangeMax;
    std::list<_SQxRecvFrameInfo> m_listFrame;
    size_t m_nDepth = 0;
    uint8_t m_bHasMatrix;
    int32_t m_nOrder;
    CQxRef<IQxDevice> m_pDevice;
    SQxMulDevQueueLimits m_sLimits;
    std::atomic<uint64_t> m_nDropped{0};
};

class CQxMultiEyeSourceData final : public IQxMultiDataSource {
public:
    static bool CreateInstance(IQxRandomMemBlockPool* memPool, IQxEyeAlgoFactory* algoFactory,
                               IQxSurfacePool* surfacePool, const std::vector<IQxDevice*>& devices,
                               IQxMultiDataSource** out);

    // IQxDataSource
    int QuerySurface(IQxSurfaceCollection** out, IQxEvent* event) override;
    int QueryDetectData(uint32_t detectType, IQxDetectResult** out, IQxEvent* event) override;
    int BeginCapture() override;
    int GetCaptureSurface(IQxSurfaceCollection** out, IQxEvent* event) override;
    int EndCapture() override;
    int BeginDetect(uint32_t detectType) override;
    int GetDetectResult(IQxDetectResult** out, IQxEvent* event) override;
    int EndDetect() override;
    int SetLaserThres(uint32_t thres) override;
    int GetLaserThres() override;
    int GetResolution(SQxVideoResolution& res) override;
    bool IsAutoDetecting() override;
    int GetRefrenceLine(SQxReferenceLaserLine& line) override;
    int SetLaserStandard(int value, const std::vector<SQxLvROIRect>& left,
                         const std::vector<SQxLvROIRect>& right) override;
    int ClearLaserStandard() override;
    bool IsMasterDev(IQxDevice* device) override { return device && device == m_pMasterDevice; }
    // IQxMultiDataSource
    void SwitchExternTrigger(EQxMultiDevWorkMode mode) override;
    void EnableCalcMatrix(uint8_t on) override { m_bEnableCalcMatrix = on; }
    void EnableUseAllPointData(uint8_t on) override { m_bUseAllPointData = on; }
    void SetOverlayProcessType(EQxMulDevOverlayProcessType t) override { m_eOverlayProcessType = t; }
    EQxMulDevOverlayProcessType GetOverlayProcessType() override { return m_eOverlayProcessType; }
    void UpdateCalibration() override;
    void EnableAutoConfigTrigger(uint8_t on) override { m_bAutoConfigTrigger = on; }
    bool QueryMasterDevice(IQxDevice** out) override;
    int GetDeviceCount() override { return int(m_vecDeviceInfo.size()); }
    bool QueryDevice(int index, IQxDevice** out) override;
    uint32_t GetExternTriggerMode() override { return m_nExternTriggerMode; }
    void SetMulDevType(EQxMultiDevType t) override { m_eMulDevType = t; }
    EQxMultiDevType GetMulDevType() override { return m_eMulDevType; }
    void SetMulStaticDevScanMode(EQxMultiStaticDevScanMode m) override { m_eMulStaticDevScanMode = m; }
    EQxMultiStaticDevScanMode GetMulStaticDevScanMode() override { return m_eMulStaticDevScanMode; }
    void SetNotify(IQxMulDevNotify* notify) override;
    bool IsSupportHighFrequenceFallingEdge() override;

    // Bounds of the queues made by later starts.
    void SetQueueLimits(const SQxMulDevQueueLimits& limits) { m_sQueueLimits = limits; }
    // Frames held by the started queues, in start order (diagnostics).
    std::vector<size_t> GetQueueDepths();
    uint64_t GetDroppedFrames();
    // End of the scanning sensor's scan in one-by-one mode (task thread).
    void OnWorkEnd();

    struct _SQxDeviceSourceInfo {
        CQxRef<IQxDevice> pDevice;
        double dMatrix[12] = {};
        double dYRangeMin = 0.0;
        double dYRangeMax = 0.0;
        int32_t nOrder = -1;
    };

private:
    CQxMultiEyeSourceData() = default;
    ~CQxMultiEyeSourceData() override;
    bool _Init(IQxRandomMemBlockPool* memPool, IQxEyeAlgoFactory* algoFactory, IQxSurfacePool* surfacePool,
               const std::vector<IQxDevice*>& devices);
    bool _IsOneByOne() const {
        return m_eMulDevType == keMultiDevType_Single && m_eMulStaticDevScanMode == keMultiStaticDevScanMode_OneByOne;
    }
    bool _IsHffeMode() const { return m_nExternTriggerMode == 10 || m_eMulDevType == keMultiDevType_Single; }
    int _PrePairDetect();
    int _PreDetect(IQxDevice* device, uint32_t triggerMode);
    int _BeginSameTimeDetect();
    int _BeginOneByOneDetect();
    int _BeginDetectNext();
    int _StartQueue(const _SQxDeviceSourceInfo& info, uint8_t hasMatrix, IQxSignal** signal);
    int _StopSensors();
    void _FreeQueues();
    void _SaveMasterPicMode();
    int _GetDetectResult(IQxDetectResult** out, IQxEvent* event);
    int _GetDetectResultForHffeMode(IQxDetectResult** out, IQxEvent* event);
    void _OnTaskThread(IQxEvent* stop);
    CQxMultiEyeDeviceDataCallBack* _NewQueue(const _SQxDeviceSourceInfo& info, uint8_t hasMatrix);
    bool _ReadGroup(const std::vector<IQxDevice*>& devices);

    std::vector<_SQxDeviceSourceInfo> m_vecDeviceInfo;
    CQxRef<IQxSurfacePool> m_pSurfacePool;
    CQxRef<IQxDevice> m_pMasterDevice;
    _SQxDeviceSourceInfo m_sMasterInfo;
    bool m_bStarted = false;
    bool m_bSavedTransPicMode = false;
    CQxMultiEyeDeviceDataCallBack* m_pCaptureCallBack = nullptr;
    std::mutex m_mutexCallBack;  // additions to and removals from m_vecCallBack, the falling-edge copy
    std::vector<CQxMultiEyeDeviceDataCallBack*> m_vecCallBack;
    uint64_t m_nNextFrameIndex = 0;
    uint32_t m_nExternTriggerMode = 1;
    uint8_t m_bEnableCalcMatrix = 1;
    uint8_t m_bUseAllPointData = 0;
    EQxMulDevOverlayProcessType m_eOverlayProcessType = keMulDevOverlayProcessType_SeqFilter;
    uint8_t m_bAutoConfigTrigger = 1;
    CQxRef<IQxRandomMemBlockPool> m_pMemPool;
    EQxMultiDevType m_eMulDevType = keMultiDevType_Pair;
    EQxMultiStaticDevScanMode m_eMulStaticDevScanMode = keMultiStaticDevScanMode_OneByOne;
    int32_t m_nScanIndex = 0;
    CQxRef<IQxMulDevNotify> m_pNotify;
    std::mutex m_mutexScan;  // one-by-one steps, the scan signal, the receiver; never held by the reader
    CQxRef<IQxSignal> m_pScanSignal;
    bool m_bScanning = false;  // a one-by-one scan runs and may start its next sensor
    CQxRef<IQxThread> m_pTaskThread;
    SQxMulDevQueueLimits m_sQueueLimits;
};
