/*
 * Runs the scan library on the two images of a result block. The entry points are process-wide,
 * while each wrapper has its own reuse handle, calibration and settings, which the setters only
 * store until the next DetectLaser passes them on. DetectLaser pads both images to one size, locks
 * them, calls the library and moves the returned list into a result object. The reuse handle lives
 * from _Init to the destructor.
 */
#include "algo/QxLaserScanAlgo.h"

#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "algo/QxEyeAlgoLibUtils.h"
#include "detect/QxLumoDetectLaserAlgoResult.h"
#include "kernel/QxImageUtils.h"
#include "kernel/QxLogUtils.h"

namespace {
constexpr int kRow = 7;
using FnScan = void* (*)(const SQxLaserScanImage*, const SQxLaserScanImage*, const SQxLaserScanParam*, int, int, void*,
                         int*, int, const double*, int);
using FnDestroyList = void (*)(void*);
using FnVersion = void (*)(SQxLaserScanVersion*);
using FnInitReuse = void* (*)(int, int*);
using FnDestroyReuse = void (*)(void*);
// Shared by every wrapper: the library is loaded once per process.
std::atomic<FnScan> g_scan{nullptr};
std::atomic<FnDestroyList> g_destroyList{nullptr};
std::atomic<FnVersion> g_version{nullptr};
std::atomic<FnInitReuse> g_initReuse{nullptr};
std::atomic<FnDestroyReuse> g_destroyReuse{nullptr};

template <class F>
void Find(std::atomic<F>& f, const char* name) {
    // Looks up only while the pointer is still null, so an entry that was not found is tried again
    // by the next wrapper.
    if (!f) f = reinterpret_cast<F>(QxEyeAlgoLibUtils::QueryLibFunction(kRow, name));
}

// A library image record over a locked surface; -80000 for image types
// other than 1 to 7.
int ToRecord(IQxSurface* s, SQxLockMemory& mem, SQxLaserScanImage& rec) {
    SQxSurfaceDesc d;
    s->GetDesc(d);
    if (d.eImageType < 1 || d.eImageType > 7) return keErrorCode_NotSupported;
    rec.nChannels = d.eImageType <= 2 ? 3 : 1;
    rec.nWidth = int32_t(d.nWidth);
    rec.nHeight = int32_t(d.nHeight);
    // rec.pData points into the locked memory and is valid only until the caller unlocks the
    // surface.
    if (!s->LockSurface(mem) || !mem.data) return keErrorCode_NullParam;
    rec.pData = mem.data;
    return 0;
}
}  // namespace

bool CQxLaserScanAlgo::CreateInstance(IQxSurfacePool* pool, const double* calibration, CQxLaserScanAlgo** out) {
    return QxHandOut(new (std::nothrow) CQxLaserScanAlgo(), out,
                     [&](CQxLaserScanAlgo* w) { return w->_Init(pool, calibration); });
}

// Calls into the scan library: entries of its own types (see QX_FOREIGN_CALL).
QX_FOREIGN_CALL bool CQxLaserScanAlgo::_Init(IQxSurfacePool* pool, const double* calibration) {
    Find(g_scan, "qxLaserScanAG5");
    Find(g_destroyList, "qxDestroyQx3DObjList");
    Find(g_version, "qxGetSdkVer");
    Find(g_initReuse, "qxInitializeSysReuseInfo");
    Find(g_destroyReuse, "qxDestroySysReuseInfo");
    // g_version is left out of this check: without it scanning still works and GetAlgoVersion does
    // nothing.
    if (!g_scan || !g_destroyList || !g_initReuse || !g_destroyReuse) {
        QxLogUtils::PrintLog(1, "Create LaserScan Function Failed");
        return false;
    }
    // A null calibration is accepted and leaves the matrix all zeros.
    if (calibration) std::memcpy(m_dCalib, calibration, sizeof m_dCalib);
    int error = 0;
    // The handle is stored before the error check, so if the library returns one along with an
    // error, the destructor still destroys it.
    m_pReuse = g_initReuse.load()(0, &error);
    if (error != 0) {
        QxLogUtils::PrintLog(1, "Create LaserScan Sys Resource Failed");
        return false;
    }
    m_pPool = CQxRef<IQxSurfacePool>::Share(pool);
    return true;
}

