/*
 * Maps the calls for four light outputs to register reads and writes on one command channel,
 * mostly one register per call with the result code passed through. The exception is the strobe's
 * switch-off timing: _Init and TurnOnStrobeLaser record when the strobe went on, and CheckTask
 * compares that time with the delay and sends the switch-off. Nothing here starts a thread or
 * timer, so CheckTask must be called regularly from outside. The optional parameter store keeps
 * the delay and the strobe time ratio; without it the delay lasts only as long as the object.
 */
#include "hardware/QxXilinxHardwareStrobeLaser.h"

#include "device/QxRegisterFamily.h"
#include "kernel/QxUnknown.h"
#include "kernel/QxClock.h"
#include "kernel/QxLogUtils.h"

namespace {
using K = IQxDeviceAppDataStore;

using namespace QxDevReg;

// 60,000,000 µs; 64 bits wide to match the clock arithmetic in CheckTask.
constexpr uint64_t kUsPerMinute = 60ull * 1000 * 1000;

// Flag getter that always writes the low byte (0 after a failed read).
int FlagAlways(IQxDeviceCmdChannel& ch, SQxRegDesc r, uint8_t& out) {
    // The value and the error travel separately: out is overwritten even when rc reports a
    // failure, so callers must check rc to tell a real 0 from a failed read.
    int rc = 0;
    out = QxReg::GetLowByte(ch, r, &rc);
    return rc;
}
}  // namespace

bool CQxXilinxHardwareStrobeLaser::CreateInstance(IQxDeviceCmdChannel* executer, IQxDeviceAppDataStore* store,
                                                  IQxHardwareStrobeLaser** out) {
    return QxHandOut(new CQxXilinxHardwareStrobeLaser(), out, [&](auto* obj) { return obj->_Init(executer, store); });
}

bool CQxXilinxHardwareStrobeLaser::_Init(IQxDeviceCmdChannel* executer, IQxDeviceAppDataStore* store) {
    // Only the channel is required, since every register method dereferences it unchecked. The
    // store may be null, and each use of it tests for that.
    if (!executer) return false;
    m_pCmdExecuter = executer;
    m_pAppDataStore = store;
    uint32_t minutes = 0;
    // A failed read, like a missing store, leaves the default delay of 1 minute in place.
    if (store && store->ReadAppParam(K::keDeviceAppDataParam_AutoTurnOffStrobeTime, &minutes, 4) == 0) {
        // A stored 0 would send the switch-off on every check pass.
        if (minutes != 0)
            m_nTurnOffMinutes = minutes;
        else
            QxLogUtils::PrintLog(2, "Strobe switch-off delay 0 in the sensor's parameters ignored, using %u min",
                                 kiDefaultTurnOffMinutes);
    }
    uint8_t on = 0;
    // For a strobe that is already on, the real switch-on time is unknown, so the full delay
    // counts from now. If the flag cannot be read, the strobe stays untimed until the next
    // successful switch-on.
    if (IsTurnOnStrobeLaser(on) == 0 && on) m_nTurnOnUs = int64_t(QxClock::NowUs());
    return true;
}

// ---- strobe laser ----
int CQxXilinxHardwareStrobeLaser::IsSupportStrobeByPl(uint8_t& on) {
    return FlagAlways(*m_pCmdExecuter, kSupportStrobeByPl, on);
}
int CQxXilinxHardwareStrobeLaser::SetInstallStrobeDevice(uint8_t on) {
    return QxReg::SetFlag(*m_pCmdExecuter, kInstallStrobe, on);
}
int CQxXilinxHardwareStrobeLaser::IsInstallStrobeDevice(uint8_t& on) {
    return FlagAlways(*m_pCmdExecuter, kInstallStrobe, on);
}
int CQxXilinxHardwareStrobeLaser::IsSupportStrobe(uint8_t& on) {
    return FlagAlways(*m_pCmdExecuter, kSupportStrobe, on);
}
// Writes a different register from TurnOnStrobeLaser and does not start the switch-off timing.
int CQxXilinxHardwareStrobeLaser::EnableStrobe(uint8_t on) {
    return QxReg::SetFlag(*m_pCmdExecuter, kEnableStrobe, on);
}
int CQxXilinxHardwareStrobeLaser::IsEnableStrobe(uint8_t& on) { return FlagAlways(*m_pCmdExecuter, kEnableStrobe, on); }

