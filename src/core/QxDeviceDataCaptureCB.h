// Continuous image capture: the adapter that turns the capture engine's
// surface collections into the caller's image records, and the start and
// stop sequences of the C interface around it.
#pragma once
#include "QxLvDetect.h"
#include "detect/QxDetectInterfaces.h"
#include "device/QxDeviceInterfaces.h"

class CQxDeviceDataCaptureCB : public IQxDataCaptureCallBack {
public:
    CQxDeviceDataCaptureCB(const SQxVideoResolution& stereo, const SQxVideoResolution& color, QxLv_CaptureFrameCB cb,
                           void* user, IQxSurfacePool* pool);
    ~CQxDeviceDataCaptureCB() override;
    // On the capture engine's thread; the records are valid during the call.
    void OnCaptureSurface(IQxUnknown* source, IQxSurfaceCollection* surfaces,
                          const SQxOutputFrameProps& props) override;
    void OnCaptureResultData(IQxUnknown*, IQxDetectResult*) override {}
    void OnOutputUnknownData(IQxUnknown*, IQxDataBlock*) override {}

private:
    QxLv_CaptureFrameCB m_pCB;
    void* m_pUser;
    SQxVideoResolution m_sStereoRes;
    SQxVideoResolution m_sColorRes;
    CQxRef<IQxSurfacePool> m_pPool;
};

namespace QxDeviceDataCapture {
// With automatic cover control: opens the cover and, with an enabled colour
// camera, switches its automatic exposure and white balance on and waits
// until two exposure readings one step apart differ by less than the
// threshold (percent) or the time limit passes. Without it: nothing.
void OpenCover(IQxLumotrixDevice* sensor, IQxRGBCamera* camera);
int Start(void* handle, IQxDevice* device, QxLv_CaptureFrameCB cb, void* user);
int Stop(IQxDevice* device);
}  // namespace QxDeviceDataCapture
