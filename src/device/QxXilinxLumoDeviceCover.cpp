// The camera cover of a sensor: the servo that the sensor drives with a
// pulse width, the linear actuator behind the swing motor controller, the
// three stored servo configurations, the automatic cover control and the IO
// control switch of the same register block.
//
// The servo record (m_sServoData) mirrors what the sensor holds: a change is
// kept only once the sensor took it. Values that would make a cover
// movement meaningless (no steps, a covered width below the open one) are
// refused before anything moves.
#include <cstring>
#include <limits>

#include "device/QxXilinxLumoDevice.h"
#include "device/QxXilinxLumoDeviceRegOps.h"
#include "kernel/QxClock.h"
#include "kernel/QxLogUtils.h"

namespace {

namespace R = QxDevReg;
using K = IQxDeviceAppDataStore;

// Application-parameter keys of the cover.
constexpr uint32_t kKeyDustCoverType = 24;   // 4 bytes: the configuration last saved or applied
constexpr uint32_t kKeyDustCoverFirst = 25;  // 24 bytes each, configurations 0, 1, 2
constexpr uint32_t kDustCoverTypes = 3;
constexpr uint32_t kServoValid = 2;

// A stored servo configuration: six little-endian words.
struct SQxDustCoverRecord {
    uint32_t nCovered, nOpen, nCycle, nMoveCount, nWaitTime, nDefault;
};
static_assert(sizeof(SQxDustCoverRecord) == 24);

// A movement needs steps, and the covered width at or above the open one.
bool CanMove(uint32_t covered, uint32_t open, uint32_t moveCount) { return moveCount != 0 && covered >= open; }

// The read request of the servo record: {address, length}.
constexpr uint32_t kServoDataRead[2] = {0x530008, 24};

}  // namespace

// ---------------------------------------------------------------- servo registers

int CQxXilinxLumoDevice::_SetServoCycle(uint32_t cycle) {
    QX_REG(QxReg::SetValue(*m_pCmdExecuter, R::kServoCycle, cycle));
}
int CQxXilinxLumoDevice::_GetServoCycle(uint32_t& cycle) {
    QX_REG(QxReg::GetInto(*m_pCmdExecuter, R::kServoCycle, cycle));
}
int CQxXilinxLumoDevice::_SetServoPlusWidth(uint32_t width) {
    QX_REG(QxReg::SetValue(*m_pCmdExecuter, R::kServoPulseWidth, width));
}
int CQxXilinxLumoDevice::_GetServoPlusWidth(uint32_t& width) {
    QX_REG(QxReg::GetInto(*m_pCmdExecuter, R::kServoPulseWidth, width));
}
int CQxXilinxLumoDevice::_SetServoData(const SQxLvServoData& data) {
    QX_REG(QxReg::SetBytes(*m_pCmdExecuter, R::kServoData, &data));
}
int CQxXilinxLumoDevice::_GetServoData(SQxLvServoData* data) {
    QX_REG(QxReg::GetReply(*m_pCmdExecuter, 1u, kServoDataRead, sizeof(kServoDataRead), data, sizeof(*data)));
}

int CQxXilinxLumoDevice::SetServoPlusWidth(int width) {
    if (width < 0) {
        QxLogUtils::PrintLog(2, "SetServoPlusWidth: pulse width %d refused", width);
        return keErrorCode_InvalidParam;
    }
    return _SetServoPlusWidth(uint32_t(width));
}
int CQxXilinxLumoDevice::SetCameraServoPola(uint32_t v) {
    QX_REG(QxReg::SetValue(*m_pCmdExecuter, R::kServoPolarity, v));
}
int CQxXilinxLumoDevice::GetCameraServoPola(uint32_t& v) {
    QX_REG(QxReg::GetInto(*m_pCmdExecuter, R::kServoPolarity, v));
}
int CQxXilinxLumoDevice::SetServoDefaultPlusWidth(uint32_t w) {
    QX_REG(QxReg::SetValue(*m_pCmdExecuter, R::kServoDefaultWidth, w));
}
int CQxXilinxLumoDevice::GetServoDefaultPlusWidth(uint32_t& w) {
    QX_REG(QxReg::GetInto(*m_pCmdExecuter, R::kServoDefaultWidth, w));
}

// ---------------------------------------------------------------- IO control

