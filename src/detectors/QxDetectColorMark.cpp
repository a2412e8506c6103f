/*
 * Runs the colour mark algorithm on pairs of left and right surfaces, either once through Detect
 * or on a running stream. On the stream OnCaptureData keeps the newest pair in a single slot; the
 * tool's loop takes it, runs the algorithm and passes the result to the sink. EnableAutoDetect
 * switches the stream: the work event tells the loop to run or rest, and m_bIdle tells the caller
 * that the loop has followed. The algorithm, the ROIs, the pending pair and the last result have
 * separate locks, so a long algorithm run holds up neither capture nor ROI changes.
 */
#include "detectors/QxDetectColorMark.h"

#include "detect/QxToolCaptureCB.h"
#include "kernel/QxClock.h"
#include "kernel/QxLogUtils.h"
#include "kernel/QxSurfaceCollection.h"

namespace {
constexpr uint32_t kSwitchWaitMs = 5000;  // how long a start or stop waits for the loop
using CQxDetectColorMarkCaptureCB = CQxToolCaptureCB<CQxTavixDetectColorMark>;

// The reported type and the interface must agree, since _Init goes on to use the sensor through
// IQxLumoDevice.
bool IsBuiltInSensor(IQxDevice* d) {
    const uint32_t t = d->GetDeviceType();
    return (t == keDeviceType_Lumo || t == keDeviceType_Lumotrix) && dynamic_cast<IQxLumoDevice*>(d);
}
}  // namespace

bool QxCreateColorMarkDetect(const SQxCreateDetectParam& param, IQxDevice* device, IQxDetect** out) {
    return CQxTavixDetectColorMark::CreateInstance(param, device, out);
}

bool CQxTavixDetectColorMark::CreateInstance(const SQxCreateDetectParam& param, IQxDevice* device, IQxDetect** out) {
    if (!out) return false;
    return QxHandOut(new (std::nothrow) CQxTavixDetectColorMark(), out,
                     [&](CQxTavixDetectColorMark* t) { return t->_Init(device, param.pCaptureEngine); });
}

bool CQxTavixDetectColorMark::_Init(IQxDevice* device, IQxDataCaptureEngine* engine) {
    if (!device || !engine) return false;
    auto* eye = dynamic_cast<IQxEyeDevice*>(device);
    auto* camera = device->GetDeviceType() == keDeviceType_Tavix ? dynamic_cast<IQxTavixDevice*>(device) : nullptr;
    // The eye interface is needed in both cases, as it supplies the matrix and the first ROIs.
    if (!eye || (!camera && !IsBuiltInSensor(device))) return false;
    m_pDevice = CQxRef<IQxDevice>::Share(device);
    // The smart camera's colour correction is switched off before its images
    // are used (its result is not tested); a built-in sensor is pulled from.
    if (camera) camera->EnableColorCortectMatrix(0);
    if (auto* lumo = dynamic_cast<IQxLumoDevice*>(device)) lumo->EnableCallBackMode(0);
    if (!QxCreateEyeAlgoFactory(m_pAlgoFactory.put()) || !m_pAlgoFactory) return false;
    if (m_pAlgoFactory->LoadAlgo(keEyeAlgoType_ColorMark, device) != 0) return false;
    double q[16] = {};
    eye->GetQMatrix(q);
    CQxRef<IQxEyeAlgo> algo;
    if (!CQxTavixColorMarkAlgo::CreateInstance(q, algo.put())) return false;
    m_pAlgo = CQxRef<IQxTavixColorMarkAlgo>::Share(dynamic_cast<IQxTavixColorMarkAlgo*>(algo.get()));
    if (!m_pAlgo) return false;
    m_pCaptureEngine = CQxRef<IQxDataCaptureEngine>::Share(engine);
    // These ROIs apply until SetDetectROI replaces them.
    eye->GetDetectROI(m_sLeftROI, m_sRightROI);
    m_pCaptureCB = CQxRef<IQxDataCaptureCallBack>(new (std::nothrow) CQxDetectColorMarkCaptureCB(this));
    if (!m_pCaptureCB) return false;
    // The thread starts last, because its loop uses the members set up above.
    return m_thread.Create([this](IQxEvent* stop) { _OnProcessLoop(stop); }, "CQxTavixDetectColorMark::_OnProcessLoop");
}

