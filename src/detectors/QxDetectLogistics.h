// The logistics tool (detection type 22): measures parcels that a conveyor
// carries through the laser plane of a built-in sensor with the logistics
// program (capability bit 0x10). The sensor cuts the stream into objects
// (or, with capability bit 0x20, the segmentation package "parcelcutlinux"
// on the host does); every line carries a logistics record with a work
// status (1 an object begins, 3 an object is complete with its measured
// objects). The tool gives every line its X offset along the belt, restarts
// it by the caller's rules, attaches to each complete object a clip of the
// colour image and the codes read on it (sensors with a colour camera), and
// hands every line to the result sink. Nearly every setting is a setting of
// the sensor's program (special command 100); the tool keeps a copy.
//
// Threads: settings run on callers' threads; lines arrive on the thread that
// delivers the device's results. Values the line thread reads are atomics.
// A sink callback may stop or release the tool: the tool holds itself for
// the delivery and drops that reference off the library's threads.
#pragma once
#include <atomic>
#include <chrono>
#include <mutex>
#include <vector>

#include "detect/QxDetectInterfaces.h"
#include "detect/QxResultSinkHolder.h"
#include "detect/QxDetectSuites.h"
#include "detect/QxToolCaptureCB.h"
#include "detectors/QxLogisticsCalibrator.h"
#include "detectors/QxLogisticsCodeReader.h"
#include "detectors/QxLogisticsSegmenter.h"
#include "device/QxDeviceInterfaces.h"
#include "device/QxLaserResultAfterProcParam.h"
#include "kernel/QxTestFactory.h"

struct SQxLogisticsObjInfo;

enum EQxLogisticsRunMode : uint32_t {};

class IQxDetectLogistics : public IQxDetect {
public:
    virtual int Calibration() = 0;
    virtual int CalibrationEx() = 0;
    virtual void AbortCalibration() = 0;
    virtual int ClearCalibration() = 0;
    virtual int IsCalibration(uint8_t* out) = 0;
    virtual int SetFilterHeight(double h) = 0;
    virtual int GetFilterHeight(double* h) = 0;
    virtual int ResetOffsetValue(double x) = 0;
    virtual int SetSpeed(double speed) = 0;
    virtual int GetSpeed(double* speed) = 0;
    virtual int SetRunMode(EQxLogisticsRunMode mode) = 0;
    virtual int GetRunMode(EQxLogisticsRunMode* mode) = 0;
    virtual int GenRunSignal(uint8_t b) = 0;
    virtual int AutoStopSignalForMaxScanBlockLen(double v) = 0;
    virtual int GetAutoStopSignalForMaxScanBlockLen(double& v) = 0;
    virtual int AutoResetForXTotleLength(double v) = 0;
    virtual int GetAutoResetForXTotleLength(double& v) = 0;
    virtual int AutoResetForObjectDiff(double v) = 0;
    virtual int GetAutoResetForObjectDiff(double& v) = 0;
    virtual int AutoResetForObjectTimeOut(double v) = 0;
    virtual int GetAutoResetForObjectTimeOut(double& v) = 0;
    virtual int SetYOffset(double v) = 0;
    virtual int GetYOffset(double& v) = 0;
    virtual int ObjMinPoint(uint32_t v) = 0;
    virtual int GetObjMinPoint(uint32_t& v) = 0;
    virtual int SplitObjDeltaHeight(uint32_t v) = 0;
    virtual int GetSplitObjDeltaHeight(uint32_t& v) = 0;
    virtual int ScanDelay(uint32_t v) = 0;
    virtual int GetScanDelay(uint32_t& v) = 0;
    virtual int ScanMaxLine(uint32_t v) = 0;
    virtual int GetScanMaxLine(uint32_t& v) = 0;
    virtual int GetBasePlaneHeight(double& h) = 0;
    virtual int ResetCalibMatrix(const double m[4][4]) = 0;
    virtual int EnableShowGround(uint8_t on) = 0;
    virtual int IsEnableShowGround(uint8_t& on) = 0;
    virtual int SetDistancePerEncode(float d) = 0;
    virtual int GetDistancePerEncode(float& d) = 0;
    virtual void SetCalibAngleRange(double minimum, double maximum) = 0;
    // A step <= 0 is refused: keErrorCode_InvalidParam, the step stays.
    virtual int SetCalibAngleStep(double step) = 0;
    virtual int SetPackageSyncType(uint32_t t) = 0;
    virtual int GetPackageSyncType(uint32_t& t) = 0;
    virtual int QueryCalibMatrix(double m[4][4], uint8_t inverse) = 0;
    virtual int QueryRGBInfo(double* matrix16, float& tu, float& tv, float& tk) = 0;
    // The colour map (width x height entries of 4 bytes, the tool's; null
    // without a colour camera) and its size.
    virtual const uint8_t* QueryColorMap(uint32_t& height, uint32_t& width) = 0;
    virtual int ClipObjImage(uint32_t flags) = 0;
    virtual void SetDetectDataType(uint32_t type) = 0;
};

