// The calibration side of the sensor device: the calibration-interface
// registers, the strobe trigger output, the colour 2D points switch, the
// stereo calibration map (by map-data request or from storage, with its
// local cache file), the calibration-ROI switch, the resolution scale and
// the common functions of the sensor.
#include <algorithm>
#include <cstring>
#include <vector>

#include "device/QxMapCacheFile.h"
#include "device/QxXilinxLumoDevice.h"
#include "device/QxXilinxLumoDeviceRegOps.h"
#include "kernel/QxGlobalSetting.h"
#include "kernel/QxLogUtils.h"
#include "kernel/QxMatrixUtils.h"

namespace {
using namespace QxDevReg;
// Bits tested in m_sCapability. kCapCalibROI gates the calibration-ROI switch, kCapCMode the Q
// matrix and parallax registers, and kCapCalcRGB2D the colour points that are switched on at open.
constexpr uint32_t kCapCalibROI = 0x00000100, kCapCMode = 0x00010000, kCapCalcRGB2D = 0x01000000;
constexpr uint32_t kFastSpeed = 1000;  // the link speed at which maps come by map-data request

// dst[j * W + i] = src[i * H + j]: a map stored column by column, row by row.
void TransposeMap(const uint8_t* src, uint8_t* dst, uint32_t W, uint32_t H) {
    // Each element is 8 bytes and moves as a unit. With W = 3 and H = 2, i = 1 and j = 0 take
    // source element 2 to destination element 1. The buffers must not overlap, or elements would
    // be overwritten before they are read.
    for (uint32_t i = 0; i < W; ++i)
        for (uint32_t j = 0; j < H; ++j)
            std::memcpy(dst + (uint64_t(j) * W + i) * 8, src + (uint64_t(i) * H + j) * 8, 8);
}

// Clamps a rectangle into the image and orders its bounds.
void ClampInto(const SQxVideoResolution& res, SQxLvROIRect& r) {
    // Capped at INT32_MAX before the cast: a negative limit would put the upper bound of
    // std::clamp below its lower bound, which is undefined.
    const int32_t w = int32_t(std::min<uint32_t>(res.nWidth, INT32_MAX)),
                  h = int32_t(std::min<uint32_t>(res.nHeight, INT32_MAX));
    // Ordering comes before clamping, and clamping keeps the order. In an image 640 wide, left 700
    // and right -20 become -20 and 700, then 0 and 640. A rectangle wholly outside, 700 to 800,
    // shrinks to the empty 640 to 640.
    if (r.nLeft > r.nRight) std::swap(r.nLeft, r.nRight);
    if (r.nTop > r.nBottom) std::swap(r.nTop, r.nBottom);
    r.nLeft = std::clamp(r.nLeft, 0, w), r.nRight = std::clamp(r.nRight, 0, w);
    r.nTop = std::clamp(r.nTop, 0, h), r.nBottom = std::clamp(r.nBottom, 0, h);
}

// Compares two consecutive rectangles, so both arguments must point to arrays of at least two.
bool SameROI(const SQxLvROIRect* a, const SQxLvROIRect* b) { return std::memcmp(a, b, 2 * sizeof(SQxLvROIRect)) == 0; }
}  // namespace

// ---------------------------------------------------------------- calibration registers

