#include "detect/QxNubraDataCapture.h"

#include <cstdio>

#include "kernel/QxClock.h"
#include "kernel/QxLogUtils.h"
#include "kernel/QxSurfaceCollection.h"
#include "kernel/QxTestFactory.h"

namespace {
// A collection of the pair (one reference each taken by the collection), or null.
CQxRef<IQxSurfaceCollection> Pair(IQxSurface* left, IQxSurface* right) {
    CQxRef<IQxSurfaceCollection> col;
    if (!QxCreateSurfaceCollection(col.put()) || !col) return {};
    IQxSurface* s[2] = {left, right};
    col->SetSurfaces(s, 2);
    return col;
}
// The device's single image pair (5000 ms) as a collection.
template <class D>
int RequestPair(D* device, IQxSurfaceCollection** out) {
    if (!out || !device) return keErrorCode_NullParam;
    *out = nullptr;
    CQxRef<IQxSurface> left, right;
    if (device->GetImage(left.put(), right.put(), 5000) == 0) *out = Pair(left.get(), right.get()).detach();
    return *out ? 0 : keErrorCode_NoSurface;
}
CQxRef<IQxTestDataNotify> TestNotify() {
    CQxRef<IQxTestDataNotify> n;
    if (IQxTestFactory* f = QxGlobalSetting::GetTestFactory()) f->QueryNofity(n.put());
    return n;
}
// The smart-camera capture whose frame call runs on this thread, if any.
thread_local const void* t_pInOutput = nullptr;
// Swaps the held receiver; the one let go is released.
void Replace(std::atomic<IQxDataCaptureCallBack*>& held, IQxDataCaptureCallBack* next) {
    CQxRef<IQxDataCaptureCallBack>(held.exchange(QxShare(next).detach())).reset();
}
// A start of a capture: counted, the receiver held and `setup` run under the
// lock. A stop from inside a delivery goes on after the device has ended the
// stream, and a start on another thread may come in meanwhile: the stop runs
// the rest (`clear`, letting the receiver go) only when no start has come in
// since `starts`, which it read before it ended the stream.
template <class Setup>
void CountedStart(std::mutex& lock, uint64_t& count, std::atomic<IQxDataCaptureCallBack*>& held,
                  IQxDataCaptureCallBack* cb, Setup&& setup) {
    CQxRef<IQxDataCaptureCallBack> old;  // released after the lock
    std::lock_guard<std::mutex> lk(lock);
    ++count;
    old = CQxRef<IQxDataCaptureCallBack>(held.exchange(QxShare(cb).detach()));
    setup();
}
uint64_t Starts(std::mutex& lock, const uint64_t& count) {
    std::lock_guard<std::mutex> lk(lock);
    return count;
}
template <class Clear>
void StopTail(std::mutex& lock, const uint64_t& count, uint64_t starts, std::atomic<IQxDataCaptureCallBack*>& held,
              Clear&& clear) {
    CQxRef<IQxDataCaptureCallBack> old;  // released after the lock
    std::lock_guard<std::mutex> lk(lock);
    if (count != starts) return;
    clear();
    old = CQxRef<IQxDataCaptureCallBack>(held.exchange(nullptr));
}
// Waits in 1 ms steps while the loop fetches, unless called from the loop
// itself (a receiver that stops): then the stop takes effect when it returns.
void WaitForFetch(const std::atomic<int>& status, IQxThread* thread, int fetching) {
    if (QxKernel::IsCurrentThread(thread)) return;
    while (status.load() == fetching) QxClock::SleepMs(1);
}
bool MakeThread(CQxRef<IQxThread>& thread, CQxRef<IQxEvent>& event, std::function<void(IQxEvent*)> fn,
                const char* name) {
    if (!event && !QxKernel::QxCreateEvent(event.put(), true, false)) return false;
    if (!thread) {
        if (!QxKernel::QxCreateThread(thread.put()) || !thread) return false;
        thread->Bind(std::move(fn), name);
        thread->Start();
    }
    return true;
}
// The loop of a device capture: idle (status 3) while the start event is
// clear; when it is set, status 2, begin() once and poll() until it answers
// false. The status flips to fetching before the event is tested again, so a
// stop that clears the event either finds the loop fetching (and waits) or is
// seen.
enum : int { keLoop_Fetching = 2, keLoop_Idle = 3 };
template <class Begin, class Poll>
void PollLoop(IQxEvent* stop, IQxEvent* start, std::atomic<int>& status, Begin&& begin, Poll&& poll) {
    bool running = false;
    while (!stop->Wait(1)) {
        if (!start->Wait(1)) {
            if (running) {
                status = keLoop_Idle;
                running = false;
            }
            continue;
        }
        if (!running) {
            status = keLoop_Fetching;
            begin();
            running = true;
        }
        while (poll()) {
        }
        status = keLoop_Idle;
        running = false;
    }
}
}  // namespace