int CQxXilinxLumoDevice::EnableIOControl(uint8_t on) { QX_REG(QxReg::SetBool(*m_pCmdExecuter, R::kIOControl, on)); }
// The switch's low byte; 1 when the read fails.
int CQxXilinxLumoDevice::IsEnableIOControl(uint8_t& on) {
    uint32_t v = 0;
    const int rc = _Checked([&] { return QxReg::GetInto(*m_pCmdExecuter, R::kIOControl, v); });
    on = rc == 0 ? uint8_t(v & 0xFF) : 1;
    return rc;
}
bool CQxXilinxLumoDevice::IsSupportIOControl() {
    uint32_t v = 0;
    return _Checked([&] { return QxReg::GetInto(*m_pCmdExecuter, R::kIOControl, v); }) == 0;
}
int CQxXilinxLumoDevice::SetIODbdTh(uint32_t v) { QX_REG(QxReg::SetValue(*m_pCmdExecuter, R::kIODebounce, v)); }
int CQxXilinxLumoDevice::GetIODbdTh(uint32_t& v) { QX_REG(QxReg::GetInto(*m_pCmdExecuter, R::kIODebounce, v)); }

// ---------------------------------------------------------------- the servo record

int CQxXilinxLumoDevice::SetCameraServoStatusPlusWidth(EQxServoStatusType status, uint32_t width) {
    if (uint32_t(status) > 1) {
        QxLogUtils::PrintLog(2, "SetCameraServoStatusPlusWidth: servo status %u refused", uint32_t(status));
        return keErrorCode_InvalidParam;
    }
    SQxLvServoData d = m_sServoData;
    d.nPulseWidth[status] = width;
    const int rc = _SetServoData(d);
    if (rc == 0) m_sServoData = d;
    return rc;
}
int CQxXilinxLumoDevice::GetCameraServoStatusPlusWidth(EQxServoStatusType status, uint32_t& width) {
    if (uint32_t(status) > 1) {
        QxLogUtils::PrintLog(2, "GetCameraServoStatusPlusWidth: servo status %u refused", uint32_t(status));
        return keErrorCode_InvalidParam;
    }
    width = m_sServoData.nPulseWidth[status];
    return 0;
}
int CQxXilinxLumoDevice::SetCameraServoSpeedCycle(uint32_t cycle) {
    if (int rc = _SetServoCycle(cycle)) return rc;
    SQxLvServoData d = m_sServoData;
    d.nCycle = cycle;
    const int rc = _SetServoData(d);
    if (rc == 0) m_sServoData = d;
    return rc;
}
int CQxXilinxLumoDevice::SetCameraServoWaitTime(uint32_t time) {
    SQxLvServoData d = m_sServoData;
    d.nWaitTime = time;
    const int rc = _SetServoData(d);
    if (rc == 0) m_sServoData = d;
    return rc;
}
int CQxXilinxLumoDevice::SetCameraServoMoveCount(uint32_t count) {
    if (count == 0) {
        QxLogUtils::PrintLog(2, "SetCameraServoMoveCount: a move count of 0 refused");
        return keErrorCode_InvalidParam;
    }
    SQxLvServoData d = m_sServoData;
    d.nMoveCount = count;
    const int rc = _SetServoData(d);
    if (rc == 0) m_sServoData = d;
    return rc;
}
int CQxXilinxLumoDevice::GetCameraServoSpeedCycle(uint32_t& c) { return c = m_sServoData.nCycle, 0; }
int CQxXilinxLumoDevice::GetCameraServoWaitTime(uint32_t& t) { return t = m_sServoData.nWaitTime, 0; }
int CQxXilinxLumoDevice::GetCameraServoMoveCount(uint32_t& n) { return n = m_sServoData.nMoveCount, 0; }

// Open: with a servo (installed, or not known and a swing motor there) the
// sensor's record is read; a record that cannot be read, is not marked
// valid or cannot move the cover is replaced by the defaults (type 1 keeps
// its pulse widths when they can move), and the cycle goes to the servo.
void CQxXilinxLumoDevice::_ReadServoData() {
    m_bCameraCovered = 0;
    if (!(m_bInstallServoMotor || (!m_bServoInstallRead && m_pSwingMotor))) return;
    SQxLvServoData d{};
    const int rc = _GetServoData(&d);
    const bool valid = rc == 0 && d.eType == kServoValid && CanMove(d.nPulseWidth[0], d.nPulseWidth[1], d.nMoveCount);
    if (!valid) {
        QxLogUtils::PrintLog(3, "servo record %d (type %u) replaced by the defaults", rc, rc == 0 ? d.eType : 0u);
        if (rc != 0 || d.eType != 1 || d.nPulseWidth[0] < d.nPulseWidth[1]) {
            d.nPulseWidth[0] = 200000;
            d.nPulseWidth[1] = 50000;
        }
        d.nCycle = 2000000;
        d.nMoveCount = 100;
        d.nWaitTime = 10;
        d.eType = kServoValid;
        m_sServoData = d;
        _SetServoCycle(d.nCycle);
    } else {
        m_sServoData = d;
    }
}

