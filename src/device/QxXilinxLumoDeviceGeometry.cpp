// Geometric data of a sensor: the result RT matrix every decoded point is
// transformed with, the left-eye calibration and the two left-eye/stereo
// matrices, the projection of a point into the images, the ROI offset angles
// and the angle-to-offset table of swing-motor sensors, the working range,
// and the latched trigger signal with its encoder words.
//
// A stored record holds at most 60 bytes, so a 4 x 4 matrix of doubles lies
// over three consecutive keys of 6, 6 and 4 doubles (the left-eye
// calibration: 6, 3 and 5). Writes and reads go in key order and stop at the
// first failure; earlier keys stay written. Values from callers and from the
// sensor's storage must be finite; a stored result matrix that is not finite
// or not invertible counts as absent (the identity), so a cleared or erased
// record never changes the points.
#include <cmath>
#include <cstring>

#include "device/QxXilinxLumoDevice.h"
#include "device/QxXilinxLumoDeviceRegOps.h"
#include "kernel/QxLogUtils.h"
#include "kernel/QxMatrixUtils.h"

namespace {

namespace R = QxDevReg;
using K = IQxDeviceAppDataStore;

// A value split over consecutive keys: first key and doubles per key.
struct SQxSplit {
    uint32_t nFirstKey;
    uint32_t nCounts[3];
};
constexpr SQxSplit kResultRT{14, {6, 6, 4}};
constexpr SQxSplit kLeftEyeCalib{29, {6, 3, 5}};
constexpr SQxSplit kLeftEye2Stereo{32, {6, 6, 4}};
constexpr SQxSplit kStereo2LeftEye{35, {6, 6, 4}};
constexpr uint32_t kKeyLeftEyeOrigin = 28;
constexpr uint32_t kKeyROIOffsetAngle = 19;
constexpr uint32_t kKeyMaxWorkRange = 41;

constexpr uint32_t Total(const SQxSplit& s) { return s.nCounts[0] + s.nCounts[1] + s.nCounts[2]; }

bool Finite(const double* v, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i)
        if (!std::isfinite(v[i])) return false;
    return true;
}

// Refuses a null or non-finite array from a caller.
int CheckValues(const double* v, uint32_t n, const char* what) {
    if (!v) return keErrorCode_InvalidParam;
    if (Finite(v, n)) return 0;
    QxLogUtils::PrintLog(2, "%s: a value is not finite", what);
    return keErrorCode_InvalidParam;
}

int WriteSplit(IQxDeviceAppDataStore* s, const SQxSplit& split, const double* v) {
    if (!s) return keErrorCode_DeviceNotOpened;
    uint32_t at = 0;
    for (uint32_t i = 0; i < 3; ++i) {
        if (int rc = s->WriteAppParam(K::EQxDeviceAppDataParam(split.nFirstKey + i), v + at, split.nCounts[i] * 8))
            return rc;
        at += split.nCounts[i];
    }
    return 0;
}

int ReadSplit(IQxDeviceAppDataStore* s, const SQxSplit& split, double* v) {
    if (!s) return keErrorCode_DeviceNotOpened;
    uint32_t at = 0;
    for (uint32_t i = 0; i < 3; ++i) {
        if (int rc = s->ReadAppParam(K::EQxDeviceAppDataParam(split.nFirstKey + i), v + at, split.nCounts[i] * 8))
            return rc;
        at += split.nCounts[i];
    }
    return 0;
}

// The rotation part of a 4 x 4 matrix can be inverted.
bool Invertible(const double* m) {
    const double det =
        m[0] * (m[5] * m[10] - m[6] * m[9]) - m[1] * (m[4] * m[10] - m[6] * m[8]) + m[2] * (m[4] * m[9] - m[5] * m[8]);
    return std::isfinite(det) && std::fabs(det) > 1e-12;
}

}  // namespace

// ---------------------------------------------------------------- matrices

int CQxXilinxLumoDevice::SetResultMatrixRT(const double* m) {
    if (int rc = CheckValues(m, 16, "SetResultMatrixRT")) return rc;
    if (int rc = WriteSplit(m_pAppDataStore.get(), kResultRT, m)) return rc;
    m_FrameParam.SetResultRT(m);
    return 0;
}
int CQxXilinxLumoDevice::GetResultMatrixRT(double* m) {
    if (!m) return keErrorCode_InvalidParam;
    std::memcpy(m, m_FrameParam.GetResultRT(), 16 * sizeof(double));
    return 0;
}
// The stored result matrix; a record that is not finite or not invertible
// is refused (keErrorCode_BadRecord) and m is left as it was.
int CQxXilinxLumoDevice::_LoadResultRT(double* m) {
    double v[16];
    if (int rc = ReadSplit(m_pAppDataStore.get(), kResultRT, v)) return rc;
    if (!Finite(v, 16) || !Invertible(v)) {
        QxLogUtils::PrintLog(2, "stored result matrix refused: not finite or not invertible");
        return keErrorCode_BadRecord;
    }
    std::memcpy(m, v, sizeof(v));
    return 0;
}