class CQxDetectLogistics;
using CQxLogisticsCaptureCallback = CQxToolCaptureCB<CQxDetectLogistics>;

class CQxDetectLogistics final : public IQxDetectLogistics {
public:
    static bool CreateInstance(const SQxCreateDetectParam& param, IQxDevice* device, IQxDetect** out);

    uint32_t GetDetectType() override { return keDetectType_Logistics; }
    void GetResolution(SQxVideoResolution& res) override;
    int Detect() override { return keErrorCode_NotSupported; }
    int EnableAutoDetect(bool on) override;
    bool IsAutoDetecting() override;
    int GetDetectResult(IQxDetectResult**) override { return keErrorCode_NoResult; }
    void RegisterResultSink(IQxEyeDeviceSink* sink) override;
    void UnRegisterResultSink() override;
    int QueryAlgo(IQxEyeAlgo** out) override;

    int Calibration() override;
    int CalibrationEx() override;
    void AbortCalibration() override;
    int ClearCalibration() override;
    int IsCalibration(uint8_t* out) override;
    int SetFilterHeight(double h) override;
    int GetFilterHeight(double* h) override;
    int ResetOffsetValue(double x) override;
    int SetSpeed(double speed) override;
    int GetSpeed(double* speed) override;
    int SetRunMode(EQxLogisticsRunMode mode) override;
    int GetRunMode(EQxLogisticsRunMode* mode) override;
    int GenRunSignal(uint8_t b) override;
    int AutoStopSignalForMaxScanBlockLen(double v) override;
    int GetAutoStopSignalForMaxScanBlockLen(double& v) override;
    int AutoResetForXTotleLength(double v) override;
    int GetAutoResetForXTotleLength(double& v) override;
    int AutoResetForObjectDiff(double v) override;
    int GetAutoResetForObjectDiff(double& v) override;
    int AutoResetForObjectTimeOut(double v) override;
    int GetAutoResetForObjectTimeOut(double& v) override;
    int SetYOffset(double v) override;
    int GetYOffset(double& v) override;
    int ObjMinPoint(uint32_t v) override;
    int GetObjMinPoint(uint32_t& v) override;
    int SplitObjDeltaHeight(uint32_t v) override;
    int GetSplitObjDeltaHeight(uint32_t& v) override;
    int ScanDelay(uint32_t v) override;
    int GetScanDelay(uint32_t& v) override;
    int ScanMaxLine(uint32_t v) override;
    int GetScanMaxLine(uint32_t& v) override;
    int GetBasePlaneHeight(double& h) override;
    int ResetCalibMatrix(const double m[4][4]) override;
    int EnableShowGround(uint8_t on) override;
    int IsEnableShowGround(uint8_t& on) override;
    int SetDistancePerEncode(float d) override;
    int GetDistancePerEncode(float& d) override;
    void SetCalibAngleRange(double minimum, double maximum) override;
    int SetCalibAngleStep(double step) override;
    int SetPackageSyncType(uint32_t t) override;
    int GetPackageSyncType(uint32_t& t) override;
    int QueryCalibMatrix(double m[4][4], uint8_t inverse) override;
    int QueryRGBInfo(double* matrix16, float& tu, float& tv, float& tk) override;
    const uint8_t* QueryColorMap(uint32_t& height, uint32_t& width) override;
    int ClipObjImage(uint32_t flags) override;
    void SetDetectDataType(uint32_t type) override { m_nDetectDataType = type; }