QX_FOREIGN_CALL CQxLaserScanAlgo::~CQxLaserScanAlgo() {
    if (m_pReuse && g_destroyReuse) g_destroyReuse.load()(m_pReuse);
}

QX_FOREIGN_CALL void CQxLaserScanAlgo::GetAlgoVersion(char* text) {
    if (!text || !g_version) return;
    SQxLaserScanVersion v{};
    g_version.load()(&v);
    // The caller's buffer must hold at least 64 bytes, terminator included.
    std::snprintf(text, 64, "%u.%u.%u.%" PRIu64, v.nMajor, v.nMinor, v.nPatch, v.nBuild);
}

int CQxLaserScanAlgo::SetDetectROI(const SQxLvROIRect& left, const SQxLvROIRect& right) {
    const int32_t l[4] = {left.nLeft, left.nRight, left.nTop, left.nBottom};
    const int32_t r[4] = {right.nLeft, right.nRight, right.nTop, right.nBottom};
    std::memcpy(m_sParam.left, l, sizeof l);
    std::memcpy(m_sParam.right, r, sizeof r);
    return 0;
}

int CQxLaserScanAlgo::SetDetectThres(int a, int b) {
    m_nThres1 = a;
    m_nThres2 = b;
    return 0;
}

int CQxLaserScanAlgo::SetLaserThres(int threshold) {
    // Only the low byte is kept, so 300 becomes 44.
    m_sParam.nLaserThres = uint8_t(threshold & 0xFF);
    return 0;
}

int CQxLaserScanAlgo::SetPointInterval(int interval) {
    if (interval <= 0) return -1;
    m_nInterval = interval;
    return 0;
}

QX_FOREIGN_CALL int CQxLaserScanAlgo::DetectLaser(IQxLumoResultBlock* block, SQxLaserResultAfterProcParam* param,
                                                  IQxDetectLaserResult** out) {
    // Without a block, or when an image is missing or padding gives no surface, the padded
    // references stay null and the scan is skipped, leaving an empty result.
    CQxRef<IQxSurface> left, right, paddedL, paddedR;
    if (block) block->QuerySurface(left.put(), right.put());
    const SQxVideoResolution size{1536, 2048};
    if (left) QxImageUtils::FillImage(left.get(), m_pPool.get(), size, paddedL.put());
    if (right) QxImageUtils::FillImage(right.get(), m_pPool.get(), size, paddedR.put());
    CQxRef<CQxLumoDetectLaserAlgoResult> result(new (std::nothrow) CQxLumoDetectLaserAlgoResult());
    if (result && paddedL && paddedR) {
        SQxLockMemory ml, mr;
        SQxLaserScanImage rl{}, rr{};
        const int cl = ToRecord(paddedL.get(), ml, rl);
        // The right image is locked only after the left one succeeded. Each code is 0 exactly when
        // its surface was prepared, and the unlocks below rely on that; -1 marks a right image
        // that was never tried.
        const int cr = cl == 0 ? ToRecord(paddedR.get(), mr, rr) : -1;
        if (cl == 0 && cr == 0) {
            int count = 0;
            void* list =
                g_scan.load()(&rl, &rr, &m_sParam, m_nThres1, m_nThres2, m_pReuse, &count, 1010, m_dCalib, m_nInterval);
            // The list belongs to the library, so it goes back through the library's own destroy
            // entry, and only after SetResultData has used it. The result receives the original
            // images, not the padded ones. block cannot be null here, since the images come from
            // it.
            if (list) {
                result->SetResultData(static_cast<const qx3D_Object*>(list), left.get(), right.get(),
                                      block->GetTimeStamp(), param);
                g_destroyList.load()(list);
            }
        }
        if (cl == 0) paddedL->UnLockSurface();
        if (cr == 0) paddedR->UnLockSurface();
    }
    // With a null out the result is released when its reference goes out of scope.
    if (out) *out = result.detach();
    return 0;
}
