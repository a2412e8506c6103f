// Settings of an opened sensor: how it exposes and lights the scene. The
// environment presets, multi-rate HDR and low exposure, side capture, the
// capture mode, the trigger delay, anti-reflection, the sensor's own time
// stamp, the laser light (through the swing motor when the sensor has one),
// the colour-image processing switches and the compressed point stream;
// with the laser-line output interval and torn lines, the debug register,
// the RS-485 signal and the laser contrast ratio.
//
// No operation here takes the device lock or looks at the capture state;
// cached members change only after the sensor (or its store) accepted the
// value. Support flags come from the open sequence; setters do not consult
// them unless stated.
#include <cstring>

#include "device/QxXilinxLumoDevice.h"
#include "device/QxXilinxLumoDeviceRegOps.h"
#include "kernel/QxLogUtils.h"

namespace {

using namespace QxDevReg;
using K = IQxDeviceAppDataStore;

// Exposure presets of the detection environments: exposure, gain of both
// image sensors, value of laser-algorithm register 0.
struct SQxEnvPreset {
    uint32_t nExpose, nGain, nAlgo0;
};
constexpr uint32_t kEnvTypes = 2, kEnvLevels = 5;
constexpr SQxEnvPreset s_nEnvParam[kEnvTypes][kEnvLevels] = {
    {{500, 4, 5}, {450, 3, 5}, {350, 2, 10}, {400, 1, 10}, {260, 1, 10}},
    {{500, 2, 3}, {300, 2, 5}, {400, 1, 5}, {200, 1, 3}, {80, 1, 3}},
};

constexpr uint32_t kCapHighFrequenceFallingEdge = 0x10000000;

// The time-stamp counter runs at 100 ticks per time-stamp unit.
constexpr uint64_t kTimeStampDivisor = 100;

}  // namespace

// ---------------------------------------------------------------- detection environment

int CQxXilinxLumoDevice::ConfigDetectEnvLevel(EQxEnvType env, uint32_t level) {
    const uint64_t e = uint64_t(env);
    if (e >= kEnvTypes || level >= kEnvLevels) {
        QxLogUtils::PrintLog(1, "Sensor %s: detection environment %llu level %u refused", m_pDeviceInfo->szIP,
                             static_cast<unsigned long long>(e), level);
        return keErrorCode_InvalidParam;
    }
    const SQxEnvPreset& p = s_nEnvParam[e][level];
    if (int rc = SetExpose(keLvExposeMode_Manual, p.nExpose)) return rc;
    if (int rc = SetCameraGain(1, uint16_t(p.nGain))) return rc;
    if (int rc = SetCameraGain(2, uint16_t(p.nGain))) return rc;
    if (!m_pLaserAlgo) return keErrorCode_NotSupported;
    if (int rc = m_pLaserAlgo->SetAutoRegVal(0, reinterpret_cast<const unsigned char*>(&p.nAlgo0), 4)) return rc;
    m_nDetectEnvLevel[0] = uint32_t(e);
    m_nDetectEnvLevel[1] = level;
    if (!m_pAppDataStore) return keErrorCode_NotSupported;
    return m_pAppDataStore->WriteAppParam(K::keDeviceAppDataParam_DetectEnvLevel, m_nDetectEnvLevel,
                                          sizeof(m_nDetectEnvLevel));
}

int CQxXilinxLumoDevice::GetConfigDetectEnvLevel(SQxEnvLevel& level) {
    static_assert(sizeof(SQxEnvLevel) == sizeof(m_nDetectEnvLevel));
    std::memcpy(&level, m_nDetectEnvLevel, sizeof(level));
    return 0;
}

int CQxXilinxLumoDevice::GetDetectEnvLevelRange(EQxEnvType, SQxLvRange& range) {
    range = {0, int32_t(kEnvLevels - 1)};
    return 0;
}

// ---------------------------------------------------------------- multi-rate HDR and low exposure

