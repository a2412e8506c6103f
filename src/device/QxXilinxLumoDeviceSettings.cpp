// Settings of an opened sensor, part one: storage areas and identity
// registers, detect and calibration ROI, exposure, gain, frame rate and the
// parameter ranges, and the single image shots. Single registers are
// descriptors plus one register-family flavour; the operations with logic of
// their own follow their descriptors.
#include <algorithm>
#include <cstring>
#include <vector>

#include "device/QxBaseDataBlock.h"
#include "device/QxXilinxLumoDevice.h"
#include "device/QxXilinxLumoDeviceRegOps.h"
#include "kernel/QxLogUtils.h"

namespace {

// Storage windows of the data areas.
constexpr uint32_t kOpData1 = 0x400A9C00;
constexpr uint32_t kOpData2 = 0x40000800;
constexpr uint32_t kOpData3 = 0x48001000;
// The Area1024 transfers in ReadData and WriteData use this as their fixed length, whatever length
// the caller passes.
constexpr uint32_t kOpData2Size = 1024;
constexpr uint32_t kCustomData = 0x48000000;
constexpr uint32_t kAppDataBias = 0x40000000;
constexpr uint32_t kUserData = 0x40041C00;
constexpr uint32_t kUserDataSize = 0x20000;
// Stored sizes of the operation-data areas, reported for a null buffer.
constexpr uint32_t kOpDataStoredSize[4] = {0, 108, 1024, 0x40000};

namespace R = QxDevReg;

// Bit of the cached m_sCapability. It sets the second word SetFrameRate sends and picks the range
// register in QueryParamRange.
constexpr uint32_t kCapFrameRateEx = 0x00400000;

// Fallback maximum frame rate by the size of the left detect window.
struct SQxRateRow {
    // Both bounds are inclusive and both must hold for a row to apply.
    int64_t nMaxWidth, nMaxHeight;
    uint32_t nMaxRate;
};
// QueryParamRange takes the first row that fits, so the rows must stay ordered from narrow to
// wide. A 64 x 1500 window fails the first row on height and gets 2000 from the second.
constexpr SQxRateRow s_RateFallback[] = {{64, 1024, 3000}, {128, 2048, 2000}, {256, 2048, 1000}, {512, 2048, 500}};
constexpr uint32_t kRateFallbackOther = 10;

// Widened before the subtraction, so extreme 32-bit coordinates cannot overflow.
int64_t Width(const SQxLvROIRect& r) { return int64_t(r.nRight) - r.nLeft; }
int64_t Height(const SQxLvROIRect& r) { return int64_t(r.nBottom) - r.nTop; }
// Rounds towards zero: 100 becomes 96, and -40 becomes -32 rather than -64.
int32_t AlignDown32(int32_t v) { return v - v % 32; }  // C remainder, as the sensor expects

}  // namespace

// ---------------------------------------------------------------- storage areas

int CQxXilinxLumoDevice::_ChunkedRead(uint32_t address, unsigned char* data, uint32_t length) {
    // Zero from _IsValidDevice means the call may go on; other values are handed to the caller
    // unchanged. The test comes before m_pCmdExecuter is used.
    if (int rc = _IsValidDevice()) return rc;
    // A null pointer is accepted together with length 0, so an empty transfer still reaches the
    // command channel.
    if (length && !data) return keErrorCode_NullParam;
    return m_pCmdExecuter->ReadCustomData(address, data, length, nullptr, 0, keXilinxCommand_ReadData);
}

int CQxXilinxLumoDevice::_ChunkedWrite(uint32_t address, const unsigned char* data, uint32_t length) {
    if (int rc = _IsValidDevice()) return rc;
    if (length && !data) return keErrorCode_NullParam;
    return m_pCmdExecuter->WriteCustomData(address, data, length, nullptr, 0, keXilinxCommand_WriteData, 0);
}

// The type is checked first because it also indexes kOpDataStoredSize. With a null buffer the
// method answers from that table and never reaches the device, so the size can be asked for before
// the sensor is opened. outLength is written only in that case.
int CQxXilinxLumoDevice::ReadData(EQxOpDataType type, unsigned char* data, uint32_t length, uint32_t* outLength) {
    if (type < keOpDataType_LaserStandard || type > keOpDataType_KernelData) return keErrorCode_NotSupported;
    if (!data) {
        // A null buffer asks for the area's stored size.
        if (outLength) *outLength = kOpDataStoredSize[type];
        // Neither a buffer nor a place for the size leaves nothing to answer, which is a parameter
        // error.
        return outLength ? 0 : keErrorCode_NullParam;
    }
    switch (type) {
        case keOpDataType_LaserStandard:
            return _ChunkedRead(kOpData1, data, length);
        case keOpDataType_Area1024: {
            // The area always moves whole; the caller gets at most its length.
            uint8_t area[kOpData2Size];
            // The read goes through a local buffer, so a failed transfer leaves the caller's data
            // untouched and a short caller buffer is not overrun. Length 100 copies 100 bytes,
            // length 4096 copies 1024.
            int rc = _ChunkedRead(kOpData2, area, kOpData2Size);
            if (rc == 0) std::memcpy(data, area, std::min(length, kOpData2Size));
            return rc;
        }
        default:
            return _ChunkedRead(kOpData3, data, length);
    }
}

