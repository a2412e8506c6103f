// The capture of a laser device (built-in sensor, laser-eye plug-in device):
// starts and stops its stream, wraps every laser block into a line result and
// hands it (or images, or raw blocks) to the registered consumer. Pushing
// devices deliver on their own thread; others are pulled by a worker.
#pragma once
#include <atomic>
#include <chrono>
#include <mutex>

#include "detect/QxDetectInterfaces.h"
#include "device/QxDeviceInterfaces.h"

class IQxTestDataNotify;

class CQxLumoDataCapture final : public IQxDataCapture, public IQxEyeDeviceDataCallBack {
public:
    static bool CreateInstance(IQxDevice* device, IQxDataCapture** out);

    int RequestSurface(IQxSurfaceCollection** out) override;
    int RequestData(uint32_t detectType, IQxDetectResult** out) override;
    int StartDetect(uint32_t detectType, IQxDataCaptureCallBack* cb, IQxSignal** signal) override {
        return _StartCapture(detectType, false, cb, signal);
    }
    int StopDetect() override { return _StopCapture(); }
    int StartCapture(IQxDataCaptureCallBack* cb) override {
        return _StartCapture(keDetectType_ImageCapture, true, cb, nullptr);
    }
    int StopCapture() override { return _StopCapture(); }
    bool ServesOther(IQxDataCaptureCallBack* cb) override {
        std::lock_guard<std::mutex> lk(m_deliveryLock);
        return m_pCallBack && m_pCallBack.get() != cb;
    }

    void OnOutputResultBlock(IQxDataBlock* block) override;
    void OnOutputSurface(IQxSurface*, IQxSurface*, const SQxOutputFrameProps&) override {}

private:
    CQxLumoDataCapture() = default;
    ~CQxLumoDataCapture() override;
    bool _Init(IQxDevice* device);
    int _StartCapture(uint32_t mode, bool imageMode, IQxDataCaptureCallBack* cb, IQxSignal** signal);
    int _StopCapture();
    void _OnCaptureLoop(IQxEvent* stop);
    void _Deliver(IQxDataCaptureCallBack* cb, bool imageMode, IQxDataBlock* block);
    void _ResetStatistics();
    void _CheckEmptyFrame(IQxLumoResultBlock* block);
    void _Statistics(IQxLumoResultBlock* block, IQxDetectResult* result);
    void _GetErrorFileName(char* buf, int group);
    IQxDevice* _Dev() const { return m_pDevice.get(); }

    enum : int { keStatus_Init = 1, keStatus_Fetching = 2, keStatus_Idle = 3 };

    CQxRef<IQxLumoDevice> m_pDevice;
    CQxRef<IQxThread> m_pThread;
    CQxRef<IQxEvent> m_pStartEvent;
    std::atomic<int> m_nStatus{keStatus_Init};
    CQxRef<IQxDataCaptureCallBack> m_pCallBack;  // guarded by m_deliveryLock, called without it
    bool m_bImageMode = false;
    bool m_bRestoreTransPic = false;  // guarded by m_deliveryLock, as m_bSavedTransPic
    bool m_bSavedTransPic = false;
    uint64_t m_nStarts = 0;  // starts so far, guarded by m_deliveryLock
    int32_t m_nDumpFileNumber = 0;
    CQxRef<IQxTestDataNotify> m_pTestNotify;
    std::chrono::steady_clock::time_point m_tStart{};
    int64_t m_nExpectedFrameIndex = -1;
    uint64_t m_nRateRefTimeStamp = 0;
    bool m_bRateRefValid = false;
    uint64_t m_nRateFrameCount = 0;
    uint64_t m_nLostFrames = 0;
    bool m_bPreviousEmpty = false;
    CQxRef<IQxLumoResultBlock> m_pKeptBlock;
    int32_t m_nDumpGroup = 0;
    std::atomic<bool> m_bStreaming{false};  // a start succeeded and no stop has ended it
    std::atomic<int> m_nDeliveries{0};      // OnOutputResultBlock calls running now
    std::mutex m_deliveryLock;
};