int CQxXilinxLumoDevice::EnableMulRateHDR(uint8_t on) {
    int rc = _Checked([&] { return QxReg::SetFlag(*m_pCmdExecuter, kMulRateHDR, on); });
    if (rc == 0) m_bMulRateHDR = on;
    return rc;
}
int CQxXilinxLumoDevice::IsEnableMulRateHDR(uint8_t& on) { return on = m_bMulRateHDR, 0; }
int CQxXilinxLumoDevice::IsSupportMulRate(uint8_t& on) { return on = m_bSupportMulRate, 0; }
int CQxXilinxLumoDevice::SetMulInterRate(uint32_t v) { QX_REG(QxReg::SetValue(*m_pCmdExecuter, kMulInterRate, v)); }
int CQxXilinxLumoDevice::GetMulInterRate(uint32_t& v) { QX_REG(QxReg::GetInto(*m_pCmdExecuter, kMulInterRate, v)); }
int CQxXilinxLumoDevice::SetMulRateCycle(uint32_t v) { QX_REG(QxReg::SetValue(*m_pCmdExecuter, kMulRateCycle, v)); }
int CQxXilinxLumoDevice::GetMulRateCycle(uint32_t& v) { QX_REG(QxReg::GetInto(*m_pCmdExecuter, kMulRateCycle, v)); }
int CQxXilinxLumoDevice::SetLowExpNum(uint32_t v) { QX_REG(QxReg::SetValue(*m_pCmdExecuter, kLowExpNum, v)); }
int CQxXilinxLumoDevice::GetLowExpNum(uint32_t& v) { QX_REG(QxReg::GetInto(*m_pCmdExecuter, kLowExpNum, v)); }

int CQxXilinxLumoDevice::SetHDRConfig(uint32_t rateCycle, uint32_t interRate, uint32_t lowExpNum) {
    // A cycle must hold its low-exposure frames and twice the inter rate.
    if (uint64_t(rateCycle) < uint64_t(lowExpNum) + 2 * uint64_t(interRate)) {
        QxLogUtils::PrintLog(1, "Sensor %s: HDR cycle %u shorter than %u low exposures and 2 x %u", m_pDeviceInfo->szIP,
                             rateCycle, lowExpNum, interRate);
        return keErrorCode_InvalidParam;
    }
    if (int rc = SetMulRateCycle(rateCycle)) return rc;
    if (int rc = SetMulInterRate(interRate)) return rc;
    return SetLowExpNum(lowExpNum);
}

int CQxXilinxLumoDevice::GetHDRConfig(uint32_t& rateCycle, uint32_t& interRate, uint32_t& lowExpNum) {
    if (int rc = GetMulRateCycle(rateCycle)) return rc;
    if (int rc = GetMulInterRate(interRate)) return rc;
    return GetLowExpNum(lowExpNum);
}

int CQxXilinxLumoDevice::EnableLowExp(uint8_t on) {
    int rc = _Checked([&] { return QxReg::SetFlag(*m_pCmdExecuter, kLowExp, on); });
    if (rc == 0) m_bLowExp = on;
    return rc;
}
int CQxXilinxLumoDevice::IsEnableLowExp(uint8_t& on) { return on = m_bLowExp, 0; }
int CQxXilinxLumoDevice::IsSupportLowExp(uint8_t& on) { return on = m_bSupportLowExp, 0; }

// ---------------------------------------------------------------- side capture and capture mode

// The mode is not sent: side capture has one exposure value.
int CQxXilinxLumoDevice::ConfigSideCaptureExpose(EQxLvExposeMode, uint32_t value) {
    int rc = _Checked([&] { return QxReg::SetValue(*m_pCmdExecuter, kSideCaptureExpose, value); });
    if (rc == 0) m_nSideCaptureExpose = value;
    return rc;
}
int CQxXilinxLumoDevice::GetSideCaptureExpose(EQxLvExposeMode& mode, uint32_t& value) {
    mode = keLvExposeMode_Manual;
    value = m_nSideCaptureExpose;
    return 0;
}
int CQxXilinxLumoDevice::EnableSideCapture(uint8_t on) { QX_REG(QxReg::SetFlag(*m_pCmdExecuter, kSideCapture, on)); }
int CQxXilinxLumoDevice::IsEnableSideCapture(uint8_t& on) {
    QX_REG(QxReg::GetLowByteInto(*m_pCmdExecuter, kSideCapture, on));
}
int CQxXilinxLumoDevice::IsSupportSideCapture(uint8_t& on) { return on = m_bSupportSideCapture, 0; }