int CQxXilinxLumoDevice::EnableLeftEyeOrigin(uint8_t on) {
    m_bLeftEyeOrigin = on;
    if (!m_pAppDataStore) return keErrorCode_DeviceNotOpened;
    const uint32_t word = on;
    return m_pAppDataStore->WriteAppParam(K::EQxDeviceAppDataParam(kKeyLeftEyeOrigin), &word, 4);
}
int CQxXilinxLumoDevice::IsEnableLeftEyeOrigin(uint8_t& on) { return on = m_bLeftEyeOrigin, 0; }

int CQxXilinxLumoDevice::SaveLeftEyeCalibData(const double* data) {
    if (int rc = CheckValues(data, Total(kLeftEyeCalib), "SaveLeftEyeCalibData")) return rc;
    return WriteSplit(m_pAppDataStore.get(), kLeftEyeCalib, data);
}
int CQxXilinxLumoDevice::QueryLeftEyeCalibData(double* data) {
    if (!data) return keErrorCode_InvalidParam;
    return ReadSplit(m_pAppDataStore.get(), kLeftEyeCalib, data);
}
int CQxXilinxLumoDevice::SaveLeftEye2StereoMatrix(const double* m) {
    if (int rc = CheckValues(m, 16, "SaveLeftEye2StereoMatrix")) return rc;
    if (int rc = WriteSplit(m_pAppDataStore.get(), kLeftEye2Stereo, m)) return rc;
    std::memcpy(m_dLeftEye2Stereo, m, sizeof(m_dLeftEye2Stereo));
    return 0;
}
int CQxXilinxLumoDevice::SaveStereo2LeftEyeMatrix(const double* m) {
    if (int rc = CheckValues(m, 16, "SaveStereo2LeftEyeMatrix")) return rc;
    if (int rc = WriteSplit(m_pAppDataStore.get(), kStereo2LeftEye, m)) return rc;
    std::memcpy(m_dStereo2LeftEye, m, sizeof(m_dStereo2LeftEye));
    return 0;
}
int CQxXilinxLumoDevice::QueryLeftEye2StereoMatrix(double* m) {
    if (!m) return keErrorCode_InvalidParam;
    std::memcpy(m, m_dLeftEye2Stereo, sizeof(m_dLeftEye2Stereo));
    return 0;
}
int CQxXilinxLumoDevice::QueryStereo2LeftEyeMatrix(double* m) {
    if (!m) return keErrorCode_InvalidParam;
    std::memcpy(m, m_dStereo2LeftEye, sizeof(m_dStereo2LeftEye));
    return 0;
}

// The left image position of the point with the Q matrix and fixed
// disparity the frames are converted with (the ones read at open, which the
// conversion data takes at every stream start); a point that does not
// project (z 0, not finite, outside 32 bits) is refused and out stays as it
// was.
int CQxXilinxLumoDevice::Calc2DFrom3D(const SQxLv3DPoint& point, SQxLv2DPoint& out) {
    int32_t left[2], right[2];
    if (!m_pDeviceInfo || !QxMatrixUtils::Calc2DFrom3D(m_dQMatrix, point.x, point.y, point.z,
                                                       int32_t(m_pDeviceInfo->nFixedDisparity), left, right)) {
        QxLogUtils::PrintLog(2, "Calc2DFrom3D: point (%g, %g, %g) does not project", double(point.x), double(point.y),
                             double(point.z));
        return keErrorCode_InvalidParam;
    }
    out.x = left[0];
    out.y = left[1];
    return 0;
}

// ---------------------------------------------------------------- angles

int CQxXilinxLumoDevice::SetROIOffsetAngle(float left, float right) {
    if (!m_pAppDataStore) return -1;
    if (!std::isfinite(left) || !std::isfinite(right)) {
        QxLogUtils::PrintLog(2, "SetROIOffsetAngle: an angle is not finite");
        return keErrorCode_InvalidParam;
    }
    const float a[2] = {left, right};
    const int rc = m_pAppDataStore->WriteAppParam(K::EQxDeviceAppDataParam(kKeyROIOffsetAngle), a, sizeof(a));
    if (rc == 0) std::memcpy(m_fROIOffsetAngle, a, sizeof(a));
    return rc;
}
int CQxXilinxLumoDevice::GetROIOffsetAngle(float& left, float& right) {
    left = m_fROIOffsetAngle[0];
    right = m_fROIOffsetAngle[1];
    return 0;
}

// The two image offsets of a swing angle (degrees), asked of the sensor as a
// register read with the angle's float bits as its argument; the reply must
// carry both words.
int CQxXilinxLumoDevice::GetOffsetFromAngle(float angle, uint32_t* out) {
    if (!out) return keErrorCode_InvalidParam;
    if (!std::isfinite(angle)) {
        QxLogUtils::PrintLog(2, "GetOffsetFromAngle: the angle is not finite");
        return keErrorCode_InvalidParam;
    }
    uint32_t request[2] = {R::kAngleOffset.nAddress, 0};
    std::memcpy(&request[1], &angle, 4);
    QX_REG(QxReg::GetReply(*m_pCmdExecuter, 1u, request, sizeof(request), out, 8));
}