// ---------------------------------------------------------------- servo presence

int CQxXilinxLumoDevice::InstallServoMotor(uint8_t on) {
    if (!m_pAppDataStore) return keErrorCode_DeviceNotOpened;
    const int rc = m_pAppDataStore->WriteAppParam(K::keDeviceAppDataParam_InstallServoMotor, &on, 1);
    if (rc == 0) m_bInstallServoMotor = on;
    return rc;
}
bool CQxXilinxLumoDevice::IsSupportCameraServo() {
    return IsSupportLinearActuator() || m_bInstallServoMotor || (!m_bServoInstallRead && m_pSwingMotor);
}

// ---------------------------------------------------------------- linear actuator

IQxSwingMotorCoverInterface* CQxXilinxLumoDevice::_CoverInterface() {
    return m_pSwingMotor ? dynamic_cast<IQxSwingMotorCoverInterface*>(m_pSwingMotor.get()) : nullptr;
}
bool CQxXilinxLumoDevice::IsSupportLinearActuator() {
    IQxSwingMotorCoverInterface* c = _CoverInterface();
    return c && c->IsSupport() != 0;
}

namespace {
// Runs op on the cover face, keErrorCode_NotSupported without one.
template <class Op>
int OnCover(IQxSwingMotorCoverInterface* c, Op&& op) {
    return c ? op(*c) : int(keErrorCode_NotSupported);
}
// A value for the controller that must fit a narrower signed type.
template <class T>
bool Fits(int v, const char* what) {
    if (int64_t(v) >= int64_t(std::numeric_limits<T>::min()) && int64_t(v) <= int64_t(std::numeric_limits<T>::max()))
        return true;
    QxLogUtils::PrintLog(2, "%s: %d out of range", what, v);
    return false;
}
}  // namespace

int CQxXilinxLumoDevice::SetSupportLinearActuatorDevice(uint8_t on) {
    return OnCover(_CoverInterface(), [on](auto& c) { return on ? c.Support() : c.UnSupport(); });
}
int CQxXilinxLumoDevice::LinearActuatorFindZero() {
    return OnCover(_CoverInterface(), [](auto& c) { return c.FindZero(); });
}
int CQxXilinxLumoDevice::LinearActuatorMFindZero() {
    return OnCover(_CoverInterface(), [](auto& c) { return c.MFindZero(); });
}
int CQxXilinxLumoDevice::LinearActuatorSaveClosePos() {
    return OnCover(_CoverInterface(), [](auto& c) { return c.SaveClosePos(); });
}
int CQxXilinxLumoDevice::EnableLinearActuatorCover(uint8_t on) {
    return OnCover(_CoverInterface(), [on](auto& c) { return c.EnableCover(on ? 1 : 0); });
}
int CQxXilinxLumoDevice::IsEnableLinearActuatorCover(uint8_t& on) {
    return OnCover(_CoverInterface(), [&on](auto& c) {
        bool b = false;
        const int rc = c.IsEnableCover(b);
        on = b ? 1 : 0;
        return rc;
    });
}

// The cover geometry of the actuator: only with an actuator the controller
// reports as fitted; values must fit the controller's field.
int CQxXilinxLumoDevice::SetOpenCoverRound(int round) {
    if (!IsSupportLinearActuator()) return keErrorCode_NotSupported;
    if (!Fits<int8_t>(round, "SetOpenCoverRound")) return keErrorCode_InvalidParam;
    return _CoverInterface()->SetOpenCoverRound(int8_t(round));
}
int CQxXilinxLumoDevice::GetOpenCoverRound(int& round) {
    if (!IsSupportLinearActuator()) return keErrorCode_NotSupported;
    char v = 0;
    const int rc = _CoverInterface()->GetOpenCoverRound(v);
    if (rc == 0) round = int(int8_t(v));
    return rc;
}
int CQxXilinxLumoDevice::SetDustOpenAngle(int angle) {
    if (!IsSupportLinearActuator()) return keErrorCode_NotSupported;
    if (!Fits<int8_t>(angle, "SetDustOpenAngle")) return keErrorCode_InvalidParam;
    return _CoverInterface()->SetDustOpenAngle(uint8_t(int8_t(angle)));
}
int CQxXilinxLumoDevice::GetDustOpenAngle(int& angle) {
    if (!IsSupportLinearActuator()) return keErrorCode_NotSupported;
    char v = 0;
    const int rc = _CoverInterface()->GetDustOpenAngle(v);
    if (rc == 0) angle = int(int8_t(v));
    return rc;
}
int CQxXilinxLumoDevice::SetCloseCoverOffset(int offset) {
    if (!IsSupportLinearActuator()) return keErrorCode_NotSupported;
    if (!Fits<int16_t>(offset, "SetCloseCoverOffset")) return keErrorCode_InvalidParam;
    return _CoverInterface()->SetCloseCoverOffset(int16_t(offset));
}
int CQxXilinxLumoDevice::GetCloseCoverOffset(int& offset) {
    if (!IsSupportLinearActuator()) return keErrorCode_NotSupported;
    int16_t v = 0;
    const int rc = _CoverInterface()->GetCloseCoverOffset(v);
    if (rc == 0) offset = int(v);
    return rc;
}