// Unlike ReadData, this has no size query: data goes straight to the transfer, and an unknown type
// is refused in the default branch.
int CQxXilinxLumoDevice::WriteData(EQxOpDataType type, const unsigned char* data, uint32_t length) {
    switch (type) {
        case keOpDataType_LaserStandard:
            return _ChunkedWrite(kOpData1, data, length);
        case keOpDataType_Area1024: {
            // Null with length 0 is let through here and then writes 1024 zero bytes, which clears
            // the whole area.
            if (length && !data) return keErrorCode_NullParam;
            uint8_t area[kOpData2Size] = {};  // bytes the caller does not give are written as 0
            if (length) std::memcpy(area, data, std::min(length, kOpData2Size));
            return _ChunkedWrite(kOpData2, area, kOpData2Size);
        }
        case keOpDataType_KernelData:
            return _ChunkedWrite(kOpData3, data, length);
        default:
            return keErrorCode_NotSupported;
    }
}

int CQxXilinxLumoDevice::ReadCustomData(uint32_t offset, unsigned char* data, uint32_t length) {
    return _ChunkedRead(kCustomData + offset, data, length);
}
int CQxXilinxLumoDevice::WriteCustomData(uint32_t offset, const unsigned char* data, uint32_t length) {
    return _ChunkedWrite(kCustomData + offset, data, length);
}
// Callers pass absolute addresses. The bias is taken off before the transfer, so 0x40001000 is
// read at 0x1000.
int CQxXilinxLumoDevice::ReadAppData(uint32_t address, unsigned char* data, uint32_t length) {
    return _ChunkedRead(address - kAppDataBias, data, length);
}
int CQxXilinxLumoDevice::WriteAppData(uint32_t address, const unsigned char* data, uint32_t length) {
    return _ChunkedWrite(address - kAppDataBias, data, length);
}
int CQxXilinxLumoDevice::ReadUserData(uint32_t offset, unsigned char* data, uint32_t length) {
    // The sum is formed in 64 bits, because offset 0xFFFFFFFF plus length 2 would wrap to 1 in 32
    // bits and pass. Offset 0x1FFFF with length 1 ends exactly at the limit and is accepted;
    // length 2 is refused.
    if (uint64_t(offset) + length > kUserDataSize) return keErrorCode_OutOfRange;
    return _ChunkedRead(kUserData + offset, data, length);
}
int CQxXilinxLumoDevice::WriteUserData(uint32_t offset, const unsigned char* data, uint32_t length) {
    if (uint64_t(offset) + length > kUserDataSize) return keErrorCode_OutOfRange;
    return _ChunkedWrite(kUserData + offset, data, length);
}

// Both numbers are fixed here and the sensor is not asked, so this needs no opened device.
void CQxXilinxLumoDevice::QueryAlgoDataRange(uint32_t& first, uint32_t& second) {
    first = 65;
    second = 0x20000;
}

// ---------------------------------------------------------------- identity and status

int CQxXilinxLumoDevice::WriteCapability(uint32_t v) {
    // QX_REG supplies the return of the method, as these bodies have no other; do not count on a
    // statement placed after it. The write does not touch the cached m_sCapability, which the
    // feature tests in this class use.
    QX_REG(QxReg::SetValue(*m_pCmdExecuter, QxDevReg::kCapabilityStore, v));
}
int CQxXilinxLumoDevice::ReadCapability(uint32_t& v) {
    QX_REG(QxReg::GetInto(*m_pCmdExecuter, QxDevReg::kCapabilityStore, v));
}
int CQxXilinxLumoDevice::GetDateTime(SQxDateTime& t) {
    QX_REG(QxReg::GetInto(*m_pCmdExecuter, QxDevReg::kGetDateTime, t));
}
int CQxXilinxLumoDevice::SetDateTime(const SQxDateTime& t) {
    QX_REG(QxReg::SetBytes(*m_pCmdExecuter, QxDevReg::kSetDateTime, &t));
}
int CQxXilinxLumoDevice::GetPLVersion(char* text) {
    // No buffer length is passed on, so the caller's buffer must be large enough for the size the
    // register descriptor gives. The same holds for QueryPetaLinuxVer.
    if (!text) return keErrorCode_NullParam;
    QX_REG(QxReg::GetBytes(*m_pCmdExecuter, QxDevReg::kPLVersion, text));
}
int CQxXilinxLumoDevice::QueryPetaLinuxVer(char* text) {
    if (!text) return keErrorCode_NullParam;
    QX_REG(QxReg::GetBytes(*m_pCmdExecuter, QxDevReg::kPetaLinuxVer, text));
}
int CQxXilinxLumoDevice::WriteSerialNum(const unsigned char* serial) {
    // The number of bytes read from serial is set by the descriptor, not by the caller, so a
    // shorter array must not be passed.
    if (!serial) return keErrorCode_NullParam;
    QX_REG(QxReg::SetBytes(*m_pCmdExecuter, QxDevReg::kSerialNum, serial));
}
int CQxXilinxLumoDevice::WriteDeviceID(const char* id) {
    if (!id) return keErrorCode_NullParam;
    // The register takes a fixed 16 bytes. An id of 2 characters is followed by 14 zeros; one of
    // 20 characters is cut to its first 16 and then carries no terminator.
    char buf[16] = {};
    std::memcpy(buf, id, strnlen(id, sizeof(buf)));  // a shorter text is sent zero-padded
    QX_REG(QxReg::SetBytes(*m_pCmdExecuter, QxDevReg::kDeviceID, buf));
}
int CQxXilinxLumoDevice::RenameDeviceName(const char* name) {
    if (!name) return keErrorCode_NullParam;
    // The length depends on the text, so this calls SetRegister with the bare address instead of
    // going through a fixed-size descriptor. The terminator is sent too: a name of 3 characters
    // makes 4 bytes.
    QX_REG(m_pCmdExecuter->SetRegister(QxDevReg::kDeviceName.nAddress, name, uint32_t(std::strlen(name) + 1)));
}
int CQxXilinxLumoDevice::ResetEncoder() { QX_REG(QxReg::SetNoData(*m_pCmdExecuter, QxDevReg::kResetEncoder)); }

