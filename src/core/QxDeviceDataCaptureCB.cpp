/*
 * Runs continuous capture from a device to the caller's C callback. Start works out the target
 * resolutions, checks the colour camera, opens an automatic cover and then hands the capture
 * engine an adapter that holds the callback. For each surface collection the adapter converts the
 * images to the global output type, describes them in records on its stack and calls the user.
 * Stop ends the engine's capture first and closes the cover afterwards. The records point into
 * surface memory, so the adapter's surface references have to last until the callback returns.
 */
#include "core/QxDeviceDataCaptureCB.h"

#include <algorithm>
#include <cstdlib>

#include "core/QxApplication.h"
#include "core/QxImageConvertUtils.h"
#include "core/QxSDKAppHelper.h"
#include "kernel/QxSurfaceCollection.h"
#include "kernel/QxClock.h"
#include "kernel/QxGlobalSetting.h"

CQxDeviceDataCaptureCB::CQxDeviceDataCaptureCB(const SQxVideoResolution& stereo, const SQxVideoResolution& color,
                                               QxLv_CaptureFrameCB cb, void* user, IQxSurfacePool* pool)
    : m_pCB(cb),
      m_pUser(user),
      m_sStereoRes(stereo),
      m_sColorRes(color),
      m_pPool(CQxRef<IQxSurfacePool>::Share(pool)) {}

CQxDeviceDataCaptureCB::~CQxDeviceDataCaptureCB() = default;

namespace {
// Converts the surface in place when it must change.
void Prepare(IQxSurfacePool* pool, CQxRef<IQxSurface>& s, SQxVideoResolution target, bool ownSize) {
    if (!s) return;
    if (ownSize) {
        SQxSurfaceDesc d;
        s->GetDesc(d);
        target = {d.nWidth, d.nHeight};
    }
    CQxRef<IQxSurface> c;
    // ConvertImage answers false both when nothing has to change and when it cannot convert.
    // Either way the original surface stays in s and is what the callback gets.
    if (QxImageConvertUtils::ConvertImage(QxGlobalSetting::GetSetting()->eOutputImageType, pool, s.get(), target,
                                          c.put()))
        s = std::move(c);
}
}  // namespace

void CQxDeviceDataCaptureCB::OnCaptureSurface(IQxUnknown*, IQxSurfaceCollection* surfaces,
                                              const SQxOutputFrameProps& props) {
    if (!m_pCB || !surfaces || surfaces->GetCount() < 2) return;
    CQxRef<IQxSurface> s[3] = {CQxRef<IQxSurface>::Share(surfaces->GetSurface(0)),
                               CQxRef<IQxSurface>::Share(surfaces->GetSurface(1)),
                               CQxRef<IQxSurface>::Share(surfaces->GetSurface(2))};
    bool ownSize = QxGlobalSetting::GetSetting()->bUseSurfaceResolution != 0;
    SQxLvImageData rec[3]{};
    if (s[0] && s[1]) {
        SQxVideoResolution target = m_sStereoRes;
        // The first image sets the size for the whole pair, so the second is scaled to match it
        // instead of keeping its own size.
        if (ownSize) {
            SQxSurfaceDesc d;
            s[0]->GetDesc(d);
            target = {d.nWidth, d.nHeight};
        }
        Prepare(m_pPool.get(), s[0], target, false);
        Prepare(m_pPool.get(), s[1], target, false);
    }
    Prepare(m_pPool.get(), s[2], m_sColorRes, ownSize);
    for (int i = 0; i < 3; ++i)
        if (s[i]) QxImageConvertUtils::Surface2NlImage(s[i].get(), rec[i]);
    // The stereo pair is delivered only when complete. If either half is missing, a colour image
    // still goes out alone with null for both, and without colour there is no call at all.
    if (s[0] && s[1])
        m_pCB(&rec[0], &rec[1], s[2] ? &rec[2] : nullptr, &props, m_pUser);
    else if (s[2])
        m_pCB(nullptr, nullptr, &rec[2], &props, m_pUser);
}