int CQxXilinxLumoDevice::SetLROffset(uint32_t value) { QX_REG(QxReg::SetValue(*m_pCmdExecuter, kLROffset, value)); }
int CQxXilinxLumoDevice::GetLROffset(uint32_t& value) { QX_REG(QxReg::GetInto(*m_pCmdExecuter, kLROffset, value)); }
int CQxXilinxLumoDevice::SetTBOffset(uint32_t value) { QX_REG(QxReg::SetValue(*m_pCmdExecuter, kTBOffset, value)); }
int CQxXilinxLumoDevice::GetTBOffset(uint32_t& value) { QX_REG(QxReg::GetInto(*m_pCmdExecuter, kTBOffset, value)); }
int CQxXilinxLumoDevice::EnableLROffset(uint8_t on) { QX_REG(QxReg::SetFlag(*m_pCmdExecuter, kEnableLROffset, on)); }
uint32_t CQxXilinxLumoDevice::IsEnableLROffset(int* code) {
    QX_REG_CODE(code, QxReg::GetValue<uint32_t>(*m_pCmdExecuter, kEnableLROffset, code));
}
int CQxXilinxLumoDevice::EnableTBOffset(uint8_t on) { QX_REG(QxReg::SetFlag(*m_pCmdExecuter, kEnableTBOffset, on)); }
uint32_t CQxXilinxLumoDevice::IsEnableTBOffset(int* code) {
    QX_REG_CODE(code, QxReg::GetValue<uint32_t>(*m_pCmdExecuter, kEnableTBOffset, code));
}
bool CQxXilinxLumoDevice::IsSupportCModeCalib() { return (m_sCapability & kCapCMode) != 0; }
int CQxXilinxLumoDevice::SetCModeQMatrix(const double* q) {
    if (!IsSupportCModeCalib()) return keErrorCode_NotSupported;
    if (!q) return keErrorCode_NullParam;
    return _Checked([&] {
        const int rc = QxReg::SetBytes(*m_pCmdExecuter, kBinQMatrix, q);
        // Outside m_bBinMode only the register changes and m_dQMatrix, which UpdateCalibParam()
        // works from, stays as it was. The copy takes sizeof(m_dQMatrix) bytes, so q must point to
        // a whole matrix.
        if (m_bBinMode) std::memcpy(m_dQMatrix, q, sizeof(m_dQMatrix));  // whatever the write gave
        return rc;
    });
}
int CQxXilinxLumoDevice::GetCModeQMatrix(double* q) {
    if (!IsSupportCModeCalib()) return keErrorCode_NotSupported;
    if (!q) return keErrorCode_NullParam;
    QX_REG(QxReg::GetBytes(*m_pCmdExecuter, kBinQMatrix, q));
}
int CQxXilinxLumoDevice::SetCModeParallaxOffset(uint32_t value) {
    if (!IsSupportCModeCalib()) return keErrorCode_NotSupported;
    return _Checked([&] {
        const int rc = QxReg::SetValue(*m_pCmdExecuter, kBinFixedDisparity, value);
        // The copies held here follow only a write the device accepted, and only in m_bBinMode.
        // The frame parameters take the value as signed: 0xFFFFFFF0 becomes -16, and the getter
        // below reads the register as signed too.
        if (rc == 0 && m_bBinMode) {
            m_pDeviceInfo->nFixedDisparity = value;
            m_FrameParam.SetFixedDisparity(int32_t(value));
        }
        return rc;
    });
}
int CQxXilinxLumoDevice::GetCModeParallaxOffset(int* code) {
    if (!IsSupportCModeCalib()) {
        // A disparity of 0 is also a valid reading, so a caller can tell a refusal from a value
        // only through code.
        if (code) *code = keErrorCode_NotSupported;
        return 0;
    }
    QX_REG_CODE(code, QxReg::GetValue<int32_t>(*m_pCmdExecuter, kBinFixedDisparity, code));
}
int CQxXilinxLumoDevice::EnableReverseChannel(uint8_t on) {
    QX_REG(QxReg::SetFlag(*m_pCmdExecuter, kReverseChannel, on));
}
int CQxXilinxLumoDevice::IsEnableReverseChannel(uint8_t& on) {
    QX_REG(QxReg::GetLowByteInto(*m_pCmdExecuter, kReverseChannel, on));
}
int CQxXilinxLumoDevice::IsSingleEyeCamera(uint8_t& on) {
    QX_REG(QxReg::GetLowByteInto(*m_pCmdExecuter, kSingleEyeCamera, on));
}
int CQxXilinxLumoDevice::SwitchSingleEyeSensor(uint8_t on) {
    QX_REG(QxReg::SetFlag(*m_pCmdExecuter, kSwitchSingleEye, on));
}
int CQxXilinxLumoDevice::IsSwitchSingleEyeSensor(uint8_t& on) {
    QX_REG(QxReg::GetLowByteInto(*m_pCmdExecuter, kSwitchSingleEye, on));
}