// The value is the return, so errors travel only through code. A caller that passes null cannot
// tell a failed call from a runtime of 0.
double CQxXilinxLumoDevice::GetRuntime(int* code) {
    if (int rc = _IsValidDevice()) {
        if (code) *code = rc;
        return 0.0;
    }
    return QxReg::GetValue<double>(*m_pCmdExecuter, QxDevReg::kRuntime, code);
}
uint32_t CQxXilinxLumoDevice::GetSensorChipType(int* code) {
    if (int rc = _IsValidDevice()) {
        if (code) *code = rc;
        return 0;
    }
    return QxReg::GetValue<uint32_t>(*m_pCmdExecuter, QxDevReg::kSensorChipType, code);
}
// Reads the flags from the sensor instead of using the cached m_sCapability. A closed device gives
// 0, which looks the same as a sensor without capabilities.
uint32_t CQxXilinxLumoDevice::QueryCurCapFlag() {
    if (_IsValidDevice()) return 0;
    return QxReg::GetValue<uint32_t>(*m_pCmdExecuter, QxDevReg::kCapability, nullptr);
}

// Answers from the stored device information, without a command to the sensor.
uint32_t CQxXilinxLumoDevice::GetHardWareVersion() { return m_pDeviceInfo->nHardwareVersion; }

void CQxXilinxLumoDevice::GetSensorStatus(unsigned char* status) {
    // The caller's array must have room for 3 bytes.
    if (status) std::memcpy(status, m_bPhaseValid, 3);
}

// Fills only text slots 8 and 5 and adds their bits to the mask, so entries already present in
// info stay valid. Starting from a mask of 0 the result is 0x120.
int CQxXilinxLumoDevice::GetVersion(SQxLvVersionInfo& info) {
    if (int rc = _IsValidDevice()) return rc;
    std::lock_guard<std::recursive_mutex> g(m_DeviceLock);
    // The precision of 63 leaves room for the terminator in the 64-byte slot and bounds how far
    // the source is read.
    std::snprintf(info.szText[8], 64, "%.63s", m_pDeviceInfo->szVersion);
    info.nValidMask |= 1u << 8;
    std::snprintf(info.szText[5], 64, "%.63s", m_pDeviceInfo->szDeviceID);
    info.nValidMask |= 1u << 5;
    return 0;
}

// ---------------------------------------------------------------- detect ROI

bool CQxXilinxLumoDevice::NeedFormatROI() { return !_IsCalibMode(); }

// NeedFormatROI is true outside calibration mode. The windows are then taken in sensor
// coordinates; in calibration mode they are taken in calibration coordinates and converted by
// _Convert2CalibROI.
int CQxXilinxLumoDevice::SetDetectROI(const SQxLvROIRect& left, const SQxLvROIRect& right) {
    return _SetDetectROI(left, right, NeedFormatROI());
}

// Applies the stored calibration windows again. With the calibration ROI switched off there is
// nothing to apply, and that counts as success.
int CQxXilinxLumoDevice::UpdateROI() {
    if (!m_bEnableCalibROI) return 0;
    // Works on copies because SetDetectROI takes references and ends in _ReadROIBlock, which
    // overwrites m_sCalibROI.
    SQxLvROIRect calib[2] = {m_sCalibROI[0], m_sCalibROI[1]};
    return SetDetectROI(calib[0], calib[1]);
}