// A sensor without capture modes is sent nothing; the mode is still kept.
int CQxXilinxLumoDevice::SetCaptureMode(EQxCaptureMode mode) {
    int rc = 0;
    if (m_bSupportCaptureMode) rc = _Checked([&] { return QxReg::SetValue(*m_pCmdExecuter, kCaptureMode, mode); });
    if (rc == 0) m_nCaptureMode = mode;
    return rc;
}
int CQxXilinxLumoDevice::GetCaptureMode(EQxCaptureMode& mode) { return mode = EQxCaptureMode(m_nCaptureMode), 0; }
bool CQxXilinxLumoDevice::IsSupportCaptureMode() { return m_bSupportCaptureMode != 0; }

// ---------------------------------------------------------------- trigger delay and time stamp

int CQxXilinxLumoDevice::SetTrigDelay(uint32_t v) { QX_REG(QxReg::SetValue(*m_pCmdExecuter, kTrigDelay, v)); }
int CQxXilinxLumoDevice::GetTrigDelay(uint32_t& v) { QX_REG(QxReg::GetInto(*m_pCmdExecuter, kTrigDelay, v)); }
int CQxXilinxLumoDevice::IsSupportTrigDelay(uint8_t& on) { return on = m_bSupportTrigDelay, 0; }

int CQxXilinxLumoDevice::EnableTimeStamp(uint8_t on) {
    int rc = _Checked([&] { return QxReg::SetFlag(*m_pCmdExecuter, kTimeStamp, on); });
    if (rc == 0) m_bTimeStamp = on;
    return rc;
}
int CQxXilinxLumoDevice::IsEnableTimeStamp(uint8_t& on) { return on = m_bTimeStamp, 0; }
int CQxXilinxLumoDevice::IsSupportTimeStamp(uint8_t& on) { return on = m_bSupportTimeStamp, 0; }

// Disabled time stamps read as 0 without asking the sensor; otherwise the
// 8-byte counter in time-stamp units.
int CQxXilinxLumoDevice::GetTimeStamp(uint64_t& t) {
    if (!m_bTimeStamp) {
        t = 0;
        return 0;
    }
    uint64_t counter = 0;
    int rc = _Checked([&] { return QxReg::GetInto(*m_pCmdExecuter, kTimeStampCounter, counter); });
    if (rc == 0) t = counter / kTimeStampDivisor;
    return rc;
}

// ---------------------------------------------------------------- anti-reflection

// Anti-reflection needs an enabled swing motor or a strobe the sensor supports.
int CQxXilinxLumoDevice::_AntiReflectGuard() {
    if (m_pSwingMotor && m_pSwingMotor->IsEnable()) return 0;
    uint8_t strobe = 0;
    if (m_pStrobeLaser && m_pStrobeLaser->IsSupportStrobe(strobe) == 0 && strobe) return 0;
    return keErrorCode_NotSupported;
}

#define QX_ANTI_REFLECT(expr)                                \
    do {                                                     \
        if (int guard_ = _AntiReflectGuard()) return guard_; \
        QX_REG(expr);                                        \
    } while (0)

