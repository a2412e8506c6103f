// Settings of an opened sensor, part two: switches and modes, stereo
// parameters, trigger, the sensor's own network settings, the hardware
// objects made on first query and the raw command channels.
#include <cstring>
#include <vector>

#include "device/QxXilinxLumoDevice.h"
#include "device/QxXilinxLumoDeviceRegOps.h"
#include "kernel/QxLogUtils.h"
#include "link/QxNetWorkUtils.h"

namespace {

using namespace QxDevReg;

// Capability bits tested here.
constexpr uint32_t kCapLowPower = 0x00004000;
// These bits are tested against the cached m_sCapability, so the support queries below send no
// command.
constexpr uint32_t kCapBin = 0x00008000;
constexpr uint32_t kCapBiphaseEncoder = 0x00020000;
constexpr uint32_t kCapIntensity = 0x00040000;
constexpr uint32_t kCapAsyncRGBD = 0x00100000;

// Network-configuration sub-operations.
constexpr uint16_t kNetSetMAC = 2, kNetSetIPType = 5, kNetSetIPConfig = 7, kNetQueryIPConfig = 8;

}  // namespace

// ---------------------------------------------------------------- switches and modes

int CQxXilinxLumoDevice::EnableOriPoint(uint8_t on) {
    QX_REG(QxReg::SetFlag(*m_pCmdExecuter, QxDevReg::kOriPoint, on));
}
uint8_t CQxXilinxLumoDevice::IsOnlyResult(int* code) {
    // QX_REG_CODE supplies the return, as QX_REG does, for methods that return the value itself
    // and report errors through code. A returned 0 means off only when code shows no error.
    QX_REG_CODE(code, QxReg::GetFlag(*m_pCmdExecuter, kOnlyResult, code));
}
bool CQxXilinxLumoDevice::IsSupportLowPower() { return (m_sCapability & kCapLowPower) != 0; }
// IsSupportLowPower is not consulted here; a caller that cares must ask it first.
int CQxXilinxLumoDevice::EnableLowPowerMode(uint8_t on) { QX_REG(QxReg::SetFlag(*m_pCmdExecuter, kLowPowerMode, on)); }
int CQxXilinxLumoDevice::IsEnableLowPowerMode(uint8_t& on) {
    QX_REG(QxReg::GetLowByteInto(*m_pCmdExecuter, kLowPowerMode, on));
}
int CQxXilinxLumoDevice::EnterLowPowerDuration(double d) {
    QX_REG(QxReg::SetValue(*m_pCmdExecuter, kLowPowerDuration, d));
}
int CQxXilinxLumoDevice::GetLowPowerIntervalDurataion(double& d) {
    QX_REG(QxReg::GetInto(*m_pCmdExecuter, kLowPowerDuration, d));
}
int CQxXilinxLumoDevice::SetLowPowerLevel(int level) {
    QX_REG(QxReg::SetValue(*m_pCmdExecuter, kLowPowerLevel, level));
}
int CQxXilinxLumoDevice::GetLowPowerLevel(int& level) {
    QX_REG(QxReg::GetInto(*m_pCmdExecuter, kLowPowerLevel, level));
}