// Returns the cached sensor windows in either mode and without a read, whereas GetDetectROI
// refreshes the cache and picks the pair by mode.
int CQxXilinxLumoDevice::QueryRealROI(SQxLvROIRect& left, SQxLvROIRect& right) {
    left = m_sDetectROI[0];
    right = m_sDetectROI[1];
    return 0;
}

int CQxXilinxLumoDevice::GetCalibROI(SQxLvROIRect& left, SQxLvROIRect& right) {
    left = m_sCalibROI[0];
    right = m_sCalibROI[1];
    return 0;
}

// The register holds four rectangles: left and right in sensor coordinates, then left and right in
// calibration coordinates. _SetDetectROI writes the same order, so the two must change together.
// The caches are replaced only after a complete read, and the device check is left to the callers.
int CQxXilinxLumoDevice::_ReadROIBlock() {
    SQxLvROIRect r[4];
    int rc = QxReg::GetBytes(*m_pCmdExecuter, QxDevReg::kROIBlock, r);
    if (rc != 0) return rc;
    m_sDetectROI[0] = r[0];
    m_sDetectROI[1] = r[1];
    m_sCalibROI[0] = r[2];
    m_sCalibROI[1] = r[3];
    return 0;
}

// The return code tells whether the windows are fresh: a nonzero code comes with whatever was
// cached before.
int CQxXilinxLumoDevice::GetDetectROI(SQxLvROIRect& left, SQxLvROIRect& right) {
    int rc = _IsValidDevice();
    if (rc == 0) rc = _ReadROIBlock();
    // The caller gets the cached windows even when the read failed.
    const SQxLvROIRect* src = _IsCalibMode() ? m_sCalibROI : m_sDetectROI;
    left = src[0];
    right = src[1];
    return rc;
}

// Maps a pair of calibration windows to sensor windows of one common size. rw and rh are minimum
// sizes, used to make room for the colour window; a negative value means no minimum.
int CQxXilinxLumoDevice::_Convert2CalibROI(const SQxLvROIRect& left, const SQxLvROIRect& right, int32_t rw, int32_t rh,
                                           SQxLvROIRect out[2]) {
    SQxLvROIRect& L = out[0];
    SQxLvROIRect& R = out[1];
    if (int rc = m_pROIMapping->ConvertROI(1, left, L)) return rc;
    if (int rc = m_pROIMapping->ConvertROI(0, right, R)) return rc;
    // Only the left and top edges are aligned. The right and bottom edges are rebuilt below from
    // the common size.
    for (SQxLvROIRect* r : {&L, &R}) {
        r->nLeft = AlignDown32(r->nLeft);
        r->nTop = AlignDown32(r->nTop);
    }
    const int64_t sw = m_sResolution.nWidth, sh = m_sResolution.nHeight;
    // The smaller of the two converted widths is the starting point, then it is raised to rw if
    // that is larger.
    int64_t w = std::min(Width(L), Width(R));
    if (rw >= 0 && w < rw) w = rw;
    // Rounds up to a multiple of 32, so 500 becomes 512. Results of 0 or 32 are then raised to 64,
    // and a width beyond the sensor becomes the sensor width cut to a multiple of 4.
    w = (w + 31) / 32 * 32;
    if (w <= 63)
        w = 64;
    else if (sw < w)
        w = sw & ~int64_t(3);
    int64_t h = std::min(Height(L), Height(R));
    if (rh >= 0 && h < rh) h = rh;
    // Heights go up in steps of 128 with a minimum of 256: 300 becomes 384. A height beyond the
    // sensor becomes the sensor height as it is.
    h = (h + 127) / 128 * 128;
    if (h <= 255)
        h = 256;
    else if (sh < h)
        h = sh;
    for (SQxLvROIRect* r : {&L, &R}) {
        r->nRight = int32_t(r->nLeft + w);
        r->nBottom = int32_t(r->nTop + h);
    }
    // A window that runs past the lower edge is moved up, not shortened, so both keep the common
    // height. With sensor height 1024, a window from 800 to 1184 moves by 160 and becomes 640 to
    // 1024.
    for (SQxLvROIRect* r : {&L, &R})
        if (r->nBottom > sh) {
            const int32_t d = int32_t(r->nBottom - sh);
            r->nTop -= d;
            r->nBottom -= d;
        }
    // The same shift for the right edge; the width stays equal in both windows.
    for (SQxLvROIRect* r : {&L, &R})
        if (r->nRight > sw) {
            const int32_t d = int32_t(r->nRight - sw);
            r->nLeft -= d;
            r->nRight -= d;
        }
    return 0;
}

