#include "detectors/QxDetectAggregate.h"

#include <cmath>
#include <vector>

#include "detect/QxToolCaptureCB.h"
#include "kernel/QxClock.h"
#include "kernel/QxLogUtils.h"

namespace {
constexpr size_t kMaxQueued = 500;
constexpr uint32_t kFramingLines = 10;    // more than this many lines change the state
constexpr uint32_t kSwitchWaitMs = 5000;  // how long a start or stop waits for the loop

using CQxDetectAggregateCaptureCB = CQxToolCaptureCB<CQxDetectAggregate>;
}  // namespace

bool QxCreateDetectAggregate(const SQxCreateDetectParam& param, IQxDevice* device, IQxDetect** out) {
    return CQxDetectAggregate::CreateInstance(param.pAlgoFactory, param.pCaptureEngine, device, out);
}

bool CQxDetectAggregate::CreateInstance(IQxEyeAlgoFactory* factory, IQxDataCaptureEngine* engine, IQxDevice* device,
                                        IQxDetect** out) {
    return QxHandOut(new (std::nothrow) CQxDetectAggregate(), out,
                     [&](CQxDetectAggregate* t) { return t->_Init(engine, factory, device); });
}

bool CQxDetectAggregate::_Init(IQxDataCaptureEngine* engine, IQxEyeAlgoFactory* factory, IQxDevice* device) {
    if (!device || (device->GetDeviceType() != keDeviceType_Lumo && device->GetDeviceType() != keDeviceType_Lumotrix))
        return false;
    m_pDevice = CQxRef<IQxDevice>::Share(device);
    if (auto* lumo = dynamic_cast<IQxLumoDevice*>(device)) lumo->EnableCallBackMode(0);
    m_pCaptureEngine = CQxRef<IQxDataCaptureEngine>::Share(engine);
    if (!factory || factory->LoadAlgo(keEyeAlgoType_Aggregate, device) != 0) return false;
    CQxRef<IQxEyeAlgo> algo;
    if (!CQxLumoAggregateAlgo::CreateInstance(algo.put())) return false;
    m_pAlgo = CQxRef<IQxLumoAggregateAlgo>::Share(dynamic_cast<IQxLumoAggregateAlgo*>(algo.get()));
    if (!m_pAlgo) return false;
    m_pCaptureCB = CQxRef<IQxDataCaptureCallBack>(new (std::nothrow) CQxDetectAggregateCaptureCB(this));
    if (!m_pCaptureCB) return false;
    return m_thread.Create([this](IQxEvent* stop) { _OnProcessLoop(stop); }, "CQxDetectAggregate::_OnProcessLoop");
}

uint32_t CQxDetectAggregate::Release() {
    const uint32_t n = m_nRef.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (n == 0 && m_thread.MayDeleteNow()) delete this;
    return n;
}

CQxDetectAggregate::~CQxDetectAggregate() {
    // A start-up that failed early has no capture callback yet.
    if (auto* cb = static_cast<CQxDetectAggregateCaptureCB*>(m_pCaptureCB.get())) cb->Detach();
    if (m_pCaptureEngine && m_pDevice && m_bRunning) m_pCaptureEngine->StopDetect(m_pDevice.get());
    m_thread.Stop();
    if (m_pCaptureEngine && m_pDevice) {
        m_pCaptureEngine->StopCapture(m_pDevice.get());
        m_pCaptureEngine->RemoveCacheSource(m_pDevice.get());
    }
    UnRegisterResultSink();
    _ClearCaptureCache();
}

void CQxDetectAggregate::GetResolution(SQxVideoResolution& res) {
    if (dynamic_cast<IQxEyeDevice*>(m_pDevice.get())) m_pDevice->GetResolution(res);
}

int CQxDetectAggregate::Detect() {
    m_pDetectResult.reset();
    if (!m_pCaptureEngine || !m_pDevice) return keErrorCode_NullParam;
    CQxRef<IQxDetectResult> r;
    const int rc = m_pCaptureEngine->RequestData(m_pDevice.get(), keDetectType_Laser, r.put());
    if (rc == 0)
        if (auto* line = dynamic_cast<IQxDetectLaserResult*>(r.get()))
            m_pDetectResult = CQxRef<IQxDetectLaserResult>::Share(line);
    return rc;
}