// Turning on only the first flag sends {0, 1}, turning on only the second sends {1, 0}. The order
// must not be swapped to match the parameters.
int CQxXilinxLumoDevice::EnableGaussModeEx(uint8_t a, uint8_t b) {
    const uint32_t rec[2] = {b, a};  // the second flag travels first
    QX_REG(QxReg::SetBytes(*m_pCmdExecuter, Wide(kGaussDenoise), rec));
}
// Either pointer may be null if the caller wants just one flag. After a failed read neither output
// is changed.
int CQxXilinxLumoDevice::IsEnableGaussModeEx(uint8_t* a, uint8_t* b) {
    if (int rc = _IsValidDevice()) return rc;
    uint32_t v = 0;
    int rc = QxReg::GetInto(*m_pCmdExecuter, kGaussDenoise, v);
    if (rc == 0) {
        // Two bits count for each flag: bits 0 and 2 for the first, bits 1 and 3 for the second. A
        // value of 4 sets only the first, 8 only the second, and 6 sets both.
        if (a) *a = (v & 0x5) != 0;
        if (b) *b = (v & 0xA) != 0;
    }
    return rc;
}
// Uses the same descriptor as EnableGaussModeEx, so the two settings are not independent of each
// other.
int CQxXilinxLumoDevice::EnableDenoise(uint8_t on) { QX_REG(QxReg::SetFlag(*m_pCmdExecuter, kGaussDenoise, on)); }
uint8_t CQxXilinxLumoDevice::IsEnableDenoise() {
    // The macro wants a code pointer and this method has none to offer. A failed read therefore
    // cannot be told from a switched-off filter.
    int* none = nullptr;
    QX_REG_CODE(none, QxReg::GetFlag(*m_pCmdExecuter, kGaussDenoise, nullptr));
}
int CQxXilinxLumoDevice::SwapLRSensor(uint8_t on) { QX_REG(QxReg::SetFlag(*m_pCmdExecuter, kSwapLR, on)); }
uint8_t CQxXilinxLumoDevice::IsSwapLRSensor(int* code) {
    QX_REG_CODE(code, QxReg::GetFlag(*m_pCmdExecuter, kSwapLR, code));
}
int CQxXilinxLumoDevice::VerticalFlipLRSensor(uint8_t on) {
    QX_REG(QxReg::SetFlag(*m_pCmdExecuter, kVerticalFlip, on));
}
uint8_t CQxXilinxLumoDevice::IsVerticalFlipLRSensor(int* code) {
    QX_REG_CODE(code, QxReg::GetFlag(*m_pCmdExecuter, kVerticalFlip, code));
}
int CQxXilinxLumoDevice::EnableAccelerator(uint8_t on) { QX_REG(QxReg::SetFlag(*m_pCmdExecuter, kAccelerator, on)); }
int CQxXilinxLumoDevice::EnableDynamicROI(uint8_t on) { QX_REG(QxReg::SetFlag(*m_pCmdExecuter, kDynamicROI, on)); }
uint8_t CQxXilinxLumoDevice::IsEnableDynamicROI(int* code) {
    QX_REG_CODE(code, QxReg::GetLowByte(*m_pCmdExecuter, kDynamicROI, code));
}
// Only the post-frame register: the colour search range has its own setter.
int CQxXilinxLumoDevice::SetPostFrameNum(uint32_t v) { QX_REG(QxReg::SetValue(*m_pCmdExecuter, kPostFrameNum, v)); }
int CQxXilinxLumoDevice::GetPostFrameNum(uint32_t& v) { QX_REG(QxReg::GetInto(*m_pCmdExecuter, kPostFrameNum, v)); }
int CQxXilinxLumoDevice::SetFineTune(float v) { QX_REG(QxReg::SetValue(*m_pCmdExecuter, kFineTune, v)); }
int CQxXilinxLumoDevice::GetFineTune(float& v) { QX_REG(QxReg::GetInto(*m_pCmdExecuter, kFineTune, v)); }
int CQxXilinxLumoDevice::SetSpeedMode(uint32_t v) { QX_REG(QxReg::SetValue(*m_pCmdExecuter, kSpeedMode, v)); }
int CQxXilinxLumoDevice::GetSpeedMode(uint32_t& v) { QX_REG(QxReg::GetInto(*m_pCmdExecuter, kSpeedMode, v)); }
int CQxXilinxLumoDevice::SetSpeedCoe(float v) { QX_REG(QxReg::SetValue(*m_pCmdExecuter, kSpeedCoe, v)); }
int CQxXilinxLumoDevice::GetSpeedCoe(float& v) { QX_REG(QxReg::GetInto(*m_pCmdExecuter, kSpeedCoe, v)); }
int CQxXilinxLumoDevice::SetRGBMaxSearchRng(uint32_t v) {
    QX_REG(QxReg::SetValue(*m_pCmdExecuter, kRGBMaxSearchRng, v));
}
int CQxXilinxLumoDevice::SetRGBDOffsetDistance(float v) {
    QX_REG(QxReg::SetValue(*m_pCmdExecuter, kRGBDOffsetDistance, v));
}
int CQxXilinxLumoDevice::GetRGBDOffsetDistance(float& v) {
    QX_REG(QxReg::GetInto(*m_pCmdExecuter, kRGBDOffsetDistance, v));
}
int CQxXilinxLumoDevice::EnableOutputLaserLine(uint8_t on) {
    QX_REG(QxReg::SetFlag(*m_pCmdExecuter, kOutputLaserLine, on));
}
uint8_t CQxXilinxLumoDevice::IsEnableOutputLaserLine(int* code) {
    QX_REG_CODE(code, QxReg::GetFlag(*m_pCmdExecuter, kOutputLaserLine, code));
}
int CQxXilinxLumoDevice::EnableOutputCoalData(uint8_t on) {
    QX_REG(QxReg::SetFlag(*m_pCmdExecuter, kOutputCoalData, on));
}
uint8_t CQxXilinxLumoDevice::IsEnableOutputCoalData(int* code) {
    QX_REG_CODE(code, QxReg::GetFlag(*m_pCmdExecuter, kOutputCoalData, code));
}
uint8_t CQxXilinxLumoDevice::QueryStreamStatus(int* code) {
    QX_REG_CODE(code, QxReg::GetFlag(*m_pCmdExecuter, QxDevReg::kStreamRunning, code));
}
int CQxXilinxLumoDevice::SetGraySource(EQxGrayValueSource s) {
    QX_REG(QxReg::SetValue(*m_pCmdExecuter, kGraySource, s));
}
int CQxXilinxLumoDevice::GetGraySource(EQxGrayValueSource& s) {
    QX_REG(QxReg::GetInto(*m_pCmdExecuter, kGraySource, s));
}
int CQxXilinxLumoDevice::GetEncoderStatus(uint32_t* values) {
    // The descriptor sets how many bytes arrive, so the caller's array must be large enough for
    // the whole register.
    if (!values) return keErrorCode_NullParam;
    QX_REG(QxReg::GetBytes(*m_pCmdExecuter, kEncoderStatus, values));
}
int CQxXilinxLumoDevice::RotateMap(uint8_t on) { QX_REG(QxReg::SetFlag(*m_pCmdExecuter, kRotateMap, on)); }
// Written out instead of using QX_REG_CODE because code is unsigned here. The error is collected
// in a local int and converted at the end.
uint8_t CQxXilinxLumoDevice::IsRotateMap(uint32_t* code) {
    int rc = 0;
    uint8_t v = 0;
    // The register is read only on a valid device; otherwise v stays 0 and rc carries the reason.
    if ((rc = _IsValidDevice()) == 0) v = QxReg::GetFlag(*m_pCmdExecuter, kRotateMap, &rc);
    if (code) *code = uint32_t(rc);
    return v;
}
bool CQxXilinxLumoDevice::IsSupportIntensityData() { return (m_sCapability & kCapIntensity) != 0; }
bool CQxXilinxLumoDevice::IsSupportAsyncRGBD() { return (m_sCapability & kCapAsyncRGBD) != 0; }