// Window pairs the sensor takes in sensor coordinates: both windows of one
// size (the sensor keeps a single width and height) and at least the
// narrowest width it reported.
static int IsValidDetectROIEx(const SQxLvROIRect& l, const SQxLvROIRect& r, uint32_t minWidth) {
    if (Width(l) != Width(r) || Height(l) != Height(r)) return keErrorCode_InvalidParam;
    // A minWidth of 0 means that no minimum is known, and the width test is skipped.
    if (minWidth && Width(l) < int64_t(minWidth)) return keErrorCode_InvalidParam;
    return 0;
}

// Checks the pair, writes it in the form the mode needs, then reads the registers back. The lock
// is held throughout, so the capture flag test and the writes belong to one step for other holders
// of m_DeviceLock.
int CQxXilinxLumoDevice::_SetDetectROI(const SQxLvROIRect& left, const SQxLvROIRect& right, bool format) {
    std::lock_guard<std::recursive_mutex> g(m_DeviceLock);
    if (m_bCapturing) {
        QxLogUtils::PrintLog(1, "Is Capturing Status");
        return keErrorCode_Busy;
    }
    if (int rc = _IsValidDevice()) return rc;
    // With format set the windows count as sensor coordinates even in calibration mode.
    const bool calib = !format && _IsCalibMode();
    SQxVideoResolution res = m_sResolution;
    // Calibration windows are limited by the size of the calibration map. If the mapping cannot
    // give it, the last known size is used.
    if (calib) {
        if (m_pROIMapping->GetResolution(res))
            m_sCalibResolution = res;
        else
            res = m_sCalibResolution;
    }
    const int64_t W = res.nWidth, H = res.nHeight;
    const SQxLvROIRect& l = left;
    const SQxLvROIRect& r = right;
    // Right and bottom are exclusive bounds: with W = 1280 a right edge of 1280 is accepted, while
    // a left edge of 1280 is not. Empty windows fail too.
    bool ok = l.nLeft < l.nRight && r.nLeft < r.nRight && l.nLeft >= 0 && r.nLeft >= 0 && l.nTop < l.nBottom &&
              r.nTop < r.nBottom && l.nTop >= 0 && r.nTop >= 0 && l.nTop < H && l.nBottom <= H && r.nTop < H &&
              r.nBottom <= H && l.nLeft < W && l.nRight <= W && r.nLeft < W && r.nRight <= W;
    if (!ok) {
        QxLogUtils::PrintLog(1, "Error ROI Range L:%d %d %d %d R:%d %d %d %d System:%d %d", l.nLeft, l.nRight, l.nTop,
                             l.nBottom, r.nLeft, r.nRight, r.nTop, r.nBottom, int(W), int(H));
        return keErrorCode_ROITopMismatch;
    }
    int rc = 0;
    if (calib) {
        // Calibration windows must start on the same row. The log text tells this case from the
        // range error above, which returns the same code.
        if (l.nTop != r.nTop) {
            QxLogUtils::PrintLog(1, "Error Match Left Right Top L:%d R:%d", l.nTop, r.nTop);
            return keErrorCode_ROITopMismatch;
        }
        // Filled in register order: converted sensor windows in 0 and 1, the windows as requested
        // in 2 and 3.
        SQxLvROIRect block[4];
        // With colour synchronisation the colour camera's window follows.
        const bool sync = m_pRGBCamera && m_pRGBCamera->IsEnable() && m_pRGBCamera->IsEnableColorSync(nullptr);
        // Both bits must be set: 0x06 or 0x07 qualifies, 0x02 alone does not.
        const bool calibColour = (m_sCommonFunctionFlag[0] & 0x06) == 0x06;
        SQxLvROIRect colour[2] = {};  // the colour window, then the same in calibration coordinates
        if (sync) {
            // With calibrated colour the window is found in calibration coordinates first and then
            // mapped back to the colour sensor; otherwise it is computed there directly and
            // colour[1] stays zero.
            if (calibColour) {
                if ((rc = _CalcRGBCalibROI(l, r, colour[1])) != 0) return rc;
                if ((rc = _CalibRGBROI2OriROI(colour[1], colour[0])) != 0) return rc;
            } else if ((rc = _CalcRGBROI(l, r, colour[0])) != 0) {
                return rc;
            }
            colour[0].nLeft -= colour[0].nLeft % 32;
            colour[0].nTop -= colour[0].nTop % 32;
            // The colour window's size is passed as the minimum, so the converted windows are not
            // smaller than it unless the sensor size caps them. _FitColorROI then gives the colour
            // window their final size.
            if ((rc = _Convert2CalibROI(l, r, colour[0].nRight - colour[0].nLeft, colour[0].nBottom - colour[0].nTop,
                                        block)) != 0)
                return rc;
            _FitColorROI(colour[0], Width(block[0]), Height(block[0]));
        } else if ((rc = _Convert2CalibROI(l, r, -1, -1, block)) != 0) {
            return rc;
        }
        block[2] = l;
        block[3] = r;
        rc = QxReg::SetBytes(*m_pCmdExecuter, QxDevReg::kROIBlock, block);
        // The colour window follows only after the sensor accepted the block, so a refused block
        // leaves the colour register unwritten.
        if (rc == 0 && sync)
            rc = calibColour ? QxReg::SetBytes(*m_pCmdExecuter, QxDevReg::Wide(QxDevReg::kRGBROI), colour)
                             : QxReg::SetBytes(*m_pCmdExecuter, QxDevReg::kRGBROI, colour);
    } else {
        if ((rc = IsValidDetectROIEx(l, r, m_nMinROIWidth)) != 0) {
            QxLogUtils::PrintLog(1, "Invalid ROI L:%d %d %d %d R:%d %d %d %d", l.nLeft, l.nRight, l.nTop, l.nBottom,
                                 r.nLeft, r.nRight, r.nTop, r.nBottom);
            return rc;
        }
        // {width, height, left top, left x, right x, right top}
        const uint32_t rec[6] = {uint32_t(l.nRight - l.nLeft),
                                 uint32_t(l.nBottom - l.nTop),
                                 uint32_t(l.nTop),
                                 uint32_t(l.nLeft),
                                 uint32_t(r.nLeft),
                                 uint32_t(r.nTop)};
        rc = QxReg::SetBytes(*m_pCmdExecuter, QxDevReg::kROIExtended, rec);
        // Any failure of the extended register leads to a second try with the basic one, and rc
        // then holds only the second result.
        if (rc != 0) rc = QxReg::SetBytes(*m_pCmdExecuter, QxDevReg::kROIBasic, rec);
    }
    if (rc != 0) return rc;
    // Reading back makes the caches hold what the sensor reports, not what was asked for. An error
    // here can therefore follow a write that succeeded.
    return _ReadROIBlock();
}

