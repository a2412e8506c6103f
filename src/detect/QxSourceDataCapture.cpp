#include "detect/QxSourceDataCapture.h"

#include "kernel/QxClock.h"
#include "kernel/QxSurfaceCollection.h"

bool QxCreateSourceDataCapture(IQxDataSource* source, IQxDataCapture** out) {
    return CQxSourceDataCapture::CreateInstance(source, out);
}

bool CQxSourceDataCapture::CreateInstance(IQxDataSource* source, IQxDataCapture** out) {
    return QxHandOut(new (std::nothrow) CQxSourceDataCapture(), out,
                     [&](CQxSourceDataCapture* t) { return t->_Init(source); });
}

bool CQxSourceDataCapture::_Init(IQxDataSource* source) {
    if (!source) return false;
    m_pSource = QxShare(source);
    return true;
}

CQxSourceDataCapture::~CQxSourceDataCapture() {
    if (m_pSource) StopCapture();
    if (m_pThread) {
        m_pThread->Stop();
        m_pThread->Wait(2000);
    }
    m_pThread.reset();
    m_pIdleEvent.reset();
    CQxRef<IQxDataCaptureCallBack>(m_pCallBack.exchange(nullptr)).reset();
    m_pSource.reset();
}

int CQxSourceDataCapture::RequestSurface(IQxSurfaceCollection** out) {
    if (!out || !m_pSource) return keErrorCode_NullParam;
    return m_pSource->QuerySurface(out, nullptr);
}

int CQxSourceDataCapture::RequestData(uint32_t detectType, IQxDetectResult** out) {
    if (!out || !m_pSource) return keErrorCode_NullParam;
    if (detectType != keDetectType_Laser) return keErrorCode_NotSupported;
    return m_pSource->QueryDetectData(0, out, nullptr);
}

int CQxSourceDataCapture::_StartCapture(bool capture, uint32_t detectType, IQxDataCaptureCallBack* cb) {
    if (!m_pSource || !cb) return keErrorCode_NullParam;
    if (!m_pIdleEvent && !QxKernel::QxCreateEvent(m_pIdleEvent.put(), true, true)) return keErrorCode_NoMemory;
    if (!m_pThread) {
        if (!QxKernel::QxCreateThread(m_pThread.put()) || !m_pThread) return keErrorCode_NoMemory;
        m_pThread->Bind([this](IQxEvent* stop) { _OnCaptureLoop(stop); }, "Source Capture");
        m_pThread->Start();
    }
    CQxRef<IQxDataCaptureCallBack>(m_pCallBack.exchange(QxShare(cb).detach())).reset();
    const int rc = capture ? m_pSource->BeginCapture() : m_pSource->BeginDetect(detectType);
    if (rc == 0) m_pIdleEvent->Reset();
    return rc;
}

int CQxSourceDataCapture::_StopCapture(bool capture) {
    if (!m_pSource) return keErrorCode_NullParam;
    if (!m_pIdleEvent) return 0;
    m_pIdleEvent->Set();
    // From a receiver on the capture's own thread the stop takes effect when
    // the receiver returns; waiting here would wait for ourselves.
    if (!QxKernel::IsCurrentThread(m_pThread.get()))
        while (m_nStatus.load() == keStatus_Fetching) QxClock::SleepMs(1);
    // The loop has stopped pulling: the source may free what the pull used.
    const int rc = capture ? m_pSource->EndCapture() : m_pSource->EndDetect();
    CQxRef<IQxDataCaptureCallBack>(m_pCallBack.exchange(nullptr)).reset();
    return rc;
}

void CQxSourceDataCapture::_Deliver(IQxDetectResult* result) {
    // A reference for the delivery: the receiver may stop this capture (which
    // lets the receiver go) from its callback. Stops from other threads wait
    // for the loop to leave the pull before they let it go.
    CQxRef<IQxDataCaptureCallBack> cb = QxShare(m_pCallBack.load());
    if (!cb) return;
    cb->OnCaptureResultData(m_pSource.get(), result);
    ++m_nDelivered;
    CQxRef<IQxSurface> left, right;
    if (result->GetSurface(left.put(), right.put())) {
        CQxRef<IQxSurfaceCollection> col;
        if (QxCreateSurfaceCollection(col.put()) && col) {
            IQxSurface* s[2] = {left.get(), right.get()};
            col->SetSurfaces(s, 2);
            cb->OnCaptureSurface(m_pSource.get(), col.get(), SQxOutputFrameProps{});
        }
    }
}

void CQxSourceDataCapture::_OnCaptureLoop(IQxEvent* stop) {
    bool running = false;
    while (!stop->Wait(1)) {
        if (m_pIdleEvent->Wait(1)) {
            if (running) {
                m_nStatus = keStatus_Idle;
                running = false;
            }
            continue;
        }
        if (!running) {
            m_nStatus = keStatus_Fetching;
            running = true;
        }
        // The status flips to fetching before the idle test, so a stop that
        // sets the event either finds the loop fetching (and waits) or is seen.
        while (!m_pIdleEvent->IsSet()) {
            CQxRef<IQxDetectResult> result;
            const int rc = m_pSource->GetDetectResult(result.put(), m_pIdleEvent.get());
            if (rc == 0 && result) {
                _Deliver(result.get());
            } else {
                // Nothing yet: back off so a waiting source costs no core.
                ++m_nEmptyPulls;
                m_pIdleEvent->Wait(1);
            }
        }
        m_nStatus = keStatus_Idle;
        running = false;
    }
}
