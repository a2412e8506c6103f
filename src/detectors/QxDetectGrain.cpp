/*
 * Turns each laser line into a grain result, lets the base class frame it into a batch, and feeds
 * the batch to the algorithm: BeginProcess, Process per line, then EndProcess. The filter height
 * is shared between the setter and the line handler. Every line is output, whatever its status.
 */
#include "detectors/QxDetectGrain.h"

#include <cmath>
#include <vector>

bool QxCreateDetectGrain(const SQxCreateDetectParam& param, IQxDevice* device, IQxDetect** out) {
    return CQxLumoDetectGrain::CreateInstance(param.pAlgoFactory, param.pCaptureEngine, device, out);
}

bool CQxLumoDetectGrain::CreateInstance(IQxEyeAlgoFactory* factory, IQxDataCaptureEngine* engine, IQxDevice* device,
                                        IQxDetect** out) {
    return QxHandOut(new (std::nothrow) CQxLumoDetectGrain(), out, [&](CQxLumoDetectGrain* t) {
        return t->_InitBase(factory, engine, device, keEyeAlgoType_Grain,
                            [](IQxEyeAlgo** algo) { return CQxLumoDetectGrainAlgo::CreateInstance(algo); });
    });
}

int CQxLumoDetectGrain::GetDetectResult(IQxDetectResult** out) {
    const int rc = CQxDetectLineBatch::GetDetectResult(out);
    if (rc < 0) return rc;
    return rc == 1 ? 0 : int(keErrorCode_NoResult);
}

int CQxLumoDetectGrain::SetGrainFilterHeight(double height) {
    // Read anew for each line, so a change during a batch applies from the next line on.
    m_dFilterHeight = height;
    return 0;
}

int CQxLumoDetectGrain::SetRunSpeedValue(EQxObjRunDirect direction, double speed) {
    // The direction alone sets the sign: -0.5 with Forward becomes 0.5, and 0.5 with another
    // direction becomes -0.5.
    return _SetRunSpeed(direction == keObjRunDirect_Forward ? std::fabs(speed) : -std::fabs(speed));
}

bool CQxLumoDetectGrain::_OnLine(IQxDetectLaserResult* line, uint64_t) {
    CQxRef<CQxLumoDetectGrainsResult> r(new CQxLumoDetectGrainsResult());
    r->SetResultData(line, m_dFilterHeight);
    bool changed = false;
    const EStatus s = _Frame(r->CanUse(), changed);
    if (changed) {
        // The cast needs both status enumerations to use the same numbers.
        r->SetBeginStatus(EQxGrainLaserStatus(s));
        if (s == QxLineBatch::BeginWork) {
            m_pAlgo->BeginProcess();
            m_pAlgo->Process(r.get());
        } else if (s == QxLineBatch::EndWork) {
            // The ending line is not passed to Process; it only collects the grains of the lines
            // before it.
            _Computing([&] {
                std::vector<SQxLaserGrainsData> grains;
                m_pAlgo->EndProcess(grains);
                r->SetCaliResult(grains);
            });
        }
    } else if (s == QxLineBatch::Work) {
        r->SetBeginStatus(keGrainLaserStatus_Work);
        m_pAlgo->Process(r.get());
    }
    _Output(r.get());
    return s != QxLineBatch::EndWork;
}