// The colour window takes the size of the converted left window (the colour
// sensor's whole width or height when that is smaller) and is moved inside
// the colour sensor.
void CQxXilinxLumoDevice::_FitColorROI(SQxLvROIRect& c, int64_t w, int64_t h) {
    // Without a colour camera both limits stay 0, so a positive size gives the empty window 0 to
    // 0.
    SQxVideoResolution res{0, 0};
    if (m_pRGBCamera) m_pRGBCamera->GetResolution(res);
    const int64_t sw = res.nWidth, sh = res.nHeight;
    // Fits one axis. With lo 1200, size 640 and limit 1600, hi becomes 1840, the overshoot is 240,
    // and the result is 960 to 1600.
    auto fit = [](int32_t& lo, int32_t& hi, int64_t size, int64_t limit) {
        if (limit < size) {
            lo = 0;
            hi = int32_t(limit);
        } else {
            hi = int32_t(int64_t(lo) + size);
        }
        if (lo < 0) {
            // hi must be moved while lo still has its negative value: -32 to 608 becomes 0 to 640.
            hi -= lo;
            lo = 0;
        } else if (hi > limit) {
            const int64_t d = hi - limit;
            lo = int32_t(lo - d);
            hi = int32_t(hi - d);
        }
    };
    fit(c.nLeft, c.nRight, w, sw);
    fit(c.nTop, c.nBottom, h, sh);
}

// Makes the map before asking for its size. A missing map is reported as 0 x 0 with return code 0,
// so callers must test the size; m_sCalibResolution then keeps its last value for _SetDetectROI.
int CQxXilinxLumoDevice::GetCalibResolution(SQxVideoResolution& res) {
    _CreateCalibMap();
    SQxVideoResolution r{0, 0};
    if (m_pROIMapping && m_pROIMapping->GetResolution(r)) {
        m_sCalibResolution = r;
    } else {
        r = {0, 0};
        QxLogUtils::PrintLog(1, "CQxXilinxLumoDevice::GetCalibResolution: m_pIMapData is nullptr");
    }
    res = r;
    return 0;
}

void CQxXilinxLumoDevice::QueryResolutionScale(float& x, float& y) {
    x = m_fScaleX;
    y = m_fScaleY;
}

// ---------------------------------------------------------------- exposure, gain, frame rate

int CQxXilinxLumoDevice::SetExpose(EQxLvExposeMode, uint32_t value) {
    // The mode argument is ignored; the value is written as it is.
    if (int rc = _IsValidDevice()) return rc;
    if (int rc = QxReg::SetValue(*m_pCmdExecuter, R::kExpose, value)) return rc;
    if (m_pStrobeLaser) {
        uint8_t strobe = 0;
        // The exposure is already set at this point, so a failed strobe query still counts as
        // success.
        if (m_pStrobeLaser->IsSupportStrobe(strobe) != 0) return 0;
        if (strobe == 1) {
            // An error here is returned although the new exposure is already in the sensor.
            if (int rc = m_pStrobeLaser->SetStrobeTime(value)) return rc;
            float ratio = 0;
            m_pStrobeLaser->GetStrobeTimeRatio(ratio);  // recomputes and stores the ratio
        }
    }
    return 0;
}