int CQxXilinxLumoDevice::SetAntiReflectGainType(EQxAntiReflectGainType t) {
    QX_ANTI_REFLECT(QxReg::SetValue(*m_pCmdExecuter, kAntiReflectGain, t));
}
int CQxXilinxLumoDevice::GetAntiReflectGainType(EQxAntiReflectGainType& t) {
    QX_ANTI_REFLECT(QxReg::GetInto(*m_pCmdExecuter, kAntiReflectGain, t));
}
int CQxXilinxLumoDevice::SetAntiReflectCmpsDirType(EQxAntiReflectCmpsDirType t) {
    QX_ANTI_REFLECT(QxReg::SetValue(*m_pCmdExecuter, kAntiReflectCmpsDir, t));
}
int CQxXilinxLumoDevice::GetAntiReflectCmpsDirType(EQxAntiReflectCmpsDirType& t) {
    QX_ANTI_REFLECT(QxReg::GetInto(*m_pCmdExecuter, kAntiReflectCmpsDir, t));
}
int CQxXilinxLumoDevice::SetAntiReflectCmpsDot(uint32_t v) {
    QX_ANTI_REFLECT(QxReg::SetValue(*m_pCmdExecuter, kAntiReflectCmpsDot, v));
}
int CQxXilinxLumoDevice::GetAntiReflectCmpsDot(uint32_t& v) {
    QX_ANTI_REFLECT(QxReg::GetInto(*m_pCmdExecuter, kAntiReflectCmpsDot, v));
}
int CQxXilinxLumoDevice::EnableAntiReflectDebug(uint8_t on) {
    QX_ANTI_REFLECT(QxReg::SetFlag(*m_pCmdExecuter, kAntiReflectDebug, on));
}
int CQxXilinxLumoDevice::IsEnableAntiReflectDebug(uint8_t& on) {
    QX_ANTI_REFLECT(QxReg::GetLowByteInto(*m_pCmdExecuter, kAntiReflectDebug, on));
}
#undef QX_ANTI_REFLECT

// ---------------------------------------------------------------- laser light

// The swing motor switches the laser when the sensor has one; otherwise the
// laser light object does. Levels belong to the laser light object alone.
bool CQxXilinxLumoDevice::IsSupportLaserLightOnOffCtl() {
    if (m_pSwingMotor) return true;
    uint8_t on = 0;
    return m_pLaserLight && m_pLaserLight->IsSupportTurnOffLaserLight(on) == 0 && on;
}
int CQxXilinxLumoDevice::TurnOnLaserLight(uint8_t on) {
    if (m_pSwingMotor) return m_pSwingMotor->EnableLaserLight(on);
    if (m_pLaserLight) return m_pLaserLight->EnableLaserLight(on);
    return keErrorCode_NotSupported;
}
bool CQxXilinxLumoDevice::IsLaserLightOn(int& code) {
    code = keErrorCode_NotSupported;
    if (m_pSwingMotor) return m_pSwingMotor->IsEnableLaserLight(&code) != 0;
    if (m_pLaserLight) return m_pLaserLight->IsEnableLaserLight(&code) != 0;
    return false;
}
bool CQxXilinxLumoDevice::IsSupportChangeLaserLightLevel() {
    uint8_t on = 0;
    return m_pLaserLight && m_pLaserLight->IsSupportChangeLaserLightLevel(on) == 0 && on;
}
SQxLvRange CQxXilinxLumoDevice::GetLaserLightLevelRange(int& code) {
    code = keErrorCode_NotSupported;
    SQxLvRange r{0, 0};
    if (m_pLaserLight) {
        int32_t lo = 0, hi = 0;
        code = m_pLaserLight->GetExtLaserLightRange(lo, hi);
        if (code == 0) r = {lo, hi};
    }
    return r;
}
int CQxXilinxLumoDevice::SetLaserLightLevel(int level) {
    if (!m_pLaserLight) return keErrorCode_NotSupported;
    return m_pLaserLight->SetLaserLightLevel(m_pSwingMotor ? 1 : 0, level);
}
int CQxXilinxLumoDevice::GetLaserLightLevel(int& code) {
    code = keErrorCode_NotSupported;
    int32_t level = 0;
    if (m_pLaserLight) code = m_pLaserLight->GetLaserLightLevel(m_pSwingMotor ? 1 : 0, level);
    return code == 0 ? level : 0;
}