// The older register takes modes 0 and 1 when the newer one is refused.
int CQxXilinxLumoDevice::SetStrobeTriggerMode(EQxStrobeTriggerOutMode mode) {
    return _Checked([&] {
        const uint32_t v = uint32_t(mode);
        int rc = QxReg::SetValue(*m_pCmdExecuter, kStrobeTriggerMode, v);
        // For modes 0 and 1 the caller gets the older register's result. A higher mode, such as 2,
        // returns the newer register's error and the older one is not touched.
        if (rc != 0 && v <= 1) rc = QxReg::SetValue(*m_pCmdExecuter, kStrobeTriggerModeOld, v);
        return rc;
    });
}
int CQxXilinxLumoDevice::GetStrobeTriggerMode(EQxStrobeTriggerOutMode& mode) {
    return _Checked([&] {
        uint32_t v = 0;
        int rc = QxReg::GetInto(*m_pCmdExecuter, kStrobeTriggerMode, v);
        if (rc != 0) rc = QxReg::GetInto(*m_pCmdExecuter, kStrobeTriggerModeOld, v);
        // The caller's mode is written only when one of the two registers answered; after two
        // failures it keeps its earlier value.
        if (rc == 0) mode = EQxStrobeTriggerOutMode(v);
        return rc;
    });
}
int CQxXilinxLumoDevice::EnableStrobeTriggerOn(uint8_t on) {
    QX_REG(QxReg::SetFlag(*m_pCmdExecuter, kStrobeTriggerOn, on));
}
int CQxXilinxLumoDevice::IsEnableStrobeTriggerOn(uint8_t& on) {
    QX_REG(QxReg::GetLowByteInto(*m_pCmdExecuter, kStrobeTriggerOn, on));
}

int CQxXilinxLumoDevice::EnableLocalMapDataLoad(uint8_t on) {
    if (!m_pAppDataStore) return keErrorCode_NotSupported;
    const int rc = m_pAppDataStore->WriteAppParam(IQxDeviceAppDataStore::keDeviceAppDataParam_LocalMapDataLoad, &on, 1);
    // The member changes only once the store has taken the byte. _CreateCalibMap() reads the
    // member and uses the cache file only when it is exactly 1.
    if (rc == 0) m_bLocalMapDataLoad = on;
    return rc;
}
int CQxXilinxLumoDevice::IsEnableLocalMapDataLoad(uint8_t& on) {
    on = m_bLocalMapDataLoad;
    return 0;
}

// ---------------------------------------------------------------- colour 2D points

int CQxXilinxLumoDevice::EnableCalcRGB2DPoint(uint8_t enable) {
    // The device lock covers the test and the build, so two callers cannot both create a
    // convertor. Switching off only clears the flag: the convertor stays and serves the next
    // switching on.
    std::lock_guard<std::recursive_mutex> g(m_DeviceLock);
    if (m_bSupportSideCapture || !m_pRGBCamera) return keErrorCode_NotSupported;
    if (enable == m_bCalcRGB2DPoint) return 0;
    int rc = 0;
    if (enable) {
        if (!m_pCalibDataOpera) return keErrorCode_NotSupported;
        float intrinsics[4], rt[12];
        // Both calibration reads must succeed before anything changes; an error returns with the
        // flag as it was. They run even when a convertor already exists, though only a new one is
        // given their data.
        if ((rc = m_pCalibDataOpera->GetRGBCalibCamInfo(intrinsics)) != 0) return rc;
        if ((rc = m_pCalibDataOpera->GetRGBCalibRTMatrixData(rt)) != 0) return rc;
        if (!m_pPointConvertor) {
            IQxDeviceHardwareFactory* hw = QxDeviceServices::GetHardwareFactory();
            CQxRef<IQxColourPointConvertor> owner;
            CQxXilinxPointConvertor* conv = nullptr;
            if (hw &&
                hw->CreatePointConvertor(m_pRGBCamera.get(), m_pCalibDataOpera.get(), m_bLocalMapDataLoad,
                                         m_pDeviceInfo, intrinsics, rt, owner.put(), &conv) &&
                owner && conv) {
                // Taken inside the device lock, in that order. Readers go through
                // _PointConvertor(), which takes only this lock, so they don't wait for the device
                // work above. The owning reference and the raw pointer to the same convertor are
                // set together.
                std::lock_guard<std::mutex> c(m_ConvertorLock);
                m_pPointConvertorRef = std::move(owner);
                m_pPointConvertor = conv;
            } else {
                rc = -1;
            }
        }
    }
    if (rc == 0) m_bCalcRGB2DPoint = enable;
    return rc;
}

// Hands out a reference of its own, taken under the lock, so the convertor outlives the caller's
// calculation even if the member is replaced meanwhile.
CQxRef<IQxColourPointConvertor> CQxXilinxLumoDevice::_PointConvertor() {
    std::lock_guard<std::mutex> g(m_ConvertorLock);
    return QxShare(m_pPointConvertorRef.get());
}

// Depends on a convertor being present, not on m_bCalcRGB2DPoint, so it still answers after the
// colour points have been switched off.
int CQxXilinxLumoDevice::CalcColor2DFrom3D(const SQxLv3DPoint& point, SQxLv2DPoint& out) {
    const CQxRef<IQxColourPointConvertor> conv = _PointConvertor();
    if (!conv) return keErrorCode_NotSupported;
    conv->CalcColor2DFrom3D(point, out);
    return 0;
}