// The register is written first and the timing follows only on success. A failed switch-off
// therefore keeps the running time, so CheckTask will still send its own. Switching on again while
// the strobe is on restarts the delay.
int CQxXilinxHardwareStrobeLaser::TurnOnStrobeLaser(uint8_t on) {
    int rc = QxReg::SetFlag(*m_pCmdExecuter, kTurnOnStrobe, on);
    if (rc == 0) m_nTurnOnUs = on ? int64_t(QxClock::NowUs()) : kiNotTimed;
    return rc;
}
int CQxXilinxHardwareStrobeLaser::IsTurnOnStrobeLaser(uint8_t& on) {
    return FlagAlways(*m_pCmdExecuter, kTurnOnStrobe, on);
}

int CQxXilinxHardwareStrobeLaser::SetStrobeTime(uint32_t time) {
    return QxReg::SetValue(*m_pCmdExecuter, kStrobeTime, time);
}
int CQxXilinxHardwareStrobeLaser::GetStrobeTime(uint32_t& time) {
    return QxReg::GetInto(*m_pCmdExecuter, kStrobeTime, time);
}
int CQxXilinxHardwareStrobeLaser::SetStrobeTimeOffset(int32_t offset) {
    return QxReg::SetValue(*m_pCmdExecuter, kStrobeTimeOffset, offset);
}
int CQxXilinxHardwareStrobeLaser::GetStrobeTimeOffset(int32_t& offset) {
    return QxReg::GetInto(*m_pCmdExecuter, kStrobeTimeOffset, offset);
}

// Only puts the value into the parameter store; no strobe register is written. Without a store the
// call returns 0 and nothing is kept.
int CQxXilinxHardwareStrobeLaser::SetStrobeTimeRatio(float ratio) {
    if (!m_pAppDataStore) return 0;
    return m_pAppDataStore->WriteAppParam(K::keDeviceAppDataParam_StrobeTimeRatio, &ratio, sizeof(ratio));
}

// Microseconds times frames per second, divided by 1,000,000, is the lit share of a second;
// dividing by 10,000 instead gives percent. For example, 5000 µs at 30 frames is 150,000 / 10,000
// = 15 percent.
float CQxXilinxHardwareStrobeLaser::StrobeTimeRatio(uint32_t exposure, uint32_t frameRate) {
    // 64-bit product: out-of-range register values end at the limit instead
    // of wrapping around to a small ratio.
    const double ratio = double(uint64_t(exposure) * frameRate) / 10000.0;
    // 40,000 µs at 60 frames would be 240 percent and comes out as 100.
    return ratio > 100.0 || ratio < 0.0 ? 100.0f : float(ratio);
}

// Works the ratio out from the current exposure and frame rate instead of returning the stored
// one, then writes the result to the store. Without a store the registers are not read and the
// ratio is 0.
int CQxXilinxHardwareStrobeLaser::GetStrobeTimeRatio(float& ratio) {
    float value = 0;
    int rc = 0;
    if (m_pAppDataStore) {
        uint32_t exposure = 0, frameRate = 0;
        QxReg::GetInto(*m_pCmdExecuter, kExpose, exposure);  // a failed read counts as 0
        QxReg::GetInto(*m_pCmdExecuter, kFrameRate, frameRate);
        value = StrobeTimeRatio(exposure, frameRate);
        // rc reports the store write alone. If either register read fails, the product is 0, and
        // that 0 is stored.
        rc = m_pAppDataStore->WriteAppParam(K::keDeviceAppDataParam_StrobeTimeRatio, &value, sizeof(value));
    }
    // Set even when the store write failed, so the caller still gets the computed value.
    ratio = value;
    return rc;
}

