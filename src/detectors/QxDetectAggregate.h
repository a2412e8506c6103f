// The aggregate detector (detection type 16): watches the laser lines of one
// built-in sensor (device types 2 and 4) while aggregates pass, keeps the
// points nearer than a filter height, frames runs of lines with material into
// batches (Unknown, Begin Work, Work, End Work), hands each batch to the
// aggregate algorithm and passes every line with material to the result
// sink. In batch mode the batch runs from the start of detection to its stop.
//
// Threads: lines arrive on the capture engine's thread and wait in a queue
// (at most 500); the tool's own thread frames them, runs the algorithm and
// calls the sink. A sink callback may stop or release the tool: the tool
// never waits for its own thread.
#pragma once
#include <atomic>
#include <list>
#include <mutex>

#include "detect/QxDetectInterfaces.h"
#include "detect/QxDetectSuites.h"
#include "detectors/QxDetectToolThread.h"
#include "detectors/QxLumoAggregateAlgo.h"
#include "kernel/QxThread.h"

class IQxDetectAggregate : public IQxDetect {
public:
    virtual int SetAggregateFilterHeight(double height) = 0;
    virtual int SetRunSpeedValue(EQxObjRunDirect direction, double speed) = 0;
    virtual void SwitchDetectMode(bool batch) = 0;
    virtual void SetExcludeLineCount(uint32_t n) = 0;
    virtual void SetFlip(uint32_t flip) = 0;
};

class CQxDetectAggregate final : public IQxDetectAggregate {
public:
    static bool CreateInstance(IQxEyeAlgoFactory* factory, IQxDataCaptureEngine* engine, IQxDevice* device,
                               IQxDetect** out);
    // The last release on the tool's own thread (a sink callback that
    // destroys the tool) leaves the deletion to the loop, which hands it to
    // another thread once the callback has returned.
    uint32_t Release() override;

    uint32_t GetDetectType() override { return keDetectType_Aggregate; }
    void GetResolution(SQxVideoResolution& res) override;
    int Detect() override;
    int EnableAutoDetect(bool on) override;
    bool IsAutoDetecting() override { return m_bRunning; }
    int GetDetectResult(IQxDetectResult** out) override;
    void RegisterResultSink(IQxEyeDeviceSink* sink) override;
    void UnRegisterResultSink() override;
    int QueryAlgo(IQxEyeAlgo** out) override;

    int SetAggregateFilterHeight(double height) override;
    int SetRunSpeedValue(EQxObjRunDirect direction, double speed) override;
    void SwitchDetectMode(bool batch) override { m_bBatchMode = batch; }
    void SetExcludeLineCount(uint32_t n) override;
    void SetFlip(uint32_t flip) override { m_nFlip = flip; }

    void OnCaptureResultData(IQxUnknown* source, IQxDetectResult* result);
    EQxAggerateLaserStatus GetFramingStatus() const { return m_eStatus; }

    // Filters a line: the points with z below threshold (renumbered from 0)
    // into points; true when the mean z of all points lies below threshold.
    static bool FilterResultData(IQxDetectLaserResult* line, double threshold, std::vector<SQxLv3DPosition>& points);

private:
    CQxDetectAggregate() = default;
    ~CQxDetectAggregate() override;
    bool _Init(IQxDataCaptureEngine* engine, IQxEyeAlgoFactory* factory, IQxDevice* device);
    void _OnProcessLoop(IQxEvent* stop);
    // One line of a pass; false ends the pass.
    bool _OnLine(IQxDetectLaserResult* line, uint64_t& last, bool& known);
    EQxAggerateLaserStatus _OnProcessData(IQxDetectLaserResult* line, uint64_t t);
    CQxRef<CQxDetectAggregateResult> _MakeResult(IQxDetectLaserResult* line, uint64_t t,
                                                 const std::vector<SQxLv3DPosition>& points);
    void _Output(IQxDetectResult* r);
    void _SendMarker(EQxAggerateLaserStatus status);
    void _ClearCaptureCache();

    CQxRef<IQxDevice> m_pDevice;
    CQxRef<IQxLumoAggregateAlgo> m_pAlgo;
    CQxRef<IQxDataCaptureEngine> m_pCaptureEngine;
    std::mutex m_mutexSink;  // guards m_pResultSink
    CQxRef<IQxEyeDeviceSink> m_pResultSink;
    CQxRef<IQxDetectLaserResult> m_pDetectResult;
    CQxDetectToolThread m_thread;  // the processing thread and its work event
    std::atomic<bool> m_bHasNewData{false};
    std::atomic<int> m_eThreadStatus{1};  // 2 working, 3 idle, 4 ended
    std::mutex m_mutexFrames;
    std::list<CQxRef<IQxDetectLaserResult>> m_FrameList;
    EQxAggerateLaserStatus m_eStatus = keAggerateLaserStatus_Unknown;
    uint32_t m_nDataFrames = 0;
    uint32_t m_nEmptyFrames = 0;
    std::atomic<bool> m_bAcceptFrames{true};
    std::atomic<double> m_dFilterHeight{0.0};
    SQxLaserResultAfterProcParam m_sAfterProcParam;  // the loop's own
    std::atomic<uint32_t> m_nFlip{0};                // copied into it per line
    std::atomic<double> m_dRunSpeed{0.0};
    std::atomic<bool> m_bResetOffset{true};
    std::atomic<bool> m_bBatchMode{false};
    std::atomic<bool> m_bRunning{false};  // this tool's own detection runs
    std::mutex m_mutexSwitch;             // one EnableAutoDetect at a time
    CQxRef<IQxDataCaptureCallBack> m_pCaptureCB;
};

bool QxCreateDetectAggregate(const SQxCreateDetectParam& param, IQxDevice* device, IQxDetect** out);
