// The laser line tool of a sensor group: owns the group's data source, starts
// its stream through the capture engine and treats every fused line as the
// single-sensor tool treats its lines (X offset along the scan, capture
// distance, after-processing, sink), optionally caching the scan so it can be
// fused again with new transforms. Settings live in the tool only.
#pragma once
#include <atomic>
#include <map>
#include <mutex>
#include <vector>

#include "detect/QxResultSinkHolder.h"
#include "detect/QxToolCaptureCB.h"
#include "kernel/QxTestFactory.h"
#include "multidevice/QxLumoDetectMulDevLaserResult.h"
#include "multidevice/QxMulDevInterfaces.h"

// Declared ahead of its definition because the CQxToolCaptureCB alias below names the class as a
// template argument before the class body appears.
class CQxLumoMultiDeviceDetectLaser;

using CQxDetectMultiDeviceCaptureCB = CQxToolCaptureCB<CQxLumoMultiDeviceDetectLaser>;

// Setters and queries split into three kinds: those kept in members here, those forwarded straight
// to m_pMultiDataSource, and those the tool does not offer, which return keErrorCode_NotSupported
// or a fixed value. Check which kind a call is before relying on its result, since a return of 0
// does not by itself mean that a value was stored.
class CQxLumoMultiDeviceDetectLaser final : public IQxDetectMultiDevLaser {
public:
    // The way in from outside, because the constructor is private. Success is reported as a bool,
    // not as one of the keErrorCode values the other calls use, and the tool is handed back as the
    // IQxDetect interface.
    static bool CreateInstance(const SQxCreateDetectParam& param, const std::vector<IQxDevice*>& devices,
                               IQxDetect** out);

