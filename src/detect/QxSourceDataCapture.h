// The capture of a data source (the software laser-scan source, the
// multi-device source): its own thread pulls the source's results and hands
// each result, and its images, to the registered consumer.
#pragma once
#include <atomic>

#include "detect/QxDetectInterfaces.h"

class CQxSourceDataCapture final : public IQxDataCapture {
public:
    static bool CreateInstance(IQxDataSource* source, IQxDataCapture** out);

    int RequestSurface(IQxSurfaceCollection** out) override;
    int RequestData(uint32_t detectType, IQxDetectResult** out) override;
    // The signal out-pointer is not touched: a source hands out no stop signal.
    int StartDetect(uint32_t detectType, IQxDataCaptureCallBack* cb, IQxSignal**) override {
        return _StartCapture(false, detectType, cb);
    }
    int StopDetect() override { return _StopCapture(false); }
    int StartCapture(IQxDataCaptureCallBack* cb) override { return _StartCapture(true, 0, cb); }
    int StopCapture() override { return _StopCapture(true); }

    // Results delivered and pulls that yielded nothing since creation.
    uint64_t GetDeliveredCount() const { return m_nDelivered.load(); }
    uint64_t GetEmptyPullCount() const { return m_nEmptyPulls.load(); }

private:
    CQxSourceDataCapture() = default;
    ~CQxSourceDataCapture() override;
    bool _Init(IQxDataSource* source);
    int _StartCapture(bool capture, uint32_t detectType, IQxDataCaptureCallBack* cb);
    int _StopCapture(bool capture);
    void _OnCaptureLoop(IQxEvent* stop);
    void _Deliver(IQxDetectResult* result);

    enum : int { keStatus_Init = 1, keStatus_Fetching = 2, keStatus_Idle = 3 };

    CQxRef<IQxDataSource> m_pSource;
    CQxRef<IQxThread> m_pThread;
    CQxRef<IQxEvent> m_pIdleEvent;  // set: the loop does not pull
    std::atomic<int> m_nStatus{keStatus_Init};
    std::atomic<IQxDataCaptureCallBack*> m_pCallBack{nullptr};  // one reference, taken over by the exchanges
    std::atomic<uint64_t> m_nDelivered{0};
    std::atomic<uint64_t> m_nEmptyPulls{0};
};

bool QxCreateSourceDataCapture(IQxDataSource* source, IQxDataCapture** out);
