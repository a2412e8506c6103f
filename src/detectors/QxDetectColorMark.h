// The colour-mark detector (detection type 13): keeps the newest image pair
// that the capture engine delivers from a sensor's image stream, hands it to
// the colour-mark algorithm object on its own processing thread and passes
// each result to the result sink; a single-shot Detect does the same for one
// pair requested on the caller's thread. It runs on a smart camera (device
// type 3, reached as IQxTavixDevice) or on a built-in sensor (device types 2
// and 4) whose left and right images are colour.
//
// Threads: the capture engine's thread delivers pairs (at most one waits; a
// newer one replaces it, so that thread never waits for the algorithm); the
// tool's own thread runs the algorithm and calls the sink. The algorithm is
// used under one lock, so Detect and the loop never run it at once. A sink
// callback may stop or release the tool: the tool never waits for its own
// thread.
#pragma once
#include <atomic>
#include <mutex>

#include "detect/QxDetectInterfaces.h"
#include "detect/QxResultSinkHolder.h"
#include "detect/QxDetectSuites.h"
#include "detectors/QxDetectToolThread.h"
#include "detectors/QxLumoColorMarkAlgo.h"
#include "kernel/QxThread.h"

class IQxDetectColorMark : public IQxDetect {
public:
    virtual int SetROIExternLength(uint32_t n) = 0;
    virtual int SetCheckMarkCount(uint32_t n) = 0;
    virtual int SetDetectColor(EQxColorType color) = 0;
    virtual int SetDetectROI(SQxLvROIRect& left, SQxLvROIRect& right) = 0;
};

class CQxTavixDetectColorMark final : public IQxDetectColorMark {
public:
    static bool CreateInstance(const SQxCreateDetectParam& param, IQxDevice* device, IQxDetect** out);
    // The last release on the tool's own thread (a sink callback that
    // destroys the tool) leaves the deletion to the loop, which hands it to
    // another thread once the callback has returned.
    uint32_t Release() override;

    uint32_t GetDetectType() override { return keDetectType_ColorMark; }
    void GetResolution(SQxVideoResolution& res) override;
    int Detect() override;
    int EnableAutoDetect(bool on) override;
    bool IsAutoDetecting() override { return false; }
    // 0 with the single-shot result, -1 without one, keErrorCode_NullParam for a null out.
    int GetDetectResult(IQxDetectResult** out) override;
    void RegisterResultSink(IQxEyeDeviceSink* sink) override;
    void UnRegisterResultSink() override;
    int QueryAlgo(IQxEyeAlgo** out) override;

    int SetROIExternLength(uint32_t n) override;
    int SetCheckMarkCount(uint32_t n) override;
    int SetDetectColor(EQxColorType color) override;
    int SetDetectROI(SQxLvROIRect& left, SQxLvROIRect& right) override;

    // From the capture callback: surfaces 0 (left) and 1 (right) of a
    // collection of more than one become the newest pair; two nulls otherwise.
    void OnCaptureSurface(IQxUnknown* source, IQxSurfaceCollection* surfaces, const SQxOutputFrameProps& props);
    // The newest pair (nulls drop a waiting pair).
    void OnCaptureData(IQxSurface* left, IQxSurface* right);
    // This tool's own continuous detection runs (between a start and a stop).
    bool IsRunning() const { return m_bRunning; }

private:
    CQxTavixDetectColorMark() = default;
    ~CQxTavixDetectColorMark() override;
    bool _Init(IQxDevice* device, IQxDataCaptureEngine* engine);
    void _OnProcessLoop(IQxEvent* stop);
    void _ClearPending();
    template <class Fn>
    int _WithAlgo(Fn&& fn);

    CQxRef<IQxDevice> m_pDevice;
    CQxRef<IQxDataCaptureEngine> m_pCaptureEngine;
    CQxResultSinkHolder m_Sink;
    std::mutex m_mutexResult;  // guards m_pDetectResult
    CQxRef<IQxDetectResult> m_pDetectResult;
    CQxDetectToolThread m_thread;  // the processing thread and its work event
    std::mutex m_mutexFrames;      // guards the pending pair
    CQxRef<IQxSurface> m_pLeftSurface, m_pRightSurface;
    std::mutex m_mutexROI;  // guards the detection regions
    SQxLvROIRect m_sLeftROI{}, m_sRightROI{};
    CQxRef<IQxEyeAlgoFactory> m_pAlgoFactory;
    std::mutex m_mutexAlgo;  // one call of the algorithm at a time
    CQxRef<IQxTavixColorMarkAlgo> m_pAlgo;
    std::atomic<bool> m_bIdle{true};
    std::atomic<bool> m_bRunning{false};
    std::mutex m_mutexSwitch;  // one EnableAutoDetect at a time
    CQxRef<IQxDataCaptureCallBack> m_pCaptureCB;
};

bool QxCreateColorMarkDetect(const SQxCreateDetectParam& param, IQxDevice* device, IQxDetect** out);