int CQxXilinxLumoDevice::GetRGBCalibParam(float* intrinsic, float* extrinsic, SQxVideoResolution* res,
                                          SQxLv2DPointShortU** map) {
    const CQxRef<IQxColourPointConvertor> conv = _PointConvertor();
    if (!conv) return keErrorCode_NotSupported;
    if (!intrinsic || !extrinsic) return keErrorCode_NullParam;
    float p[4] = {0, 0, 0, 0}, rt[12] = {};
    conv->GetRGBCalcParam(p, rt);
    // With p = {500, 320, 510, 240} the rows are 500 0 320, 0 510 240 and 0 0 1. The caller's
    // intrinsic array needs room for 9 floats.
    const float k[9] = {p[0], 0, p[1], 0, p[2], p[3], 0, 0, 1.0f};  // fx, cx, fy, cy as a 3 x 3 camera matrix
    std::memcpy(intrinsic, k, sizeof(k));
    // The 12 values fill the first three rows of a 4 x 4 matrix stored by rows, so extrinsic needs
    // room for 16 floats.
    std::memcpy(extrinsic, rt, sizeof(rt));
    extrinsic[12] = extrinsic[13] = extrinsic[14] = 0.0f;  // homogeneous last row
    extrinsic[15] = 1.0f;
    return conv->GetRGBMapData(res, map);
}

void CQxXilinxLumoDevice::ReleaseRGBMapData(SQxLv2DPointShortU** map) {
    if (const CQxRef<IQxColourPointConvertor> conv = _PointConvertor()) conv->ReleaseRGBMapData(map);
}

// ---------------------------------------------------------------- laser reference plane

int CQxXilinxLumoDevice::UpdateCalibParam() {
    // The plane is written through the laser algorithm; without one nothing is measured.
    if (!m_pLaserAlgo) return keErrorCode_NotSupported;
    // The points of all the shots go into one list and are fitted together. A shot that gives no
    // block or no points adds nothing and does not stop the run.
    constexpr int kShots = 10;
    constexpr uint64_t kMaxPoints = uint64_t(1) << 24;  // bounds the list whatever the blocks report
    std::vector<SQxLv3DPosition> points;
    for (int shot = 0; shot < kShots; ++shot) {
        CQxRef<IQxLumoResultBlock> block;
        Detect(block.put());  // the result of a single shot is not examined, only its points
        if (!block) continue;
        int32_t count = 0;
        const auto* p = static_cast<const SQxLv3DPosition*>(block->Get3DResult(keResultDataType_Position, count));
        // A shot that would pass the limit is dropped whole, not cut. With 16,000,000 points held,
        // another 1,000,000 would exceed 16,777,216 and is skipped, while a later, smaller shot
        // may still fit.
        if (p && count > 0 && points.size() + uint64_t(count) <= kMaxPoints) points.insert(points.end(), p, p + count);
    }
    double plane[5] = {0, 0, 0, 0, 0};
    if (!QxMatrixUtils::ComputeLaserPlane(points.data(), points.size(), plane)) {
        QxLogUtils::PrintLog(1, "CQxXilinxLumoDevice::UpdateCalibParam(): No Laser Plane From %d Points",
                             int(points.size()));
        return keErrorCode_InsufficientData;
    }
    double q[16];
    {
        // The lock is held just for the copy, so the shots and the fit don't keep it, and the
        // calculation below works on one consistent matrix.
        std::lock_guard<std::recursive_mutex> g(m_DeviceLock);
        std::memcpy(q, m_dQMatrix, sizeof(q));
    }
    // The plane is converted in place, as input and output are the same array. Read by rows, q[3],
    // q[7] and q[11] are the last column of the first three rows and q[14] is in the bottom row.
    // In a usual stereo reprojection matrix these places hold the principal point, the focal
    // length and the inverse baseline.
    if (!QxMatrixUtils::ComputeLaserPlane(plane, plane, q[11], 1.0 / q[14], q[3], q[7])) {
        QxLogUtils::PrintLog(1, "CQxXilinxLumoDevice::UpdateCalibParam(): Q Matrix Gives No Image Plane");
        return keErrorCode_InvalidParam;
    }
    int rc = m_pLaserAlgo->SetRefPlaneCalibParam(plane);
    // Dynamic parameters are switched on only after the plane was accepted, so a refused plane
    // never becomes a reason to use them.
    if (rc == 0) rc = m_pLaserAlgo->UseDynamicCalibParam(1);
    return rc;
}