    // IQxDetect
    void GetResolution(SQxVideoResolution& res) override;
    int Detect() override;
    int EnableAutoDetect(bool on) override;
    // Checks the source first, so a tool without one answers false. The one-line forwarders such
    // as SetLaserThres and IsMasterDev make no such check and need the source to be set already.
    bool IsAutoDetecting() override { return m_pMultiDataSource && m_pMultiDataSource->IsAutoDetecting(); }
    int GetDetectResult(IQxDetectResult** out) override;
    void RegisterResultSink(IQxEyeDeviceSink* sink) override;
    // Removal is registration of a null sink, so both go through the same code and any change to
    // RegisterResultSink must keep accepting nullptr.
    void UnRegisterResultSink() override { RegisterResultSink(nullptr); }
    int QueryAlgo(IQxEyeAlgo** out) override {
        return out ? (*out ? 0 : keErrorCode_NoAlgo) : keErrorCode_InvalidParam;
    }
    // IQxDetectLaser
    int EnableLocalDetect(uint8_t) override { return keErrorCode_NotSupported; }
    // The threshold is converted to unsigned before it reaches the source, so a negative argument
    // wraps: -1 arrives as 4294967295.
    int SetLaserThres(int thres) override { return m_pMultiDataSource->SetLaserThres(uint32_t(thres)); }
    int GetLaserThres() override { return m_pMultiDataSource->GetLaserThres(); }
    int SetLaserStandard(int value, const std::vector<SQxLvROIRect>& left,
                         const std::vector<SQxLvROIRect>& right) override;
    int ClearLaserStandard() override { return m_pMultiDataSource->ClearLaserStandard(); }
    int SetLaserInterval(int) override { return keErrorCode_NotSupported; }
    // The error code comes back in place of an interval, so compare the result with
    // keErrorCode_NotSupported before using it as a number.
    int GetLaserInterval() override { return keErrorCode_NotSupported; }
    int SetMinSlotDeep(double d) override;
    double GetMinSlotDeep() override { return m_dMinSlotDeep; }
    int GetPeakValleyResult(IQxDetectLaserPeakValleyResult** out) override;
    int SetFilterRange(uint32_t mask, double* range) override;
    int GetFilterRange(uint32_t mask, double* range) override;
    void EnableFilter(uint32_t flag, uint8_t on) override;
    bool IsEnableFilter(uint32_t flag) override;
    int SetFilterInfo(double* x, double* y, double* z, uint32_t flags) override;
    int GetFilterInfo(double* x, double* y, double* z, uint32_t& flags) override;
    int SetMaxDeviation(double d) override;
    void SetRunDirection(EQxObjRunDirect dir) override;
    EQxObjRunDirect GetRunDirection() override { return m_eRunDirection; }
    int SetRunSpeedValue(double v) override;
    double GetRunSpeedValue() override { return m_dRunSpeed; }
    int SetOffsetValue(double v) override;
    // Accepts any mode and reports success, but nothing is recorded and no behaviour changes.
    // SetCacheSize below works the same way.
    int SwitchMode(EQxLaserCaptureMode) override { return 0; }
    int SetCacheSize(uint32_t) override { return 0; }
    void SetFlip(uint32_t flip) override;
    bool IsCalibration() override;
    int SetRollerRadius(double r) override;
    // Returns 0.0 when there is no encoder suite, so a zero here can mean that no radius is
    // available.
    double GetRollerRadius() override { return m_pEncoderSuite ? m_pEncoderSuite->GetRollerRadius() : 0.0; }
    // The comma expression stores the mode and then yields 0, so the call cannot fail and the
    // value is not checked. The capture distance, fixed step and result type setters use the same
    // form.
    int SetPointCloudProcMode(EQxPointCloudProcMode m) override { return m_eProcMode = m, 0; }
    EQxPointCloudProcMode GetPointCloudProcMode() override { return m_eProcMode; }
    void SetEncodeParamType(EQxEncodeParamType t) override;
    EQxEncodeParamType GetEncodeParamType() override;
    void SetEncoderResolution(uint32_t r) override;
    uint32_t GetEncoderResolution() override;
    void SetEncoderDistancePerPulse(double d) override;
    double GetEncoderDistancePerPulse() override;
    int SetCaptureInterval(uint32_t n) override;
    uint32_t GetCaptureInterval() override;
    int SetCaptureDistance(double d) override { return m_dCaptureDistance = d, 0; }
    double GetCaptureDistance(int* err) override;
    int SetFixedStep(double s) override { return m_dFixedStep = s, 0; }
    double GetFixedStep() override { return m_dFixedStep; }
    int EnableFillPoint(uint8_t) override { return keErrorCode_NotSupported; }
    bool IsEnableFillPoint() override { return false; }
    double QueryDistancePerFrame(int* err) override;
    // Any non-zero value switches it on; 2 is stored as true just like 1.
    void EnableTearData(uint8_t on) override { m_bTearData = on != 0; }
    bool IsEnableTearData() override { return m_bTearData; }
    int SetKeepFrontPoint(uint8_t) override { return keErrorCode_NotSupported; }
    bool IsKeepFrontPoint() override { return false; }
    // The number is dropped and 0 returned, so after a call with 5 GetOutputLaserLineNumber still
    // gives 0.
    int SetOutputLaserLineNumber(uint32_t) override { return 0; }
    uint32_t GetOutputLaserLineNumber() override { return 0; }
    int EnablePointCloudCache(uint8_t on) override;
    bool IsEnablePointCloudCache() override { return m_bEnablePointCloudCache; }
    int SetLaserResultDataType(EQxResultDataType t) override { return m_eResultDataType = t, 0; }
    EQxResultDataType GetLaserResultDataType() override { return m_eResultDataType; }
    int GetCached3DPointBy2DPos(SQxLv2DPoint, SQxLv3DPoint*) override { return keErrorCode_NotSupported; }
    // Refused even when m_vecPointCloudCache holds lines. The output pointers are left untouched,
    // so the caller must not read them after this return.
    int GetCachedPointCloudData(EQxResultDataType*, uint32_t*, SQxLaserLineData**) override {
        return keErrorCode_NotSupported;
    }
    int ReleaseCachedPointCloudData(uint32_t, SQxLaserLineData**) override { return keErrorCode_NotSupported; }
    // IQxDetectMultiDevLaser
    bool IsMasterDev(IQxDevice* device) override { return m_pMultiDataSource->IsMasterDev(device); }
    bool QueryMasterDevice(IQxDevice** out) override { return m_pMultiDataSource->QueryMasterDevice(out); }
    // Passed on without a local copy, so the mode cannot be read back from this class, and the
    // void return gives the caller no status.
    void SwitchExternTrigger(EQxMultiDevWorkMode mode) override { m_pMultiDataSource->SwitchExternTrigger(mode); }
    void EnableCalcMatrix(uint8_t on) override { m_pMultiDataSource->EnableCalcMatrix(on); }
    void EnableUseAllPointData(uint8_t on) override { m_pMultiDataSource->EnableUseAllPointData(on); }
    void SetOverlayProcessType(EQxMulDevOverlayProcessType t) override { m_pMultiDataSource->SetOverlayProcessType(t); }
    EQxMulDevOverlayProcessType GetOverlayProcessType() override { return m_pMultiDataSource->GetOverlayProcessType(); }
    void UpdateCalibrationData() override { m_pMultiDataSource->UpdateCalibration(); }
    void EnableAutoConfigTrigger(uint8_t on) override { m_pMultiDataSource->EnableAutoConfigTrigger(on); }
    int QueryParamRange(EQxDeviceParamType type, uint32_t& minimum, uint32_t& maximum) override;
    int SetMulDevType(EQxMultiDevType t) override;
    EQxMultiDevType GetMulDevType() override { return m_eMulDevType; }
    int SetMulStaticDevScanMode(EQxMultiStaticDevScanMode m) override;
    EQxMultiStaticDevScanMode GetMulStaticDevScanMode() override { return m_eMulStaticDevScanMode; }
    void SetNotify(IQxMulDevNotify* notify) override { m_pMultiDataSource->SetNotify(notify); }
    bool IsSupportHighFrequenceFallingEdge() override {
        return m_pMultiDataSource->IsSupportHighFrequenceFallingEdge();
    }
    int RedoMulDevPointCloudFusion(uint32_t count, IQxDevice** devices, SQxLvDeviceFusionData* fusion,
                                   SQxLaserLineCacheData* out) override;
    int ReleaseMulDevReFusionPointCloud(SQxLaserLineCacheData* cache) override;