// Entries of the angle table: one per 0.1 degree from 0 to the motor's
// maximum angle; a maximum outside 0..3600 degrees is refused.
int CQxXilinxLumoDevice::_TraceTableSize(uint32_t& size) {
    if (!m_pSwingMotor) return -1;
    SQxSwingMotorDevInfo info{};
    if (int rc = m_pSwingMotor->GetSwingMotorInfo(info)) return rc;
    const int64_t n = int64_t(info.nMotorMaxAngle) * 10 + 1;
    if (n < 1 || n > int64_t(kiMaxTraceTable)) {
        QxLogUtils::PrintLog(2, "swing motor maximum angle %d refused", info.nMotorMaxAngle);
        return keErrorCode_OutOfRange;
    }
    size = uint32_t(n);
    return 0;
}
int CQxXilinxLumoDevice::GetROITraceTableSize(uint32_t* size) {
    if (!size) return keErrorCode_InvalidParam;
    uint32_t n = 0;
    const int rc = _TraceTableSize(n);
    if (rc == 0) *size = n;
    return rc;
}
// One read per entry at 0.0, 0.1, ... degrees (the angle accumulated in
// float, each sum taken in double); a failed read repeats the previous pair.
int CQxXilinxLumoDevice::GetROITraceTable(uint32_t* first, uint32_t* second, uint32_t capacity) {
    uint32_t n = 0;
    if (int rc = _TraceTableSize(n)) return rc;
    if (capacity < n) return -1;
    if (!first || !second) return keErrorCode_InvalidParam;
    float angle = 0.0f;
    uint32_t pair[2] = {0, 0};
    for (uint32_t i = 0; i < n; ++i) {
        GetOffsetFromAngle(angle, pair);
        first[i] = pair[0];
        second[i] = pair[1];
        angle = float(double(angle) + 0.1);
    }
    return 0;
}

// ---------------------------------------------------------------- working range

int CQxXilinxLumoDevice::SetMaxWorkRange(double minimum, double maximum) {
    if (!std::isfinite(minimum) || !std::isfinite(maximum)) {
        QxLogUtils::PrintLog(2, "SetMaxWorkRange: a bound is not finite");
        return keErrorCode_InvalidParam;
    }
    m_dMaxWorkRange[0] = minimum;
    m_dMaxWorkRange[1] = maximum;
    if (!m_pAppDataStore) return keErrorCode_DeviceNotOpened;
    return m_pAppDataStore->WriteAppParam(K::EQxDeviceAppDataParam(kKeyMaxWorkRange), m_dMaxWorkRange, 16);
}
int CQxXilinxLumoDevice::GetMaxWorkRange(double& minimum, double& maximum) {
    minimum = m_dMaxWorkRange[0];
    maximum = m_dMaxWorkRange[1];
    return 0;
}

// ---------------------------------------------------------------- trigger signal

int CQxXilinxLumoDevice::HasTriggerSignal(uint8_t& on) {
    uint32_t v = 0;
    const int rc = _Checked([&] { return QxReg::GetInto(*m_pCmdExecuter, R::kTriggerSignal, v); });
    if (rc == 0) on = v != 0;
    return rc;
}
int CQxXilinxLumoDevice::GetTriggerSignalEncodeNo(SQxEncoderData* d) {
    if (!d) return -1;
    if (int rc = _IsValidDevice()) return rc;
    uint32_t signal = 0;
    if (int rc = QxReg::GetInto(*m_pCmdExecuter, R::kTriggerSignal, signal)) return rc;
    d->nLatch0 = (signal & 0xFFFF) * 10;
    d->nLatch1 = (signal >> 16) * 10;
    uint32_t words[3] = {0, 0, 0};
    const int rc = QxReg::GetBytes(*m_pCmdExecuter, R::kEncoderStatus, words);
    if (rc == 0) {
        d->nEncoder0 = words[0] & 0xFFFF;
        d->nEncoder1 = words[1] & 0xFFFF;
        d->nEncoder2 = words[2];
    }
    return rc;
}
int CQxXilinxLumoDevice::SetTriggerDebounce(uint32_t v) {
    QX_REG(QxReg::SetValue(*m_pCmdExecuter, R::kTriggerDebounce, v));
}
int CQxXilinxLumoDevice::GetTriggerDebounce(uint32_t& v) {
    QX_REG(QxReg::GetInto(*m_pCmdExecuter, R::kTriggerDebounce, v));
}
int CQxXilinxLumoDevice::GetSwingEncode(uint32_t& v) { QX_REG(QxReg::GetInto(*m_pCmdExecuter, R::kSwingEncode, v)); }