    // From the capture (the device's result thread).
    void OnCaptureResultData(IQxUnknown* source, IQxDetectResult* result);
    // Raw logistics lines and object maps, for the segmentation object.
    void OnOutputBlockData(IQxUnknown* source, IQxDataBlock* block);
    void OnOutputUnknownData(IQxUnknown* source, IQxDataBlock* block) { OnOutputBlockData(source, block); }

private:
    CQxDetectLogistics() = default;
    ~CQxDetectLogistics() override;
    bool _Init(const SQxCreateDetectParam& param, IQxDevice* device);
    bool _LoadSegmenter(IQxEyeAlgoFactory* factory);
    void _LoadReferenceLine();
    void _ReadSettings();
    int _Send(uint32_t id, const void* data, uint32_t length);
    int _Query(uint32_t id, void* reply, uint32_t length);
    // A setter of a kept value: sends it and keeps it when the sensor took it.
    template <class T, class Kept>
    int _SetKept(uint32_t id, T value, Kept& kept);
    void _ProcessLine(IQxDetectLaserResult* line, IQxUnknown* extra);
    void _UseCalibResult(const SQxLogisticsCalibResult& r);

    // Colour clips and code reading.
    void _InitColour(IQxEyeAlgoFactory* factory);
    int _ReadConfigData(const uint8_t** data, int32_t* sizes);
    void _ClipObjects(IQxDetectLaserResult* line, IQxUnknown* extra);
    void _ClipObject(IQxSurface* colour, SQxLogisticsObjInfo& obj);
    void _ReadCodes(IQxSurface* grey, SQxLogisticsObjInfo& obj);

    CQxRef<IQxLumotrixDevice> m_pDevice;
    CQxRef<IQxDataCaptureEngine> m_pCaptureEngine;
    CQxRef<IQxSurfacePool> m_pSurfacePool;
    CQxRef<CQxLogisticsCaptureCallback> m_pCaptureCB;
    CQxRef<CQxLogisticsCalibrator> m_pCalibrator;
    CQxRef<IQxEncoderSuite> m_pEncoderSuite;
    CQxRef<IQxTestDataSaver> m_pDataSaver;
    CQxRef<IQxEvent> m_pAbortEvent;
    CQxResultSinkHolder m_Sink;

    std::atomic<bool> m_bResetRequest{false};
    std::atomic<double> m_dBeginOffset{0};

    // Line state (the line thread only, and EnableAutoDetect before the start).
    SQxLaserResultAfterProcParam m_sAfterProc;
    int64_t m_nLastTimeStamp = -1;
    double m_dLastEncoder = 0;
    double m_dPrevTimeStep = 0;
    double m_dStep = 0;
    double m_dXOffset = 0;
    std::chrono::steady_clock::time_point m_tLastObjectEnd{};
    double m_dObjStartX = 0;
    int64_t m_nObjStartTimeStamp = 0;
    uint64_t m_nObjStartEncoder = 0;
    std::atomic<uint32_t> m_nStepSource{1};  // 1 time and speed, 2 encoder

    // Copies of the sensor's settings.
    std::atomic<double> m_dSpeed{0};
    std::atomic<uint32_t> m_nRunMode{1};
    double m_dFilterHeight = 0;
    double m_dMaxScanBlockLen = 99999999999.0;
    std::atomic<double> m_dXTotalLength{99999999999.0};
    std::atomic<double> m_dObjectDiff{99999999999.0};
    std::atomic<double> m_dObjectTimeOut{99999999999.0};
    double m_dYOffset = 0;
    uint32_t m_nObjMinPoint = 0, m_nSplitDeltaHeight = 0, m_nScanDelay = 0, m_nScanMaxLine = 0;
    float m_fDistancePerEncode = 0;

    std::mutex m_mutexCalib;  // guards the two matrices and the result
    SQxLogisticsCalibResult m_sCalib{};
    double m_dInverseCalib[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    // Colour.
    bool m_bHasRGB = false;
    std::vector<uint8_t> m_vecColorMap;
    uint32_t m_nMapHeight = 0, m_nMapWidth = 0;
    double m_dRGBMatrix[16] = {};
    float m_fTu = 0, m_fTv = 0, m_fTk = 0;
    CQxRef<IQxSurface> m_pLastColour;  // the line thread's
    std::atomic<uint32_t> m_nClipFlags{0};
    std::atomic<uint32_t> m_nDetectDataType{0};
    IQxCodeReader* m_pCodeReader = nullptr;  // the package's
    bool m_bConfigLoaded = false;
    std::vector<uint8_t> m_vecConfig;

    // Segmentation on the host (capability bit 0x20): the package's object,
    // set at initialisation; the tool holds the reference the package handed
    // out and drops it when it goes, after the last delivery.
    CQxRef<IQxLogisticsSegmenter> m_pSegmenter;
};

bool QxCreateDetectLogisticsTool(const SQxCreateDetectParam& param, IQxDevice* device, IQxDetect** out);