int CQxDetectAggregate::GetDetectResult(IQxDetectResult** out) {
    if (!out) return keErrorCode_NullParam;
    *out = QxSafeAddRef(static_cast<IQxDetectResult*>(m_pDetectResult.get()));
    return *out ? 1 : 0;
}

void CQxDetectAggregate::RegisterResultSink(IQxEyeDeviceSink* sink) {
    std::lock_guard<std::mutex> lock(m_mutexSink);
    m_pResultSink = CQxRef<IQxEyeDeviceSink>::Share(sink);
}

void CQxDetectAggregate::UnRegisterResultSink() {
    CQxRef<IQxEyeDeviceSink> old;
    std::lock_guard<std::mutex> lock(m_mutexSink);
    old = std::move(m_pResultSink);
}

int CQxDetectAggregate::QueryAlgo(IQxEyeAlgo** out) {
    if (!out) return keErrorCode_InvalidParam;
    *out = QxSafeAddRef(static_cast<IQxEyeAlgo*>(m_pAlgo.get()));
    return *out ? 0 : keErrorCode_NoAlgo;
}

int CQxDetectAggregate::SetAggregateFilterHeight(double height) {
    if (m_bRunning) return keErrorCode_Busy;
    m_dFilterHeight = height;
    return 0;
}

int CQxDetectAggregate::SetRunSpeedValue(EQxObjRunDirect direction, double speed) {
    if (m_bRunning) return keErrorCode_Busy;
    if (direction == keObjRunDirect_Forward) m_dRunSpeed = std::fabs(speed);
    if (direction == keObjRunDirect_Reverse) m_dRunSpeed = -std::fabs(speed);
    return 0;
}

void CQxDetectAggregate::SetExcludeLineCount(uint32_t n) {
    if (m_pAlgo) m_pAlgo->SetExcludeLineCount(n);
}

bool CQxDetectAggregate::FilterResultData(IQxDetectLaserResult* line, double threshold,
                                          std::vector<SQxLv3DPosition>& points) {
    points.clear();
    int count = 0;
    const auto* p = static_cast<const SQxLv3DPosition*>(line->Get3DResult(keResultDataType_Position, count));
    if (!p || count <= 0) return false;
    points.reserve(size_t(count));
    double sum = 0;
    for (int i = 0; i < count; ++i) {
        if (threshold > p[i].z) {
            points.push_back(p[i]);
            points.back().nIndex = int32_t(points.size() - 1);
        }
        sum += p[i].z;
    }
    return threshold > sum / count;
}

void CQxDetectAggregate::OnCaptureResultData(IQxUnknown*, IQxDetectResult* result) {
    {
        std::lock_guard<std::mutex> lock(m_mutexSink);
        if (!m_pResultSink) return;
    }
    auto* line = dynamic_cast<IQxDetectLaserResult*>(result);
    if (!line) return;
    if (!m_bAcceptFrames) {
        _ClearCaptureCache();
        return;
    }
    std::lock_guard<std::mutex> lock(m_mutexFrames);
    if (m_FrameList.size() >= kMaxQueued) return;
    m_FrameList.push_back(CQxRef<IQxDetectLaserResult>::Share(line));
    m_bHasNewData = true;
}

void CQxDetectAggregate::_ClearCaptureCache() {
    std::list<CQxRef<IQxDetectLaserResult>> gone;
    std::lock_guard<std::mutex> lock(m_mutexFrames);
    gone.swap(m_FrameList);
}

void CQxDetectAggregate::_Output(IQxDetectResult* r) {
    CQxRef<IQxEyeDeviceSink> sink;
    {
        std::lock_guard<std::mutex> lock(m_mutexSink);
        sink = m_pResultSink;
    }
    if (sink) sink->OutputResult(r);
}