// ---- PWM output ----
int CQxXilinxHardwareStrobeLaser::IsSupportPwmByPl(uint8_t& on) {
    return FlagAlways(*m_pCmdExecuter, kSupportPwmByPl, on);
}
int CQxXilinxHardwareStrobeLaser::SetInstallPwmDevice(uint8_t on) {
    return QxReg::SetFlag(*m_pCmdExecuter, kInstallPwm, on);
}
int CQxXilinxHardwareStrobeLaser::IsInstallPwmDevice(uint8_t& on) {
    return FlagAlways(*m_pCmdExecuter, kInstallPwm, on);
}
int CQxXilinxHardwareStrobeLaser::IsSupportPwmControl(uint8_t& on) {
    return FlagAlways(*m_pCmdExecuter, kSupportPwmControl, on);
}
// The frequency is passed on without a range check, unlike in SetCh3Freq.
int CQxXilinxHardwareStrobeLaser::SetPwmFreq(uint32_t freq) { return QxReg::SetValue(*m_pCmdExecuter, kPwmFreq, freq); }
int CQxXilinxHardwareStrobeLaser::GetPwmFreq(uint32_t& freq) { return QxReg::GetInto(*m_pCmdExecuter, kPwmFreq, freq); }
int CQxXilinxHardwareStrobeLaser::SetPwmRatio(uint32_t ratio) {
    return QxReg::SetValue(*m_pCmdExecuter, kPwmRatio, ratio);
}
int CQxXilinxHardwareStrobeLaser::GetPwmRatio(uint32_t& ratio) {
    return QxReg::GetInto(*m_pCmdExecuter, kPwmRatio, ratio);
}

// ---- external light ----
int CQxXilinxHardwareStrobeLaser::IsSupportExtLightByPl(uint8_t& on) {
    return FlagAlways(*m_pCmdExecuter, kSupportExtLightByPl, on);
}
int CQxXilinxHardwareStrobeLaser::SetInstallExtLightDevice(uint8_t on) {
    return QxReg::SetFlag(*m_pCmdExecuter, kInstallExtLight, on);
}
int CQxXilinxHardwareStrobeLaser::IsInstallExtLightDevice(uint8_t& on) {
    return FlagAlways(*m_pCmdExecuter, kInstallExtLight, on);
}
int CQxXilinxHardwareStrobeLaser::IsSupportExtLight(uint8_t& on) {
    return FlagAlways(*m_pCmdExecuter, kSupportExtLight, on);
}
int CQxXilinxHardwareStrobeLaser::EnableExtLight(uint8_t on) {
    return QxReg::SetFlag(*m_pCmdExecuter, kEnableExtLight, on);
}
int CQxXilinxHardwareStrobeLaser::IsEnableExtLight(uint8_t& on) {
    return FlagAlways(*m_pCmdExecuter, kEnableExtLight, on);
}
int CQxXilinxHardwareStrobeLaser::EnableAutoControlExtLight(uint8_t on) {
    return QxReg::SetFlag(*m_pCmdExecuter, kAutoControlExtLight, on);
}
// Uses GetLowByteInto instead of FlagAlways, so do not count on a 0 in the output after a failed
// read. IsInstallCh3Device and IsEnableCh3 do the same.
int CQxXilinxHardwareStrobeLaser::IsEnableAutoControlExtLight(uint8_t& on) {
    return QxReg::GetLowByteInto(*m_pCmdExecuter, kAutoControlExtLight, on);
}
int CQxXilinxHardwareStrobeLaser::SetAutoControlWaitTime(uint32_t time) {
    return QxReg::SetValue(*m_pCmdExecuter, kAutoControlWaitTime, time);
}
int CQxXilinxHardwareStrobeLaser::GetAutoControlWaitTime(uint32_t& time) {
    return QxReg::GetInto(*m_pCmdExecuter, kAutoControlWaitTime, time);
}

