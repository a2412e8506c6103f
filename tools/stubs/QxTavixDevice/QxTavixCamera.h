// The stand-in smart camera: renders colour image pairs (BGR24) of a belt with
// three coloured squares that move down the image, red, green and blue, 40 x 40
// pixels at columns 100, 300 and 500 of the left image; the right image sees
// them `disparity` columns further left. Square k's top row at frame f is
// (f * 6 + k * 150) % height.
//
// The scene is read from QX_TAVIX_STUB_SCENE at every start: "key=value"
// pairs separated by ';': callback (1: push pairs from the camera's own thread,
// default 0: the taker pulls), period_ms (default 10), width (640), height
// (480), disparity (20), stop_delay_ms (0; a stop returns this long after the
// stream has ended: a camera slow to confirm).
#pragma once
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "QxLv/plugin/QxLvPluginInterface.h"
#include "kernel/QxUnknown.h"  // the reference helpers (CQxRef, QxShare)

class CQxStubSmartCamera final : public CQxEyeDeviceDefaults<IQxEyeDevice>, public IQxTavixDevice {
public:
    // The factory that made the camera is written into the model field.
    CQxStubSmartCamera(const SQxLvEyeDeviceInfoEx& info, const char* factory, IQxSurfacePool* pool);
    ~CQxStubSmartCamera() override;

    uint32_t GetDeviceType() override { return keDeviceType_Tavix; }
    SQxLvEyeDeviceInfoEx* GetDeviceInfo() override { return &m_info; }
    int Open(void*) override { return m_bOpen = true, 0; }
    void Close() override;
    bool IsOpen() override { return m_bOpen; }
    int SetNotify(IQxDeviceNotify*) override { return 0; }
    int GetResolution(SQxVideoResolution& r) override;
    void LockDevice() override { m_deviceLock.lock(); }
    void UnLockDevice() override { m_deviceLock.unlock(); }
    int GetImage(IQxSurface** left, IQxSurface** right, uint32_t timeoutMs) override;
    // IQxTavixDevice
    int ConfigExposureValue(uint16_t value) override { return m_nExposure = value, 0; }
    int DisableAWBInfo(double) override { return 0; }
    int EnableAWBInfo(void* data) override { return data ? 0 : keErrorCode_InvalidParam; }
    int EnableColorCortectMatrix(uint8_t) override { return 0; }
    int ConfigColorCortectMatrix(void* matrix) override { return matrix ? 0 : keErrorCode_InvalidParam; }
    bool IsCapturing() override { return m_bStreaming.load(); }
    bool IsCallBackMode() override;
    int StartImageStream(IQxEyeDeviceDataCallBack* callback) override;
    int GetStreamImage(IQxSurface** left, IQxSurface** right, SQxOutputFrameProps props, uint32_t timeoutMs) override;
    int StopImageStream() override;

private:
    struct SScene {
        bool bCallBack = false;
        uint32_t nPeriodMs = 10, nWidth = 640, nHeight = 480, nDisparity = 20, nStopDelayMs = 0;
    };
    static SScene _ReadScene();
    bool _Render(uint64_t frame, IQxSurface** left, IQxSurface** right);
    void _PushLoop();

    SQxLvEyeDeviceInfoEx m_info;
    bool m_bOpen = false;
    IQxSurfacePool* m_pPool = nullptr;  // one reference
    std::recursive_mutex m_deviceLock;
    std::mutex m_lock;
    std::condition_variable m_cv;
    SScene m_scene;
    std::atomic<bool> m_bStreaming{false};
    IQxEyeDeviceDataCallBack* m_pCallBack = nullptr;  // no reference (held by the taker)
    std::thread m_thread;
    uint64_t m_nFrame = 0;
    std::chrono::steady_clock::time_point m_next;
    uint16_t m_nExposure = 0;
};

IQxEyeDevice* QxMakeStubSmartCamera(const SQxLvEyeDeviceInfoEx& info, const char* factory, IQxSurfacePool* pool);