uint32_t CQxTavixDetectColorMark::Release() {
    const uint32_t n = m_nRef.fetch_sub(1, std::memory_order_acq_rel) - 1;
    // The last release may come from a sink callback on the loop's own thread, where deleting
    // would destroy the object the loop still runs in. The loop then finds itself orphaned and
    // hands the tool off.
    if (n == 0 && m_thread.MayDeleteNow()) delete this;
    return n;
}

CQxTavixDetectColorMark::~CQxTavixDetectColorMark() {
    // The stream is stopped before the tool goes, so no pair arrives for it.
    if (auto* cb = static_cast<CQxDetectColorMarkCaptureCB*>(m_pCaptureCB.get())) cb->Detach();
    if (m_pCaptureEngine && m_pDevice && m_bRunning) m_pCaptureEngine->StopCapture(m_pDevice.get());
    m_pCaptureEngine.reset();
    // The loop must have ended before the algorithm and the pending surfaces below are let go,
    // since it uses both.
    m_thread.Stop();
    UnRegisterResultSink();
    m_pAlgo.reset();
    m_pDevice.reset();
    m_pDetectResult.reset();
    _ClearPending();
    m_pAlgoFactory.reset();
}

void CQxTavixDetectColorMark::GetResolution(SQxVideoResolution& res) {
    if (m_pDevice) m_pDevice->GetResolution(res);
}

template <class Fn>
int CQxTavixDetectColorMark::_WithAlgo(Fn&& fn) {
    // The lock keeps setters, Detect and the loop from using the algorithm at the same time. It is
    // not recursive, so fn must not call a method that goes through _WithAlgo.
    if (!m_pAlgo) return keErrorCode_NoAlgo;
    std::lock_guard<std::mutex> lock(m_mutexAlgo);
    return fn(m_pAlgo.get());
}

int CQxTavixDetectColorMark::Detect() {
    {
        std::lock_guard<std::mutex> lock(m_mutexResult);
        // Dropped first, so that a failed request leaves no earlier result for GetDetectResult.
        m_pDetectResult.reset();
    }
    if (!m_pCaptureEngine || !m_pDevice) return keErrorCode_NullParam;
    CQxRef<IQxSurface> left, right;
    {
        // The inner scope releases the collection before the algorithm runs; the two surfaces are
        // kept by their own references.
        CQxRef<IQxSurfaceCollection> col;
        if (int rc = m_pCaptureEngine->RequestSurface(m_pDevice.get(), col.put())) return rc;
        if (col && col->GetCount() > 1) {
            left = CQxRef<IQxSurface>::Share(col->GetSurface(0));
            right = CQxRef<IQxSurface>::Share(col->GetSurface(1));
        }
    }
    SQxLvROIRect l, r;
    {
        // Copied under the lock so that both rectangles come from the same SetDetectROI call.
        std::lock_guard<std::mutex> lock(m_mutexROI);
        l = m_sLeftROI;
        r = m_sRightROI;
    }
    CQxRef<IQxDetectResult> result;
    const int rc = _WithAlgo([&](IQxTavixColorMarkAlgo* a) {
        // The whole sequence runs under one hold of the algorithm lock, so the loop's Process
        // cannot fall between its steps.
        if (int c = a->BeginProcess(l, r)) return c;
        const int c = a->Process(left.get(), right.get(), result.put());
        if (c == 0) a->EndProcess();
        return c;
    });
    std::lock_guard<std::mutex> lock(m_mutexResult);
    m_pDetectResult = std::move(result);
    return rc;
}

