// The infrared-mark tool (detection types 18 and 19): finds round infrared
// marks and reports the 3D position of each. On a built-in sensor (device
// type 4) with the mark capability (bit 0x40 of its capability word) the
// sensor's mark program measures the marks and its settings are special
// commands (sensor command 100) and one register; on a control board (device
// type 1) the board's own algorithm detects them.
//
// Threads: settings run on the caller's thread; results arrive on the
// device's processing thread and go to the registered sink at once. A sink
// callback may stop or release the tool: nothing of the tool is touched once
// the result has been handed on.
#pragma once
#include <mutex>

#include "detect/QxDetectInterfaces.h"
#include "detect/QxResultSinkHolder.h"
#include "detect/QxToolCaptureCB.h"
#include "device/QxDeviceInterfaces.h"

class CQxDetectInfraredMark;
using CQxInfraredMarkCaptureCallback = CQxToolCaptureCB<CQxDetectInfraredMark>;

class CQxDetectInfraredMark final : public IQxDetectInfraredMark {
public:
    // variant: true for type 18 (board algorithm variant 1), false for 19
    // (variant 2). False for another device kind, a board that refuses the
    // algorithm or a sensor without the capability (each logged).
    static bool CreateInstance(bool variant, const SQxCreateDetectParam& param, IQxDevice* device, IQxDetect** out);

    uint32_t GetDetectType() override { return keDetectType_InfraredMark1; }
    void GetResolution(SQxVideoResolution& res) override;
    int Detect() override;
    int EnableAutoDetect(bool on) override;
    bool IsAutoDetecting() override;
    int GetDetectResult(IQxDetectResult** out) override;
    void RegisterResultSink(IQxEyeDeviceSink* sink) override;
    void UnRegisterResultSink() override;
    int QueryAlgo(IQxEyeAlgo**) override { return keErrorCode_NotSupported; }

    int SetMarkDiameter(int diameter) override;
    int SetSatureateVal(int value) override;
    int GetSatureateVal(int& value) override;
    int EnableTraceMark(uint8_t on) override;
    int IsEnableTraceMark(uint8_t& on) override;
    int SetTraceDistance(float distance) override;
    int GetTraceDistance(float& distance) override;
    int ResetSequenceID(const uint32_t* ids, uint32_t count) override;
    int GetSequenceID(uint32_t* ids, uint32_t& count) override;
    virtual int GetMarkDiameter(int& diameter);

    // From the capture (device's processing thread).
    void OnCaptureResultData(IQxUnknown* source, IQxDetectResult* result);
    void OnOutputUnknownData(IQxUnknown* source, IQxDataBlock* block);

private:
    CQxDetectInfraredMark() = default;
    ~CQxDetectInfraredMark() override;
    bool _Init(bool variant, const SQxCreateDetectParam& param, IQxDevice* device);
    // The sensor (the board), or null on another device kind.
    IQxLumotrixDevice* _Sensor() const;
    IQxNubraDevice* _Board() const;
    // Special command id with data, no reply; -80000 on another device kind.
    int _SendLogisticsSpecialCommand(uint32_t id, const void* data, uint32_t length);
    // Special query id with a reply of length bytes into reply.
    int _GetLogisticsSpecialCommand(uint32_t id, void* reply, uint32_t length);

    CQxRef<IQxDevice> m_pDevice;
    CQxRef<IQxDataCaptureEngine> m_pCaptureEngine;
    CQxRef<CQxInfraredMarkCaptureCallback> m_pCaptureCB;
    CQxResultSinkHolder m_Sink;
    std::mutex m_mutexResult;  // guards m_pResult
    CQxRef<IQxDetectResult> m_pResult;
};

bool QxCreateDetectInfraredMark(bool variant, const SQxCreateDetectParam& param, IQxDevice* device, IQxDetect** out);