int CQxXilinxLumoDevice::GetExpose(EQxLvExposeMode& mode, uint32_t& value) {
    // The mode is not read from the sensor and is set even if reading the value fails.
    mode = keLvExposeMode_Manual;
    QX_REG(QxReg::GetInto(*m_pCmdExecuter, R::kExpose, value));
}

int CQxXilinxLumoDevice::SetCameraGain(uint32_t sensor, uint16_t gain) {
    // Sensors are numbered from 1; other numbers are refused before the device is contacted.
    if (sensor != 1 && sensor != 2) return keErrorCode_NotSupported;
    QX_REG(QxReg::SetValue(*m_pCmdExecuter, sensor == 1 ? R::kGain1 : R::kGain2, uint32_t(gain)));
}

int CQxXilinxLumoDevice::GetCameraGain(uint32_t sensor, uint16_t& gain) {
    if (sensor != 1 && sensor != 2) return keErrorCode_NotSupported;
    QX_REG(QxReg::GetInto(*m_pCmdExecuter, sensor == 1 ? R::kGain1 : R::kGain2, gain));
}

int CQxXilinxLumoDevice::SetFrameRate(uint16_t rate) {
    std::lock_guard<std::recursive_mutex> g(m_DeviceLock);
    if (int rc = _IsValidDevice()) return rc;
    // The second word tells whether the extended frame-rate capability is present: a rate of 200
    // is sent as {200, 1} with it and as {200, 0} without.
    const uint32_t rec[2] = {rate, (m_sCapability & kCapFrameRateEx) ? 1u : 0u};
    int rc = QxReg::SetBytes(*m_pCmdExecuter, QxDevReg::Wide(QxDevReg::kFrameRate), rec);
    // GetFrameRate answers from this cache, so it changes only once the sensor has accepted the
    // rate.
    if (rc == 0) m_nFrameRate = rate;
    return rc;
}

int CQxXilinxLumoDevice::GetFrameRate(uint16_t& rate) {
    rate = uint16_t(m_nFrameRate);
    return 0;
}

int CQxXilinxLumoDevice::GetRunningFPS(int* code) {
    if (int rc = _IsValidDevice()) {
        if (code) *code = rc;
        return 0;
    }
    return QxReg::GetValue<int32_t>(*m_pCmdExecuter, R::kRunningFPS, code);
}
int CQxXilinxLumoDevice::SetLimitFPS(int fps) { QX_REG(QxReg::SetValue(*m_pCmdExecuter, R::kLimitFPS, fps)); }
int CQxXilinxLumoDevice::GetLimitFPS(int* code) {
    if (int rc = _IsValidDevice()) {
        if (code) *code = rc;
        return 0;
    }
    return QxReg::GetValue<int32_t>(*m_pCmdExecuter, R::kLimitFPS, code);
}

// Types 2, 3, 7, 8 and 9 have limits fixed here and need no device; 1, 4, 5 and 6 ask the sensor.
// An unknown type returns 0 and leaves both outputs untouched, so callers should set them
// beforehand.
int CQxXilinxLumoDevice::QueryParamRange(EQxDeviceParamType type, uint32_t& minimum, uint32_t& maximum) {
    // Returns 0 so that a case can store its limits and return success in one statement.
    auto fixed = [&](uint32_t lo, uint32_t hi) {
        minimum = lo;
        maximum = hi;
        return 0;
    };
    switch (uint32_t(type)) {
        case 2:
            return fixed(20, 1000000);
        case 3:
        case 9:
            return fixed(1, 255);
        case 7:
            return fixed(0, 100);
        case 8:
            return fixed(m_bSupportLowExp ? 4 : 20, 1000000);
        case 1:
        case 5:
        case 6:
        case 4:
            break;
        default:
            return 0;
    }
    if (int rc = _IsValidDevice()) return rc;
    uint32_t range[2];
    if (type == 4) {
        int rc = QxReg::GetBytes(*m_pCmdExecuter, QxDevReg::kLaserRange, range);
        if (rc == 0) fixed(range[0], range[1]);
        return rc;
    }
    // Type 6 reads the plain range even on a sensor with the extended capability; types 1 and 5
    // then use the extended register.
    const SQxRegDesc reg = (type != 6 && (m_sCapability & kCapFrameRateEx)) ? R::kFPSRangeEx : R::kFPSRange;
    int rc = QxReg::GetBytes(*m_pCmdExecuter, reg, range);
    // A reported maximum of 0 is replaced by 10.
    if (rc == 0) return fixed(range[0], range[1] == 0 ? 10 : range[1]);
    if (type == 6) return rc;
    // Without the range register: 1 .. the fallback for the left window.
    const int64_t w = Width(m_sDetectROI[0]), h = Height(m_sDetectROI[0]);
    uint32_t hi = kRateFallbackOther;
    // A left window of 200 x 1024 fails the first two rows and gets 1000; one 640 wide matches no
    // row and keeps 10.
    for (const SQxRateRow& row : s_RateFallback)
        if (w <= row.nMaxWidth && h <= row.nMaxHeight) {
            hi = row.nMaxRate;
            break;
        }
    fixed(1, hi);
    // The read error is still returned, together with the filled-in fallback range.
    return rc;
}

