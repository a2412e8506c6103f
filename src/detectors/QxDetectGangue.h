// The gangue tool (detection type 21): sorts waste rock out of the material
// on a belt with a control board. The board detects; the tool passes settings
// as board commands, receives the board's object lists through the board's
// callback, and hands the board's result stream to the result sink only
// while the board reports its output stream as on.
#pragma once
#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

#include "QxLvDetect.h"
#include "core/QxPluginInterfaces.h"
#include "detect/QxDetectInterfaces.h"
#include "detect/QxResultSinkHolder.h"

class IQxDetectGangue : public IQxDetect {
public:
    virtual int SetDetectParam(const SQxDetectGangueParam& p) = 0;
    virtual int GetDetectParam(SQxDetectGangueParam& p) = 0;
    virtual int Calibration() = 0;
    virtual bool IsCalibration() = 0;
    // A 16-byte text buffer holding a dotted address.
    virtual int SetPLCNetwork(char* text) = 0;
    virtual int GetPLCNetwork(char* text) = 0;
    virtual int SetPointInterval(int n) = 0;
    virtual int GetPointInterval(int& n) = 0;
    virtual int SetConveyorBeltSpeed(double v) = 0;
    virtual int GetConveyorBeltSpeed(double& v) = 0;
    virtual int EnableFilterBaseHeight(uint8_t on) = 0;
    virtual int IsEnableFilterBaseHeight(uint8_t& on) = 0;
    virtual void QueryResult(std::vector<SQxGangueObjectResult>& out) = 0;
};

class CQxDetectGangue final : public IQxDetectGangue, public IQxNubraDeviceCallBack {
public:
    static bool CreateInstance(const SQxCreateDetectParam& param, IQxDevice* device, IQxDetect** out);

    uint32_t GetDetectType() override { return keDetectType_Gangue; }
    void GetResolution(SQxVideoResolution& res) override;
    int Detect() override;
    int EnableAutoDetect(bool on) override;
    bool IsAutoDetecting() override;
    int GetDetectResult(IQxDetectResult** out) override;
    void RegisterResultSink(IQxEyeDeviceSink* sink) override;
    void UnRegisterResultSink() override;
    int QueryAlgo(IQxEyeAlgo**) override { return keErrorCode_NoAlgo; }
    int SetDetectParam(const SQxDetectGangueParam& p) override;
    int GetDetectParam(SQxDetectGangueParam& p) override;
    int Calibration() override { return _Send(keNubraDeviceCmd_Calibration, nullptr, 0); }
    bool IsCalibration() override;
    int SetPLCNetwork(char* text) override;
    int GetPLCNetwork(char* text) override;
    int SetPointInterval(int n) override { return _Send(keNubraDeviceCmd_SetPointInterval, &n, sizeof n); }
    int GetPointInterval(int& n) override { return _Query(keNubraDeviceCmd_GetPointInterval, n); }
    int SetConveyorBeltSpeed(double v) override { return _Send(keNubraDeviceCmd_SetRunSpeed, &v, sizeof v); }
    int GetConveyorBeltSpeed(double& v) override { return _Query(keNubraDeviceCmd_GetRunSpeed, v); }
    int EnableFilterBaseHeight(uint8_t on) override;
    int IsEnableFilterBaseHeight(uint8_t& on) override { return _Query(keNubraDeviceCmd_IsEnableFilterBaseHeight, on); }
    void QueryResult(std::vector<SQxGangueObjectResult>& out) override;
    // IQxNubraDeviceCallBack: the board's pushes, on the plug-in's thread.
    int OnCommandProc(uint32_t code, unsigned char* data, uint32_t length) override;

    // From the capture (its thread), while the board's output stream is on.
    void OnCaptureResultData(IQxUnknown* source, IQxDetectResult* result);

private:
    class CCaptureCB;
    CQxDetectGangue() = default;
    ~CQxDetectGangue() override;
    bool _Init(const SQxCreateDetectParam& param, IQxDevice* device);
    IQxNubraDevice* _Board() const { return dynamic_cast<IQxNubraDevice*>(m_pDevice.get()); }
    int _Send(uint32_t code, const void* data, uint32_t length);
    // A query whose first reply bytes are the value.
    template <class T>
    int _Query(uint32_t code, T& value);

    CQxRef<IQxDevice> m_pDevice;
    CQxRef<IQxDataCaptureEngine> m_pEngine;
    CQxRef<IQxDetectResult> m_pDetectResult;
    CQxResultSinkHolder m_Sink;
    CQxRef<CCaptureCB> m_pCaptureCB;
    std::mutex m_listLock;
    std::vector<SQxGangueObjectResult> m_vecObjects;
    bool m_bRegistered = false;  // the board holds our callback
    bool m_bStreaming = false;
};

template <class T>
int CQxDetectGangue::_Query(uint32_t code, T& value) {
    static_assert(sizeof(T) <= 24, "a board reply holds at most 24 bytes");
    IQxNubraDevice* b = _Board();
    if (!b) return keErrorCode_NotSupported;
    uint8_t reply[24] = {};
    const int rc = b->QueryCommand(code, nullptr, 0, reply, sizeof reply);
    if (rc == 0) memcpy(&value, reply, sizeof value);
    return rc;
}

bool QxCreateDetectGangue(const SQxCreateDetectParam& param, IQxDevice* device, IQxDetect** out);
