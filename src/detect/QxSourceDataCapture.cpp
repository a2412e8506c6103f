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
    m_pSource = QxSafeAddRef(source);
    return true;
}

CQxSourceDataCapture::~CQxSourceDataCapture() {
    if (m_pSource) StopCapture();
    if (m_pThread) {
        m_pThread->Stop();
        m_pThread->Wait(2000);
    }
    QxSafeRelease(&m_pThread);
    QxSafeRelease(&m_pIdleEvent);
    IQxDataCaptureCallBack* cb = m_pCallBack.exchange(nullptr);
    QxSafeRelease(&cb);
    QxSafeRelease(&m_pSource);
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
    if (!m_pIdleEvent && !QxKernel::QxCreateEvent(&m_pIdleEvent, true, true)) return keErrorCode_NoMemory;
    if (!m_pThread) {
        if (!QxKernel::QxCreateThread(&m_pThread) || !m_pThread) return keErrorCode_NoMemory;
        m_pThread->Bind([this](IQxEvent* stop) { _OnCaptureLoop(stop); }, "Source Capture");
        m_pThread->Start();
    }
    IQxDataCaptureCallBack* old = m_pCallBack.exchange(QxSafeAddRef(cb));
    QxSafeRelease(&old);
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
    if (!QxKernel::IsCurrentThread(m_pThread))
        while (m_nStatus.load() == keStatus_Fetching) QxClock::SleepMs(1);
    // The loop has stopped pulling: the source may free what the pull used.
    const int rc = capture ? m_pSource->EndCapture() : m_pSource->EndDetect();
    IQxDataCaptureCallBack* cb = m_pCallBack.exchange(nullptr);
    QxSafeRelease(&cb);
    return rc;
}

void CQxSourceDataCapture::_Deliver(IQxDetectResult* result) {
    // A reference for the delivery: the receiver may stop this capture (which
    // lets the receiver go) from its callback. Stops from other threads wait
    // for the loop to leave the pull before they let it go.
    IQxDataCaptureCallBack* cb = QxSafeAddRef(m_pCallBack.load());
    if (!cb) return;
    cb->OnCaptureResultData(m_pSource, result);
    ++m_nDelivered;
    IQxSurface* left = nullptr;
    IQxSurface* right = nullptr;
    if (result->GetSurface(&left, &right)) {
        IQxSurfaceCollection* col = nullptr;
        if (QxCreateSurfaceCollection(&col) && col) {
            IQxSurface* s[2] = {left, right};
            col->SetSurfaces(s, 2);
            cb->OnCaptureSurface(m_pSource, col, SQxOutputFrameProps{});
        }
        QxSafeRelease(&col);
    }
    QxSafeRelease(&left);
    QxSafeRelease(&right);
    cb->Release();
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
            IQxDetectResult* result = nullptr;
            const int rc = m_pSource->GetDetectResult(&result, m_pIdleEvent);
            if (rc == 0 && result) {
                _Deliver(result);
            } else {
                // Nothing yet: back off so a waiting source costs no core.
                ++m_nEmptyPulls;
                m_pIdleEvent->Wait(1);
            }
            QxSafeRelease(&result);
        }
        m_nStatus = keStatus_Idle;
        running = false;
    }
}
