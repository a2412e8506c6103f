// The capture of a control board: the board hands out finished results and
// image pairs, which the capture's own thread polls (500 ms per poll) and
// hands to the registered consumer. The capture never decodes board data.
#pragma once
#include <atomic>
#include <chrono>
#include <mutex>

#include "detect/QxDetectInterfaces.h"
#include "device/QxDeviceInterfaces.h"

class IQxTestDataNotify;

// True when `held` is a receiver other than cb.
inline bool QxHoldsOther(const std::atomic<IQxDataCaptureCallBack*>& held, IQxDataCaptureCallBack* cb) {
    IQxDataCaptureCallBack* h = held.load();
    return h && h != cb;
}

class CQxNubraDataCapture final : public IQxDataCapture {
public:
    static bool CreateInstance(IQxDevice* device, IQxDataCapture** out);

    int RequestSurface(IQxSurfaceCollection** out) override;
    int RequestData(uint32_t detectType, IQxDetectResult** out) override;
    // The signal out-pointer is not touched: a board hands out no stop signal.
    int StartDetect(uint32_t detectType, IQxDataCaptureCallBack* cb, IQxSignal**) override {
        return _StartCapture(false, detectType, cb);
    }
    int StopDetect() override { return _StopCapture(); }
    int StartCapture(IQxDataCaptureCallBack* cb) override { return _StartCapture(true, 0, cb); }
    int StopCapture() override { return _StopCapture(); }
    bool ServesOther(IQxDataCaptureCallBack* cb) override { return QxHoldsOther(m_pCallBack, cb); }

private:
    CQxNubraDataCapture() = default;
    ~CQxNubraDataCapture() override;
    bool _Init(IQxDevice* device);
    int _StartCapture(bool images, uint32_t detectType, IQxDataCaptureCallBack* cb);
    int _StopCapture();
    void _OnCaptureLoop(IQxEvent* stop);
    void _PollOnce(IQxDataCaptureCallBack* cb);
    void _Report(IQxDetectResult* result);
    void _ResetStatistics();

    enum : int { keStatus_Init = 1, keStatus_Fetching = 2, keStatus_Idle = 3 };

    CQxRef<IQxNubraDevice> m_pDevice;
    CQxRef<IQxThread> m_pThread;
    CQxRef<IQxEvent> m_pStartEvent;  // manual reset; set while the thread polls
    std::atomic<int> m_nStatus{keStatus_Init};
    std::atomic<IQxDataCaptureCallBack*> m_pCallBack{nullptr};  // one reference, taken over by the exchanges
    std::atomic<bool> m_bImages{false};
    std::atomic<bool> m_bResults{false};
    // Starts so far; a start sets the receiver and stream flags under the lock.
    std::mutex m_startLock;
    uint64_t m_nStarts = 0;
    // Statistics of the capture's thread.
    CQxRef<IQxTestDataNotify> m_pTestNotify;
    std::chrono::steady_clock::time_point m_tStart{};
    int64_t m_nExpectedIndex = -1;
    uint64_t m_nLostFrames = 0;
    uint64_t m_nFrameCount = 0;
};

// The capture of a smart camera (image streams only). In callback mode the
// camera pushes pairs from its own thread; otherwise the capture's thread
// pulls them (500 ms per pull).
class CQxTavixDataCapture final : public IQxDataCapture, public IQxEyeDeviceDataCallBack {
public:
    static bool CreateInstance(IQxDevice* device, IQxDataCapture** out);

    int RequestSurface(IQxSurfaceCollection** out) override;
    int RequestData(uint32_t, IQxDetectResult**) override { return keErrorCode_NotSupported; }
    int StartDetect(uint32_t, IQxDataCaptureCallBack*, IQxSignal**) override { return keErrorCode_NotSupported; }
    int StopDetect() override { return keErrorCode_NotSupported; }
    int StartCapture(IQxDataCaptureCallBack* cb) override { return _StartCapture(cb); }
    int StopCapture() override { return _StopCapture(); }
    bool ServesOther(IQxDataCaptureCallBack* cb) override { return QxHoldsOther(m_pCallBack, cb); }

    void OnOutputResultBlock(IQxDataBlock*) override {}
    void OnOutputSurface(IQxSurface* left, IQxSurface* right, const SQxOutputFrameProps& props) override;

private:
    CQxTavixDataCapture() = default;
    ~CQxTavixDataCapture() override;
    bool _Init(IQxDevice* device);
    int _StartCapture(IQxDataCaptureCallBack* cb);
    int _StopCapture();
    void _OnCaptureLoop(IQxEvent* stop);
    void _OnOutputSurface(IQxSurface* left, IQxSurface* right, const SQxOutputFrameProps& props);

    enum : int { keStatus_Init = 1, keStatus_Fetching = 2, keStatus_Idle = 3 };

    CQxRef<IQxDevice> m_pDevice;      // the camera; m_pCamera is its smart-camera interface
    std::atomic<int> m_nInOutput{0};  // frame calls of the camera still running
    IQxTavixDevice* m_pCamera = nullptr;
    CQxRef<IQxThread> m_pThread;
    CQxRef<IQxEvent> m_pStartEvent;
    std::atomic<int> m_nStatus{keStatus_Init};
    std::atomic<IQxDataCaptureCallBack*> m_pCallBack{nullptr};  // one reference
    // Starts so far; a start sets the receiver under the lock.
    std::mutex m_startLock;
    uint64_t m_nStarts = 0;
    CQxRef<IQxTestDataNotify> m_pTestNotify;
    std::chrono::system_clock::time_point m_tStart{}, m_tLastReport{};
    std::atomic<uint64_t> m_nFrameCount{0};
};

bool QxCreateNubraDataCapture(IQxDevice* device, IQxDataCapture** out);
bool QxCreateTavixDataCapture(IQxDevice* device, IQxDataCapture** out);
