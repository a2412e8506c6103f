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
#include "detectors/QxDetectLineBatch.h"
#include "detectors/QxLumoAggregateAlgo.h"

class IQxDetectAggregate : public IQxDetect {
public:
    virtual int SetAggregateFilterHeight(double height) = 0;
    virtual int SetRunSpeedValue(EQxObjRunDirect direction, double speed) = 0;
    virtual void SwitchDetectMode(bool batch) = 0;
    virtual void SetExcludeLineCount(uint32_t n) = 0;
    virtual void SetFlip(uint32_t flip) = 0;
};

class CQxDetectAggregate final : public CQxDetectLineBatch<IQxDetectAggregate, IQxLumoAggregateAlgo> {
public:
    static bool CreateInstance(IQxEyeAlgoFactory* factory, IQxDataCaptureEngine* engine, IQxDevice* device,
                               IQxDetect** out);

    uint32_t GetDetectType() override { return keDetectType_Aggregate; }
    int SetAggregateFilterHeight(double height) override;
    int SetRunSpeedValue(EQxObjRunDirect direction, double speed) override;
    void SwitchDetectMode(bool batch) override { m_bBatchMode = batch; }
    void SetExcludeLineCount(uint32_t n) override;

    // Filters a line: the points with z below threshold (renumbered from 0)
    // into points; true when the mean z of all points lies below threshold.
    static bool FilterResultData(IQxDetectLaserResult* line, double threshold, std::vector<SQxLv3DPosition>& points) {
        return QxLineBatch::FilterLine(line, threshold, points);
    }

private:
    CQxDetectAggregate() : CQxDetectLineBatch("CQxDetectAggregate::_OnProcessLoop") {}
    ~CQxDetectAggregate() override = default;
    bool _OnLine(IQxDetectLaserResult* line, uint64_t t) override;
    void _OnStarted() override;
    void _OnStopped() override;
    EStatus _OnProcessData(IQxDetectLaserResult* line, uint64_t t);
    CQxRef<CQxDetectAggregateResult> _MakeResult(IQxDetectLaserResult* line, uint64_t t,
                                                 const std::vector<SQxLv3DPosition>& points);
    void _SendMarker(EQxAggerateLaserStatus status);

    std::atomic<bool> m_bBatchMode{false};
};

bool QxCreateDetectAggregate(const SQxCreateDetectParam& param, IQxDevice* device, IQxDetect** out);
