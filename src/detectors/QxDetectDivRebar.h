// The divided-rebar tool (detection type 23): collects the laser lines a
// built-in sensor (device type 4, capability bit 0x80) sends while its
// divided-rebar program measures one bar, gives every line its X offset
// (from time and speed, from the encoder, or a fixed step per line), and
// hands the whole block to the result sink at the bar's last line. Its
// settings are the sensor program's, sent as special commands.
//
// Threads: settings run on callers' threads; lines arrive on the device's
// delivery thread, which also calls the sink. A sink callback may stop or
// release the tool: the tool keeps itself alive until the line is done, and
// a last release there is finished off the library's threads.
#pragma once
#include <atomic>
#include <mutex>

#include "detect/QxDetectInterfaces.h"
#include "detect/QxResultSinkHolder.h"
#include "detect/QxDetectSuites.h"
#include "detect/QxToolCaptureCB.h"
#include "detectors/QxDetectDivRebarResult.h"
#include "device/QxDeviceInterfaces.h"
#include "kernel/QxTestFactory.h"

class IQxDetectDivRebar : public IQxDetect {
public:
    virtual int SetFilterZRange(float min, float max) = 0;
    virtual int GetFilterZRange(float& min, float& max) = 0;
    virtual int SetFilterYRange(float min, float max) = 0;
    virtual int GetFilterYRange(float& min, float& max) = 0;
    virtual int ResetOffsetValue(double offset) = 0;
    // The step source: 1 time x speed, 2 encoder distance, 3 distance per
    // pulse per line; other values give step 0. Kept as the caller gave it.
    virtual int SetPointCloudProcMode(uint32_t mode) = 0;
    virtual uint32_t GetPointCloudProcMode() = 0;
    virtual int SetSpeed(double speed) = 0;
    virtual int GetSpeed(double* speed) = 0;
    virtual int SetDistancePerEncode(float distance) = 0;
    virtual int GetDistancePerEncode(float& distance) = 0;
    virtual int SetValidLines(uint32_t n) = 0;
    virtual int GetValidLines(uint32_t& n) = 0;
    virtual int SetBlockMinLines(uint32_t n) = 0;
    virtual int GetBlockMinLines(uint32_t& n) = 0;
    virtual int ScanDelay(uint32_t n) = 0;
    virtual int GetScanDelay(uint32_t& n) = 0;
    virtual int ScanMaxLine(uint32_t n) = 0;
    virtual int GetScanMaxLine(uint32_t& n) = 0;
};

class CQxDetectDivRebar final : public IQxDetectDivRebar {
public:
    // The capture hands this tool the raw blocks of the laser lines.
    static constexpr bool kRawBlocks = true;
    // False (logged) for another device type or a sensor without the
    // divided-rebar capability.
    static bool CreateInstance(const SQxCreateDetectParam& param, IQxDevice* device, IQxDetect** out);

    uint32_t GetDetectType() override { return keDetectType_DivRebar; }
    void GetResolution(SQxVideoResolution& res) override;
    int Detect() override { return keErrorCode_NotSupported; }
    // keErrorCode_NullParam without engine or device; the ROI read's code;
    // keErrorCode_AllocFailed when the block's arrays cannot be had; else
    // the engine's start or stop code.
    int EnableAutoDetect(bool on) override;
    bool IsAutoDetecting() override;
    int GetDetectResult(IQxDetectResult**) override { return keErrorCode_NoResult; }
    void RegisterResultSink(IQxEyeDeviceSink* sink) override;
    void UnRegisterResultSink() override;
    // Hands out nothing: keErrorCode_InvalidParam for a null out, else
    // keErrorCode_NoAlgo with *out null.
    int QueryAlgo(IQxEyeAlgo** out) override;

    int SetFilterZRange(float min, float max) override;
    int GetFilterZRange(float& min, float& max) override;
    int SetFilterYRange(float min, float max) override;
    int GetFilterYRange(float& min, float& max) override;
    int ResetOffsetValue(double offset) override;
    int SetPointCloudProcMode(uint32_t mode) override;
    uint32_t GetPointCloudProcMode() override { return m_nProcMode; }
    int SetSpeed(double speed) override;
    int GetSpeed(double* speed) override;
    int SetDistancePerEncode(float distance) override;
    int GetDistancePerEncode(float& distance) override;
    int SetValidLines(uint32_t n) override;
    int GetValidLines(uint32_t& n) override;
    int SetBlockMinLines(uint32_t n) override;
    int GetBlockMinLines(uint32_t& n) override;
    int ScanDelay(uint32_t n) override;
    int GetScanDelay(uint32_t& n) override;
    int ScanMaxLine(uint32_t n) override;
    int GetScanMaxLine(uint32_t& n) override;

    // From the capture (the device's delivery thread): one raw block.
    void OnOutputUnknownData(IQxUnknown* source, IQxDataBlock* block) { OnOutputBlockData(source, block); }
    void OnOutputBlockData(IQxUnknown* source, IQxDataBlock* block);

private:
    CQxDetectDivRebar() = default;
    ~CQxDetectDivRebar() override;
    bool _Init(const SQxCreateDetectParam& param, IQxDevice* device);
    int _Send(uint32_t id, const void* data, uint32_t length);
    int _Get(uint32_t id, void* reply, uint32_t length);
    // Sends the u32 and stores it on success.
    int _SetU32(uint32_t id, uint32_t value, std::atomic<uint32_t>& copy);
    // A filter range: both bounds stored, then sent (min, then max; 0 even
    // when a send fails), and read back from the copies.
    int _SetRange(uint32_t minId, uint32_t maxId, float min, float max, std::atomic<float>& minCopy,
                  std::atomic<float>& maxCopy);
    static int _GetRange(const std::atomic<float>& minCopy, const std::atomic<float>& maxCopy, float& min, float& max);

    CQxRef<IQxLumoDevice> m_pDevice;
    CQxRef<IQxDataCaptureEngine> m_pCaptureEngine;
    CQxRef<IQxSurfacePool> m_pSurfacePool;
    CQxRef<CQxToolCaptureCB<CQxDetectDivRebar>> m_pCaptureCB;
    CQxRef<IQxEncoderSuite> m_pEncoderSuite;
    CQxRef<IQxDetectResult> m_pResultRef;  // the block result
    CQxDetectDivRebarResult* m_pResult = nullptr;
    CQxRef<IQxTestDataSaver> m_pDataSaver;
    CQxResultSinkHolder m_Sink;

    std::atomic<bool> m_bResetRequest{false};
    std::atomic<double> m_dBeginOffset{0.0};
    // sensor settings (copies)
    std::atomic<uint32_t> m_nScanDelay{0}, m_nScanMaxLines{0}, m_nValidLines{0}, m_nBlockMinLines{0};
    std::atomic<float> m_fYMin{0}, m_fYMax{0}, m_fZMin{0}, m_fZMax{0};
    std::atomic<uint32_t> m_nProcMode{1};
    std::atomic<double> m_dSpeed{0.0};
    std::atomic<float> m_fDistancePerEncode{0.0f};
    // delivery thread (set up by the start before the first line)
    SQxLaserResultAfterProcParam m_sParam;
    int64_t m_nLastTimeStamp = -1;
    double m_dLastEncoder = 0.0;
    double m_dPrevTimeStep = 0.0;
    double m_dLastStoredX = 0.0;
};

bool QxCreateDetectDivRebarTool(const SQxCreateDetectParam& param, IQxDevice* device, IQxDetect** out);
