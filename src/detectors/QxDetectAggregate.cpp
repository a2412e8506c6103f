/*
 * Turns laser lines into filtered results and drives the aggregate algorithm in one of two ways.
 * Outside batch mode _OnLine passes the line to _OnProcessData, where the framing status decides
 * whether the algorithm's batch begins, goes on or ends. In batch mode the start and stop of
 * detection open and close the batch, and each line between them is processed as work. Both ways
 * set a result's status first, then run the algorithm, then call the sink.
 */
#include "detectors/QxDetectAggregate.h"

#include <cmath>
#include <vector>

bool QxCreateDetectAggregate(const SQxCreateDetectParam& param, IQxDevice* device, IQxDetect** out) {
    return CQxDetectAggregate::CreateInstance(param.pAlgoFactory, param.pCaptureEngine, device, out);
}

bool CQxDetectAggregate::CreateInstance(IQxEyeAlgoFactory* factory, IQxDataCaptureEngine* engine, IQxDevice* device,
                                        IQxDetect** out) {
    return QxHandOut(new (std::nothrow) CQxDetectAggregate(), out, [&](CQxDetectAggregate* t) {
        return t->_InitBase(factory, engine, device, keEyeAlgoType_Aggregate,
                            [](IQxEyeAlgo** algo) { return CQxLumoAggregateAlgo::CreateInstance(algo); });
    });
}

int CQxDetectAggregate::SetAggregateFilterHeight(double height) {
    // The height is read for each line without a lock, so it may change only while detection is
    // off.
    if (IsAutoDetecting()) return keErrorCode_Busy;
    m_dFilterHeight = height;
    return 0;
}

int CQxDetectAggregate::SetRunSpeedValue(EQxObjRunDirect direction, double speed) {
    if (IsAutoDetecting()) return keErrorCode_Busy;
    // The direction alone gives the sign: Forward with -2.5 sets 2.5, Reverse with 2.5 sets -2.5.
    // Another direction changes nothing and still returns 0.
    if (direction == keObjRunDirect_Forward) return _SetRunSpeed(std::fabs(speed));
    if (direction == keObjRunDirect_Reverse) return _SetRunSpeed(-std::fabs(speed));
    return 0;
}

void CQxDetectAggregate::SetExcludeLineCount(uint32_t n) {
    if (m_pAlgo) m_pAlgo->SetExcludeLineCount(n);
}

void CQxDetectAggregate::_SendMarker(EQxAggerateLaserStatus status) {
    // A marker carries only its status: no points, and time, frame and offsets stay 0.
    CQxRef<CQxDetectAggregateResult> r(new CQxDetectAggregateResult());
    r->SetBeginStatus(status);
    _Output(r.get());
}

void CQxDetectAggregate::_OnStarted() {
    if (!m_bBatchMode) return;
    m_pAlgo->BeginProcess();
    _SendMarker(keAggerateLaserStatus_BeginWork);
}

void CQxDetectAggregate::_OnStopped() {
    if (!m_bBatchMode) return;
    // The algorithm ends before the marker goes out, so EndProcess has returned when the sink sees
    // End Work.
    m_pAlgo->EndProcess();
    _SendMarker(keAggerateLaserStatus_EndWork);
}

CQxRef<CQxDetectAggregateResult> CQxDetectAggregate::_MakeResult(IQxDetectLaserResult* line, uint64_t t,
                                                                 const std::vector<SQxLv3DPosition>& points) {
    CQxRef<CQxDetectAggregateResult> r(new CQxDetectAggregateResult());
    r->SetResult(points.data(), nullptr, int(points.size()), t, line->GetFrameIndex(), _AfterProc().dXOffset,
                 _AfterProc().dFrameOffset);
    return r;
}

CQxDetectAggregate::EStatus CQxDetectAggregate::_OnProcessData(IQxDetectLaserResult* line, uint64_t t) {
    std::vector<SQxLv3DPosition> kept;
    // The filter's return value decides about material, not whether kept has points; without
    // material r stays null.
    const bool material = FilterResultData(line, m_dFilterHeight, kept);
    CQxRef<CQxDetectAggregateResult> r;
    if (material) r = _MakeResult(line, t, kept);
    bool changed = false;
    // Lines without material are framed too, since the framing needs the gaps as well.
    const EStatus s = _Frame(material, changed);
    if (changed) {
        // The cast relies on both enums numbering their states alike.
        if (r) r->SetBeginStatus(EQxAggerateLaserStatus(s));
        if (s == QxLineBatch::BeginWork) {
            m_pAlgo->BeginProcess();
            m_pAlgo->Process(r.get());
        } else if (s == QxLineBatch::EndWork) {
            _Computing([&] { m_pAlgo->EndProcess(); });
        }
    } else if (s == QxLineBatch::Work && r) {
        r->SetBeginStatus(keAggerateLaserStatus_Work);
        m_pAlgo->Process(r.get());
    }
    // Goes out in every state: before a batch the status is Unknown, and a line with End Work is
    // output though not processed.
    if (r) _Output(r.get());
    return s;
}

bool CQxDetectAggregate::_OnLine(IQxDetectLaserResult* line, uint64_t t) {
    if (m_bBatchMode) {
        std::vector<SQxLv3DPosition> kept;
        // The return value is ignored here, so a line without material still gives a result and
        // reaches the algorithm.
        FilterResultData(line, m_dFilterHeight, kept);
        CQxRef<CQxDetectAggregateResult> r = _MakeResult(line, t, kept);
        r->SetBeginStatus(keAggerateLaserStatus_Work);
        m_pAlgo->Process(r.get());
        _Output(r.get());
        return true;
    }
    return _OnProcessData(line, t) != QxLineBatch::EndWork;
}
