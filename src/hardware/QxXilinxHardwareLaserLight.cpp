/*
 * Reads and sets the laser light through the sensor's registers: its level, level range and
 * switches. _Init reads the range once so that m_nRangeMin is known before the first level call,
 * and each later successful range read refreshes it. The level calls use that minimum to convert
 * between the caller's levels, which then start at 0, and the register's own numbering.
 */
#include "hardware/QxXilinxHardwareLaserLight.h"

#include "device/QxRegisterFamily.h"
#include "kernel/QxUnknown.h"

namespace {
constexpr SQxRegDesc kLevel = QxDevReg::kLaserLevel;
constexpr SQxRegDesc kRange = QxDevReg::kLaserRange;  // int32 min, int32 max
constexpr SQxRegDesc kSupportTurnOff = QxDevReg::kLaserSupportTurnOff;
constexpr SQxRegDesc kSupportChangeLevel = QxDevReg::kLaserSupportChangeLevel;
constexpr SQxRegDesc kEnable = QxDevReg::kLaserEnable;

// The register counts levels 0 and 2 the other way round.
int32_t Swap02(int32_t v) { return v == 0 ? 2 : v == 2 ? 0 : v; }
// v + d without overflow trouble (the values come from callers and the sensor).
int32_t Add(int32_t v, int32_t d) { return int32_t(uint32_t(v) + uint32_t(d)); }
}  // namespace

bool CQxXilinxHardwareLaserLight::CreateInstance(IQxDeviceCmdChannel* executer, IQxHardwareLaserLight** out) {
    return QxHandOut(new CQxXilinxHardwareLaserLight(), out, [&](auto* obj) { return obj->_Init(executer); });
}

bool CQxXilinxHardwareLaserLight::_Init(IQxDeviceCmdChannel* executer) {
    if (!executer) return false;
    m_pCmdExecuter = executer;
    int32_t lo = 0, hi = 0;
    GetExtLaserLightRange(lo, hi);  // a failure keeps the minimum 0
    return true;
}

// The shift has to come before the swap, since the swap works on register numbers. With rangeMin
// 1, level 1 becomes 2 and then 0; with rangeMin 0, level 0 becomes 2.
int32_t CQxXilinxHardwareLaserLight::LevelToRegister(int32_t level, int32_t rangeMin) {
    if (rangeMin == 1) level = Add(level, 1);
    return Swap02(level);
}

// Undoes LevelToRegister in reverse order: with rangeMin 1, register value 0 is swapped to 2 and
// shifted to level 1.
int32_t CQxXilinxHardwareLaserLight::RegisterToLevel(int32_t value, int32_t rangeMin) {
    value = Swap02(value);
    return rangeMin == 1 ? Add(value, -1) : value;
}

int CQxXilinxHardwareLaserLight::GetExtLaserLightRange(int32_t& min, int32_t& max) {
    int32_t range[2] = {0, 0};
    int rc = QxReg::GetInto(*m_pCmdExecuter, kRange, range);
    if (rc != 0) return rc;
    // Keeps the minimum as the sensor gave it, not the one handed out, because the conversions
    // test for 1. A failed read returns earlier and leaves it unchanged.
    m_nRangeMin = range[0];
    // A range starting at 1 is handed out as 0 .. max - 1.
    min = range[0] == 1 ? 0 : range[0];
    // A sensor range of 1 to 4 is handed out as 0 to 3.
    max = range[0] == 1 ? Add(range[1], -1) : range[1];
    return 0;
}

// With convert 0 the level goes to the register as it is. The level is not compared with the range
// here.
int CQxXilinxHardwareLaserLight::SetLaserLightLevel(uint8_t convert, int32_t level) {
    return QxReg::SetValue(*m_pCmdExecuter, kLevel, convert ? LevelToRegister(level, m_nRangeMin) : level);
}

int CQxXilinxHardwareLaserLight::GetLaserLightLevel(uint8_t convert, int32_t& level) {
    if (int rc = QxReg::GetInto(*m_pCmdExecuter, kLevel, level)) return rc;
    if (convert) level = RegisterToLevel(level, m_nRangeMin);
    return 0;
}

int CQxXilinxHardwareLaserLight::SetIsSupportTurnOffLaserLight(uint8_t on) {
    return QxReg::SetFlag(*m_pCmdExecuter, kSupportTurnOff, on);
}
int CQxXilinxHardwareLaserLight::IsSupportTurnOffLaserLight(uint8_t& on) {
    return QxReg::GetLowByteInto(*m_pCmdExecuter, kSupportTurnOff, on);
}
int CQxXilinxHardwareLaserLight::SetIsSupportChangeLaserLightLevel(uint8_t on) {
    return QxReg::SetFlag(*m_pCmdExecuter, kSupportChangeLevel, on);
}
int CQxXilinxHardwareLaserLight::IsSupportChangeLaserLightLevel(uint8_t& on) {
    return QxReg::GetLowByteInto(*m_pCmdExecuter, kSupportChangeLevel, on);
}
int CQxXilinxHardwareLaserLight::EnableLaserLight(uint8_t on) { return QxReg::SetFlag(*m_pCmdExecuter, kEnable, on); }
uint8_t CQxXilinxHardwareLaserLight::IsEnableLaserLight(int* err) {
    return QxReg::GetLowByte(*m_pCmdExecuter, kEnable, err);
}