// The value goes through the laser algorithm object, not through a register of this class. A
// device without that object answers that the function is not supported.
int CQxXilinxLumoDevice::SetLaserParam(uint32_t value) {
    return m_pLaserAlgo ? m_pLaserAlgo->SetLinePDMinGap(value) : keErrorCode_NotSupported;
}
int CQxXilinxLumoDevice::GetLaserParam(uint32_t& value) {
    if (!m_pLaserAlgo) return keErrorCode_NotSupported;
    // Starts at 0 so that the return is defined even if the getter stores a code only on failure.
    int err = 0;
    value = m_pLaserAlgo->GetLinePDMinGap(&err);
    return err;
}

// Only stores the flag in this object; no command goes to the sensor.
int CQxXilinxLumoDevice::EnableTransPicMode(uint8_t on) {
    m_nTransPicMode = on;
    return 0;
}

// Translates the working mode to the sensor's own number. Modes other than the two named ones fall
// to 2, as does laser with image when only original images are wanted.
int CQxXilinxLumoDevice::SwitchImageDataMode(EQxLvEyeDataWorkMode mode) {
    if (int rc = _IsValidDevice()) return rc;
    uint32_t value = mode == keLvEyeDataWorkMode_Laser           ? 1
                     : mode == keLvEyeDataWorkMode_LaserAndImage ? (m_bOnlyOriImage ? 2 : 5)
                                                                 : 2;
    // Original-picture mode is an extra bit on top of the mode number: laser with image goes from
    // 5 to 0x15.
    if (m_pDebugInterface && m_pDebugInterface->IsEnableOriPicMode()) value |= 0x10;
    return QxReg::SetValue(*m_pCmdExecuter, QxDevReg::kImageDataMode, value);
}

// ---------------------------------------------------------------- stereo parameters

int CQxXilinxLumoDevice::GetQMatrix(double* q) {
    // Answers from the cache without a device check. QueryOriQMatrix is the call that reads the
    // matrix from the sensor.
    if (!q) return keErrorCode_NullParam;
    std::memcpy(q, m_dQMatrix, sizeof(m_dQMatrix));
    return 0;
}

// Writes the normal matrix register in either mode. The cache follows only after the sensor has
// accepted the matrix.
int CQxXilinxLumoDevice::SetQMatrix(const double* q) {
    if (!q) return keErrorCode_NullParam;
    if (int rc = _IsValidDevice()) return rc;
    int rc = QxReg::SetBytes(*m_pCmdExecuter, QxDevReg::kQMatrix, q);
    // In bin calibration the cache holds the bin-mode matrix.
    if (rc == 0 && !_IsBinCalib()) std::memcpy(m_dQMatrix, q, sizeof(m_dQMatrix));
    return rc;
}