bool QxCreateNubraDataCapture(IQxDevice* device, IQxDataCapture** out) {
    return CQxNubraDataCapture::CreateInstance(device, out);
}
bool QxCreateTavixDataCapture(IQxDevice* device, IQxDataCapture** out) {
    return CQxTavixDataCapture::CreateInstance(device, out);
}

// ---- control board ----

bool CQxNubraDataCapture::CreateInstance(IQxDevice* device, IQxDataCapture** out) {
    if (!device || !out) return false;
    return QxHandOut(new (std::nothrow) CQxNubraDataCapture(), out,
                     [&](CQxNubraDataCapture* c) { return c->_Init(device); });
}

bool CQxNubraDataCapture::_Init(IQxDevice* device) {
    m_pDevice = QxShare(dynamic_cast<IQxNubraDevice*>(device));
    return m_pDevice != nullptr;
}

CQxNubraDataCapture::~CQxNubraDataCapture() {
    if (m_pDevice) _StopCapture();
    if (m_pThread) {
        m_pThread->Stop();
        m_pThread->Wait(2000);
    }
    m_pThread.reset();
    m_pStartEvent.reset();
    Replace(m_pCallBack, nullptr);
    m_pTestNotify.reset();
    m_pDevice.reset();
}

int CQxNubraDataCapture::RequestSurface(IQxSurfaceCollection** out) { return RequestPair(m_pDevice.get(), out); }

int CQxNubraDataCapture::RequestData(uint32_t detectType, IQxDetectResult** out) {
    if (!out || !m_pDevice) return keErrorCode_NullParam;
    switch (detectType) {
        case keDetectType_Laser: {
            const int32_t param[2] = {10, 1};
            return m_pDevice->RequestDetectData(param, sizeof param, out);
        }
        case keDetectType_3DModelObject:
        case keDetectType_Circle:
        case keDetectType_InfraredMark1:
        case keDetectType_InfraredMark2:
        case keDetectType_Gangue:
            return m_pDevice->RequestDetectData(nullptr, 0, out);
        default:
            return keErrorCode_NotSupported;
    }
}

int CQxNubraDataCapture::_StartCapture(bool images, uint32_t detectType, IQxDataCaptureCallBack* cb) {
    if (!m_pDevice || !cb) return keErrorCode_NullParam;
    if (m_pDevice->IsCapturing()) return keErrorCode_Busy;
    if (!MakeThread(
            m_pThread, m_pStartEvent, [this](IQxEvent* stop) { _OnCaptureLoop(stop); }, "Nubra Capture"))
        return keErrorCode_NoMemory;
    CountedStart(m_startLock, m_nStarts, m_pCallBack, cb, [&] {
        m_bImages = images;
        m_bResults = !images;
    });
    m_pDevice->LockDevice();
    const int rc = images ? m_pDevice->StartImageCapture() : m_pDevice->StartDetect(detectType);
    m_pDevice->UnLockDevice();
    // A failed start keeps its stream flags: the next stop asks the board to
    // stop that stream as well.
    if (rc != 0)
        Replace(m_pCallBack, nullptr);
    else
        m_pStartEvent->Set();
    return rc;
}

int CQxNubraDataCapture::_StopCapture() {
    if (!m_pDevice) return keErrorCode_NullParam;
    if (!m_pStartEvent) return 0;
    const uint64_t starts = Starts(m_startLock, m_nStarts);
    const bool images = m_bImages, results = m_bResults;
    m_pStartEvent->Reset();
    WaitForFetch(m_nStatus, m_pThread.get(), keStatus_Fetching);
    int rc = 0;
    bool imagesEnded = false, resultsEnded = false;
    if (images) {
        rc = m_pDevice->StopImageCapture();
        imagesEnded = rc == 0;
    }
    if (results) {
        rc = m_pDevice->StopDetect();
        resultsEnded = rc == 0;
    }
    StopTail(m_startLock, m_nStarts, starts, m_pCallBack, [&] {
        if (imagesEnded) m_bImages = false;
        if (resultsEnded) m_bResults = false;
    });
    return rc;
}