// ---------------------------------------------------------------- common functions (207)

int CQxXilinxLumoDevice::_GetCommonFunctionFlag() {
    const uint32_t sub = 0;
    return QxReg::WithReply(*m_pCmdExecuter, keXilinxCommand_CommonFunction, &sub, 4,
                            [&](const uint8_t* data, uint32_t size) {
                                // A reply shorter than 4 bytes leaves the flags as they are and
                                // still counts as success; bytes beyond the fourth are ignored.
                                if (size >= 4) std::memcpy(m_sCommonFunctionFlag, data, 4);
                                return 0;
                            });
}

namespace {
// Sub-operation sub with the rectangles: the reply's first rectangle into out.
int CommonROI(IQxDeviceCmdChannel& ch, uint32_t sub, const SQxLvROIRect* in, uint32_t count, SQxLvROIRect& out) {
    // The layout is the 4-byte sub-operation followed by the rectangles. The buffer holds two of
    // them, so count must not exceed 2.
    uint8_t request[4 + 2 * sizeof(SQxLvROIRect)];
    std::memcpy(request, &sub, 4);
    std::memcpy(request + 4, in, count * sizeof(SQxLvROIRect));
    // The reply lands in a local first, so out keeps its value when the command fails. With count
    // 1 the request length covers one rectangle, and the unset rest of the buffer is not sent.
    SQxLvROIRect r{};
    const int rc =
        QxReg::GetReply(ch, keXilinxCommand_CommonFunction, request, 4 + count * sizeof(SQxLvROIRect), &r, sizeof(r));
    if (rc == 0) out = r;
    return rc;
}
}  // namespace

int CQxXilinxLumoDevice::_CalcRGBROI(const SQxLvROIRect& left, const SQxLvROIRect& right, SQxLvROIRect& out) {
    // CommonROI() copies its input in one block, so the two rectangles must lie next to each other
    // in an array.
    const SQxLvROIRect in[2] = {left, right};
    return _Checked([&] { return CommonROI(*m_pCmdExecuter, 1, in, 2, out); });
}
int CQxXilinxLumoDevice::_CalcRGBCalibROI(const SQxLvROIRect& left, const SQxLvROIRect& right, SQxLvROIRect& out) {
    const SQxLvROIRect in[2] = {left, right};
    return _Checked([&] { return CommonROI(*m_pCmdExecuter, 2, in, 2, out); });
}
int CQxXilinxLumoDevice::_CalibRGBROI2OriROI(const SQxLvROIRect& in, SQxLvROIRect& out) {
    return _Checked([&] { return CommonROI(*m_pCmdExecuter, 3, &in, 1, out); });
}

// ---------------------------------------------------------------- resolution scale

void CQxXilinxLumoDevice::_InitResolutionScale() {
    uint32_t w = 0, h = 0;
    // Both reads must succeed for the output size to be replaced; a width without its height would
    // give a mixed pair.
    if (QxReg::GetInto(*m_pCmdExecuter, kOutWidth, w) == 0 && QxReg::GetInto(*m_pCmdExecuter, kOutHeight, h) == 0)
        m_sOutResolution = {w, h};
    if (m_sOutResolution.nWidth == m_sResolution.nWidth && m_sOutResolution.nHeight == m_sResolution.nHeight) return;
    // An output size of 0 gives no scale (it stays 1).
    if (m_sOutResolution.nWidth) m_fScaleX = float(m_sResolution.nWidth) / float(m_sOutResolution.nWidth);
    // The casts keep the fraction: a sensor height of 960 over an output of 640 gives 1.5, where
    // integer division would give 1. Multiplying an output coordinate by the scale gives the
    // sensor coordinate.
    if (m_sOutResolution.nHeight) m_fScaleY = float(m_sResolution.nHeight) / float(m_sOutResolution.nHeight);
}

// ---------------------------------------------------------------- stereo calibration map

bool CQxXilinxLumoDevice::_CacheName(const char* suffix, char path[256]) const {
    // The device ID is part of the path's input, so that the cached map is tied to the device it
    // came from.
    return QxMapCacheFile::MakePath(m_pDeviceInfo->szDeviceID, suffix, path);
}