int CQxXilinxLumoDevice::SetParallaxOffset(uint32_t value) {
    if (int rc = _IsValidDevice()) return rc;
    int rc = QxReg::SetValue(*m_pCmdExecuter, QxDevReg::kFixedDisparity, value);
    // The cached disparity follows the same rule as the matrix in SetQMatrix: in bin calibration
    // it belongs to the bin registers and must not be overwritten with the normal value.
    if (rc == 0 && !_IsBinCalib()) m_pDeviceInfo->nFixedDisparity = value;
    return rc;
}

int CQxXilinxLumoDevice::GetParallaxOffset(int* code) {
    // Reads the normal disparity register, not the cached nFixedDisparity, which EnableBinMode may
    // have filled from the bin register.
    QX_REG_CODE(code, QxReg::GetValue<int32_t>(*m_pCmdExecuter, QxDevReg::kFixedDisparity, code));
}

bool CQxXilinxLumoDevice::IsSupportBin() { return (m_sCapability & kCapBin) != 0; }

// Switches the mode, then reloads the matrix and disparity that belong to it, and finally sends
// the windows again. The later steps depend on the sensor having accepted the switch, so a refusal
// ends the method with the caches unchanged.
int CQxXilinxLumoDevice::EnableBinMode(uint8_t on) {
    if (int rc = _IsValidDevice()) return rc;
    if (int rc = QxReg::SetFlag(*m_pCmdExecuter, QxDevReg::kBinMode, on)) return rc;
    // Must be stored before _IsBinCalib is asked, so that the choice of registers below is made
    // with the new mode in place.
    m_bBinMode = on;
    const bool bin = _IsBinCalib();
    // Only this read decides the return code. The results of the disparity read and of setting the
    // windows are not passed on.
    int rc = QxReg::GetBytes(*m_pCmdExecuter, bin ? QxDevReg::kBinQMatrix : QxDevReg::kQMatrix, m_dQMatrix);
    QxReg::GetInto(*m_pCmdExecuter, bin ? QxDevReg::kBinFixedDisparity : QxDevReg::kFixedDisparity,
                   m_pDeviceInfo->nFixedDisparity);
    SQxLvROIRect roi[2];
    // Copied first because SetDetectROI ends by reloading both cached pairs. The calibration pair
    // is used when the calibration ROI is on, otherwise the sensor pair.
    std::memcpy(roi, m_bEnableCalibROI ? m_sCalibROI : m_sDetectROI, sizeof(roi));
    SetDetectROI(roi[0], roi[1]);
    return rc;
}

// Answers from the flag EnableBinMode stored. On a sensor with the capability code is not written,
// so the caller should set it to 0 beforehand.
uint8_t CQxXilinxLumoDevice::IsEnableBinMode(int* code) {
    if (m_sCapability & kCapBin) return m_bBinMode;
    if (code) *code = keErrorCode_CapabilityNotSupported;
    return 0;
}

int CQxXilinxLumoDevice::ResetCalibMatrix(const double m[4][4]) {
    // An array parameter is really a pointer, so null is possible and has to be tested.
    if (!m) return keErrorCode_NullParam;
    // The matrix must not change under a running capture. GetCalibMatrix has no such test and may
    // be called meanwhile.
    if (m_bCapturing) return keErrorCode_Busy;
    QX_REG(QxReg::SetBytes(*m_pCmdExecuter, QxDevReg::kCalibMatrix, m));
}

int CQxXilinxLumoDevice::GetCalibMatrix(double m[4][4]) {
    if (!m) return keErrorCode_NullParam;
    QX_REG(QxReg::GetBytes(*m_pCmdExecuter, QxDevReg::kCalibMatrix, m));
}

int CQxXilinxLumoDevice::ClearCalibMatrix() {
    // Clearing means writing the identity through ResetCalibMatrix, so it is refused during
    // capture as well.
    double identity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    return ResetCalibMatrix(identity);
}

// ---------------------------------------------------------------- trigger

int CQxXilinxLumoDevice::SetTriggerMode(uint32_t mode) { QX_REG(QxReg::SetValue(*m_pCmdExecuter, kTriggerMode, mode)); }
int CQxXilinxLumoDevice::GetTriggerMode(uint32_t& mode) { QX_REG(QxReg::GetInto(*m_pCmdExecuter, kTriggerMode, mode)); }
// A software trigger is a command without payload, not a register write.
int CQxXilinxLumoDevice::Trigger() { QX_REG(m_pCmdExecuter->SetCustomMsg(keXilinxCommand_SoftTrigger, nullptr, 0)); }