// ---------------------------------------------------------------- single images

namespace {
constexpr uint32_t kLogisticsShotKind = 4;  // logistics command: kind of the next single shot
constexpr int kSensorAppCommand = 100;      // [u32 command id][data]
}  // namespace

int CQxXilinxLumoDevice::QueryOriQMatrix(double* q) {
    // Reads the matrix from the sensor and leaves the cached m_dQMatrix alone. The buffer must
    // hold the whole matrix; GetImage passes 16 doubles.
    if (!q) return keErrorCode_NullParam;
    QX_REG(QxReg::GetBytes(*m_pCmdExecuter, QxDevReg::kQMatrix, q));
}

// Command 100: [u32 id][data].
int CQxXilinxLumoDevice::_SendLogisticsSpecialCommand(uint32_t id, const void* data, uint32_t length) {
    std::vector<unsigned char> msg(4 + size_t(length));
    std::memcpy(msg.data(), &id, 4);
    if (length) std::memcpy(msg.data() + 4, data, length);
    // A null reply makes SendEyeCmd send without asking for an answer. With 4 data bytes the
    // message is 8 bytes long.
    return SendEyeCmd(kSensorAppCommand, msg.data(), int(msg.size()), nullptr, 0);
}

// Takes one image pair outside a running capture: it switches the working mode, refreshes the
// stereo parameters, fetches one frame and takes the two surfaces from it. The caller receives one
// reference to each surface.
int CQxXilinxLumoDevice::GetImage(IQxSurface** left, IQxSurface** right, uint32_t) {
    if (!left || !right) return keErrorCode_NullParam;
    if (int rc = _IsValidDevice()) return rc;
    std::lock_guard<std::recursive_mutex> g(m_DeviceLock);
    if (m_bCapturing) {
        QxLogUtils::PrintLog(1, "%s Capturing", "GetImage");
        return keErrorCode_Busy;
    }
    if (int rc = _SwitchDebugMode(_SingleShotWorkMode())) return rc;
    // The result is not checked, so the shot goes on even if the sensor refuses this command.
    if (m_nProjectType == 3) {
        const uint32_t imagesOnly = 0;
        _SendLogisticsSpecialCommand(kLogisticsShotKind, &imagesOnly, 4);
    }
    // The sensor's own stereo parameters go with this shot; a failed read
    // keeps the cached matrix.
    double q[16];
    std::memcpy(q, m_dQMatrix, sizeof(q));
    QueryOriQMatrix(q);
    m_FrameParam.UpdateQMatrix(q);
    m_FrameParam.SetFixedDisparity(GetParallaxOffset(nullptr));
    CQxRef<IQxDataBlock> block;
    int rc = _GetOutputData(-1, block.put(), true);
    if (rc != 0 || !block) return rc;
    CQxRef<IQxSurface> l, r;
    auto* base = dynamic_cast<IQxBaseDataBlock*>(block.get());
    if (!base || !base->QuerySurface(l.put(), r.put()) || !l || !r) {
        // A frame without its image pair is no image: the caller gets a code,
        // never a success with nothing handed out.
        QxLogUtils::PrintLog(1, "GetImage: Frame Without Image Pair");
        return keErrorCode_NoSurface;
    }
    if (m_eLeftImageType != keLvImageType_Mono8) {
        // A colour left sensor: its image colours the laser points. Filling it
        // to the sensor size and mapping it into the calibration ROI needs the
        // calibration map, which this device does not hold; it is kept as sent.
        std::lock_guard<std::mutex> sg(m_SurfaceLock);
        // The reference must be taken before detach empties l. m_pColorSurface has a lock of its
        // own, apart from m_DeviceLock.
        m_pColorSurface = l;
    }
    *left = l.detach();
    *right = r.detach();
    return 0;
}

int CQxXilinxLumoDevice::GetRGBImage(IQxSurface** image) {
    if (!image) return keErrorCode_InvalidParam;
    *image = nullptr;
    if (int rc = _SwitchDebugMode(2)) return rc;
    CQxRef<IQxMemBlock> reply;
    // The register address itself is the 4-byte payload; the reply comes as a memory block, since
    // the image has no fixed descriptor size here.
    const uint32_t address = QxDevReg::kRGBImage.nAddress;
    int rc = m_pCmdExecuter->GetCustomMsg(keXilinxCommand_ReadRegister, &address, 4, reply.put());
    // Success without a reply block is turned into -1, so the caller does not take it for an
    // image.
    if (rc != 0 || !reply) return rc ? rc : -1;
    uint32_t frameIndex = 0;
    // Success is judged by whether an image was stored in the output, which was cleared at the
    // start for this test. The frame index is not passed on.
    _OnOutputCenterImage(reply.get(), image, frameIndex);
    return *image ? 0 : -1;
}