void CQxDetectAggregate::_SendMarker(EQxAggerateLaserStatus status) {
    CQxRef<CQxDetectAggregateResult> r(new CQxDetectAggregateResult());
    r->SetBeginStatus(status);
    _Output(r.get());
}

int CQxDetectAggregate::EnableAutoDetect(bool on) {
    if (!m_pCaptureEngine || !m_pDevice) return keErrorCode_NullParam;
    std::unique_lock<std::mutex> lock(m_mutexSwitch, std::defer_lock);
    const bool self = m_thread.IsCurrent();
    if (!self) lock.lock();
    if (m_bRunning == on) return 0;
    if (on) {
        // Every start frames from a clean state.
        m_nDataFrames = m_nEmptyFrames = 0;
        m_eStatus = keAggerateLaserStatus_Unknown;
        m_bResetOffset = true;
        const int rc = m_pCaptureEngine->StartDetect(m_pDevice.get(), keDetectType_Laser, m_pCaptureCB.get(), nullptr);
        if (rc != 0) return rc;
        m_bRunning = true;
        if (m_bBatchMode) {
            m_pAlgo->BeginProcess();
            _SendMarker(keAggerateLaserStatus_BeginWork);
        }
        m_thread.Work()->Set();
        if (!self && !QxWaitWhile([&] { return m_eThreadStatus != 2 && m_eThreadStatus != 4; }, kSwitchWaitMs))
            QxLogUtils::PrintLog(1, "Aggregate Detect: Start Not Seen By The Loop In %u ms", kSwitchWaitMs);
        return 0;
    }
    const int rc = m_pCaptureEngine->StopDetect(m_pDevice.get());
    m_thread.Work()->Reset();
    if (!self && !QxWaitWhile([&] { return m_eThreadStatus == 2; }, kSwitchWaitMs))
        QxLogUtils::PrintLog(1, "Aggregate Detect: Stop Not Seen By The Loop In %u ms", kSwitchWaitMs);
    m_bRunning = false;
    _ClearCaptureCache();
    if (m_bBatchMode) {
        m_pAlgo->EndProcess();
        _SendMarker(keAggerateLaserStatus_EndWork);
    }
    return rc;
}

CQxRef<CQxDetectAggregateResult> CQxDetectAggregate::_MakeResult(IQxDetectLaserResult* line, uint64_t t,
                                                                 const std::vector<SQxLv3DPosition>& points) {
    CQxRef<CQxDetectAggregateResult> r(new CQxDetectAggregateResult());
    r->SetResult(points.data(), nullptr, int(points.size()), t, line->GetFrameIndex(), m_sAfterProcParam.dXOffset,
                 m_sAfterProcParam.dFrameOffset);
    return r;
}

EQxAggerateLaserStatus CQxDetectAggregate::_OnProcessData(IQxDetectLaserResult* line, uint64_t t) {
    std::vector<SQxLv3DPosition> kept;
    const bool material = FilterResultData(line, m_dFilterHeight, kept);
    CQxRef<CQxDetectAggregateResult> r;
    if (material) r = _MakeResult(line, t, kept);
    EQxAggerateLaserStatus s = m_eStatus;
    switch (m_eStatus) {
        case keAggerateLaserStatus_Unknown:
            m_nDataFrames = material ? m_nDataFrames + 1 : 0;
            if (m_nDataFrames > kFramingLines) {
                s = keAggerateLaserStatus_BeginWork;
                QxLogUtils::PrintLog(3, "Begin Work");
            }
            break;
        case keAggerateLaserStatus_BeginWork:
        case keAggerateLaserStatus_Work:
            s = keAggerateLaserStatus_Work;
            m_nEmptyFrames = material ? 0 : m_nEmptyFrames + 1;
            if (m_nEmptyFrames > kFramingLines) s = keAggerateLaserStatus_EndWork;
            break;
        default:
            s = keAggerateLaserStatus_Unknown;
            break;
    }
    if (s != m_eStatus) {
        m_eStatus = s;
        if (r) r->SetBeginStatus(s);
        switch (s) {
            case keAggerateLaserStatus_Unknown:
                QxLogUtils::PrintLog(3, "Unknown");
                m_bResetOffset = true;
                break;
            case keAggerateLaserStatus_BeginWork:
                QxLogUtils::PrintLog(3, "Begin Work");
                m_nDataFrames = m_nEmptyFrames = 0;  // a batch starts with fresh counters
                m_pAlgo->BeginProcess();
                m_pAlgo->Process(r.get());
                break;
            case keAggerateLaserStatus_Work:
                QxLogUtils::PrintLog(3, "Work");
                break;
            case keAggerateLaserStatus_EndWork:
                QxLogUtils::PrintLog(3, "End Work");
                m_bAcceptFrames = false;
                m_pAlgo->EndProcess();
                m_bAcceptFrames = true;
                m_bResetOffset = true;
                m_nDataFrames = m_nEmptyFrames = 0;
                break;
        }
    } else if (s == keAggerateLaserStatus_Work && r) {
        r->SetBeginStatus(keAggerateLaserStatus_Work);
        m_pAlgo->Process(r.get());
    }
    if (r) _Output(r.get());
    if (s == keAggerateLaserStatus_Unknown) m_bResetOffset = true;
    return s;
}