// Delay kinds 2 and 3 share one register, kind 9 has its own.
static const SQxRegDesc* TriggerDelayReg(uint32_t kind) {
    // The callers treat a null result as an unsupported kind and return before contacting the
    // device. Since 2 and 3 share a register, a delay set for kind 2 is also what kind 3 reads
    // back.
    if (kind == 2 || kind == 3) return &kTriggerDelay;
    if (kind == 9) return &kTriggerDelay9;
    return nullptr;
}
int CQxXilinxLumoDevice::SetTriggerDelay(uint32_t kind, uint32_t delay) {
    const SQxRegDesc* r = TriggerDelayReg(kind);
    if (!r) return keErrorCode_NotSupported;
    QX_REG(QxReg::SetValue(*m_pCmdExecuter, *r, delay));
}
int CQxXilinxLumoDevice::GetTriggerDelay(uint32_t kind, uint32_t& delay) {
    const SQxRegDesc* r = TriggerDelayReg(kind);
    if (!r) return keErrorCode_NotSupported;
    QX_REG(QxReg::GetInto(*m_pCmdExecuter, *r, delay));
}
int CQxXilinxLumoDevice::TriggerPolar(uint8_t on) { QX_REG(QxReg::SetBool(*m_pCmdExecuter, kTriggerPolar, on)); }
bool CQxXilinxLumoDevice::GetTriggerPolar(int* code) {
    // Only the exact value 1 counts as on; other values, and a failed read that yields 0, give
    // false.
    QX_REG_CODE(code, QxReg::GetValue<uint32_t>(*m_pCmdExecuter, kTriggerPolar, code) == 1);
}
int CQxXilinxLumoDevice::SetTriggerDivCoe(uint32_t v) { QX_REG(QxReg::SetValue(*m_pCmdExecuter, kTriggerDivCoe, v)); }
int CQxXilinxLumoDevice::GetTriggerDivCoe(uint32_t& v) { QX_REG(QxReg::GetInto(*m_pCmdExecuter, kTriggerDivCoe, v)); }
int CQxXilinxLumoDevice::IgnoreExtSignal(uint8_t on) {
    // Logged before the write, so the line shows what was requested and not that the sensor
    // accepted it. EnableHwExtEn does the same.
    QxLogUtils::PrintLog(3, "Ignore Ext Signal Status %d", int(on));
    QX_REG(QxReg::SetBool(*m_pCmdExecuter, kIgnoreExtSignal, on));
}
uint32_t CQxXilinxLumoDevice::IsIgnoreExtSignal(int* code) {
    // The register word is returned as it is, not reduced to 0 or 1, in contrast to
    // GetTriggerPolar.
    QX_REG_CODE(code, QxReg::GetValue<uint32_t>(*m_pCmdExecuter, kIgnoreExtSignal, code));
}
int CQxXilinxLumoDevice::EnableHwExtEn(uint8_t on) {
    QxLogUtils::PrintLog(3, "Enable Hardware Enable Status %d", int(on));
    QX_REG(QxReg::SetBool(*m_pCmdExecuter, kHwExtEn, on));
}
uint32_t CQxXilinxLumoDevice::IsEnableHwExtEn(int* code) {
    QX_REG_CODE(code, QxReg::GetValue<uint32_t>(*m_pCmdExecuter, kHwExtEn, code));
}
int CQxXilinxLumoDevice::GenSoftExtEn(uint8_t on) { QX_REG(QxReg::SetBool(*m_pCmdExecuter, kSoftExtEn, on)); }
int CQxXilinxLumoDevice::SwapTriggerSignal(uint8_t on) { QX_REG(QxReg::SetBool(*m_pCmdExecuter, kSwapTrigger, on)); }
uint32_t CQxXilinxLumoDevice::IsSwapTriggerSignal(int* code) {
    QX_REG_CODE(code, QxReg::GetValue<uint32_t>(*m_pCmdExecuter, kSwapTrigger, code));
}
bool CQxXilinxLumoDevice::IsSupportBiphaseEncoder() { return (m_sCapability & kCapBiphaseEncoder) != 0; }
int CQxXilinxLumoDevice::SetEnInPointSignal(uint32_t v) {
    QX_REG(QxReg::SetValue(*m_pCmdExecuter, kEnInPointSignal, v));
}
int CQxXilinxLumoDevice::GetEnInPointSignal(uint32_t& v) {
    QX_REG(QxReg::GetInto(*m_pCmdExecuter, kEnInPointSignal, v));
}