void CQxNubraDataCapture::_ResetStatistics() {
    m_tStart = std::chrono::steady_clock::now();
    m_nExpectedIndex = -1;
    m_nLostFrames = 0;
    m_nFrameCount = 0;
}

void CQxNubraDataCapture::_Report(IQxDetectResult* result) {
    if (!m_pTestNotify) return;
    IQxDevice* dev = m_pDevice.get();
    if (result) {
        m_pTestNotify->OnResultData(dev, result);
        const uint64_t index = result->GetFrameIndex();
        if (m_nExpectedIndex != -1 && uint64_t(m_nExpectedIndex) != index) {
            QxLogUtils::PrintLog(3, "Current Index %u Need Index %u", unsigned(index), unsigned(m_nExpectedIndex));
            if (index > uint64_t(m_nExpectedIndex)) m_nLostFrames += index - uint64_t(m_nExpectedIndex);
            m_pTestNotify->OnLostFrameCount(dev, m_nLostFrames);
        }
        m_nExpectedIndex = int64_t(index + 1);
        ++m_nFrameCount;
    }
    if (m_nFrameCount % 30 == 0) {
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_tStart).count();
        m_pTestNotify->OnFrameRate(dev, s > 0 ? double(m_nFrameCount) / s : 0.0);
    }
}

void CQxNubraDataCapture::_PollOnce(IQxDataCaptureCallBack* cb) {
    if (m_bImages) {
        CQxRef<IQxSurface> left, right;
        if (m_pDevice->GetCaptureImage(left.put(), right.put(), 500) == 0)
            if (CQxRef<IQxSurfaceCollection> col = Pair(left.get(), right.get()))
                cb->OnCaptureSurface(m_pDevice.get(), col.get(), SQxOutputFrameProps{});
    }
    if (m_bResults) {
        CQxRef<IQxDetectResult> result;
        const bool got = m_pDevice->GetDetectResult(result.put(), 500) == 0 && result;
        if (got) cb->OnCaptureResultData(m_pDevice.get(), result.get());
        _Report(got ? result.get() : nullptr);
    }
}

void CQxNubraDataCapture::_OnCaptureLoop(IQxEvent* stop) {
    _ResetStatistics();
    m_pTestNotify = TestNotify();
    PollLoop(
        stop, m_pStartEvent.get(), m_nStatus,
        [&] {
            _ResetStatistics();
            if (m_pTestNotify) {
                m_pTestNotify->OnFrameRate(m_pDevice.get(), 0.0);
                m_pTestNotify->OnLostFrameCount(m_pDevice.get(), 0);
            }
        },
        [&] {
            if (!m_pStartEvent->IsSet()) return false;
            // A reference for the delivery: the receiver may stop this capture.
            CQxRef<IQxDataCaptureCallBack> cb = QxShare(m_pCallBack.load());
            if (!cb) return false;
            _PollOnce(cb.get());
            return true;
        });
    m_pTestNotify.reset();
}

// ---- smart camera ----

bool CQxTavixDataCapture::CreateInstance(IQxDevice* device, IQxDataCapture** out) {
    if (!device || !out) return false;
    return QxHandOut(new (std::nothrow) CQxTavixDataCapture(), out,
                     [&](CQxTavixDataCapture* c) { return c->_Init(device); });
}

bool CQxTavixDataCapture::_Init(IQxDevice* device) {
    m_pCamera = dynamic_cast<IQxTavixDevice*>(device);
    if (!m_pCamera) return false;
    m_pDevice = QxShare(device);
    if (!m_pTestNotify) m_pTestNotify = TestNotify();
    return true;
}

CQxTavixDataCapture::~CQxTavixDataCapture() {
    if (m_pDevice) {
        _StopCapture();
        // A camera that stopped by itself leaves a pull loop running: it is
        // halted here before the thread is asked to end.
        if (m_pStartEvent) m_pStartEvent->Reset();
    }
    // A frame call still running on the camera's thread (its receiver
    // stopped the stream from inside it, then the capture was released from
    // another thread) finishes first; not on that thread itself.
    if (t_pInOutput != this)
        for (int i = 0; i < 2000 && m_nInOutput.load() > 0; ++i) QxClock::SleepMs(1);
    if (m_pThread) {
        m_pThread->Stop();
        m_pThread->Wait(2000);
    }
    m_pThread.reset();
    m_pStartEvent.reset();
    Replace(m_pCallBack, nullptr);
    m_pTestNotify.reset();
    m_pCamera = nullptr;
    m_pDevice.reset();
}