// ---------------------------------------------------------------- the cover

// Closing (cover non-zero) ramps the pulse width from where the servo stands
// up to the covered width in move-count steps; opening ramps down to the
// open width. The pause starts at the wait time, shrinks by the ramp until
// mid-travel and grows back. Every step is sent; the first failure is the
// result.
int CQxXilinxLumoDevice::CoverCamera(uint8_t cover) {
    if (IsSupportLinearActuator()) {
        if (m_bCapturing && _IsEnableSwingMotor()) return keErrorCode_SwingCapturing;
        IQxSwingMotorCoverInterface* c = _CoverInterface();
        const int rc = cover ? c->CloseCover() : c->OpenCover();
        if (rc == 0) m_bCameraCovered = cover ? 1 : 0;
        return rc;
    }
    if (int rc = _IsValidDevice()) return rc;
    const SQxLvServoData s = m_sServoData;
    const uint32_t covered = s.nPulseWidth[0], open = s.nPulseWidth[1], n = s.nMoveCount;
    if (!CanMove(covered, open, n)) {
        QxLogUtils::PrintLog(2, "CoverCamera: servo record cannot move (covered %u, open %u, steps %u)", covered, open,
                             n);
        return keErrorCode_InvalidParam;
    }
    const int64_t step = int64_t((covered - open) / n);
    const double ramp = (double(s.nWaitTime) - 2.0) * 2 / n;
    double delay = double(s.nWaitTime);
    uint32_t current = 0;
    int64_t w = _GetServoPlusWidth(current) == 0 ? int64_t(current) : int64_t(covered);
    int first = 0;
    auto put = [&](int64_t width) {
        const int rc = _SetServoPlusWidth(uint32_t(width));
        if (rc != 0 && first == 0) first = rc;
    };
    for (uint32_t i = 0; i < n && (cover ? w <= covered : w >= open); ++i) {
        put(w);
        w += cover ? step : -step;
        if (delay >= 1.0) QxClock::SleepMs(uint32_t(delay));
        if (i < n / 2)
            delay -= ramp;
        else
            delay += ramp;
    }
    put(cover ? covered : open);
    return first;
}

int CQxXilinxLumoDevice::IsCameraCovered(bool& covered) {
    if (IsSupportLinearActuator()) {
        covered = m_bCameraCovered != 0;
        return 0;
    }
    uint32_t w = 0;
    const int rc = _GetServoPlusWidth(w);
    if (rc == 0) covered = w == m_sServoData.nPulseWidth[0];
    return rc;
}

int CQxXilinxLumoDevice::EnableAutoCoverControl(uint8_t on) {
    if (!m_pAppDataStore) return keErrorCode_DeviceNotOpened;
    const int rc = m_pAppDataStore->WriteAppParam(K::keDeviceAppDataParam_AutoCoverControl, &on, 1);
    if (rc == 0) m_bAutoCoverControl = on;
    return rc;
}
int CQxXilinxLumoDevice::SetAutoCoverControlParam(SQxAutoCoverControlParam p) {
    if (!m_pAppDataStore) return keErrorCode_DeviceNotOpened;
    const uint32_t words[3] = {p.nStepMs, p.nLimitMs, p.nThresholdPercent};
    const int rc = m_pAppDataStore->WriteAppParam(K::keDeviceAppDataParam_AutoCoverParam, words, sizeof(words));
    if (rc == 0) std::memcpy(m_nAutoCoverParam, words, sizeof(words));
    return rc;
}
int CQxXilinxLumoDevice::GetAutoCoverControlParam(SQxAutoCoverControlParam& p) {
    p = SQxAutoCoverControlParam{m_nAutoCoverParam[0], m_nAutoCoverParam[1], m_nAutoCoverParam[2]};
    return 0;
}