    // Caps the point-cloud cache at n lines (0: no cap); later lines of the
    // run are output but not cached, with one level-2 log line.
    void SetPointCloudCacheLimit(uint32_t n) { m_nCacheLimit = n; }
    // Counts fused lines held, not lines output. With a limit of 100 and an empty cache at the
    // start, a cached run of 150 lines leaves this at 100.
    uint32_t GetCachedLineCount() const { return uint32_t(m_vecPointCloudCache.size()); }
    // The pointer is good only while the tool holds its own reference; a caller that keeps it
    // longer must add one.
    IQxMultiDataSource* GetSource() const { return m_pMultiDataSource.get(); }  // no reference added
    // The result comes in as the general IQxDetectResult, while _OnProcOffsetDistance takes an
    // IQxDetectLaserResult, so the laser interface has to be obtained before a line can be
    // positioned.
    void OnCaptureResultData(IQxUnknown* source, IQxDetectResult* result);

    // Positioning state of one line stream (the tool's own, or one sensor's in
    // falling-edge mode).
    struct SQxPosState {
        // Starts at -1, not 0, so that a stream with no line yet differs from one whose last line
        // was stamped 0.
        int64_t nLastTimeStamp = -1;
        int64_t nBaseTimeDelta = -1;
        double dLastEncodeDistance = 0.0;
        // Tells whether dLastEncodeDistance holds a real reading. The flag is needed because 0.0
        // is itself a possible distance.
        bool bHasLastEncodeDistance = false;
        // Separate from the tool's m_pEncoderSuite, which is the one GetRollerRadius reads.
        CQxRef<IQxEncoderSuite> pEncoderSuite;
        SQxLaserResultAfterProcParam sAfterProcParam;
    };
    // Derives from SQxPosState so that _ResetState and _OnProcOffsetDistance work on one sensor's
    // stream exactly as on the tool's own. Keep one object per sensor: sharing one would measure a
    // line against another sensor's last time and distance. The atomic member makes the type
    // impossible to copy.
    struct HffeEncodeData : SQxPosState {
        // Starts false, whereas the tool's own m_bResetOffset starts true, so a new entry has no
        // reset pending until someone sets it.
        std::atomic<bool> bResetOffset{false};
    };

private:
    CQxLumoMultiDeviceDetectLaser();
    ~CQxLumoMultiDeviceDetectLaser() override;
    // Separate from the constructor because it can report failure through its return value.
    bool _Init(const SQxCreateDetectParam& param, const std::vector<IQxDevice*>& devices);
    bool _IsHffeMode();
    void _ResetState(SQxPosState& s, double begin);
    void _PrepareHffe(IQxDevice* device);
    void _OnProcOffsetDistance(SQxPosState& s, IQxDetectLaserResult* line, const char* warning);
    bool _DistanceStop(double xOffset);
    void _ClearCache();