// ---------------------------------------------------------------- network settings

int CQxXilinxLumoDevice::_NetConfig(const void* payload, uint32_t length) {
    // Common path of the network settings. The payload must begin with the 16-bit sub-operation;
    // the arguments that follow depend on it.
    QX_REG(m_pCmdExecuter->SetCustomMsg(keXilinxCommand_NetConfig, payload, length));
}

// Sends the new address to the sensor, then brings the host's ARP table and the stored address
// texts into line with it. The order matters: the old address is taken from those texts, so
// ChangeEtherInfo must come last.
int CQxXilinxLumoDevice::ConfigIP(const unsigned char* address, const unsigned char* mask,
                                  const unsigned char* gateway) {
    if (!address || !mask || !gateway) return keErrorCode_NullParam;
    // Layout without gaps: 2 bytes operation, 4 bytes fixed value, then three addresses of 4
    // bytes, 18 in all. The fields are copied one by one because a plain struct would normally pad
    // after the 16-bit field.
    uint8_t msg[18];
    const uint16_t op = kNetSetIPConfig;
    const uint32_t one = 1;
    std::memcpy(msg, &op, 2);
    std::memcpy(msg + 2, &one, 4);
    std::memcpy(msg + 6, address, 4);
    std::memcpy(msg + 10, mask, 4);
    std::memcpy(msg + 14, gateway, 4);
    int rc = _NetConfig(msg, sizeof(msg));
    // If the device was not open nothing was sent, so the host's ARP table must stay as it is.
    if (rc == keErrorCode_DeviceNotOpened) return rc;
    // Renew the host's ARP entry on the card the sensor was reached through,
    // whatever the sensor answered; both texts must be valid first.
    uint8_t oldIp[4], mac[6];
    const SQxNetCardInfo& card = m_pDeviceInfo->sNetCard;
    // These conditions also do work: the conversions fill oldIp and mac, which are used below only
    // if both succeeded.
    if (card.szName[0] && QxNetWorkUtils::IPString2Byte(m_pDeviceInfo->szEthIP, oldIp) &&
        QxNetWorkUtils::MACString2Byte(m_pDeviceInfo->szEthMAC, mac)) {
        // The old address is released before the same MAC is bound to the new one. The results are
        // not checked and do not affect the return code.
        QxNetWorkUtils::ARPUnBind(card, oldIp, mac);
        QxNetWorkUtils::ARPBind(card, address, mac);
    }
    // The stored texts change only when the sensor reported success.
    if (rc == 0) ChangeEtherInfo(address);
    return rc;
}

// Updates only the stored texts, in both address fields, and sends nothing. ConfigIP uses szEthIP
// as the old address on its next call, so the text must match the sensor.
int CQxXilinxLumoDevice::ChangeEtherInfo(const unsigned char* address) {
    if (!address) return keErrorCode_NullParam;
    QxNetWorkUtils::IPByte2String(address, m_pDeviceInfo->szEthIP, sizeof(m_pDeviceInfo->szEthIP));
    QxNetWorkUtils::IPByte2String(address, m_pDeviceInfo->szIP, sizeof(m_pDeviceInfo->szIP));
    return 0;
}

// Reply of the address query: uint32 IP type, address, mask, gateway.
int CQxXilinxLumoDevice::QueryIPConfig(unsigned char* address, unsigned char* mask, unsigned char* gateway) {
    if (int rc = _IsValidDevice()) return rc;
    // The sub-operation is followed by a zero 16-bit word, making a 4-byte request.
    const uint16_t msg[2] = {kNetQueryIPConfig, 0};
    uint8_t reply[16];
    int rc = QxReg::GetReply(*m_pCmdExecuter, keXilinxCommand_NetConfig, msg, sizeof(msg), reply, sizeof(reply));
    if (rc != 0) return rc;
    // Bytes 0 to 3 hold the IP type, so the addresses start at 4. Each output is optional, and
    // none is written when the query fails.
    if (address) std::memcpy(address, reply + 4, 4);
    if (mask) std::memcpy(mask, reply + 8, 4);
    if (gateway) std::memcpy(gateway, reply + 12, 4);
    return 0;
}

EQxLvEthernetEyeIPType CQxXilinxLumoDevice::GetIPType() {
    if (_IsValidDevice()) return EQxLvEthernetEyeIPType{};
    const uint16_t msg[2] = {kNetQueryIPConfig, 0};
    uint32_t type = 0;
    // Sends the same query as QueryIPConfig but takes only the leading type word. A failure is
    // reported as type 0, the same value a closed device gives, so the caller cannot tell an error
    // from a real type 0.
    if (QxReg::GetReply(*m_pCmdExecuter, keXilinxCommand_NetConfig, msg, sizeof(msg), &type, 4) != 0) type = 0;
    return EQxLvEthernetEyeIPType(type);
}