namespace {
// The size of one map in elements and in bytes. A bytes value of 0 means there is no usable map,
// and both users of MapSize() stop on it.
struct SQxMapSize {
    uint32_t W = 0, H = 0;
    uint64_t bytes = 0;
};
// A map scale of 0 counts as 1; maps beyond one pool block are not taken.
SQxMapSize MapSize(const SQxVideoResolution& res, uint32_t sx, uint32_t sy) {
    SQxMapSize m;
    // Integer division drops any remainder. A resolution of 1280 x 1024 with scales of 2 gives 640
    // x 512 elements, which is 2,621,440 bytes at 8 each.
    m.W = res.nWidth / (sx ? sx : 1);
    m.H = res.nHeight / (sy ? sy : 1);
    m.bytes = uint64_t(m.W) * m.H * 8;
    if (m.bytes > kQxMaxMemBlockSize) m.bytes = 0;
    return m;
}
}  // namespace

// Gives either both maps or neither. The outputs are cleared first and the blocks stay in local
// references, which release them on every early return; only the end hands them over, and the
// caller then owns them.
bool CQxXilinxLumoDevice::_LoadStereoMapFromDevice(IQxMemBlock** first, IQxMemBlock** second) {
    *first = *second = nullptr;
    const SQxMapSize m = MapSize(m_sResolution, m_nScaleX, m_nScaleY);
    if (m.bytes == 0) return false;
    uint32_t speed = kFastSpeed;
    // A link speed that can't be read counts as fast, so the network card's value then decides the
    // route.
    if (QxReg::GetInto(*m_pCmdExecuter, kLinkSpeed, speed) != 0) speed = kFastSpeed;
    CQxRef<IQxMemBlock> a, b;
    // The slower of the link and the card decides. 1000 on both sides asks for map data; a link of
    // 100 with a card of 1000 gives 100 and reads the storage instead.
    if (std::min(speed, m_pDeviceInfo->sNetCard.nCheckValue) == kFastSpeed) {
        IQxMemBlock** out[2] = {a.put(), b.put()};
        for (uint32_t which = 1; which <= 2; ++which) {
            const uint32_t request[2] = {1, which};
            IQxMemBlock*& block = *out[which - 1];
            const int rc = m_pCmdExecuter->GetCustomMsg(keXilinxCommand_GetMapData, request, sizeof(request), &block);
            SQxLockMemory mem;
            uint64_t size = 0;
            // The block is locked only to learn its size and released at once; the contents are
            // not looked at here.
            if (rc == 0 && block && block->LockMemory(mem)) {
                size = mem.data ? mem.size : 0;
                block->UnLockMemory();
            }
            // The size must match exactly, since later steps work on m.bytes bytes of each block.
            // If the second map fails, the first is dropped with it.
            if (rc != 0 || size != m.bytes) {
                QxLogUtils::PrintLog(1, "%s Map Data %u Refused: %d, %llu bytes for %llu", m_pDeviceInfo->szIP, which,
                                     rc ? rc : int(keErrorCode_ResponseLengthMismatch), (unsigned long long)size,
                                     (unsigned long long)m.bytes);
                return false;
            }
        }
    } else {
        // Storage that never held a map is not read (it would be erased flash).
        if (!m_pCalibDataOpera || !m_pCalibDataOpera->IsDownloadMap()) return false;
        if (!m_pMemPool->QueryBlock(uint32_t(m.bytes), a.put()) || !m_pMemPool->QueryBlock(uint32_t(m.bytes), b.put()))
            return false;
        SQxLockMemory ma, mb;
        // The second lock is not tried when the first fails. That is why each unlock below goes by
        // its own data pointer and not by locked.
        const bool locked = a->LockMemory(ma) && b->LockMemory(mb);
        int rc = locked ? m_pCalibDataOpera->ReadMap(true, ma.data, uint32_t(m.bytes)) : -1;
        if (rc == 0) rc = m_pCalibDataOpera->ReadMap(false, mb.data, uint32_t(m.bytes));
        if (ma.data) a->UnLockMemory();
        if (mb.data) b->UnLockMemory();
        if (rc != 0) return false;
    }
    *first = a.detach();
    *second = b.detach();
    return true;
}