// ---------------------------------------------------------------- colour processing, compression, capability

// A switch kept in the sensor's store: the member follows a stored value.
int CQxXilinxLumoDevice::_StoreSwitch(uint32_t key, uint8_t on, uint8_t& member) {
    if (!m_pAppDataStore) return keErrorCode_NotSupported;
    int rc = m_pAppDataStore->WriteAppParam(K::EQxDeviceAppDataParam(key), &on, 1);
    if (rc == 0) member = on;
    return rc;
}
int CQxXilinxLumoDevice::EnableISPAWB(uint8_t on) {
    return _StoreSwitch(K::keDeviceAppDataParam_ISPAWB, on, m_bISPAWB);
}
int CQxXilinxLumoDevice::IsEnableISPAWB(uint8_t& on) { return on = m_bISPAWB, 0; }
int CQxXilinxLumoDevice::EnableISPCCM(uint8_t on) {
    return _StoreSwitch(K::keDeviceAppDataParam_ISPCCM, on, m_bISPCCM);
}
int CQxXilinxLumoDevice::IsEnableISPCCM(uint8_t& on) { return on = m_bISPCCM, 0; }
int CQxXilinxLumoDevice::EnableISPBeautify(uint8_t on) {
    return _StoreSwitch(K::keDeviceAppDataParam_ISPBeautify, on, m_bISPBeautify);
}
int CQxXilinxLumoDevice::IsEnableISPBeautify(uint8_t& on) { return on = m_bISPBeautify, 0; }
int CQxXilinxLumoDevice::EnableCompress(uint8_t on) {
    return _StoreSwitch(K::keDeviceAppDataParam_Compress, on, m_bCompress);
}
int CQxXilinxLumoDevice::IsEnableCompress(uint8_t& on) { return on = m_bCompress, 0; }

bool CQxXilinxLumoDevice::IsSupportHighFrequenceFallingEdge() {
    return (m_sCapability & kCapHighFrequenceFallingEdge) != 0;
}

// ---------------------------------------------------------------- laser-line output, debug register, RS-485

int CQxXilinxLumoDevice::SetOutputLaserInterval(uint32_t v) {
    QX_REG(QxReg::SetValue(*m_pCmdExecuter, kOutputLaserInterval, v));
}
int CQxXilinxLumoDevice::GetOutputLaserInterval(uint32_t& v) {
    QX_REG(QxReg::GetInto(*m_pCmdExecuter, kOutputLaserInterval, v));
}
int CQxXilinxLumoDevice::EnableOutputTearData(uint8_t on) {
    QX_REG(QxReg::SetFlag(*m_pCmdExecuter, kOutputTearData, on));
}
uint8_t CQxXilinxLumoDevice::IsEnableOutputTearData(int* code) {
    QX_REG_CODE(code, QxReg::GetFlag(*m_pCmdExecuter, kOutputTearData, code));
}
// One write of the two words {address, value}.
int CQxXilinxLumoDevice::WriteDebugRegister(uint32_t address, uint32_t value) {
    const uint32_t rec[2] = {address, value};
    QX_REG(QxReg::SetBytes(*m_pCmdExecuter, kDebugRegister, rec));
}
int CQxXilinxLumoDevice::Enable485Signal(uint8_t on) { QX_REG(QxReg::SetFlag(*m_pCmdExecuter, kSignal485, on)); }
int CQxXilinxLumoDevice::IsEnable485Signal(uint8_t& on) {
    QX_REG(QxReg::GetLowByteInto(*m_pCmdExecuter, kSignal485, on));
}
// Two 32-bit values, written only on success.
int CQxXilinxLumoDevice::GetLaserContrastRatio(uint32_t* values) {
    if (!values) return keErrorCode_NullParam;
    QX_REG(QxReg::GetBytes(*m_pCmdExecuter, kLaserContrastRatio, values));
}