int CQxTavixDetectColorMark::GetDetectResult(IQxDetectResult** out) {
    if (!out) return keErrorCode_NullParam;
    // The lock is held while the reference is added, so a Detect on another thread cannot release
    // the result in between. Without a result the call returns -1.
    std::lock_guard<std::mutex> lock(m_mutexResult);
    *out = QxSafeAddRef(m_pDetectResult.get());
    return *out ? 0 : -1;
}

void CQxTavixDetectColorMark::RegisterResultSink(IQxEyeDeviceSink* sink) { m_Sink.Set(sink); }

void CQxTavixDetectColorMark::UnRegisterResultSink() { m_Sink.Clear(); }

int CQxTavixDetectColorMark::QueryAlgo(IQxEyeAlgo** out) {
    if (!out) return keErrorCode_NullParam;
    *out = QxSafeAddRef(static_cast<IQxEyeAlgo*>(m_pAlgo.get()));
    return *out ? 0 : keErrorCode_NoAlgo;
}

int CQxTavixDetectColorMark::SetROIExternLength(uint32_t n) {
    return _WithAlgo([&](IQxTavixColorMarkAlgo* a) { return a->SetROIExternLength(n); });
}

int CQxTavixDetectColorMark::SetCheckMarkCount(uint32_t n) {
    return _WithAlgo([&](IQxTavixColorMarkAlgo* a) { return a->SetCheckMarkCount(n); });
}

int CQxTavixDetectColorMark::SetDetectColor(EQxColorType color) {
    return _WithAlgo([&](IQxTavixColorMarkAlgo* a) { return a->ChangeDetectColor(color); });
}

int CQxTavixDetectColorMark::SetDetectROI(SQxLvROIRect& left, SQxLvROIRect& right) {
    // The new ROIs reach the algorithm with the next BeginProcess, that is at the next Detect or
    // start; the loop does not pass them on.
    std::lock_guard<std::mutex> lock(m_mutexROI);
    m_sLeftROI = left;
    m_sRightROI = right;
    return 0;
}

void CQxTavixDetectColorMark::OnCaptureSurface(IQxUnknown*, IQxSurfaceCollection* surfaces,
                                               const SQxOutputFrameProps&) {
    // With fewer than two surfaces both pointers are null, which empties the slot instead of
    // leaving half a pair.
    const bool pair = surfaces && surfaces->GetCount() > 1;
    OnCaptureData(pair ? surfaces->GetSurface(0) : nullptr, pair ? surfaces->GetSurface(1) : nullptr);
}

void CQxTavixDetectColorMark::OnCaptureData(IQxSurface* left, IQxSurface* right) {
    CQxRef<IQxSurface> l = CQxRef<IQxSurface>::Share(left), r = CQxRef<IQxSurface>::Share(right);
    std::lock_guard<std::mutex> lock(m_mutexFrames);
    // The newest pair wins: if A, B and C arrive during one algorithm run, only C is left for the
    // loop.
    std::swap(m_pLeftSurface, l);
    std::swap(m_pRightSurface, r);
}  // the replaced pair is released here, after the lock

void CQxTavixDetectColorMark::_ClearPending() {
    // Declared before the lock and so destroyed after it, which releases the surfaces with the
    // mutex free.
    CQxRef<IQxSurface> l, r;
    std::lock_guard<std::mutex> lock(m_mutexFrames);
    std::swap(m_pLeftSurface, l);
    std::swap(m_pRightSurface, r);
}