// ---------------------------------------------------------------- stored configurations

namespace {
bool KnownType(EQxDustCoverConfigType type, const char* what) {
    if (uint32_t(type) < kDustCoverTypes) return true;
    QxLogUtils::PrintLog(2, "%s: configuration type %u refused", what, uint32_t(type));
    return false;
}
K::EQxDeviceAppDataParam RecordKey(EQxDustCoverConfigType type) {
    return K::EQxDeviceAppDataParam(kKeyDustCoverFirst + uint32_t(type));
}
}  // namespace

int CQxXilinxLumoDevice::SaveDustCoverConfigType(EQxDustCoverConfigType type) {
    if (!KnownType(type, "SaveDustCoverConfigType")) return keErrorCode_InvalidParam;
    if (!m_pAppDataStore) return keErrorCode_DeviceNotOpened;
    const SQxLvServoData& s = m_sServoData;
    SQxDustCoverRecord r{s.nPulseWidth[0], s.nPulseWidth[1], s.nCycle, s.nMoveCount, s.nWaitTime, 0};
    if (int rc = GetServoDefaultPlusWidth(r.nDefault)) return rc;
    if (int rc = m_pAppDataStore->WriteAppParam(RecordKey(type), &r, sizeof(r))) return rc;
    const uint32_t t = uint32_t(type);
    return m_pAppDataStore->WriteAppParam(K::EQxDeviceAppDataParam(kKeyDustCoverType), &t, 4);
}

// The record is checked and sent; the device keeps it once every write
// succeeded; then the servo is brought to the width of its cover state.
int CQxXilinxLumoDevice::LoadDustCoverConfigType(EQxDustCoverConfigType type) {
    if (!KnownType(type, "LoadDustCoverConfigType")) return keErrorCode_InvalidParam;
    if (!m_pAppDataStore) return keErrorCode_DeviceNotOpened;
    SQxDustCoverRecord r{};
    if (int rc = m_pAppDataStore->ReadAppParam(RecordKey(type), &r, sizeof(r))) return rc;
    if (!CanMove(r.nCovered, r.nOpen, r.nMoveCount)) {
        QxLogUtils::PrintLog(2,
                             "LoadDustCoverConfigType: stored configuration %u cannot move (covered %u, open %u, "
                             "steps %u)",
                             uint32_t(type), r.nCovered, r.nOpen, r.nMoveCount);
        return keErrorCode_BadRecord;
    }
    bool covered = false;
    if (int rc = IsCameraCovered(covered)) return rc;
    SQxLvServoData d = m_sServoData;
    d.nPulseWidth[0] = r.nCovered;
    d.nPulseWidth[1] = r.nOpen;
    d.nCycle = r.nCycle;
    d.nMoveCount = r.nMoveCount;
    d.nWaitTime = r.nWaitTime;
    if (int rc = _SetServoCycle(d.nCycle)) return rc;
    if (int rc = _SetServoData(d)) return rc;
    if (int rc = SetServoDefaultPlusWidth(r.nDefault)) return rc;
    const uint32_t t = uint32_t(type);
    if (int rc = m_pAppDataStore->WriteAppParam(K::EQxDeviceAppDataParam(kKeyDustCoverType), &t, 4)) return rc;
    m_sServoData = d;
    const uint32_t target = covered ? d.nPulseWidth[0] : d.nPulseWidth[1];
    uint32_t current = 0;
    if (_GetServoPlusWidth(current) != 0) current = 0;
    return current != target ? _SetServoPlusWidth(target) : 0;
}

int CQxXilinxLumoDevice::QueryDustCoverConfigType(EQxDustCoverConfigType& type) {
    if (!m_pAppDataStore) return keErrorCode_DeviceNotOpened;
    uint32_t t = 0;
    const int rc = m_pAppDataStore->ReadAppParam(K::EQxDeviceAppDataParam(kKeyDustCoverType), &t, 4);
    if (rc != 0) return rc;
    if (t >= kDustCoverTypes) {
        QxLogUtils::PrintLog(2, "QueryDustCoverConfigType: stored configuration type %u refused", t);
        return keErrorCode_BadRecord;
    }
    type = EQxDustCoverConfigType(t);
    return 0;
}
