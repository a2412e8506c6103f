// The rebar counter (detection type 17; the label counter, type 20, differs
// only in the board algorithm it switches to). The board counts; while it
// counts it streams laser lines, which the tool places along the travel axis
// by time and speed and hands to the result sink; the count result is asked
// for while counting and comes from the board as one record.
#pragma once
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "QxLvDetect.h"
#include "algo/QxEyeAlgoInterfaces.h"
#include "core/QxPluginInterfaces.h"
#include "detect/QxDetectInterfaces.h"
#include "detect/QxResultSinkHolder.h"
#include "detect/QxToolCaptureCB.h"

// The count result of a pass.
class IQxDetectRebarResult : public IQxDetectResult {
public:
    uint32_t GetType() override { return keDetectType_Rebar; }
    // The result image with a reference; true when there is one.
    virtual bool GetRebarSurface(IQxSurface** out) = 0;
    virtual const SQxLvCounterItem* GetRebarItemInfo(int& count) = 0;
    // The 56-byte mark block.
    virtual const uint64_t* GetMarkPoint() = 0;
};

class CQxDetectRebarResult final : public IQxDetectRebarResult {
public:
    // Copies the time stamp, items and mark block; takes its own reference
    // to the image (the position list is not kept).
    explicit CQxDetectRebarResult(const SQxRebarResult& record);
    bool GetSurface(IQxSurface**, IQxSurface**) override { return false; }
    uint64_t GetTimeStamp() override { return m_nTimeStamp; }
    uint64_t GetFrameIndex() override { return 0; }
    void GetDesc(char*) override {}
    void ClearResource() override;
    bool GetRebarSurface(IQxSurface** out) override;
    const SQxLvCounterItem* GetRebarItemInfo(int& count) override;
    const uint64_t* GetMarkPoint() override { return m_nMarkBlock; }
    void SetTimeStamp(uint32_t t) { m_nTimeStamp = t; }

private:
    uint32_t m_nTimeStamp = 0;
    std::vector<SQxLvCounterItem> m_vecItems;
    uint64_t m_nMarkBlock[7] = {};
    CQxRef<IQxSurface> m_pImage;
};

// The board's counting algorithm: every setting is a board command (wait 1,
// default time-out); the codes are the board's.
class CQxDetectRebarNubraAlgo final : public IQxEyeAlgo {
public:
    // Switches the board to the algorithm of `code` (17 or 20); its status is
    // not looked at. The board is held without a reference of its own.
    CQxDetectRebarNubraAlgo(uint32_t code, IQxNubraDevice* board);
    void GetAlgoVersion(char*) override {}
    void* QueryCoreAPI() override { return nullptr; }
    int BeginProcess() { return 1; }
    int Process() { return 1; }
    void EndProcess() {}
    int SetDetectDistance(uint32_t front, uint32_t back);
    int SetCounterTimeOut(uint32_t ms);
    // The count result while the board counts (-79970 otherwise), with one
    // reference for the caller.
    int GetResult(EQxObjRunDirect direction, IQxDetectRebarResult** out);
    int SetRunSpeedValue(double v);
    int SetDetectMarkSize(const SQxLvSize& size);
    int GetStatus() { return 1; }

    // The configuration text of command 96 for the items {id, name, value}.
    struct SQxItem {
        const char* id;
        const char* name;
        std::string value;
    };
    static std::string ConfigText(const std::vector<SQxItem>& items);

private:
    int _Send(uint32_t code, const void* data, uint32_t length);
    IQxNubraDevice* m_pBoard;
};

class IQxDetectRebar : public IQxDetect {
public:
    virtual int SetLaserInterval(int n) = 0;
    virtual int SetRunSpeedValue(double v) = 0;
    virtual int SetDirection(EQxObjRunDirect direction) = 0;
    virtual int SetDetectDistance(uint32_t front, uint32_t back) = 0;
    virtual int GetRebarResult(IQxDetectRebarResult** out) = 0;
    virtual int SetDetectMarkSize(const SQxLvSize& size) = 0;
    virtual int EnableResultImage(uint8_t on) = 0;
};

class CQxDetectRebar final : public IQxDetectRebar {
public:
    // code: 17 (rebar) or 20 (label); the tool reports type 17 for both.
    static bool CreateInstance(uint32_t code, const SQxCreateDetectParam& param, IQxDevice* device, IQxDetect** out);

    uint32_t GetDetectType() override { return keDetectType_Rebar; }
    void GetResolution(SQxVideoResolution& res) override;
    int Detect() override;
    int EnableAutoDetect(bool on) override;
    bool IsAutoDetecting() override;
    int GetDetectResult(IQxDetectResult** out) override;
    void RegisterResultSink(IQxEyeDeviceSink* sink) override;
    void UnRegisterResultSink() override;
    int QueryAlgo(IQxEyeAlgo**) override { return 0; }
    int SetLaserInterval(int n) override { return m_nLaserInterval = uint32_t(n), 0; }
    int SetRunSpeedValue(double v) override { return m_dRunSpeed = v, 0; }
    int SetDirection(EQxObjRunDirect direction) override { return m_eDirection = direction, 0; }
    int SetDetectDistance(uint32_t front, uint32_t back) override;
    int GetRebarResult(IQxDetectRebarResult** out) override;
    int SetDetectMarkSize(const SQxLvSize& size) override;
    int EnableResultImage(uint8_t on) override;

    // From the capture (its thread).
    void OnCaptureResultData(IQxUnknown* source, IQxDetectResult* result);

private:
    CQxDetectRebar() = default;
    ~CQxDetectRebar() override;
    bool _Init(uint32_t code, const SQxCreateDetectParam& param, IQxDevice* device);
    IQxNubraDevice* _Board() const { return dynamic_cast<IQxNubraDevice*>(m_pDevice.get()); }

    CQxRef<IQxDetectResult> m_pDetectResult;
    CQxResultSinkHolder m_Sink;
    CQxRef<IQxDevice> m_pDevice;
    uint32_t m_nLaserInterval = 1;
    CQxRef<IQxDataCaptureEngine> m_pEngine;
    CQxRef<CQxToolCaptureCB<CQxDetectRebar>> m_pCaptureCB;
    std::unique_ptr<CQxDetectRebarNubraAlgo> m_pAlgo;
    // Read per line on the capture thread, set on the caller's.
    std::atomic<EQxObjRunDirect> m_eDirection{keObjRunDirect_Forward};
    std::atomic<double> m_dRunSpeed{0.0};
    // The X placement: written on the capture thread while counting, reset by
    // the start before the stream begins.
    SQxLaserResultAfterProcParam m_sAfterProc;  // only dFrameOffset and dXOffset are written
    int64_t m_nLastTimeStamp = -1;
    bool m_bStreaming = false;  // a start succeeded and no stop followed
};

bool QxCreateDetectRebar(const SQxCreateDetectParam& param, IQxDevice* device, IQxDetect** out);
bool QxCreateDetectLabel(const SQxCreateDetectParam& param, IQxDevice* device, IQxDetect** out);