bool CQxDetectAggregate::_OnLine(IQxDetectLaserResult* line, uint64_t& last, bool& known) {
    if (m_bResetOffset.exchange(false)) {
        m_sAfterProcParam.dXOffset = m_sAfterProcParam.dFrameOffset = 0.0;
        known = false;
    }
    const uint64_t t = line->GetTimeStamp();
    if (known) {
        if (t >= last) {
            m_sAfterProcParam.dFrameOffset = double(t - last) * m_dRunSpeed * 1e-6;
        } else {
            QxLogUtils::PrintLog(2, "Aggregate Detect: Time Stamp Runs Back %llu -> %llu", (unsigned long long)last,
                                 (unsigned long long)t);
            m_sAfterProcParam.dFrameOffset = 0.0;
        }
        m_sAfterProcParam.dXOffset += m_sAfterProcParam.dFrameOffset;
    }
    last = t;
    known = true;
    m_sAfterProcParam.nFlip = m_nFlip;
    line->ProcessResult(m_sAfterProcParam);
    if (m_bBatchMode) {
        std::vector<SQxLv3DPosition> kept;
        FilterResultData(line, m_dFilterHeight, kept);
        CQxRef<CQxDetectAggregateResult> r = _MakeResult(line, t, kept);
        r->SetBeginStatus(keAggerateLaserStatus_Work);
        m_pAlgo->Process(r.get());
        _Output(r.get());
        return true;
    }
    return _OnProcessData(line, t) != keAggerateLaserStatus_EndWork;
}

void CQxDetectAggregate::_OnProcessLoop(IQxEvent* stop) {
    std::list<CQxRef<IQxDetectLaserResult>> local;
    bool idle = true, known = false;
    uint64_t last = 0;
    while (!stop->Wait(1)) {
        if (!m_thread.Work()->Wait(1)) {
            if (!idle) {
                local.clear();
                m_eThreadStatus = 3;
                idle = true;
            }
            continue;
        }
        if (idle) {
            m_sAfterProcParam.dXOffset = m_sAfterProcParam.dFrameOffset = 0.0;
            known = false;
            m_eThreadStatus = 2;
            idle = false;
        }
        if (!m_bHasNewData) QxClock::SleepMs(1);
        {
            std::lock_guard<std::mutex> lock(m_mutexFrames);
            local.swap(m_FrameList);
            m_bHasNewData = false;
        }
        for (auto& line : local) {
            if (stop->Wait(0) || m_thread.IsOrphaned() || !_OnLine(line.get(), last, known)) break;
        }
        local.clear();
        if (m_thread.IsOrphaned()) {  // released by a callback
            m_eThreadStatus = 4;
            CQxDetectToolThread::HandOff(this, m_nRef);
            return;
        }
    }
    m_eThreadStatus = 4;
}