namespace QxDeviceDataCapture {
void OpenCover(IQxLumotrixDevice* sensor, IQxRGBCamera* camera) {
    if (!sensor || !sensor->IsEnableAutoCoverControl()) return;
    sensor->CoverCamera(0);
    if (!camera || !camera->IsEnable()) return;
    camera->EnableAutoExpose(1);
    camera->EnableAWB(1);
    SQxAutoCoverControlParam param{};
    sensor->GetAutoCoverControlParam(param);
    // Bounded by the time limit; a step of 0 counts as 1 ms.
    const uint64_t step = std::max<uint32_t>(param.nStepMs, 1);
    uint64_t waited = 0, previous = 0;
    while (waited < param.nLimitMs) {
        QxClock::SleepMs(uint32_t(step));
        waited += step;
        camera->RefreshRGBExpose();
        const uint64_t current = camera->GetRGBExpose(nullptr);
        const uint64_t diff = current > previous ? current - previous : previous - current;
        // The first reading has nothing to compare with, hence previous > 0. With a threshold of 5
        // percent, 1000 followed by 1040 ends the wait (40 * 100 < 5 * 1000), while 1000 followed
        // by 1050 does not, because the comparison is strict.
        if (previous > 0 && diff * 100 < uint64_t(param.nThresholdPercent) * previous) break;
        previous = current;
    }
}

int Start(void* handle, IQxDevice* device, QxLv_CaptureFrameCB cb, void* user) {
    CQxApplication* app = QxSDKAppHelper::GetApp();
    CQxRef<IQxDataCaptureEngine> engine;
    if (!app || !app->QueryCaptureEngine(engine.put())) return -1;
    int result = 0;
    SQxVideoResolution stereo{}, color{};
    QxSDKAppHelper::GetDeviceResolution(handle, stereo);
    QxSDKAppHelper::QueryOriResolution(handle, color);
    CQxRef<IQxRGBCamera> camera;
    if (auto* s = dynamic_cast<IQxLumotrixDevice*>(device)) {
        EQxCaptureMode mode{};
        s->GetCaptureMode(mode);
        // The camera's own resolution replaces the one queried through the handle.
        if (s->QueryRGBCamera(camera.put()) && camera) camera->GetResolution(color);
        // These two modes need an enabled colour camera. The test comes before OpenCover, so a
        // refused start neither moves the cover nor waits for the exposure to settle.
        if (mode == 1 || mode == 2) {
            if (!camera)
                result = keErrorCode_NoRGBCamera;
            else if (!camera->IsEnable())
                result = keErrorCode_RGBNotEnabled;
        }
        if (result == 0) OpenCover(s, camera.get());
    }
    if (result == 0) {
        CQxRef<IQxSurfacePool> pool;
        app->QuerySurfacePool(pool.put());
        CQxRef<CQxDeviceDataCaptureCB> adapter(new CQxDeviceDataCaptureCB(stereo, color, cb, user, pool.get()));
        pool.reset();
        result = engine->StartCapture(device, adapter.get());
    }
    camera.reset();
    return result;
}

int Stop(IQxDevice* device) {
    CQxApplication* app = QxSDKAppHelper::GetApp();
    int result = -1;
    if (CQxRef<IQxDataCaptureEngine> engine; app && app->QueryCaptureEngine(engine.put()))
        result = engine->StopCapture(device);
    if (auto* s = dynamic_cast<IQxLumotrixDevice*>(device); s && s->IsEnableAutoCoverControl()) {
        {
            CQxRef<IQxRGBCamera> camera;
            if (s->QueryRGBCamera(camera.put()) && camera && camera->IsEnable()) {
                camera->EnableAutoExpose(0);
                camera->EnableAWB(0);
            }
        }
        // Reached whatever StopCapture returned, even without an engine; the caller still gets the
        // engine's code, or -1 if there was none.
        s->CoverCamera(1);
    }
    return result;
}
}  // namespace QxDeviceDataCapture