// Builds m_pMapData once and returns at once when it exists. The maps come from the cache file if
// local loading is on, otherwise or on a cache miss from the device; then they are put into row
// order and wrapped in a map object. A failure leaves m_pMapData empty, so the next call tries
// again.
void CQxXilinxLumoDevice::_CreateCalibMap() {
    // The mutex is recursive because _UpdateCalibMap() and QueryMapData() already hold it when
    // they call this.
    std::lock_guard<std::recursive_mutex> g(m_DeviceLock);
    if (m_pMapData || !m_pCmdExecuter) return;
    const SQxMapSize m = MapSize(m_sResolution, m_nScaleX, m_nScaleY);
    if (m.bytes == 0) return;
    const uint32_t n = uint32_t(m.bytes);
    CQxRef<IQxMemBlock> first, second;
    bool have = false;
    if (m_bLocalMapDataLoad == 1) {
        // A directory that can't be made is only logged; the map can still come from the device.
        if (int d = QxMapCacheFile::EnsureDir())
            QxLogUtils::PrintLog(1, "CQxXilinxLumoDevice::_CreateCalibMap(): CreateDir Failed: %d", d);
        char path[256] = {};
        const bool named = _CacheName("_SMap.dat", path);
        if (named && m_pMemPool->QueryBlock(n, first.put()) && m_pMemPool->QueryBlock(n, second.put())) {
            SQxLockMemory ma, mb;
            if (first->LockMemory(ma) && second->LockMemory(mb)) {
                uint8_t* parts[2] = {ma.data, mb.data};
                const uint32_t lengths[2] = {n, n};
                have = QxMapCacheFile::Read(path, parts, lengths, 2) == 0;
            }
            if (ma.data) first->UnLockMemory();
            if (mb.data) second->UnLockMemory();
        }
        if (!have) {
            // Blocks that a failed cache read may have partly filled are dropped, and the device
            // load supplies new ones.
            first.reset();
            second.reset();
            have = _LoadStereoMapFromDevice(first.put(), second.put());
            SQxLockMemory ma, mb;
            // The file is written before the transposition below, so it holds the maps as the
            // device gave them and both routes need the same treatment. Written afterwards, a
            // cached map would be transposed a second time on the next load.
            if (have && named && first->LockMemory(ma) && second->LockMemory(mb)) {
                const uint8_t* parts[2] = {ma.data, mb.data};
                const uint32_t lengths[2] = {n, n};
                (void)QxMapCacheFile::Write(path, parts, lengths, 2);
            }
            if (ma.data) first->UnLockMemory();
            if (mb.data) second->UnLockMemory();
        }
    } else {
        have = _LoadStereoMapFromDevice(first.put(), second.put());
    }
    if (!have) return;
    // The transposition depends on code, not on the returned value; with a non-zero code the maps
    // stay in the order in which they were loaded.
    uint32_t code = 0;
    (void)IsRotateMap(&code);
    if (code == 0) {
        // TransposeMap() can't work in place, so each map goes through this buffer and is copied
        // back; one buffer serves both.
        std::vector<uint8_t> temp(n);
        for (IQxMemBlock* block : {first.get(), second.get()}) {
            SQxLockMemory mem;
            if (!block->LockMemory(mem)) continue;
            if (mem.data && mem.size == n) {
                TransposeMap(mem.data, temp.data(), m.W, m.H);
                std::memcpy(mem.data, temp.data(), n);
            }
            block->UnLockMemory();
        }
    }
    CQxRef<IQxMapDataStore> store;
    CQxRef<IQxMapData> map;
    if (QxCreateMapStore(m_sResolution.nWidth, m_sResolution.nHeight, m_nScaleX, m_nScaleY, store.put()) &&
        store->CreateMapData(first.get(), second.get(), 2, m_pMemPool.get(), map.put()) && map) {
        m_pMapData = map;
        // m_pROIMapping is a plain pointer that owns nothing. It is pointed at the new map only if
        // no other mapping is set, and ReleaseMapData() must clear it before the map goes.
        if (!m_pROIMapping) m_pROIMapping = m_pMapData.get();
    } else {
        QxLogUtils::PrintLog(1, "%s Calibration Map Refused", m_pDeviceInfo->szIP);
    }
}