int CQxTavixDataCapture::RequestSurface(IQxSurfaceCollection** out) {
    return RequestPair(dynamic_cast<IQxEyeDevice*>(m_pDevice.get()), out);
}

int CQxTavixDataCapture::_StartCapture(IQxDataCaptureCallBack* cb) {
    if (!m_pCamera || !cb) return keErrorCode_NullParam;
    if (m_pCamera->IsCapturing()) return keErrorCode_Busy;
    const bool pull = !m_pCamera->IsCallBackMode();
    if (pull && !MakeThread(
                    m_pThread, m_pStartEvent, [this](IQxEvent* stop) { _OnCaptureLoop(stop); }, "Tavix Capture"))
        return keErrorCode_NoMemory;
    if (m_pTestNotify) {
        m_pTestNotify->OnFrameRate(m_pDevice.get(), 0.0);
        m_pTestNotify->OnLostFrameCount(m_pDevice.get(), 0);
    }
    m_tStart = m_tLastReport = std::chrono::system_clock::now();
    m_nFrameCount = 0;
    CountedStart(m_startLock, m_nStarts, m_pCallBack, cb, [] {});
    m_pDevice->LockDevice();
    const int rc = m_pCamera->StartImageStream(this);
    m_pDevice->UnLockDevice();
    if (pull && rc == 0) m_pStartEvent->Set();
    if (rc != 0) Replace(m_pCallBack, nullptr);
    return rc;
}

int CQxTavixDataCapture::_StopCapture() {
    if (!m_pCamera) return keErrorCode_DeviceNotFound;
    if (!m_pCamera->IsCapturing()) return 0;
    const uint64_t starts = Starts(m_startLock, m_nStarts);
    if (!m_pCamera->IsCallBackMode()) {
        if (!m_pStartEvent) return 0;
        m_pStartEvent->Reset();
        WaitForFetch(m_nStatus, m_pThread.get(), keStatus_Fetching);
    }
    const int rc = m_pCamera->StopImageStream();
    if (rc == 0) StopTail(m_startLock, m_nStarts, starts, m_pCallBack, [] {});
    return rc;
}

void CQxTavixDataCapture::OnOutputSurface(IQxSurface* left, IQxSurface* right, const SQxOutputFrameProps& props) {
    ++m_nInOutput;
    const void* outer = t_pInOutput;
    t_pInOutput = this;
    _OnOutputSurface(left, right, props);
    t_pInOutput = outer;
    --m_nInOutput;  // the last touch of this object
}

void CQxTavixDataCapture::_OnOutputSurface(IQxSurface* left, IQxSurface* right, const SQxOutputFrameProps& props) {
    CQxRef<IQxSurfaceCollection> col = Pair(left, right);
    CQxRef<IQxDataCaptureCallBack> cb = QxShare(m_pCallBack.load());
    if (col && cb)
        cb->OnCaptureSurface(m_pDevice.get(), col.get(), props);
    else if (!cb)
        QxLogUtils::PrintLog(1, "Stop Thread CallBack Surface???");
    const uint64_t frames = ++m_nFrameCount;
    if (!m_pTestNotify) return;
    const auto now = std::chrono::system_clock::now();
    if (frames != 0 && (frames % 30 == 0 || now - m_tLastReport >= std::chrono::seconds(5))) {
        const double s = std::chrono::duration<double>(now - m_tStart).count();
        const double rate = s > 0 ? double(frames) / s : 0.0;
        printf("%lf FPS\r\n", rate);
        m_pTestNotify->OnFrameRate(m_pDevice.get(), rate);
        m_tLastReport = now;
    }
}

void CQxTavixDataCapture::_OnCaptureLoop(IQxEvent* stop) {
    PollLoop(
        stop, m_pStartEvent.get(), m_nStatus,
        [&] {
            m_tStart = std::chrono::system_clock::now();
            m_nFrameCount = 0;
            if (m_pTestNotify) {
                m_pTestNotify->OnFrameRate(m_pDevice.get(), 0.0);
                m_pTestNotify->OnLostFrameCount(m_pDevice.get(), 0);
            }
        },
        [&] {
            if (!m_pStartEvent->Wait(1)) return false;
            CQxRef<IQxSurface> left, right;
            if (m_pCamera->GetStreamImage(left.put(), right.put(), SQxOutputFrameProps{}, 500) == 0 && left && right)
                OnOutputSurface(left.get(), right.get(), SQxOutputFrameProps{});
            return true;
        });
}