int CQxXilinxLumoDevice::ConfigMAC(const unsigned char* mac) {
    if (!mac) return keErrorCode_NullParam;
    // 2 bytes operation plus 6 bytes MAC address.
    uint8_t msg[8];
    const uint16_t op = kNetSetMAC;
    std::memcpy(msg, &op, 2);
    std::memcpy(msg + 2, mac, 6);
    return _NetConfig(msg, sizeof(msg));
}

int CQxXilinxLumoDevice::WriteMACAddress(const unsigned char* mac) { return ConfigMAC(mac); }

int CQxXilinxLumoDevice::ConfigIPType(EQxLvEthernetEyeIPType type) {
    // The 32-bit type starts at offset 2, directly after the operation; copying it bytewise avoids
    // an unaligned write.
    uint8_t msg[6];
    const uint16_t op = kNetSetIPType;
    const uint32_t t = uint32_t(type);
    std::memcpy(msg, &op, 2);
    std::memcpy(msg + 2, &t, 4);
    return _NetConfig(msg, sizeof(msg));
}

// ---------------------------------------------------------------- hardware objects

bool CQxXilinxLumoDevice::QuerySwingDevice(IQxSwingMotorDevice** out) { return m_pSwingMotor.CopyTo(out); }
// The queries in this group hand out objects the device already holds and create nothing. The
// result tells whether there was one to hand out.
bool CQxXilinxLumoDevice::QueryRGBCamera(IQxRGBCamera** out) { return m_pRGBCamera.CopyTo(out); }
bool CQxXilinxLumoDevice::QueryHardwareLaserAlgo(IQxHardwareLaserAlgo** out) { return m_pLaserAlgo.CopyTo(out); }
bool CQxXilinxLumoDevice::QueryHardwareStatusInfo(IQxHardwareStatusInfo** out) { return m_pStatusInfo.CopyTo(out); }
bool CQxXilinxLumoDevice::QueryAppDataStore(IQxDeviceAppDataStore** out) { return m_pAppDataStore.CopyTo(out); }
bool CQxXilinxLumoDevice::QueryDebugInterface(IQxDeviceDebugInterface** out) { return m_pDebugInterface.CopyTo(out); }
bool CQxXilinxLumoDevice::QueryCalibDataOpera(IQxDeviceCalibDataOpera** out) { return m_pCalibDataOpera.CopyTo(out); }
bool CQxXilinxLumoDevice::QueryHardwareLaserLight(IQxHardwareLaserLight** out) { return m_pLaserLight.CopyTo(out); }
bool CQxXilinxLumoDevice::QueryHardwareStrobeLaser(IQxHardwareStrobeLaser** out) { return m_pStrobeLaser.CopyTo(out); }

// Makes an object on its first query and keeps it in member for later ones. If creation is
// impossible or fails, member stays empty and the next query tries again.
template <class T, class Make>
bool CQxXilinxLumoDevice::_QueryLazy(CQxRef<T>& member, T** out, Make&& make) {
    if (!out) return false;
    // Two first queries on different threads must not both make the object.
    std::lock_guard<std::mutex> g(m_LazyLock);
    IQxDeviceHardwareFactory* hw = QxDeviceServices::GetHardwareFactory();
    // Creation needs both the factory and the command channel, since the new object is built on
    // that channel. An object made earlier is still handed out when either is missing.
    if (!member && hw && m_pCmdExecuter) make(*hw, member.put());
    return member.CopyTo(out);
}

bool CQxXilinxLumoDevice::QueryProductInterface(IQxLumotrixProductInterface** out) {
    // The lambda contributes only the factory call; locking, the test for an existing object and
    // handing it out are done in _QueryLazy. The two queries below follow the same pattern.
    return _QueryLazy(m_pProductInterface, out, [this](IQxDeviceHardwareFactory& hw, IQxLumotrixProductInterface** o) {
        hw.CreateProductInterface(m_pCmdExecuter.get(), o);
    });
}
bool CQxXilinxLumoDevice::QueryFileSystemOpera(IQxInnerFileSystemOpera** out) {
    return _QueryLazy(m_pFileSystem, out, [this](IQxDeviceHardwareFactory& hw, IQxInnerFileSystemOpera** o) {
        hw.CreateFileSystemOpera(m_pCmdExecuter.get(), o);
    });
}
bool CQxXilinxLumoDevice::QuerySensorInterface(IQxDeviceSensorInterface** out) {
    return _QueryLazy(m_pSensorInterface, out, [this](IQxDeviceHardwareFactory& hw, IQxDeviceSensorInterface** o) {
        hw.CreateSensorInterface(m_pCmdExecuter.get(), o);
    });
}