// Makes the reported image size and the detection ROI fit the mode. With the calibration ROI off
// or unsupported, the size is the sensor's; with it on, it is the map's. It returns 0 on every
// path, so a map that could not be made shows only in the log.
int CQxXilinxLumoDevice::_UpdateCalibMap(uint8_t enable) {
    std::lock_guard<std::recursive_mutex> g(m_DeviceLock);
    if (!(m_sCapability & kCapCalibROI) || !enable) {
        QxLogUtils::PrintLog(3, "Calib ROI %d", int(enable));
        m_pDeviceInfo->nWidth = m_sResolution.nWidth;
        m_pDeviceInfo->nHeight = m_sResolution.nHeight;
        return 0;
    }
    _CreateCalibMap();
    if (!m_pROIMapping) {
        QxLogUtils::PrintLog(3, "Create Map Data Failed");
        return 0;
    }
    QxLogUtils::PrintLog(3, "Create Map Data");
    SQxVideoResolution res{0, 0};
    // If the mapping can't give a resolution, the last known m_sCalibResolution stays in use.
    if (m_pROIMapping->GetResolution(res)) m_sCalibResolution = res;
    m_pDeviceInfo->nWidth = m_sCalibResolution.nWidth;
    m_pDeviceInfo->nHeight = m_sCalibResolution.nHeight;
    // Clamping works on copies, so m_sCalibROI keeps the rectangles as they were set and a later,
    // larger resolution can use them in full.
    SQxLvROIRect calib[2] = {m_sCalibROI[0], m_sCalibROI[1]};
    ClampInto(m_sCalibResolution, calib[0]);
    ClampInto(m_sCalibResolution, calib[1]);
    SQxLvROIRect sensor[2];
    // The converted rectangles serve only for the comparison with the current ROI, which avoids
    // setting the same one again; _SetDetectROI() is given the calibrated ones.
    if (_Convert2CalibROI(calib[0], calib[1], -1, -1, sensor) == 0 && !SameROI(sensor, m_sDetectROI))
        (void)_SetDetectROI(calib[0], calib[1], false);
    return 0;
}

int CQxXilinxLumoDevice::_EnableCalibROI(uint8_t enable, uint8_t force) {
    if (!(m_sCapability & kCapCalibROI)) return keErrorCode_NotSupported;
    std::lock_guard<std::recursive_mutex> g(m_DeviceLock);
    // force lets a caller apply the current state again, which would otherwise end here.
    if (enable == m_bEnableCalibROI && !force) return 0;
    if (int rc = _IsValidDevice()) return rc;
    // The ROI is applied again in the mode being switched to.
    const uint8_t before = m_bEnableCalibROI;
    m_bEnableCalibROI = enable;
    (void)_UpdateCalibMap(enable);
    const int rc = QxReg::SetFlag(*m_pCmdExecuter, kEnableCalibROI, enable);
    // Putting the flag back after a refused write matters for the next call: with the new value
    // left in place, a repeat would be taken as already done.
    if (rc != 0) m_bEnableCalibROI = before;
    return rc;
}

int CQxXilinxLumoDevice::EnableCalibROI(uint8_t on) { return _EnableCalibROI(on, 0); }

int CQxXilinxLumoDevice::ReloadMapData() {
    std::lock_guard<std::recursive_mutex> g(m_DeviceLock);
    // The counterpart of ReleaseMapData(): after a release, this builds the map again, but only
    // while the calibration ROI is on.
    if (m_bEnableCalibROI && !m_pMapData) return _UpdateCalibMap(1);
    return 0;
}

void CQxXilinxLumoDevice::ReleaseMapData() {
    std::lock_guard<std::recursive_mutex> g(m_DeviceLock);
    // Must run before the reset, or the plain pointer would be left on a map that may be gone. A
    // mapping that is not this map is kept.
    if (m_pROIMapping == static_cast<IQxMapConversion*>(m_pMapData.get())) m_pROIMapping = nullptr;
    m_pMapData.reset();
}

bool CQxXilinxLumoDevice::QueryMapData(IQxMapData** out) {
    if (!out) return false;
    std::lock_guard<std::recursive_mutex> g(m_DeviceLock);
    // The map is built on the first request if need be. The caller gets a reference of its own to
    // release, or null together with false.
    _CreateCalibMap();
    *out = QxSafeAddRef(m_pMapData.get());
    return *out != nullptr;
}

// Open step 29: the common-function flags, colour 2D points, the map.
void CQxXilinxLumoDevice::_OpenCalibration() {
    // Cleared first, so that a failed or short reply leaves all the flags at zero.
    std::memset(m_sCommonFunctionFlag, 0, sizeof(m_sCommonFunctionFlag));
    (void)_GetCommonFunctionFlag();
    if (m_sCapability & kCapCalcRGB2D) (void)EnableCalcRGB2DPoint(1);
    if (QxGlobalSetting::GetSetting()->bLoadMapAtOpen) (void)_UpdateCalibMap(m_bEnableCalibROI);
    // Returns at once if the line above already built the map. Neither this step nor the ones
    // before it can fail the open.
    if (m_eLeftImageType != 7) _CreateCalibMap();
}
