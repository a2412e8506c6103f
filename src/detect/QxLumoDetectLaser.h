// The laser line tool of one sensor: places each line of the device's stream
// along the scan (speed, encoder or fixed step), stops the scan at a capture
// distance, after-processes the line and passes it to the caller's sink, line
// by line or in blocks; optionally keeps the scan in a point-cloud cache. On
// a line-scan sensor its settings live in the sensor's parameter store.
#pragma once
#include <atomic>
#include <mutex>
#include <vector>

#include "detect/QxDetectInterfaces.h"
#include "detect/QxToolCaptureCB.h"
#include "device/QxDeviceInterfaces.h"
#include "kernel/QxTestFactory.h"

class CQxLumoDetectLaser;

using CQxDetectLaserCaptureCB = CQxToolCaptureCB<CQxLumoDetectLaser>;

class CQxLumoDetectLaser final : public IQxDetectLaser {
public:
    static bool CreateInstance(const SQxCreateDetectParam& param, IQxDevice* device, IQxDetect** out);

    // IQxDetect
    void GetResolution(SQxVideoResolution& res) override;
    int Detect() override;
    int EnableAutoDetect(bool on) override;
    bool IsAutoDetecting() override { return _IsAutoDetecting(); }
    int GetDetectResult(IQxDetectResult** out) override;
    void RegisterResultSink(IQxEyeDeviceSink* sink) override;
    void UnRegisterResultSink() override;
    int QueryAlgo(IQxEyeAlgo** out) override { return out ? keErrorCode_NoAlgo : keErrorCode_InvalidParam; }
    // IQxDetectLaser
    int EnableLocalDetect(uint8_t on) override;
    int SetLaserThres(int thres) override;
    int GetLaserThres() override;
    int SetLaserStandard(int value, const std::vector<SQxLvROIRect>& left,
                         const std::vector<SQxLvROIRect>& right) override;
    int ClearLaserStandard() override;
    int SetLaserInterval(int n) override;
    int GetLaserInterval() override;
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
    double GetRunSpeedValue() override;
    int SetOffsetValue(double v) override;
    int SwitchMode(EQxLaserCaptureMode) override { return 0; }
    int SetCacheSize(uint32_t) override { return 0; }
    void SetFlip(uint32_t flip) override;
    bool IsCalibration() override;
    int SetRollerRadius(double r) override;
    double GetRollerRadius() override;
    int SetPointCloudProcMode(EQxPointCloudProcMode m) override;
    EQxPointCloudProcMode GetPointCloudProcMode() override { return m_eProcMode; }
    void SetEncodeParamType(EQxEncodeParamType t) override;
    EQxEncodeParamType GetEncodeParamType() override;
    void SetEncoderResolution(uint32_t r) override;
    uint32_t GetEncoderResolution() override;
    void SetEncoderDistancePerPulse(double d) override;
    double GetEncoderDistancePerPulse() override;
    int SetCaptureInterval(uint32_t n) override;
    uint32_t GetCaptureInterval() override;
    int SetCaptureDistance(double d) override;
    double GetCaptureDistance(int* err) override;
    int SetFixedStep(double s) override;
    double GetFixedStep() override;
    void SaveResult(const char* path) override;
    int EnableFillPoint(uint8_t on) override;
    bool IsEnableFillPoint() override;
    double QueryDistancePerFrame(int* err) override;
    void EnableTearData(uint8_t on) override { m_bTearData = on != 0; }
    bool IsEnableTearData() override { return m_bTearData; }
    int SetKeepFrontPoint(uint8_t on) override;
    bool IsKeepFrontPoint() override;
    int SetOutputLaserLineNumber(uint32_t n) override;
    uint32_t GetOutputLaserLineNumber() override { return m_nOutputLineNumber; }
    int EnablePointCloudCache(uint8_t on) override;
    bool IsEnablePointCloudCache() override { return m_bEnablePointCloudCache; }
    int SetLaserResultDataType(EQxResultDataType t) override;
    EQxResultDataType GetLaserResultDataType() override { return m_eResultDataType; }
    int GetCached3DPointBy2DPos(SQxLv2DPoint pos, SQxLv3DPoint* out) override;
    int GetCachedPointCloudData(EQxResultDataType* type, uint32_t* count, SQxLaserLineData** lines) override;
    int ReleaseCachedPointCloudData(uint32_t count, SQxLaserLineData** lines) override;