    CQxRef<IQxMultiDataSource> m_pMultiDataSource;
    double m_dMinSlotDeep = 2.0;
    CQxRef<IQxDetectLaserPeakValleyResult> m_pPeakValleyResult;
    CQxRef<IQxDetectLaserResult> m_pLastResult;
    // Its lock is held while a line is delivered (and the cache appended to)
    // and while the sink changes.
    CQxResultSinkHolder m_Sink;
    double m_dRunSpeed = 0.0;
    std::atomic<bool> m_bResetOffset{true};
    // This and m_bResetOffset are two atomics, not one unit. To have the line thread see a new
    // offset together with its reset, store the offset first and raise the flag after it.
    std::atomic<double> m_dBeginOffset{0.0};
    std::mutex m_paramLock;  // settings shared with the line thread
    SQxPosState m_sState;    // m_sState.sAfterProcParam is the tool's after-processing record
    CQxRef<IQxTestDataSaver> m_pDataSaver;
    CQxRef<IQxSurfacePool> m_pSurfacePool;
    CQxRef<IQxDataCaptureEngine> m_pCaptureEngine;
    CQxRef<CQxDetectMultiDeviceCaptureCB> m_pCaptureCB;
    CQxRef<IQxSignal> m_pStopSignal;
    EQxPointCloudProcMode m_eProcMode = kePointCloudProcMode_Speed;
    EQxObjRunDirect m_eRunDirection = keObjRunDirect_Forward;
    double m_dFixedStep = 0.0;
    bool m_bTearData = false;
    CQxRef<IQxEncoderSuite> m_pEncoderSuite;
    double m_dCaptureDistance = 0.0;
    // Holds plain pointers, so erasing or clearing entries frees nothing; each HffeEncodeData must
    // be deleted first. The device keys hold no reference either.
    std::map<IQxDevice*, HffeEncodeData*> m_mapHffeEncodeData;
    EQxMultiDevType m_eMulDevType = keMultiDevType_Pair;
    EQxMultiStaticDevScanMode m_eMulStaticDevScanMode = keMultiStaticDevScanMode_OneByOne;
    bool m_bEnablePointCloudCache = false;
    // Until a type is set, GetLaserResultDataType returns this -1 value, so callers must be ready
    // for it.
    EQxResultDataType m_eResultDataType = EQxResultDataType(-1);
    // Each entry holds a reference that keeps its line alive after delivery, so memory grows with
    // the length of the scan unless m_nCacheLimit is set.
    std::vector<CQxRef<CQxLumoDetectMulDevLaserResult>> m_vecPointCloudCache;
    uint32_t m_nCacheLimit = 0;
    // Keeps the cap message from being repeated for each further line; it must be false again
    // before another run can log it.
    bool m_bCacheLimitLogged = false;
};
