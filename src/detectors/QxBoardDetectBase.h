// What the circle and 3D-object tools of a control board share: the board
// they run on, the capture engine that delivers its results, the result of
// the last single detection, the result sink and the continuous detection.
// The capture callback is detached before the tool goes, so a delivery in
// flight finishes first and none reaches a freed tool; a tool released from
// inside its own delivery does not wait for itself.
#pragma once
#include <cstdint>
#include <mutex>

#include "QxLvDetect.h"
#include "core/QxPluginInterfaces.h"
#include "detect/QxDetectInterfaces.h"
#include "detect/QxToolCaptureCB.h"
#include "kernel/QxLogUtils.h"

template <class I, uint32_t kType>
class CQxBoardDetectBase : public I {
public:
    uint32_t GetDetectType() override { return kType; }
    void GetResolution(SQxVideoResolution& res) override {
        if (m_pDevice) m_pDevice->GetResolution(res);
    }
    bool IsAutoDetecting() override {
        IQxNubraDevice* b = Board();
        return b && b->IsCapturing();
    }
    // The board's result stream into the capture callback (no stop signal).
    int EnableAutoDetect(bool on) override {
        if (!m_pEngine || !m_pDevice) return keErrorCode_NullParam;
        if (on == IsAutoDetecting()) return 0;
        const int rc = on ? m_pEngine->StartDetect(m_pDevice.get(), kType, m_pCaptureCB.get(), nullptr)
                          : m_pEngine->StopDetect(m_pDevice.get());
        m_bStreaming = on && rc == 0;
        return rc;
    }
    int GetDetectResult(IQxDetectResult** out) override {
        if (!out) return keErrorCode_NullParam;
        *out = QxSafeAddRef(m_pDetectResult.get());
        return *out ? 0 : keErrorCode_NullRedoOutput;
    }
    void RegisterResultSink(IQxEyeDeviceSink* sink) override {
        CQxRef<IQxEyeDeviceSink> old;  // released outside the lock
        std::lock_guard<std::mutex> lk(m_sinkLock);
        old = std::move(m_pSink);
        m_pSink = QxShare(sink);
    }
    void UnRegisterResultSink() override { RegisterResultSink(nullptr); }

    // From the capture (its thread): the result goes to the sink.
    void OnCaptureResultData(IQxUnknown*, IQxDetectResult* result) {
        CQxRef<IQxEyeDeviceSink> sink;
        {
            std::lock_guard<std::mutex> lk(m_sinkLock);
            sink = QxShare(m_pSink.get());
        }
        if (sink && result) sink->OutputResult(result);  // last: the callback may end the tool
    }

protected:
    using CCaptureCB = CQxToolCaptureCB<CQxBoardDetectBase>;

    // Keeps the device, the engine and a new capture callback; false (with
    // the log line) when the device is no control board.
    bool Attach(const SQxCreateDetectParam& param, IQxDevice* device, const char* unsupported) {
        if (!device || device->GetDeviceType() != keDeviceType_Nubra || !dynamic_cast<IQxNubraDevice*>(device)) {
            QxLogUtils::PrintLog(3, "%s", unsupported);
            return false;
        }
        m_pDevice = QxShare(device);
        m_pEngine = QxShare(param.pCaptureEngine);
        m_pCaptureCB = CQxRef<CCaptureCB>(new (std::nothrow) CCaptureCB(this));
        return bool(m_pCaptureCB);
    }
    // No delivery reaches the tool once this returns; a stream it runs stops.
    void Detach() {
        if (m_pCaptureCB) m_pCaptureCB->Detach();
        if (m_bStreaming && m_pEngine && m_pDevice && IsAutoDetecting()) m_pEngine->StopDetect(m_pDevice.get());
        UnRegisterResultSink();
    }
    // A single detection into the current result (the previous one released first).
    int Request() {
        m_pDetectResult.reset();
        if (!m_pEngine || !m_pDevice) return keErrorCode_NullParam;
        return m_pEngine->RequestData(m_pDevice.get(), kType, m_pDetectResult.put());
    }
    IQxNubraDevice* Board() const { return dynamic_cast<IQxNubraDevice*>(m_pDevice.get()); }

    CQxRef<IQxDevice> m_pDevice;
    CQxRef<IQxDataCaptureEngine> m_pEngine;
    CQxRef<IQxDetectResult> m_pDetectResult;

private:
    std::mutex m_sinkLock;
    CQxRef<IQxEyeDeviceSink> m_pSink;
    CQxRef<CCaptureCB> m_pCaptureCB;
    bool m_bStreaming = false;
};
