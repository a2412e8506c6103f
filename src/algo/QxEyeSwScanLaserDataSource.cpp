/*
 * Binds a laser-eye device to a host-side scan wrapper. Creation checks the device type, reads the
 * Q matrix and has the factory load the library, and only then builds the wrapper, which looks its
 * entries up there. A single shot and a streamed frame differ only in the device call that
 * delivers the block; both end in _Scan, which owns the block and turns it into a laser result.
 * BeginDetect and EndDetect bracket streaming and share the saved picture-transfer mode.
 */
#include "algo/QxEyeSwScanLaserDataSource.h"

#include <new>

#include "detect/QxSoftwareLaserDataSource.h"
#include "kernel/QxSurfaceCollection.h"

namespace {
constexpr uint32_t kImageTimeoutMs = 5000;
bool IsLaserEye(uint32_t type) { return type == keDeviceType_Lumo || type == keDeviceType_Lumotrix; }
}  // namespace

bool CQxEyeSwScanLaserDataSource::CreateInstance(IQxEyeAlgoFactory* factory, IQxSurfacePool* pool, IQxDevice* device,
                                                 IQxDataSource** out) {
    return QxHandOut(new (std::nothrow) CQxEyeSwScanLaserDataSource(), out,
                     [&](CQxEyeSwScanLaserDataSource* s) { return s->_Init(factory, pool, device); });
}

CQxEyeSwScanLaserDataSource::~CQxEyeSwScanLaserDataSource() {
    // Member destruction alone would release the device first, as it is declared after the
    // wrapper; the explicit resets let the wrapper go before it.
    m_pScanAlgo.reset();
    m_pDevice.reset();
}

bool CQxEyeSwScanLaserDataSource::_Init(IQxEyeAlgoFactory* factory, IQxSurfacePool* pool, IQxDevice* device) {
    if (!factory || !device || !IsLaserEye(device->GetDeviceType())) return false;
    auto* lumo = dynamic_cast<IQxLumoDevice*>(device);
    if (!lumo) return false;
    double q[16] = {0};
    if (lumo->GetQMatrix(q) != 0) return false;
    // Must come before the wrapper is created: its _Init fails when the library entries cannot be
    // found.
    if (factory->LoadAlgo(keEyeAlgoType_LaserScan, device) != 0) return false;
    CQxLaserScanAlgo* scan = nullptr;
    if (!CQxLaserScanAlgo::CreateInstance(pool, q, &scan) || !scan) return false;
    m_pScanAlgo = CQxRef<CQxLaserScanAlgo>(scan);
    m_pDevice = QxShare(device);
    return true;
}

IQxLumoDevice* CQxEyeSwScanLaserDataSource::_Lumo() {
    if (!m_pDevice || !IsLaserEye(m_pDevice->GetDeviceType())) return nullptr;
    return dynamic_cast<IQxLumoDevice*>(m_pDevice.get());
}

int CQxEyeSwScanLaserDataSource::QuerySurface(IQxSurfaceCollection** out, IQxEvent*) {
    IQxLumoDevice* d = _Lumo();
    if (!d) return keErrorCode_NotSupported;
    CQxRef<IQxSurface> left, right;
    // The return code is that of GetImage alone, so 0 does not by itself prove that a collection
    // was handed out.
    const int rc = d->GetImage(left.put(), right.put(), kImageTimeoutMs);
    if (rc == 0 && left && right && out && QxCreateSurfaceCollection(out) && *out) {
        IQxSurface* both[2] = {left.get(), right.get()};
        (*out)->SetSurfaces(both, 2);
    }
    return rc;
}

// Takes over the caller's reference to block, even when rc reports a failure. A return of 0 can
// still come with an empty result, because DetectLaser also returns 0 for a block without images.
int CQxEyeSwScanLaserDataSource::_Scan(int rc, IQxLumoResultBlock* block, IQxDetectResult** out) {
    CQxRef<IQxLumoResultBlock> hold(block);  // released on every path
    if (rc != 0) return rc;
    if (!block) return keErrorCode_NoResult;  // success without a frame
    CQxRef<IQxDetectLaserResult> result;
    rc = m_pScanAlgo->DetectLaser(block, nullptr, result.put());
    if (rc != 0) return rc;
    if (!out) return keErrorCode_NullParam;
    *out = result.detach();
    return 0;
}

int CQxEyeSwScanLaserDataSource::QueryDetectData(uint32_t detectType, IQxDetectResult** out, IQxEvent*) {
    if (detectType != 0) return keErrorCode_NotSupported;
    IQxLumoDevice* d = _Lumo();
    if (!d) return keErrorCode_NotSupported;
    IQxLumoResultBlock* block = nullptr;
    const int rc = d->Detect(&block);
    return _Scan(rc, block, out);
}

int CQxEyeSwScanLaserDataSource::BeginDetect(uint32_t detectType) {
    if (detectType != 0) return keErrorCode_NotSupported;
    IQxLumoDevice* d = _Lumo();
    if (!d) return keErrorCode_NotSupported;
    // Returning before the save matters: a second save would store the mode switched on below, and
    // EndDetect would then leave picture transfer on.
    if (d->IsAutoDetecting()) return 0;
    m_bSavedPicMode = d->IsEnableTransPicMode() != 0;
    d->EnableTransPicMode(1);
    return d->BeginGetAutoDetect(0, nullptr, nullptr);
}

int CQxEyeSwScanLaserDataSource::GetDetectResult(IQxDetectResult** out, IQxEvent*) {
    IQxLumoDevice* d = _Lumo();
    if (!d) return keErrorCode_NotSupported;
    IQxLumoResultBlock* block = nullptr;
    const int rc = d->GetAutoDetectBlock(&block, 0);
    return _Scan(rc, block, out);
}

int CQxEyeSwScanLaserDataSource::EndDetect() {
    IQxLumoDevice* d = _Lumo();
    if (!d) return keErrorCode_NotSupported;
    if (!d->IsAutoDetecting()) return 0;
    const int rc = d->EndGetAutoDetect();
    // The saved mode is restored whether or not ending the stream succeeded; the caller still gets
    // the code of the stream call.
    d->EnableTransPicMode(m_bSavedPicMode ? 1 : 0);
    return rc;
}

// The setters use m_pScanAlgo unchecked because _Init returns true only after setting it.
int CQxEyeSwScanLaserDataSource::SetDetectROI(const SQxLvROIRect& left, const SQxLvROIRect& right) {
    return m_pScanAlgo->SetDetectROI(left, right);
}
int CQxEyeSwScanLaserDataSource::SetDetectThres(int a, int b) { return m_pScanAlgo->SetDetectThres(a, b); }
int CQxEyeSwScanLaserDataSource::SetLaserThres(int thres) { return m_pScanAlgo->SetLaserThres(thres); }
int CQxEyeSwScanLaserDataSource::SetPointInterval(int n) { return m_pScanAlgo->SetPointInterval(n); }

void QxInstallSoftwareLaserDataSource() {
    QxSetSoftwareLaserDataSourceMaker(&CQxEyeSwScanLaserDataSource::CreateInstance);
}