int CQxTavixDetectColorMark::EnableAutoDetect(bool on) {
    if (!m_pCaptureEngine || !m_pDevice) return keErrorCode_NullParam;
    std::unique_lock<std::mutex> lock(m_mutexSwitch, std::defer_lock);
    // A sink callback may switch detection from the loop's own thread. It skips the lock, because
    // another thread may hold it while waiting for this very loop to change m_bIdle.
    const bool self = m_thread.IsCurrent();
    if (!self) lock.lock();
    if (on) {
        // A second start starts the stream again.
        if (m_bRunning) m_pCaptureEngine->StopCapture(m_pDevice.get());
        // A pair left from the earlier run must not be processed as part of the new one.
        _ClearPending();
        const int rc = m_pCaptureEngine->StartCapture(m_pDevice.get(), m_pCaptureCB.get());
        if (rc != 0) {
            m_bRunning = false;
            m_thread.Work()->Reset();
            return rc;
        }
        SQxLvROIRect l, r;
        {
            std::lock_guard<std::mutex> g(m_mutexROI);
            l = m_sLeftROI;
            r = m_sRightROI;
        }
        // Comes before the work event is set, so that on a start from rest the loop's first
        // Process finds the algorithm begun.
        _WithAlgo([&](IQxTavixColorMarkAlgo* a) { return a->BeginProcess(l, r); });
        m_bRunning = true;
        m_thread.Work()->Set();
        // The loop cannot wait for itself, so its own thread skips this. A timeout is only logged,
        // and the start still counts as done.
        if (!self && !QxWaitWhile([&] { return m_bIdle.load(); }, kSwitchWaitMs))
            QxLogUtils::PrintLog(1, "Color Mark Detect: Start Not Seen By The Loop In %u ms", kSwitchWaitMs);
        return 0;
    }
    const int rc = m_pCaptureEngine->StopCapture(m_pDevice.get());
    // If the stream does not stop, the event and m_bRunning stay as they are and detection goes
    // on.
    if (rc != 0) return rc;
    m_thread.Work()->Reset();
    // Waits for the loop to rest, so that its last Process is over before EndProcess below. In a
    // callback that Process has already returned.
    if (!self && !QxWaitWhile([&] { return !m_bIdle.load(); }, kSwitchWaitMs))
        QxLogUtils::PrintLog(1, "Color Mark Detect: Stop Not Seen By The Loop In %u ms", kSwitchWaitMs);
    m_bRunning = false;
    _ClearPending();
    _WithAlgo([](IQxTavixColorMarkAlgo* a) { return a->EndProcess(); });
    return rc;
}

void CQxTavixDetectColorMark::_OnProcessLoop(IQxEvent* stop) {
    bool busy = false;
    while (!stop->Wait(1)) {
        if (!m_thread.Work()->Wait(1)) {
            // busy remembers the state last reported, so m_bIdle is written only when the loop
            // changes between work and rest.
            if (busy) {
                m_bIdle = true;
                busy = false;
            }
            continue;
        }
        if (!busy) {
            m_bIdle = false;
            busy = true;
        }
        // Fetched on each pass, so a newly registered sink is used from the next one. Without a
        // sink the pair stays in the slot until a newer one replaces it.
        CQxRef<IQxEyeDeviceSink> sink = m_Sink.Get();
        if (!sink) continue;
        CQxRef<IQxSurface> left, right;
        {
            std::lock_guard<std::mutex> lock(m_mutexFrames);
            // The swap empties the slot, so a pair is processed once.
            std::swap(left, m_pLeftSurface);
            std::swap(right, m_pRightSurface);
        }
        if (left && right) {
            CQxRef<IQxDetectResult> result;
            const int rc =
                _WithAlgo([&](IQxTavixColorMarkAlgo* a) { return a->Process(left.get(), right.get(), result.put()); });
            // The algorithm lock is free again here, so the callback may call the setters, which
            // take it.
            if (rc == 0 && result) sink->OutputResult(result.get());
        }
        sink.reset();
        left.reset();
        right.reset();
        if (m_thread.IsOrphaned()) {  // released by a callback
            // Set before the hand-off, since the tool may be gone afterwards; the loop then
            // returns without touching a member.
            m_bIdle = true;
            CQxDetectToolThread::HandOff(this, m_nRef);
            return;
        }
        QxClock::SleepMs(1);
    }
    // Lets a caller still waiting for the loop to rest go on when the thread ends.
    m_bIdle = true;
}