// ---------------------------------------------------------------- raw channels

int CQxXilinxLumoDevice::SendEyeCmd(int command, const unsigned char* data, int length, unsigned char* reply,
                                    int replyCapacity) {
    // A negative length must be stopped here, because the conversion to uint32_t below would turn
    // it into a huge size.
    if (length < 0 || (length > 0 && !data)) return keErrorCode_InvalidParam;
    if (int rc = _IsValidDevice()) return rc;
    // Without a reply buffer the command is only sent, and the return code is that of the sending.
    if (!reply) return m_pCmdExecuter->SetCustomMsg(uint32_t(command), data, uint32_t(length));
    // A negative capacity counts as 0, so only an empty reply is accepted then.
    const uint32_t capacity = replyCapacity > 0 ? uint32_t(replyCapacity) : 0;
    return QxReg::WithReply(*m_pCmdExecuter, uint32_t(command), data, uint32_t(length),
                            [&](const uint8_t* bytes, uint32_t size) {
                                // A reply that does not fit is refused, not cut.
                                if (size > capacity) return int(keErrorCode_ResponseLengthMismatch);
                                // The number of bytes copied is not reported, so the caller must
                                // know the reply size of the command it sends.
                                if (size) std::memcpy(reply, bytes, size);
                                return 0;
                            });
}

int CQxXilinxLumoDevice::SendDataToPeta(const unsigned char* data, uint32_t length) {
    // Null is accepted only with length 0, which sends an empty message.
    if (length && !data) return keErrorCode_NullParam;
    QX_REG(m_pCmdExecuter->SetCustomMsg(keXilinxCommand_SendToPetaLinux, data, length));
}

int CQxXilinxLumoDevice::ActivePetaLinux(uint8_t flag) {
    // The flag is widened because the command carries a 32-bit word.
    const uint32_t v = flag;
    QX_REG(m_pCmdExecuter->SetCustomMsg(keXilinxCommand_ActivePetaLinux, &v, 4));
}

int CQxXilinxLumoDevice::ActivePSChannel(uint8_t flag) {
    // The leading 2 marks this message as the channel switch; SendCustomTransData uses the same
    // command with a leading 1.
    const uint32_t msg[2] = {2, flag};
    QX_REG(m_pCmdExecuter->SetCustomMsg(keXilinxCommand_PSChannel, msg, sizeof(msg)));
}

// Sends the data in pieces over one command. The second word gives the stage: 1 announces the
// total length, 2 carries a piece with its offset and size, 3 ends the transfer. With length 0
// only the first and last messages are sent.
int CQxXilinxLumoDevice::SendCustomTransData(const unsigned char* data, uint32_t length) {
    if (length && !data) return keErrorCode_NullParam;
    if (int rc = _IsValidDevice()) return rc;
    IQxDeviceCmdChannel& ch = *m_pCmdExecuter;
    const uint32_t begin[3] = {1, 1, length};
    if (int rc = ch.SetCustomMsg(keXilinxCommand_PSChannel, begin, sizeof(begin))) return rc;
    // One buffer serves all pieces: 16 bytes of header plus the largest piece that can occur,
    // which is the whole data when it is shorter than kiPSChunk.
    std::vector<uint8_t> msg(16 + size_t(std::min(length, kiPSChunk)));
    for (uint64_t offset = 0; offset < length;) {
        // The last piece is usually shorter. Data of two full chunks plus 5 bytes gives three
        // messages, the third with n = 5.
        const uint32_t n = uint32_t(std::min<uint64_t>(kiPSChunk, length - offset));
        const uint32_t head[4] = {1, 2, uint32_t(offset), n};
        std::memcpy(msg.data(), head, 16);
        std::memcpy(msg.data() + 16, data + offset, n);
        // Only 16 + n bytes are sent, because after a short piece the rest of the buffer still
        // holds old data. An error ends the transfer at once, without the closing message.
        if (int rc = ch.SetCustomMsg(keXilinxCommand_PSChannel, msg.data(), 16 + n)) return rc;
        offset += n;
    }
    // Sent only after all pieces were accepted; its result is the result of the whole transfer.
    const uint32_t end[2] = {1, 3};
    return ch.SetCustomMsg(keXilinxCommand_PSChannel, end, sizeof(end));
}