// ---- channel 3 ----
int CQxXilinxHardwareStrobeLaser::IsSupportCh3ByPl(uint8_t& on) {
    return FlagAlways(*m_pCmdExecuter, kSupportCh3ByPl, on);
}
int CQxXilinxHardwareStrobeLaser::SetInstallCh3Device(uint8_t on) {
    return QxReg::SetFlag(*m_pCmdExecuter, kInstallCh3, on);
}
int CQxXilinxHardwareStrobeLaser::IsInstallCh3Device(uint8_t& on) {
    return QxReg::GetLowByteInto(*m_pCmdExecuter, kInstallCh3, on);
}
int CQxXilinxHardwareStrobeLaser::IsSupportCh3(uint8_t& on) { return FlagAlways(*m_pCmdExecuter, kSupportCh3, on); }
int CQxXilinxHardwareStrobeLaser::EnableCh3(uint8_t on) { return QxReg::SetFlag(*m_pCmdExecuter, kEnableCh3, on); }
int CQxXilinxHardwareStrobeLaser::IsEnableCh3(uint8_t& on) {
    return QxReg::GetLowByteInto(*m_pCmdExecuter, kEnableCh3, on);
}
// Both limits are allowed: 10 and 50000 are written, while 9 and 50001 return the parameter error
// and leave the register alone.
int CQxXilinxHardwareStrobeLaser::SetCh3Freq(uint32_t freq) {
    return QxReg::Guarded(freq >= kiMinCh3Freq && freq <= kiMaxCh3Freq, keErrorCode_InvalidParam,
                          [&] { return QxReg::SetValue(*m_pCmdExecuter, kCh3Freq, freq); });
}
int CQxXilinxHardwareStrobeLaser::GetCh3Freq(uint32_t& freq) { return QxReg::GetInto(*m_pCmdExecuter, kCh3Freq, freq); }
int CQxXilinxHardwareStrobeLaser::SetCh3Ratio(uint32_t ratio) {
    return QxReg::SetValue(*m_pCmdExecuter, kCh3Ratio, ratio);
}
int CQxXilinxHardwareStrobeLaser::GetCh3Ratio(uint32_t& ratio) {
    return QxReg::GetInto(*m_pCmdExecuter, kCh3Ratio, ratio);
}

// ---- automatic switch-off ----
int CQxXilinxHardwareStrobeLaser::SetAutoTurnOffStrobeLaserTime(uint32_t minutes) {
    // With a delay of 0 the waiting test in CheckTask could never hold, and every pass would send
    // the switch-off.
    if (minutes == 0) return keErrorCode_InvalidParam;
    int rc = 0;
    if (m_pAppDataStore)
        rc = m_pAppDataStore->WriteAppParam(K::keDeviceAppDataParam_AutoTurnOffStrobeTime, &minutes, sizeof(minutes));
    // Taken over only after the store accepted it, so the delay in use and the saved one do not
    // drift apart. A strobe that is already being timed is measured against the new delay from the
    // next pass on.
    if (rc == 0) m_nTurnOffMinutes = minutes;
    return rc;
}

int CQxXilinxHardwareStrobeLaser::GetAutoTurnOffStrobeLaserTime(uint32_t& minutes) {
    // Reports the delay in use, not the stored one; the two differ when _Init ignored a stored 0.
    minutes = m_nTurnOffMinutes;
    return 0;
}

void CQxXilinxHardwareStrobeLaser::CheckTask() {
    // Loaded once, so the test and the subtraction see the same value even if another thread
    // switches the strobe meanwhile.
    const int64_t turnOn = m_nTurnOnUs;
    if (turnOn == kiNotTimed) return;
    const uint64_t now = QxClock::NowUs();
    // Counts whole minutes: with a delay of 1, 59,999,999 µs gives 0 and waits, 60,000,000 µs
    // gives 1 and acts. A clock reading not later than the switch-on counts as 0, because the
    // unsigned subtraction would otherwise wrap to a huge time.
    const uint64_t elapsed = now > uint64_t(turnOn) ? (now - uint64_t(turnOn)) / kUsPerMinute : 0;
    if (elapsed < m_nTurnOffMinutes) return;
    TurnOnStrobeLaser(0);  // result not used: the next pass after another delay tries again
    // Must come after the call above: a successful switch-off sets kiNotTimed, and this line puts
    // the timing back so that the switch-off is repeated after the next delay.
    m_nTurnOnUs = int64_t(now);
}
