// The grain detector (detection type 14): watches the laser lines of one
// built-in sensor (device types 2 and 4) while grains pass, turns every line
// into a grain result (points nearer than the filter height kept, material
// when the mean z lies below it), frames runs of lines with material into
// batches (Unknown, Begin Work, Work, End Work), hands each batch to the
// grain algorithm and passes every line to the result sink; the line that
// ends a batch carries the grain records.
//
// Threads: lines arrive on the capture engine's thread and wait in a queue
// (at most 500); the tool's own thread frames them, runs the algorithm and
// calls the sink. A sink callback may stop or release the tool.
#pragma once
#include "detectors/QxDetectLineBatch.h"
#include "detectors/QxLumoGrainAlgo.h"

class IQxDetectGrain : public IQxDetect {
public:
    virtual int SetGrainFilterHeight(double height) = 0;
    virtual int SetRunSpeedValue(EQxObjRunDirect direction, double speed) = 0;
    virtual int SetValidCount(uint32_t n) = 0;
    virtual int SetExcludeLineCount(uint32_t n) = 0;
    virtual void SetFlip(uint32_t flip) = 0;
};

class CQxLumoDetectGrain final : public CQxDetectLineBatch<IQxDetectGrain, IQxLumoGrainAlgo> {
public:
    static bool CreateInstance(IQxEyeAlgoFactory* factory, IQxDataCaptureEngine* engine, IQxDevice* device,
                               IQxDetect** out);

    uint32_t GetDetectType() override { return keDetectType_Grain; }
    // 0 with the single-shot line, keErrorCode_NoResult without,
    // keErrorCode_NullParam without out.
    int GetDetectResult(IQxDetectResult** out) override;
    int SetGrainFilterHeight(double height) override;
    int SetRunSpeedValue(EQxObjRunDirect direction, double speed) override;
    int SetValidCount(uint32_t n) override { return m_pAlgo->SetValidCount(n); }
    int SetExcludeLineCount(uint32_t n) override {
        m_pAlgo->SetExcludeLineCount(n);
        return 0;
    }

private:
    CQxLumoDetectGrain() : CQxDetectLineBatch("CQxLumoDetectGrain::_OnProcessLoop") {}
    ~CQxLumoDetectGrain() override = default;
    bool _OnLine(IQxDetectLaserResult* line, uint64_t t) override;
};

bool QxCreateDetectGrain(const SQxCreateDetectParam& param, IQxDevice* device, IQxDetect** out);