    // Caps the point-cloud cache at n lines (0: no cap); a level-2 log when reached.
    void SetPointCloudCacheLimit(uint32_t n) { m_nCacheLimit = n; }
    // Called by the capture callback for every continuous line.
    void OnCaptureResultData(IQxUnknown* source, IQxDetectResult* result);

private:
    CQxLumoDetectLaser() = default;
    ~CQxLumoDetectLaser() override;
    bool _Init(const SQxCreateDetectParam& param, IQxDevice* device);
    void _LoadLaserStandard();
    void _RestoreParams();
    bool _IsAutoDetecting();
    int _DetectOne(const SQxLaserResultAfterProcParam* param, IQxDetectLaserResult** out);
    void _ResetPositioning();
    void _OnProcOffsetDistance(IQxDetectLaserResult* line);
    void _ClearCache();
    int _WriteLaserStandard(const uint8_t* record);
    int _Store(uint32_t key, const void* data, uint32_t length);
    void _StoreFilter();
    void _SignRunValues();
    int _ImageHeight();

    CQxRef<IQxDevice> m_pDevice;
    IQxLumoDevice* m_pLumo = nullptr;          // the same device as a laser device, or null
    IQxLumotrixDevice* m_pLumotrix = nullptr;  // the same as a line-scan sensor, or null
    IQxNubraDevice* m_pNubra = nullptr;        // the same as a control board, or null
    double m_dMinSlotDeep = 2.0;
    CQxRef<IQxDetectLaserPeakValleyResult> m_pPeakValleyResult;
    CQxRef<IQxDetectLaserResult> m_pLastResult;
    std::mutex m_sinkLock;  // held while a line is delivered
    CQxRef<IQxEyeDeviceSink> m_pSink;
    double m_dRunSpeed = 0.0;
    std::atomic<bool> m_bResetOffset{true};
    std::atomic<double> m_dBeginOffset{0.0};
    std::mutex m_paramLock;  // settings shared with the line thread
    SQxLaserResultAfterProcParam m_sAfterProcParam;
    int64_t m_nLastTimeStamp = -1;
    double m_dLastEncodeDistance = 0.0;
    bool m_bHasLastEncodeDistance = false;
    int64_t m_nBaseTimeDelta = -1;
    double m_dXOffset = 0.0;  // accumulated X offset of the run
    double m_dFrameOffset = 0.0;
    CQxRef<IQxTestDataSaver> m_pDataSaver;
    CQxRef<IQxSurfacePool> m_pSurfacePool;
    CQxRef<IQxDataCaptureEngine> m_pCaptureEngine;
    CQxRef<CQxDetectLaserCaptureCB> m_pCaptureCB;
    CQxRef<IQxSignal> m_pStopSignal;
    bool m_bLocalDetect = false;
    // local detection: the host-side software data source, made on first use
    IQxEyeAlgoFactory* m_pAlgoFactory = nullptr;  // the application's, kept for the tool's life
    CQxRef<IQxSoftwareLaserScanDataSource> m_pDataSource;
    int _LocalDetectROI(bool checked);
    EQxPointCloudProcMode m_eProcMode = kePointCloudProcMode_Speed;
    CQxRef<IQxEncoderSuite> m_pEncoderSuite;
    EQxObjRunDirect m_eRunDirection = keObjRunDirect_Forward;
    double m_dFixedStep = 0.0;
    CQxRef<IQxDeviceAppDataStore> m_pAppDataStore;
    bool m_bTearData = false;
    double m_dCaptureDistance = 0.0;
    bool m_bProcOffset = false;
    uint32_t m_nOutputLineNumber = 1;
    uint32_t m_nOutputLineCount = 0;
    bool m_bEnablePointCloudCache = false;
    EQxResultDataType m_eResultDataType = EQxResultDataType(-1);
    std::vector<CQxRef<IQxDetectLaserResult>> m_vecPointCloudCache;
    uint32_t m_nCacheLimit = 0;
    bool m_bCacheLimitLogged = false;
};
