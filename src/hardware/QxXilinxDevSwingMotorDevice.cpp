/*
 * Drives a swing motor and its dust cover through fixed-layout messages on the device command
 * channel. _Init reads the controller's version, limits and pulse scale, and the later speed,
 * angle and position conversions depend on them. Commands and requests pass through _Transact,
 * which holds the device lock, numbers the message and retries it. Moves are mostly framed by
 * polling the status word until the motor is idle. Speed changes also take the speed lock, inside
 * the device lock. User settings live in an optional app data store, with cached copies in
 * m_sInfo.
 */
#include "hardware/QxXilinxDevSwingMotorDevice.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "device/QxBlockView.h"
#include "device/QxRegisterFamily.h"
#include "device/QxRegisterMap.h"
#include "kernel/QxClock.h"
#include "kernel/QxFilesUtils.h"
#include "kernel/QxLogUtils.h"
#include "kernel/QxVerifyUtils.h"
#include "link/QxXilinxEyeInnerUtils.h"

using K = IQxDeviceAppDataStore;

// clang-format off
const SQxSwingMotorCommandRow c_sSwingMotorCommand[keSwingMotorCommand_Count] = {
    {0, 0, 1, 0, 0},   {1, 0, 2, 0, 0},   {2, 1, 3, 20, 0},  {3, 0, 30, 0, 0},  {4, 0, 27, 0, 0},
    {5, 1, 21, 40, 0}, {6, 1, 22, 44, 0}, {7, 0, 28, 0, 0},  {8, 0, 29, 0, 0},  {9, 1, 9, 36, 0},
    {10, 1, 23, 0, 0}, {11, 1, 3, 0, 0},  {12, 0, 16, 0, 0}, {13, 0, 17, 0, 0}, {14, 0, 18, 0, 0},
    {15, 1, 8, 32, 0}, {16, 0, 31, 0, 0}, {17, 0, 32, 0, 0}, {18, 0, 34, 0, 0}, {19, 0, 15, 0, 0},
    {20, 0, 10, 0, 0}, {21, 0, 11, 0, 0}, {22, 0, 12, 0, 0}, {23, 0, 26, 0, 0}, {24, 0, 25, 0, 0},
    {25, 0, 36, 0, 0}, {26, 0, 37, 0, 0}, {27, 0, 39, 0, 0}, {28, 0, 40, 0, 0}, {29, 1, 41, 64, 0},
    {30, 0, 42, 0, 0}, {31, 1, 43, 68, 0}, {32, 0, 44, 0, 0}, {33, 0, 45, 0, 0}, {34, 0, 46, 0, 0},
    {35, 0, 47, 0, 0}, {36, 1, 48, 76, 0}, {37, 1, 49, 76, 0}, {38, 1, 50, 76, 0}, {39, 0, 51, 0, 0},
    {40, 1, 52, 76, 0}, {41, 1, 53, 32, 0}, {42, 0, 54, 0, 0}, {43, 0, 55, 0, 0}, {44, 0, 56, 0, 0},
    {45, 0, 57, 0, 0}, {46, 0, 58, 0, 0}, {47, 0, 59, 0, 0}, {48, 0, 60, 0, 0}, {49, 0, 61, 0, 0},
    {50, 0, 62, 0, 0}, {51, 0, 63, 0, 0}, {52, 0, 64, 0, 0}, {53, 0, 65, 0, 0}, {54, 0, 66, 0, 0},
    {55, 1, 67, 32, 0}, {56, 0, 68, 0, 0}, {57, 1, 69, 32, 0}, {58, 0, 70, 0, 0}, {59, 0, 71, 0, 0},
    {60, 1, 72, 32, 0}, {61, 0, 73, 0, 0}, {62, 0, 74, 0, 0}, {63, 0, 75, 0, 0}, {64, 0, 77, 0, 0},
};
// clang-format on

namespace {
using namespace QxSwingMessage;
using QxDevReg::kSwingBlock;
using QxDevReg::kSwingEnable;
using QxDevReg::kSwingOffsetParam;
using QxDevReg::kSwingScanMode;
using QxDevReg::kSwingWorkDistance;

constexpr uint32_t kiDebugReadAddress = 76;  // the controller's read-back window
constexpr uint32_t kiDebugReadCount = 17;    // count word and 64 bytes
// Payload bytes per transfer chunk; _Transfer puts a 4-byte head in front of them.
constexpr uint32_t kiChunk = 32;
constexpr uint32_t kiChunkAck = 0x5353;

// Writes the 10-byte head shared by both message forms: four zero bytes, then flag, wire code and
// parameter, two bytes each. The table is indexed directly by the enum, so a row's place in it
// must equal its enum value. out must hold at least 10 bytes.
void PutRow(EQxSwingMotorCommand row, uint8_t* out) {
    const SQxSwingMotorCommandRow& r = c_sSwingMotorCommand[row];
    std::memset(out, 0, 10);
    std::memcpy(out + 4, &r.nValueFlag, 2);
    std::memcpy(out + 6, &r.nWireCode, 2);
    const uint16_t param = uint16_t(r.nParam);
    std::memcpy(out + 8, &param, 2);
}

long RoundAway(double v) { return std::lround(v); }  // halves away from zero

bool InRange(int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; }

// Disparity of distance z under the reprojection matrix, in 64 bits.
bool Disparity(const double q[16], double z, int64_t& d) {
    // With focal length q[11] = 1000 and q[14] = 0.01, z = 500 gives 1000 / (0.01 * 500) = 200
    // pixels. Nearer objects give larger values.
    const double v = q[11] / (q[14] * z);
    // An all-zero matrix gives 0 / 0, which is not finite and is refused here. The 1e9 bound keeps
    // the rounding below well inside 64 bits.
    if (!std::isfinite(v) || std::fabs(v) > 1e9) return false;
    // The sign of q[14] depends on how the baseline is written, so the size alone is kept.
    d = std::llabs(std::llround(v));
    return true;
}
}  // namespace

namespace QxSwingMessage {
void Build(EQxSwingMotorCommand row, uint32_t value, uint8_t out[kiMessageSize]) {
    PutRow(row, out);
    std::memset(out + 10, 0, 4);
    // kiNoValue means "no payload" and leaves the four bytes zero, so that number itself cannot be
    // sent as a value.
    if (value != kiNoValue) std::memcpy(out + 10, &value, 4);
}
}  // namespace QxSwingMessage

namespace {
// The speed lock, always taken inside the device's lock: the sensor holds its
// lock when it calls the motor (stream start, opening) and every message
// takes it too, so the speed lock is always the inner one and the two never
// cross.
class CQxSpeedGuard {
public:
    // The device lock must be re-entrant: _Transact takes it again for messages sent under this
    // guard. The speed lock is a plain std::mutex and is not, so code under a guard must call the
    // underscore variants, such as _GetAngleSpeed, and not the public ones that build a guard
    // themselves.
    CQxSpeedGuard(IQxLumotrixDevice* device, std::mutex& speed) : m_device(device), m_speed(speed) {
        m_device->LockDevice();
        m_speed.lock();
    }
    // Released in the reverse order of locking, so the speed lock is never held without the device
    // lock around it.
    ~CQxSpeedGuard() {
        m_speed.unlock();
        m_device->UnLockDevice();
    }
    CQxSpeedGuard(const CQxSpeedGuard&) = delete;
    CQxSpeedGuard& operator=(const CQxSpeedGuard&) = delete;

private:
    // Borrowed, so the device must outlive the guard.
    IQxLumotrixDevice* m_device;
    std::mutex& m_speed;
};
}  // namespace

// ---------------------------------------------------------------- creation

bool CQxXilinxDevSwingMotorDevice::CreateInstance(IQxDeviceCmdChannel* executer, IQxLumotrixDevice* device,
                                                  IQxDeviceAppDataStore* store, IQxSwingMotorDevice** out) {
    return QxHandOut(new CQxXilinxDevSwingMotorDevice(), out,
                     [&](auto* obj) { return obj->_Init(executer, device, store); });
}

CQxXilinxDevSwingMotorDevice::~CQxXilinxDevSwingMotorDevice() = default;

// Talks to the controller, closes a fitted cover and may turn the motor, so creating the object
// has visible effects. The order matters: version first, then limits, then the pulse scale, then
// the speeds derived from them.
bool CQxXilinxDevSwingMotorDevice::_Init(IQxDeviceCmdChannel* executer, IQxLumotrixDevice* device,
                                         IQxDeviceAppDataStore* store) {
    m_pDevice = device;
    m_pCmdExecuter = QxShare(executer);
    // May be null. _ReadAppParam then reports an error and the defaults below are used.
    m_pAppDataStore = store;
    if (!m_pDevice || !m_pCmdExecuter) return false;
    IQxDeviceCmdChannel& ch = *m_pCmdExecuter;
    bool ok = false;
    m_pDevice->LockDevice();
    do {
        uint32_t v = 0;
        // The value is not used; a failing read of this block ends the setup before any motor
        // message is sent.
        if (QxReg::GetInto(ch, kSwingBlock, v) != 0) break;
        int rc = 0;
        _RequestCommand(keSwingMotorCommand_QuerySwingStatus, kiNoValue, &rc);
        if (QxReg::GetInto(ch, kSwingEnable, v) != 0) break;
        m_bEnable = v != 0;
        if (QxReg::GetInto(ch, kSwingScanMode, v) != 0) break;
        m_eScanMode = v;
        float wd[2] = {0, 0};
        // Optional: when the read fails, the distances keep the values they had.
        if (QxReg::GetBytes(ch, kSwingWorkDistance, wd) == 0) m_dNear = wd[0], m_dFar = wd[1];

        const uint32_t version = _RequestCommand(keSwingMotorCommand_GetVersionCode, kiNoValue, &rc);
        // Limits travel in tenths of a degree, so 750 is 75 degrees. It stands when the firmware
        // is 7 or lower or a query fails.
        uint32_t limit = 750;
        if (rc == 0) {
            m_nVersion = int32_t(version);
            if (m_nVersion > 7) {
                const uint32_t s = _RequestCommand(keSwingMotorCommand_QuerySensorMaxAngle, kiNoValue, &rc);
                if (rc == 0) limit = s;
            }
        }
        m_sInfo.nSensorMaxAngle = int32_t(limit / 10);
        m_nMaxPPS = m_nVersion >= 42 ? 10668 : m_nVersion == 41 ? 5334 : m_nVersion >= 29 ? 2667 : 1333;
        const uint32_t motorMax = _RequestCommand(keSwingMotorCommand_QueryMotorMaxAngle, kiNoValue, &rc);
        // The motor may not go beyond the sensor's own limit. With 750 from the sensor and 600
        // from the motor, the two fields become 75 and 60.
        m_sInfo.nMotorMaxAngle = int32_t(std::min(limit, motorMax) / 10);
        m_nPulse = _RequestCommand(keSwingMotorCommand_QueryPulseScale, kiNoValue, &rc);
        if (rc != 0) break;
        // Pulses per second for one degree per second: a scale of 1000 gives about 27.78.
        m_fPulseFactor = float(m_nPulse / 36.0);
        // _PPSToAngleSpeed divides by this factor, so a scale of 0 must end the setup here.
        if (m_fPulseFactor <= 0 || !std::isfinite(m_fPulseFactor)) {
            QxLogUtils::PrintLog(1, "Swing Pulse Scale Invalid %u", m_nPulse);
            break;
        }
        // With a factor of 27.78, 14 pulses are 0.504 and round to 1 degree per second, and 2667
        // pulses are 96.01 and round to 96. Both bounds need the version and the pulse factor set
        // above.
        m_sInfo.nMinAngleSpeed = int32_t(RoundAway(_PPSToAngleSpeed(m_nVersion > 17 ? 14 : 167)));
        m_sInfo.nMaxAngleSpeed = int32_t(RoundAway(_PPSToAngleSpeed(m_nMaxPPS)));
        // Comes after the pulse factor because, without a stored speed, the controller's pulse
        // rate has to be converted.
        GetAngleSpeed(m_sInfo.nAngleSpeed);
        float start = 0, end = 0;
        // m_bAngleKnown stays unset after a failure, so the next GetMotorAngle asks the controller
        // again.
        if (GetMotorAngle(start, end) != 0) m_sInfo.nStartAngle = m_sInfo.nEndAngle = 0;
        float f = 0;
        // Read as a float because SetStopAngle stores it as one. A missing, non-finite or far too
        // large value falls back to half the motor limit, for example 75 / 2 = 37 in whole
        // degrees.
        if (_ReadAppParam(K::keDeviceAppDataParam_SwingStopAngle, &f) != 0 || !std::isfinite(f) ||
            std::fabs(f) > float(m_sInfo.nSensorMaxAngle) + 1)
            m_sInfo.nStopAngle = m_sInfo.nMotorMaxAngle / 2;
        else
            m_sInfo.nStopAngle = int32_t(RoundAway(f));
        if (_ReadAppParam(K::keDeviceAppDataParam_SwingEndAngleThres, &f) != 0 || !std::isfinite(f) || f < 0)
            m_sInfo.fEndAngleThres = 5.0f;
        else
            m_sInfo.fEndAngleThres = f;
        // Without a usable stored value the member keeps its initial threshold.
        if (_ReadAppParam(K::keDeviceAppDataParam_SwingRotateAngleThres, &f) == 0 && std::isfinite(f) && f >= 0)
            m_fRotateAngleThres = f;
        if (m_pDevice->IsStopStream()) _UpdateLaserLightStopPos();
        m_bCoverFitted = 0;
        // The cover counts as fitted when the controller answers exactly 1. A failure to close it
        // is not passed on and does not fail the setup.
        const uint32_t support = _RequestCommand(keSwingMotorCommand_QueryCoverSupport, kiNoValue, &rc);
        if (rc == 0 && support == 1) {
            m_bCoverFitted = 1;
            CloseCover();
        }
        ok = true;
    } while (false);
    m_pDevice->UnLockDevice();
    // The move needs the limits, speeds and stop position from above, so it comes last. Its result
    // does not change the outcome of the setup.
    if (ok) RotateStopPos(1);
    return ok;
}

// ---------------------------------------------------------------- the link

int CQxXilinxDevSwingMotorDevice::_Transact(const uint8_t* built, uint32_t size, bool request, uint32_t* answer) {
    // Works on a copy because the sequence number is written into the message. The device lock is
    // held over all tries, so no other message gets between them and m_nSequence changes under the
    // lock.
    std::vector<uint8_t> msg(built, built + size);
    m_pDevice->LockDevice();
    // Firmware up to 15 gets 0, which also turns off the reply check below. The number is taken
    // once, so retries carry the same one and a late answer to an earlier try still matches.
    const uint8_t seq = m_nVersion > 15 ? m_nSequence : 0;
    // Byte 7 is the high byte of the wire code written by PutRow. The codes in the table are all
    // below 256, so that byte is free; a larger code would be damaged here.
    msg[7] = seq;
    int rc = keErrorCode_CommandTimeout;
    for (uint32_t t = 0; t < kiTries; ++t) {
        CQxRef<IQxMemBlock> reply;
        rc = request ? m_pCmdExecuter->GetCustomMsg(keXilinxCommand_SwingMotor, msg.data(), size, reply.put())
                     : m_pCmdExecuter->SetCustomMsg(keXilinxCommand_SwingMotor, msg.data(), size, nullptr);
        // Advanced after each attempt, failed ones included, so the next message does not start
        // with the number just used.
        m_nSequence = Next(m_nSequence);
        // A link error uses up one try; the last error is returned when all tries fail.
        if (rc != 0) continue;
        if (!request) break;
        CQxBlockView v(reply.get());
        // An absent reply block counts as empty and ends below as the answer 0.
        const uint32_t n = v.Ok() ? v.Size() : 0;
        // Byte 5 of the reply repeats the request's sequence number, so at least 6 bytes are
        // needed to compare it.
        if (seq != 0 && n >= 6 && v.Data()[5] != seq) {
            // The answer of another request: not this one's.
            QxLogUtils::PrintLog(3, "Swing Reply Seq %u Expected %u", unsigned(v.Data()[5]), unsigned(seq));
            // The transfer itself succeeded, so rc is 0 at this point. Without this line a
            // mismatch on the last try would be returned as success with no answer.
            rc = keErrorCode_CommandTimeout;
            continue;
        }
        uint32_t word = 0;
        // The answer is the first four bytes of the reply; a shorter reply yields 0 and still
        // counts as success.
        if (n >= 4) std::memcpy(&word, v.Data(), 4);
        if (answer) *answer = word;
        break;
    }
    m_pDevice->UnLockDevice();
    return rc;
}

int CQxXilinxDevSwingMotorDevice::_SendCommand(EQxSwingMotorCommand row, uint32_t value) {
    uint8_t msg[kiMessageSize];
    Build(row, value, msg);
    return _Transact(msg, kiMessageSize, false, nullptr);
}

int CQxXilinxDevSwingMotorDevice::_SendCommand(EQxSwingMotorCommand row, const uint8_t* bytes, uint32_t count) {
    // Zero-filled so that bytes beyond the payload go out as zeros. ByteFormSize must leave room
    // for the 10-byte head plus count bytes.
    std::vector<uint8_t> msg(ByteFormSize(count), 0);
    PutRow(row, msg.data());
    // bytes may be null when count is 0.
    if (count) std::memcpy(msg.data() + 10, bytes, count);
    return _Transact(msg.data(), uint32_t(msg.size()), false, nullptr);
}

// Returns 0 on failure, which is also a possible answer, so a caller that must tell them apart
// passes result.
uint32_t CQxXilinxDevSwingMotorDevice::_RequestCommand(EQxSwingMotorCommand row, uint32_t value, int* result) {
    uint8_t msg[kiMessageSize];
    Build(row, value, msg);
    uint32_t answer = 0;
    const int rc = _Transact(msg, kiMessageSize, true, &answer);
    if (result) *result = rc;
    return rc == 0 ? answer : 0;
}

// Byte form of the request, used for transfer chunks; failure is reported as in the value form.
uint32_t CQxXilinxDevSwingMotorDevice::_RequestCommand(EQxSwingMotorCommand row, const uint8_t* bytes, uint32_t count,
                                                       int* result) {
    std::vector<uint8_t> msg(ByteFormSize(count), 0);
    PutRow(row, msg.data());
    if (count) std::memcpy(msg.data() + 10, bytes, count);
    uint32_t answer = 0;
    const int rc = _Transact(msg.data(), uint32_t(msg.size()), true, &answer);
    if (result) *result = rc;
    return rc == 0 ? answer : 0;
}

namespace {
// The error bits shared by the swing and the cover word; 0 when none is set.
int StatusBits(uint32_t w) {
    // The order of the tests is the priority when several bits are set: 0x8014 carries both 0x4
    // and 0x10 and is reported as an encoder error.
    if (w & 0x4) {
        QxLogUtils::PrintLog(3, "Encoder Error %x", w);
        return keErrorCode_SwingEncoderError;
    }
    if (w & 0x8) {
        QxLogUtils::PrintLog(3, "Motor Driver Protect Err %x", w);
        return keErrorCode_SwingDriverProtect;
    }
    // 0x670 covers bits 4, 5, 6, 9 and 10. _CheckWait and SetMotorAngle treat this one error
    // specially, so moving a bit to another group changes which commands they let through.
    if (w & 0x670) {
        QxLogUtils::PrintLog(3, "Swing Motor Error %x", w);
        return keErrorCode_SwingMotorError;
    }
    if (w & 0x1000) {
        QxLogUtils::PrintLog(3, "Swing Motor Error %x", w);
        return keErrorCode_SwingDriverError;
    }
    return 0;
}
// Either of bits 13 and 14 means motion and gives 1; otherwise 2. WaitIdle compares the result
// with keSwingDeviceStatus_Idle.
uint32_t MovingOf(uint32_t w) { return (w & 0x6000) ? 1u : 2u; }
// Called with 4096 to 4111. A single low bit has its own code, for example 4098 = 0x1000 + 2;
// combinations such as 4099, and 4096 itself, get the general one.
int DriverFault(uint32_t w) {
    switch (w) {
        case 4097:
            return keErrorCode_CoverDriverFault1;
        case 4098:
            return keErrorCode_CoverDriverFault2;
        case 4100:
            return keErrorCode_CoverDriverFault4;
        case 4104:
            return keErrorCode_CoverDriverFault8;
        default:
            return keErrorCode_CoverDriverFault;
    }
}
}  // namespace

int CQxXilinxDevSwingMotorDevice::_QueryValidStatus(uint32_t& status) {
    int rc = 0;
    const uint32_t w = _RequestCommand(keSwingMotorCommand_QuerySwingStatus, kiNoValue, &rc);
    if (rc != 0) return rc;
    // Bit 15 marks a valid status word. Without it status is left untouched, so callers must
    // preset it.
    if (!(w & 0x8000)) {
        QxLogUtils::PrintLog(3, "Motor Driver Other Err %x", w);
        return keErrorCode_SwingDriverError;
    }
    // Set before the error bits are examined, so a caller can learn whether the motor moves even
    // when an error is returned. 0xA000 gives status 1 and no error.
    status = MovingOf(w);
    return StatusBits(w);
}

bool CQxXilinxDevSwingMotorDevice::_CoverFirmware() const {
    // Two separate version ranges whose cover answers are whole codes instead of bit fields.
    // Versions 300 to 315 lie between them and are not included.
    return (m_nVersion >= 212 && m_nVersion <= 299) || (m_nVersion >= 316 && m_nVersion <= 399);
}

int CQxXilinxDevSwingMotorDevice::_QueryCoverValidStatus(uint32_t& status) {
    int rc = 0;
    const uint32_t w = _RequestCommand(keSwingMotorCommand_QueryMotorStatus, kiNoValue, &rc);
    QxLogUtils::PrintLog(3, "keSwingMotorCommand_QueryMotorStatus nStatus=%d,nErrorCode=%d", int(w), rc);
    if (rc != 0) return rc;
    if (_CoverFirmware()) {
        // Preset to moving, so the fault returns below do not pass for idle.
        status = 1;
        if (w == 256) return keErrorCode_CoverFault256;
        if (w >= 4096 && w <= 4111) return DriverFault(w);
        // Here 0x4000 as the whole word means moving, and other values that are not faults count
        // as idle.
        status = w == 0x4000 ? 1u : 2u;
        return 0;
    }
    // Other firmware uses the bit layout of the swing status, but bit 15 is not required for the
    // cover.
    status = MovingOf(w);
    return StatusBits(w);
}

namespace {
// Polls decode until it reports idle, fails, or kiWaitIdleMs has passed. An error from decode ends
// the wait at once. Time is checked after a poll, so there is at least one, and slow link retries
// inside a poll can stretch the wait beyond the limit. Callers under CQxSpeedGuard keep the device
// locked for the whole wait.
template <class Decode>
int WaitIdle(Decode&& decode) {
    const uint64_t start = QxClock::NowMs();
    for (;;) {
        uint32_t status = 0;
        if (int rc = decode(status)) return rc;
        if (status == CQxXilinxDevSwingMotorDevice::keSwingDeviceStatus_Idle) return 0;
        if (QxClock::NowMs() - start >= CQxXilinxDevSwingMotorDevice::kiWaitIdleMs) return keErrorCode_SwingWaitTimeout;
        QxClock::SleepMs(CQxXilinxDevSwingMotorDevice::kiPollMs);
    }
}
}  // namespace

int CQxXilinxDevSwingMotorDevice::WaitIdleStatus() {
    return WaitIdle([this](uint32_t& s) { return _QueryValidStatus(s); });
}

int CQxXilinxDevSwingMotorDevice::_WaitCoverIdleStatus() {
    return WaitIdle([this](uint32_t& s) { return _QueryCoverValidStatus(s); });
}

int CQxXilinxDevSwingMotorDevice::_CheckWait() {
    uint32_t status = 0;
    // WaitIdleStatus would return this same error and block the command, so a motor in this state
    // gets the command without waiting. Other errors come up again in the wait and are returned.
    if (_QueryValidStatus(status) == keErrorCode_SwingMotorError) return 0;
    return WaitIdleStatus();
}

// ---------------------------------------------------------------- store

int CQxXilinxDevSwingMotorDevice::_ReadAppParam(K::EQxDeviceAppDataParam key, void* v) {
    // Moves exactly 4 bytes, so v must point to an int32_t or a float matching the key. The two
    // speed keys hold integers; the stop angle and the two thresholds hold floats.
    return m_pAppDataStore ? m_pAppDataStore->ReadAppParam(key, v, 4) : keErrorCode_NotSupported;
}
int CQxXilinxDevSwingMotorDevice::_WriteAppParam(K::EQxDeviceAppDataParam key, const void* v) {
    return m_pAppDataStore ? m_pAppDataStore->WriteAppParam(key, v, 4) : keErrorCode_NotSupported;
}

// ---------------------------------------------------------------- switches and laser

int CQxXilinxDevSwingMotorDevice::Enable(uint8_t on, uint8_t) {
    m_pDevice->LockDevice();
    // The switch may not change while the device is detecting; the test and the write share one
    // lock so that detection cannot start between them.
    if (m_pDevice->IsAutoDetecting()) {
        m_pDevice->UnLockDevice();
        QxLogUtils::PrintLog(1, "Capturing");
        return keErrorCode_Busy;
    }
    const int rc = QxReg::SetValue(*m_pCmdExecuter, kSwingEnable, uint32_t(on));
    m_pDevice->UnLockDevice();
    if (rc == 0) {
        // The switch decides which stop position applies, so the position is worked out again
        // before the motor turns to it. The result of that move is dropped; the return value tells
        // about the switch alone.
        m_bEnable = on;
        _UpdateLaserLightStopPos();
        RotateStopPos(1);
    }
    return rc;
}

int CQxXilinxDevSwingMotorDevice::EnableLaserLight(uint8_t on) {
    if (int rc = _CheckWait()) return rc;
    // Exactly 1 turns the laser on; other values turn it off.
    if (int rc = _SendCommand(on == 1 ? keSwingMotorCommand_LaserLightOn : keSwingMotorCommand_LaserLightOff))
        return rc;
    const uint64_t start = QxClock::NowMs();
    for (;;) {
        int rc = 0;
        const uint32_t w = _RequestCommand(keSwingMotorCommand_QuerySwingStatus, kiNoValue, &rc);
        if (rc != 0) return rc;
        // Bit 1 of the status word follows the laser. The loop returns once it matches the
        // request, or fails after about a second.
        if (((w >> 1) & 1u) == (on == 1 ? 1u : 0u)) return 0;
        if (QxClock::NowMs() - start >= 1000) return keErrorCode_SwingWaitTimeout;
        QxClock::SleepMs(1);
    }
}

uint8_t CQxXilinxDevSwingMotorDevice::IsEnableLaserLight(int* code) {
    int rc = 0;
    const uint32_t w = _RequestCommand(keSwingMotorCommand_QuerySwingStatus, kiNoValue, &rc);
    if (rc != 0) {
        if (code) *code = rc;
        return 0;
    }
    // The bit is returned even when the status word is not marked valid; code then carries the
    // driver error.
    if (code) *code = (w & 0x8000) ? 0 : int(keErrorCode_SwingDriverError);
    return uint8_t((w >> 1) & 1u);
}

int CQxXilinxDevSwingMotorDevice::SetLaserLight(uint32_t level) {
    // Levels 0 to 1000 are accepted.
    if (level >= 1001) {
        QxLogUtils::PrintLog(1, "Light Out of Range");
        return keErrorCode_OutOfRange;
    }
    if (int rc = _CheckWait()) return rc;
    return _SendCommand(keSwingMotorCommand_SetLaserLight, level);
}

uint32_t CQxXilinxDevSwingMotorDevice::GetLaserLight(int* code) {
    return _RequestCommand(keSwingMotorCommand_GetLaserLight, kiNoValue, code);
}

// ---------------------------------------------------------------- speeds

float CQxXilinxDevSwingMotorDevice::_PPSToAngleSpeed(double pps) const {
    const double s = pps / m_fPulseFactor;
    // Firmware up to 16 works in whole degrees per second, so 6.4 becomes 6 there and stays 6.4 on
    // later versions.
    return float(m_nVersion > 16 ? s : double(RoundAway(s)));
}

int32_t CQxXilinxDevSwingMotorDevice::_AngleSpeedToPPS(int32_t speed) const {
    // The fraction is cut off: 10 degrees per second at a factor of 27.78 gives 277 pulses.
    return int32_t(int64_t(double(m_fPulseFactor) * speed));
}

int CQxXilinxDevSwingMotorDevice::_SetSwingAngleSpeed(int32_t s) {
    if (s < m_sInfo.nMinAngleSpeed) {
        QxLogUtils::PrintLog(1, "Angle Speed Out of Range");
        return keErrorCode_OutOfRange;
    }
    if (s > m_sInfo.nMaxAngleSpeed) {
        QxLogUtils::PrintLog(1, "Angle Speed  Out of Range");
        return keErrorCode_OutOfRange;
    }
    // An unchanged speed returns before the wait, which makes the repeated resets before moves
    // cheap.
    if (s == m_sInfo.nAngleSpeed) return 0;
    // The speed is changed with the motor standing still, so this call can block until a running
    // move ends.
    if (int rc = WaitIdleStatus()) return rc;
    int64_t p = _AngleSpeedToPPS(s);
    // The range in whole degrees is rounded, so its ends can fall outside the pulse limits. With a
    // factor of 100, 14 pulses round to speed 0 and back to 0 pulses, which is raised to 14 again.
    if (m_nVersion < 18) {
        if (p <= 166) p = 167;
    } else if (p <= 13) {
        p = 14;
    }
    // The upper end needs the same care: with a factor of 100, 2667 pulses round to speed 27,
    // which would be 2700 pulses.
    p = std::min<int64_t>(p, m_nMaxPPS);
    const int rc = _SendCommand(keSwingMotorCommand_SetSpeedPPS, uint32_t(p));
    if (rc == 0) m_sInfo.nAngleSpeed = s;
    return rc;
}

int CQxXilinxDevSwingMotorDevice::_GetSwingAngleSpeed(int32_t& s) {
    // 0 stands for "not known yet"; once a speed is cached the controller is not asked again.
    if (m_sInfo.nAngleSpeed != 0) {
        s = m_sInfo.nAngleSpeed;
        return 0;
    }
    int rc = 0;
    const uint32_t pps = _RequestCommand(keSwingMotorCommand_GetSpeedPPS, kiNoValue, &rc);
    s = pps == m_nMaxPPS ? m_sInfo.nMaxAngleSpeed : int32_t(RoundAway(_PPSToAngleSpeed(pps)));
    // Cached after a good answer only, so a failed request is repeated next time.
    if (rc == 0) m_sInfo.nAngleSpeed = s;
    return rc;
}

int CQxXilinxDevSwingMotorDevice::_GetAngleSpeed(int32_t& speed) {
    int32_t v = 0;
    // The stored setting has priority over the controller's speed, because the controller may be
    // running at the back speed for a while.
    if (_ReadAppParam(K::keDeviceAppDataParam_SwingAngleSpeed, &v) == 0) {
        speed = v;
        return 0;
    }
    return _GetSwingAngleSpeed(speed);
}

int CQxXilinxDevSwingMotorDevice::SetAngleSpeed(int32_t speed) {
    CQxSpeedGuard g(m_pDevice, m_SpeedLock);
    // The fixed range of 1 to 192 applies to firmware above 28 while the check is switched on.
    // _SetSwingAngleSpeed tests the range derived from the pulse scale in either case.
    if (m_nVersion > 28 && m_bCheckSpeed && !InRange(speed, 1, 192)) return keErrorCode_OutOfRange;
    if (int rc = _SetSwingAngleSpeed(speed)) return rc;
    // Stored after the controller took the speed, so a refused one does not become the setting.
    return _WriteAppParam(K::keDeviceAppDataParam_SwingAngleSpeed, &speed);
}

int CQxXilinxDevSwingMotorDevice::GetAngleSpeed(int32_t& speed) {
    CQxSpeedGuard g(m_pDevice, m_SpeedLock);
    return _GetAngleSpeed(speed);
}

int CQxXilinxDevSwingMotorDevice::SetSwingBackAngleSpeed(int32_t speed) {
    CQxSpeedGuard g(m_pDevice, m_SpeedLock);
    if ((m_nVersion > 28 && m_bCheckSpeed && !InRange(speed, 1, 192)) ||
        !InRange(speed, m_sInfo.nMinAngleSpeed, m_sInfo.nMaxAngleSpeed))
        return keErrorCode_OutOfRange;
    // Goes to the store alone; the controller sees it when RotateStopPos or RotateToStartPos
    // borrows it for a move.
    return _WriteAppParam(K::keDeviceAppDataParam_SwingBackAngleSpeed, &speed);
}

int CQxXilinxDevSwingMotorDevice::GetSwingBackAngleSpeed(int32_t& speed) {
    CQxSpeedGuard g(m_pDevice, m_SpeedLock);
    int32_t v = 0;
    const int rc = _ReadAppParam(K::keDeviceAppDataParam_SwingBackAngleSpeed, &v);
    if (rc == 0) speed = v;
    return rc;
}

int CQxXilinxDevSwingMotorDevice::_ResetAngleSpeed() {
    int32_t speed = 0;
    if (int rc = _GetAngleSpeed(speed)) return rc;
    // A stored speed outside the present range is passed over without an error, and the current
    // speed stays.
    if (!InRange(speed, m_sInfo.nMinAngleSpeed, m_sInfo.nMaxAngleSpeed)) return 0;
    return _SetSwingAngleSpeed(speed);
}

int CQxXilinxDevSwingMotorDevice::ResetAngleSpeed() {
    CQxSpeedGuard g(m_pDevice, m_SpeedLock);
    return _ResetAngleSpeed();
}

int CQxXilinxDevSwingMotorDevice::GetSwingAngleSpeedRange(int32_t& minimum, int32_t& maximum) {
    // Older firmware reports the range computed in _Init; from 29 on the fixed range is reported,
    // whether or not the check is switched on.
    if (m_nVersion < 29) {
        minimum = m_sInfo.nMinAngleSpeed;
        maximum = m_sInfo.nMaxAngleSpeed;
    } else {
        minimum = 1;
        maximum = 192;
    }
    return 0;
}

int CQxXilinxDevSwingMotorDevice::EnableCheckSwingAngleSpeed(uint8_t on) {
    m_bCheckSpeed = on != 0;
    return 0;
}

int32_t CQxXilinxDevSwingMotorDevice::_BackSpeed() {
    int32_t v = 0;
    // 96 degrees per second stands in when no back speed can be read.
    return _ReadAppParam(K::keDeviceAppDataParam_SwingBackAngleSpeed, &v) == 0 ? v : 96;
}

// ---------------------------------------------------------------- angles

int CQxXilinxDevSwingMotorDevice::QueryMotorMaxAngle(int32_t& angle) {
    angle = m_sInfo.nMotorMaxAngle;
    return 0;
}

int CQxXilinxDevSwingMotorDevice::SetMotorAngle(float start, float end) {
    if (!std::isfinite(start) || !std::isfinite(end)) return keErrorCode_InvalidParam;
    // The cache holds whole degrees, so a fractional angle such as 10.5 does not match and is sent
    // again.
    if (m_bAngleKnown && float(m_sInfo.nStartAngle) == start && float(m_sInfo.nEndAngle) == end) return 0;
    uint32_t status = 0;
    const int st = _QueryValidStatus(status);
    // Start may not be negative, end may not pass the motor limit, and the span must be at least
    // 10 degrees.
    if (start < 0 || start > float(m_sInfo.nMotorMaxAngle) || end > float(m_sInfo.nMotorMaxAngle) || end - start < 10)
        return keErrorCode_OutOfRange;
    // As in _CheckWait, a motor error lets the new angles through without waiting.
    if (st != keErrorCode_SwingMotorError)
        if (int rc = WaitIdleStatus()) return rc;
    // Sent in tenths and kept in whole degrees: 12.5 goes out as 125 and is cached as 12.
    if (int rc = _SendCommand(keSwingMotorCommand_SetStartAngle, uint32_t(int32_t(start * 10)))) return rc;
    if (int rc = _SendCommand(keSwingMotorCommand_SetEndAngle, uint32_t(int32_t(end * 10)))) return rc;
    m_sInfo.nStartAngle = int32_t(start);
    m_sInfo.nEndAngle = int32_t(end);
    m_bAngleKnown = 1;
    // With the swing enabled the stop position is the start or end angle, so it has to follow the
    // change.
    _UpdateLaserLightStopPos();
    return 0;
}

int CQxXilinxDevSwingMotorDevice::GetMotorAngle(float& start, float& end) {
    int rc = 0;
    // The controller is asked until both angles have been read once; after that the cache answers.
    // A failed read returns the cached values together with the error.
    if (!m_bAngleKnown) {
        const uint32_t s = _RequestCommand(keSwingMotorCommand_GetStartAngle, kiNoValue, &rc);
        if (rc == 0) {
            const uint32_t e = _RequestCommand(keSwingMotorCommand_GetEndAngle, kiNoValue, &rc);
            if (rc == 0) {
                m_sInfo.nStartAngle = int32_t(s / 10);
                m_sInfo.nEndAngle = int32_t(e / 10);
                m_bAngleKnown = 1;
            }
        }
    }
    start = float(m_sInfo.nStartAngle);
    end = float(m_sInfo.nEndAngle);
    return rc;
}

int CQxXilinxDevSwingMotorDevice::SetCurPosToMotorStartPos() {
    if (int rc = WaitIdleStatus()) return rc;
    int rc = 0;
    const int32_t p = GetCurPos(&rc);
    if (rc != 0) return rc;
    // p is in tenths and the end angle in degrees. At p = 123 the comparison uses 12, the
    // controller gets 123 and the cache keeps 12.
    if (p / 10 >= m_sInfo.nEndAngle || p < 0) return keErrorCode_OutOfRange;
    if ((rc = _SendCommand(keSwingMotorCommand_SetStartAngle, uint32_t(p)))) return rc;
    m_sInfo.nStartAngle = p / 10;
    return 0;
}

int CQxXilinxDevSwingMotorDevice::SetCurPosToMotorEndPos() {
    if (int rc = WaitIdleStatus()) return rc;
    int rc = 0;
    const int32_t p = GetCurPos(&rc);
    if (rc != 0) return rc;
    // The end must lie at least one whole degree beyond the start.
    if (p / 10 <= m_sInfo.nStartAngle) return keErrorCode_OutOfRange;
    if ((rc = _SendCommand(keSwingMotorCommand_SetEndAngle, uint32_t(p)))) return rc;
    m_sInfo.nEndAngle = p / 10;
    return 0;
}

int CQxXilinxDevSwingMotorDevice::_Rotate(float angle, uint8_t wait) {
    if (!std::isfinite(angle)) return keErrorCode_InvalidParam;
    // The limit is symmetric here: negative targets are allowed, unlike the start angle in
    // SetMotorAngle.
    if (angle > float(m_sInfo.nMotorMaxAngle) || angle < -float(m_sInfo.nMotorMaxAngle)) return keErrorCode_OutOfRange;
    if (int rc = WaitIdleStatus()) return rc;
    // Tenths, with the sign kept in two's complement: -5 degrees goes out as the 32-bit form of
    // -50.
    const int rc = _SendCommand(keSwingMotorCommand_RotateToAngle, uint32_t(int32_t(angle * 10)));
    if (rc != 0 || !wait) return rc;
    return WaitIdleStatus();
}

int CQxXilinxDevSwingMotorDevice::Rotate(float angle, uint8_t wait) {
    CQxSpeedGuard g(m_pDevice, m_SpeedLock);
    // Brings back the set speed in case another one is active. The result is ignored, so the move
    // still starts when this fails.
    _ResetAngleSpeed();
    return _Rotate(angle, wait);
}

void CQxXilinxDevSwingMotorDevice::_UpdateLaserLightStopPos() {
    // Enabled, the motor rests at the end from which the next swing starts, chosen by the
    // direction; disabled, it rests at the separate stop angle. To be called after a change to any
    // of these, before RotateStopPos.
    if (m_bEnable)
        m_fStopPos = float(uint32_t(m_eRotateDirect) != 0 ? m_sInfo.nEndAngle : m_sInfo.nStartAngle);
    else
        m_fStopPos = float(m_sInfo.nStopAngle);
}

int CQxXilinxDevSwingMotorDevice::RotateStopPos(uint8_t wait) {
    int rc = 0;
    const double pos = GetCurPos(&rc) / 10.0;
    if (rc != 0) return rc;
    // Close enough means no move. A threshold of 0 never matches, so the motor is then always
    // sent.
    if (std::fabs(pos - m_fStopPos) < m_fRotateAngleThres) return 0;
    CQxSpeedGuard g(m_pDevice, m_SpeedLock);
    int32_t normal = 1;
    if (_GetAngleSpeed(normal) != 0) normal = 1;
    // The move runs at the back speed and the normal speed returns afterwards. The guard covers
    // the whole sequence so that no other speed change falls in between.
    _SetSwingAngleSpeed(_BackSpeed());
    rc = _Rotate(m_fStopPos, wait);
    // Changing the speed waits for idle, so with wait 0 this still blocks until the move ends
    // whenever the two speeds differ.
    _SetSwingAngleSpeed(normal);
    return rc;
}

int CQxXilinxDevSwingMotorDevice::RotateToStartPos(uint8_t wait) {
    int rc = 0;
    const double pos = GetCurPos(&rc) / 10.0;
    if (rc != 0) return rc;
    const bool back = uint32_t(m_eRotateDirect) != 0;
    // Firmware above 9 skips the move when already within 5 degrees of the target.
    if (m_nVersion > 9) {
        const double target = back ? m_sInfo.nEndAngle : m_sInfo.nStartAngle;
        if (std::fabs(pos - target) < 5.0) return 0;
    }
    if ((rc = WaitIdleStatus())) return rc;
    {
        CQxSpeedGuard g(m_pDevice, m_SpeedLock);
        int32_t normal = 1;
        if (_GetAngleSpeed(normal) != 0) normal = 1;
        _SetSwingAngleSpeed(_BackSpeed());
        // The backward direction starts from the end angle and has to name it as a target; the
        // start angle has a command of its own.
        rc = back ? _SendCommand(keSwingMotorCommand_RotateToAngle, uint32_t(m_sInfo.nEndAngle * 10))
                  : _SendCommand(keSwingMotorCommand_RotateToStart);
        if (wait) WaitIdleStatus();
        _SetSwingAngleSpeed(normal);
    }
    // Runs with wait 0 as well, after the locks are released. Its result is dropped: the return
    // value tells whether the rotate command was sent.
    WaitIdleStatus();
    return rc;
}

int CQxXilinxDevSwingMotorDevice::SetScanMode(uint32_t mode) {
    if (mode == m_eScanMode) return 0;
    m_pDevice->LockDevice();
    int rc;
    if (m_pDevice->IsAutoDetecting()) {
        QxLogUtils::PrintLog(1, "Capturing");
        rc = keErrorCode_Busy;
    } else {
        rc = QxReg::SetValue(*m_pCmdExecuter, kSwingScanMode, mode);
        // The cached mode changes after a successful write, so a refused mode can be tried again
        // and is not caught by the test for equality.
        if (rc == 0) m_eScanMode = mode;
    }
    m_pDevice->UnLockDevice();
    return rc;
}

int CQxXilinxDevSwingMotorDevice::SetStopTime(uint32_t ms) {
    if (ms < 500) return keErrorCode_OutOfRange;
    if (int rc = WaitIdleStatus()) return rc;
    return _SendCommand(keSwingMotorCommand_SetStopTime, ms);
}

namespace {
// Position in tenths of a degree from the controller's answer, by firmware.
int32_t PositionOf(int32_t version, uint32_t r, float* angle) {
    int32_t pos;
    float a;
    // The three forms all end in tenths. Here an answer of 1024 gives 1024 * 360 / 16384 * 20 =
    // 450, which is 45.0 degrees.
    if (version <= 18) {
        pos = int32_t(RoundAway(double(r) * 360.0 / 16384.0 * 20.0));
        a = pos / 10.0f;
    } else if ((version >= 210 && version <= 299) || (version >= 308 && version <= 399)) {
        // These versions answer in hundredths: 4567 gives position 456 and angle 45.67.
        pos = int32_t(r) / 10;
        a = float(int32_t(r) / 100.0);
    } else {
        pos = int32_t(r);
        a = pos / 10.0f;
    }
    if (angle) *angle = a;
    return pos;
}
}  // namespace

int32_t CQxXilinxDevSwingMotorDevice::GetCurPos(int* code) {
    int rc = 0;
    const uint32_t r = _RequestCommand(keSwingMotorCommand_GetCurPos, kiNoValue, &rc);
    if (code) *code = rc;
    // In tenths of a degree. 0 is also a real position, so callers that act on it check the code.
    return rc == 0 ? PositionOf(m_nVersion, r, nullptr) : 0;
}

float CQxXilinxDevSwingMotorDevice::GetCurAngle(int* code) {
    int rc = 0;
    const uint32_t r = _RequestCommand(keSwingMotorCommand_GetCurPos, kiNoValue, &rc);
    if (code) *code = rc;
    float a = 0;
    // On firmware that answers in hundredths this keeps a digit that GetCurPos drops.
    if (rc == 0) PositionOf(m_nVersion, r, &a);
    return a;
}

int CQxXilinxDevSwingMotorDevice::GetSwingMotorInfo(SQxSwingMotorDevInfo& info) {
    info = m_sInfo;
    return 0;
}

int CQxXilinxDevSwingMotorDevice::SetZeroPos() {
    if (int rc = _CheckWait()) return rc;
    return _SendCommand(keSwingMotorCommand_SetZeroPos);
}
int CQxXilinxDevSwingMotorDevice::SetLeftLimitPos() {
    if (int rc = _CheckWait()) return rc;
    return _SendCommand(keSwingMotorCommand_SetLeftLimitPos);
}
int CQxXilinxDevSwingMotorDevice::SetRightLimitPos() {
    if (int rc = _CheckWait()) return rc;
    return _SendCommand(keSwingMotorCommand_SetRightLimitPos);
}

int CQxXilinxDevSwingMotorDevice::MoveLeft() {
    if (int rc = WaitIdleStatus()) return rc;
    // The public form is right here because no guard is held; it takes and releases the locks
    // itself.
    if (int rc = ResetAngleSpeed()) return rc;
    if (int rc = _SendCommand(keSwingMotorCommand_MoveLeft)) return rc;
    return WaitIdleStatus();
}
int CQxXilinxDevSwingMotorDevice::MoveRight() {
    if (int rc = WaitIdleStatus()) return rc;
    if (int rc = ResetAngleSpeed()) return rc;
    if (int rc = _SendCommand(keSwingMotorCommand_MoveRight)) return rc;
    return WaitIdleStatus();
}

bool CQxXilinxDevSwingMotorDevice::IsIdleStatus(int* code) {
    // Stays 0 when the status word cannot be read or is not valid, so code should be looked at
    // along with the result.
    uint32_t status = 0;
    const int rc = _QueryValidStatus(status);
    if (code) *code = rc;
    return status == keSwingDeviceStatus_Idle;
}

uint32_t CQxXilinxDevSwingMotorDevice::QuerySwingStatus(int* code) {
    return _RequestCommand(keSwingMotorCommand_QuerySwingStatus, kiNoValue, code);
}

uint32_t CQxXilinxDevSwingMotorDevice::QueryWarningInfo(int* code) {
    uint32_t a = _RequestCommand(keSwingMotorCommand_QueryWarningInfo, kiNoValue, code);
    if (_CoverFirmware()) {
        // On cover firmware the answer 256 is a fault and is reported through code, while the
        // answer itself is still returned.
        if (a == 256 && code) *code = keErrorCode_CoverFault256;
        // Cover firmware's answer 1 is translated to 0x2000 for the caller.
        if (a == 1) a = 0x2000;
    }
    return a;
}

uint32_t CQxXilinxDevSwingMotorDevice::QueryMotorZero(int* code) {
    if (m_nVersion <= 310) {
        if (code) *code = keErrorCode_NotSupported;
        return 0;
    }
    return _RequestCommand(keSwingMotorCommand_QueryMotorZero, kiNoValue, code);
}

int CQxXilinxDevSwingMotorDevice::SetEndAngleThres(float t) {
    if (!std::isfinite(t) || t < 0) return keErrorCode_InvalidParam;
    // The threshold cannot be wider than the swing itself: from 10 to 50 degrees it may be at most
    // 40.
    if (t > float(std::abs(m_sInfo.nEndAngle - m_sInfo.nStartAngle))) return keErrorCode_OutOfRange;
    if (std::fabs(m_sInfo.fEndAngleThres - t) < 1e-6f) return 0;
    const int rc = _WriteAppParam(K::keDeviceAppDataParam_SwingEndAngleThres, &t);
    if (rc == 0) m_sInfo.fEndAngleThres = t;
    return rc;
}

int CQxXilinxDevSwingMotorDevice::SetStopAngle(int32_t angle) {
    if (angle > m_sInfo.nMotorMaxAngle || angle < -m_sInfo.nMotorMaxAngle) return keErrorCode_OutOfRange;
    if (angle == m_sInfo.nStopAngle) return 0;
    const float f = float(angle);
    const int rc = _WriteAppParam(K::keDeviceAppDataParam_SwingStopAngle, &f);
    if (rc != 0) return rc;
    m_sInfo.nStopAngle = angle;
    // While the swing is enabled the motor rests at the start or end angle, so a new stop angle
    // takes effect at the next disable.
    if (!m_bEnable) {
        _UpdateLaserLightStopPos();
        RotateStopPos(1);
    }
    return 0;
}

int32_t CQxXilinxDevSwingMotorDevice::GetSwingVersionCode() {
    // Asks the controller afresh and returns 0 on failure; m_nVersion, on which the firmware tests
    // rest, is not changed.
    return int32_t(_RequestCommand(keSwingMotorCommand_GetVersionCode, kiNoValue, nullptr));
}

int CQxXilinxDevSwingMotorDevice::StopSwing() {
    // Sent without waiting for idle first, since that wait would last until the motion to be
    // stopped had ended.
    if (int rc = _SendCommand(keSwingMotorCommand_Stop)) return rc;
    return WaitIdleStatus();
}

void CQxXilinxDevSwingMotorDevice::SetSwingRotateDirect(EQxSwingRotateDirect direction) {
    if (direction == m_eRotateDirect) return;
    m_eRotateDirect = direction;
    // The direction selects which end is the rest position, so an enabled motor may turn to the
    // other end here.
    _UpdateLaserLightStopPos();
    RotateStopPos(1);
}

// ---------------------------------------------------------------- work distance and offsets

int CQxXilinxDevSwingMotorDevice::SetWorkDistanceRange(double nearDistance, double farDistance) {
    if (m_pDevice->IsAutoDetecting()) {
        QxLogUtils::PrintLog(1, "Is Capturing Status");
        return keErrorCode_Busy;
    }
    if (!std::isfinite(nearDistance) || !std::isfinite(farDistance) || nearDistance <= 0 || farDistance <= nearDistance)
        return keErrorCode_InvalidParam;
    double q[16] = {0};
    // The result is not needed: a failed read that leaves the matrix zero is refused by Disparity.
    QxReg::GetBytes(*m_pCmdExecuter, QxDevReg::kQMatrix, q);
    int64_t dn = 0, df = 0;
    if (!Disparity(q, nearDistance, dn) || !Disparity(q, farDistance, df)) {
        QxLogUtils::PrintLog(1, "Swing Work Range Without Q Matrix");
        return keErrorCode_InvalidParam;
    }
    // Width of the window needed between the two distances, plus a margin of 32 pixels. Near 200
    // and far 100 give 132.
    const int64_t range = dn - df + 32;
    SQxLvROIRect left{}, right{};
    if (int rc = m_pDevice->GetDetectROI(left, right)) return rc;
    const SQxLvEyeDeviceInfoEx* info = m_pDevice->GetDeviceInfo();
    // Without device information the width is 0 and the range test below refuses the request.
    const int64_t width = info ? int64_t(info->nWidth) : 0;
    if (range <= 0 || range > width) return keErrorCode_OutOfRange;
    // The left window grows rightwards from its left edge and the right window leftwards from its
    // right edge.
    int64_t ll = left.nLeft, lr = ll + range;
    int64_t rr = right.nRight, rl = rr - range;
    // A window that would leave the image is shifted, not cut: 1200 to 1332 in a width of 1280
    // becomes 1148 to 1280.
    if (lr > width) ll -= lr - width, lr = width;
    if (rl < 0) rr -= rl, rl = 0;
    // Kept inside the image and at least as wide as the sensor allows.
    const int64_t minWidth = std::min<int64_t>(m_pDevice->QuerySupportMinROIWidth(), width);
    auto fit = [&](int64_t& a, int64_t& b) {
        a = std::clamp<int64_t>(a, 0, width);
        b = std::clamp<int64_t>(b, 0, width);
        // Widens to the right first and then moves back from the image edge. With a minimum of 64
        // and a width of 1280, 1250 to 1280 becomes 1216 to 1280.
        if (b - a < minWidth) {
            b = std::min(width, a + minWidth);
            a = b - minWidth;
        }
    };
    fit(ll, lr);
    fit(rl, rr);
    left.nLeft = int32_t(ll), left.nRight = int32_t(lr);
    right.nLeft = int32_t(rl), right.nRight = int32_t(rr);
    // The windows are set before the distances, so a refused window leaves the old distances in
    // force.
    if (int rc = m_pDevice->SetDetectROI(left, right)) return rc;
    const float wd[2] = {float(nearDistance), float(farDistance)};
    const int rc = QxReg::SetBytes(*m_pCmdExecuter, kSwingWorkDistance, wd);
    if (rc == 0) m_dNear = nearDistance, m_dFar = farDistance;
    return rc;
}

int CQxXilinxDevSwingMotorDevice::GetWorkDistanceRange(double& nearDistance, double& farDistance) {
    nearDistance = m_dNear;
    farDistance = m_dFar;
    return 0;
}

int CQxXilinxDevSwingMotorDevice::UpdateDistanceRange() {
    if (m_pDevice->IsAutoDetecting()) {
        QxLogUtils::PrintLog(1, "Is Capturing Status");
        return keErrorCode_Busy;
    }
    // Writes the distances held in memory to the register again, without touching the detection
    // windows.
    const float wd[2] = {float(m_dNear), float(m_dFar)};
    return QxReg::SetBytes(*m_pCmdExecuter, kSwingWorkDistance, wd);
}

int CQxXilinxDevSwingMotorDevice::ConfigCalibrateParam(const SQxCalibResult&) { return keErrorCode_NotSupported; }

namespace {
// Written to and read from the register as raw bytes, so field order and size are part of the
// device format; the assertion below guards the size.
struct SQxOffsetParam {
    int32_t a, b;
    float x, y;
};
static_assert(sizeof(SQxOffsetParam) == 16);
}  // namespace

int CQxXilinxDevSwingMotorDevice::ConfigOffsetParam(int32_t a, int32_t b, float x, float y) {
    const SQxOffsetParam p{a, b, x, y};
    return QxReg::SetBytes(*m_pCmdExecuter, kSwingOffsetParam, &p);
}

int CQxXilinxDevSwingMotorDevice::QueryOffsetParam(int32_t& a, int32_t& b, float& x, float& y) {
    SQxOffsetParam p{};
    const int rc = QxReg::GetBytes(*m_pCmdExecuter, kSwingOffsetParam, &p);
    // On failure the caller's variables stay as they were.
    if (rc == 0) a = p.a, b = p.b, x = p.x, y = p.y;
    return rc;
}

int CQxXilinxDevSwingMotorDevice::EnableFlash(uint8_t on) {
    return _SendCommand(on ? keSwingMotorCommand_EnableFlash : keSwingMotorCommand_DisableFlash);
}

int CQxXilinxDevSwingMotorDevice::SetRoateAngleThres(float t) {
    if (!std::isfinite(t) || t < 0) return keErrorCode_InvalidParam;
    const int rc = _WriteAppParam(K::keDeviceAppDataParam_SwingRotateAngleThres, &t);
    if (rc == 0) m_fRotateAngleThres = t;
    return rc;
}

// ---------------------------------------------------------------- maintenance

namespace {
// p goes in the high byte: 0x12 and 0x34 give 0x1234. Callers refuse values above 0xFF first,
// because the masks would silently drop the upper bits.
uint32_t PackPI(uint32_t p, uint32_t i) { return (p & 0xFF) * 256 + (i & 0xFF); }
}  // namespace

int CQxXilinxDevSwingMotorDevice::SetSpeedPI(uint32_t p, uint32_t i) {
    if (p > 0xFF || i > 0xFF) return keErrorCode_OutOfRange;
    if (int rc = WaitIdleStatus()) return rc;
    return _SendCommand(keSwingMotorCommand_SetSpeedPI, PackPI(p, i));
}

int CQxXilinxDevSwingMotorDevice::SetCurrentPI(uint32_t p, uint32_t i) {
    if (p > 0xFF || i > 0xFF) return keErrorCode_OutOfRange;
    if (int rc = WaitIdleStatus()) return rc;
    return _SendCommand(keSwingMotorCommand_SetCurrentPI, PackPI(p, i));
}

int CQxXilinxDevSwingMotorDevice::GetSpeedPI(uint32_t* p, uint32_t* i) {
    int rc = 0;
    const uint32_t a = _RequestCommand(keSwingMotorCommand_GetSpeedPI, kiNoValue, &rc);
    if (rc == 0) {
        // Undoes PackPI; either pointer may be null.
        if (p) *p = (a >> 8) & 0xFF;
        if (i) *i = a & 0xFF;
    }
    return rc;
}

int CQxXilinxDevSwingMotorDevice::GetCurrentPI(uint32_t* p, uint32_t* i) {
    int rc = 0;
    const uint32_t a = _RequestCommand(keSwingMotorCommand_GetCurrentPI, kiNoValue, &rc);
    if (rc == 0) {
        if (p) *p = (a >> 8) & 0xFF;
        if (i) *i = a & 0xFF;
    }
    return rc;
}

int CQxXilinxDevSwingMotorDevice::EnableAdjustPID(uint8_t on) {
    return _SendCommand(on == 1 ? keSwingMotorCommand_EnableAdjustPID : keSwingMotorCommand_DisableAdjustPID);
}

// Begin and chunks of a transfer; a chunk the controller does not
// acknowledge ends it with the transfer error.
int CQxXilinxDevSwingMotorDevice::_Transfer(const uint8_t* bytes, uint32_t n) {
    // Announces the total length first. With n = 0 nothing else follows.
    if (int rc = _SendCommand(keSwingMotorCommand_TransferBegin, n)) return rc;
    uint8_t chunk[4 + kiChunk];
    for (uint32_t off = 0; off < n; off += kiChunk) {
        // 70 bytes go out as chunks of 32, 32 and 6.
        const uint16_t len = uint16_t(std::min(kiChunk, n - off));
        // The checksum covers the data bytes alone, not the length field.
        const uint16_t crc = QxVerifyUtils::CalcCRC16(bytes + off, len, 0xFFFF);
        std::memcpy(chunk, &crc, 2);
        std::memcpy(chunk + 2, &len, 2);
        std::memcpy(chunk + 4, bytes + off, len);
        int rc = 0;
        const uint32_t a = _RequestCommand(keSwingMotorCommand_TransferData, chunk, len + 4u, &rc);
        if (rc != 0) return rc;
        // A good link result says that the exchange worked; this word says that the controller
        // took the chunk.
        if (a != kiChunkAck) {
            QxLogUtils::PrintLog(1, "Swing Transfer Chunk %u Refused %x", off / kiChunk, a);
            return keErrorCode_DataVerifyFailed;
        }
    }
    return 0;
}

int CQxXilinxDevSwingMotorDevice::Update(const char* path) {
    if (!path) return keErrorCode_NullParam;
    uint32_t size = 0;
    // The call without a buffer asks for the size, which is checked before any memory is taken.
    if (int rc = QxFilesUtils::ReadFile(path, nullptr, &size)) return rc;
    if (size == 0 || size > kiMaxUpdateBytes) {
        QxLogUtils::PrintLog(1, "Swing Update File Size %u", size);
        return keErrorCode_InvalidParam;
    }
    std::vector<uint8_t> file(size);
    uint32_t got = size;
    if (int rc = QxFilesUtils::ReadFile(path, file.data(), &got)) return rc;
    // Catches a file that became shorter between the two reads.
    if (got != size) return keErrorCode_FileReadIncomplete;
    // Covers the whole file, in addition to the checksums of the chunks, and goes out with the end
    // message. A refused chunk returns before that, so the end message is not sent.
    const uint16_t crc = QxVerifyUtils::CalcCRC16(file.data(), size, 0xFFFF);
    if (int rc = _Transfer(file.data(), size)) return rc;
    return _SendCommand(keSwingMotorCommand_TransferEnd, crc);
}

int CQxXilinxDevSwingMotorDevice::TestSelf(const unsigned char* bytes, uint32_t n) {
    if (!bytes && n) return keErrorCode_NullParam;
    CQxRef<IQxDeviceDebugInterface> debug;
    if (!m_pDevice->QueryDebugInterface(debug.put()) || !debug) return keErrorCode_NotSupported;
    // Sends the bytes as Update does but without the end message, then reads them back and
    // compares.
    int rc = _Transfer(bytes, n);
    if (rc != 0) return rc;
    for (uint32_t off = 0; off < n;) {
        // Selects the offset that the read-back window shows next.
        rc = _SendCommand(keSwingMotorCommand_ReadBack, off);
        CQxRef<IQxMemBlock> block;
        if (debug->ReadSwingRegVal(kiDebugReadAddress, kiDebugReadCount, block.put()) != 0) return -1;
        CQxBlockView v(block.get());
        uint32_t count = 0;
        if (v.Ok() && v.Size() > 4) std::memcpy(&count, v.Data(), 4);
        const uint64_t held = v.Ok() && v.Size() > 4 ? v.Size() - 4 : 0;
        // Advances by what the controller reports, limited by what is left and by what the block
        // really holds. With 64 bytes in each window, 100 bytes are compared as 64 and 36.
        const uint64_t k = std::min<uint64_t>({count, n - off, held});
        if (k == 0) return -1;  // nothing to compare: the read-back cannot advance
        if (std::memcmp(v.Data() + 4, bytes + off, size_t(k)) != 0) return -1;
        off += uint32_t(k);
    }
    return rc;
}

int CQxXilinxDevSwingMotorDevice::SetSpeedFactor(float f) {
    // Fixed point with 1024 as one: 1.5 is sent as 1536. The range test comes first because
    // converting an oversized double to an integer is undefined.
    const double v = 1024.0 * double(f);
    if (!std::isfinite(v) || v < double(INT32_MIN) || v > double(INT32_MAX)) return keErrorCode_InvalidParam;
    if (int rc = WaitIdleStatus()) return rc;
    return _SendCommand(keSwingMotorCommand_SetSpeedFactor, uint32_t(int32_t(v)));
}

// These four do not wait for idle before or after, so success means that the message was sent and
// not that the action has finished.
int CQxXilinxDevSwingMotorDevice::ResetMotor() { return _SendCommand(keSwingMotorCommand_ResetMotor); }
int CQxXilinxDevSwingMotorDevice::Reboot() { return _SendCommand(keSwingMotorCommand_Reboot); }
int CQxXilinxDevSwingMotorDevice::FindMotorZero() { return _SendCommand(keSwingMotorCommand_FindMotorZero); }
int CQxXilinxDevSwingMotorDevice::MotorSelfCheck() { return _SendCommand(keSwingMotorCommand_MotorSelfCheck); }

int CQxXilinxDevSwingMotorDevice::ReadSwingDevLog(unsigned char* dst, uint32_t* length) {
    if (m_nVersion <= 29) return keErrorCode_NotSupported;
    if (!length) return keErrorCode_NullData;
    // Offset 0 puts the start of the log into the read-back window, so this must come before the
    // register read.
    if (int rc = _SendCommand(keSwingMotorCommand_ReadBack, 0u)) return rc;
    CQxRef<IQxDeviceDebugInterface> debug;
    if (!m_pDevice->QueryDebugInterface(debug.put()) || !debug) return keErrorCode_NotSupported;
    CQxRef<IQxMemBlock> block;
    if (int rc = debug->ReadSwingRegVal(kiDebugReadAddress, kiDebugReadCount, block.put())) return rc;
    uint32_t count = 0;
    const uint8_t* data = nullptr;
    uint64_t held = 0;
    CQxBlockView v(block.get());
    if (!v.Ok() || v.Size() <= 4) return 0;
    std::memcpy(&count, v.Data(), 4);
    data = v.Data() + 4;
    held = v.Size() - 4;
    // Bounded by the reported count, the caller's capacity in *length and the bytes present. dst
    // may be null when the count alone is wanted.
    const uint64_t k = std::min<uint64_t>({count, *length, held});
    if (dst && k) std::memcpy(dst, data, size_t(k));
    *length = count;
    return 0;
}

int CQxXilinxDevSwingMotorDevice::CheckSPIComm() {
    int rc = 0;
    const uint32_t a = _RequestCommand(keSwingMotorCommand_CheckSPIComm, kiNoValue, &rc);
    if (rc != 0) return rc;
    // The controller answers with the letters Q and X in its two low bytes, 0x5158; the upper half
    // is ignored.
    return (((a >> 8) & 0xFF) == 'Q' && (a & 0xFF) == 'X') ? 0 : int(keErrorCode_SwingSPICheckFailed);
}

// ---------------------------------------------------------------- dust cover

int CQxXilinxDevSwingMotorDevice::_CoverAnswer(uint32_t a, bool open) const {
    // Other firmware gives no fault codes here, so its answer counts as accepted.
    if (!_CoverFirmware() || a == 0) return 0;
    switch (a) {
        case 1:
            return keErrorCode_CoverFault1;
        case 256:
            return keErrorCode_CoverFault256;
        case 512:
            return keErrorCode_SwingCapturing;
        case 128:
            // The same answer means a different fault for each direction, which is why the caller
            // passes open.
            return open ? keErrorCode_CoverOpenFault128 : keErrorCode_CoverCloseFault128;
        case 0x4000:
            return keErrorCode_CoverBusy;
        default:
            // Values outside the known codes count as accepted; the status wait that follows can
            // still report a fault.
            return a >= 4096 && a <= 4111 ? DriverFault(a) : 0;
    }
}

// A request whose answer 256 on cover firmware is the cover's fault.
int CQxXilinxDevSwingMotorDevice::_CoverRequest(EQxSwingMotorCommand row, uint32_t* answer) {
    int rc = 0;
    const uint32_t a = _RequestCommand(row, kiNoValue, &rc);
    // Handed over even on failure, where it is 0.
    if (answer) *answer = a;
    if (rc != 0) return rc;
    return _CoverFirmware() && a == 256 ? int(keErrorCode_CoverFault256) : 0;
}

int CQxXilinxDevSwingMotorDevice::EnableCover(uint8_t on) {
    const int rc = _CoverRequest(on ? keSwingMotorCommand_EnableCover : keSwingMotorCommand_DisableCover, nullptr);
    // Remembered after success, since IsEnableCover answers from this flag without asking the
    // controller.
    if (rc == 0) m_bCoverEnabled = on != 0;
    return rc;
}

int CQxXilinxDevSwingMotorDevice::IsEnableCover(bool& on) {
    on = m_bCoverEnabled != 0;
    return 0;
}

int CQxXilinxDevSwingMotorDevice::OpenCover() {
    // The cover must be at rest before a new move. Faults can then show up in three places: the
    // link result, the answer, and the status while waiting for the move to end.
    if (int rc = _WaitCoverIdleStatus()) return rc;
    int rc = 0;
    const uint32_t a = _RequestCommand(keSwingMotorCommand_Motor2Open, kiNoValue, &rc);
    QxLogUtils::PrintLog(3, "keSwingMotorCommand_Motor2Open nMotorValue=%d,nRet=%d", int(a), rc);
    if (rc == 0) rc = _CoverAnswer(a, true);
    return rc == 0 ? _WaitCoverIdleStatus() : rc;
}

int CQxXilinxDevSwingMotorDevice::CloseCover() {
    // Also called from _Init with the device lock held, so the waits here can delay other users of
    // the device.
    if (int rc = _WaitCoverIdleStatus()) return rc;
    int rc = 0;
    const uint32_t a = _RequestCommand(keSwingMotorCommand_Motor2Close, kiNoValue, &rc);
    QxLogUtils::PrintLog(3, "keSwingMotorCommand_Motor2Close nMotorValue=%d,nRet=%d", int(a), rc);
    if (rc == 0) rc = _CoverAnswer(a, false);
    return rc == 0 ? _WaitCoverIdleStatus() : rc;
}

int CQxXilinxDevSwingMotorDevice::FindZero() { return _CoverRequest(keSwingMotorCommand_CoverFindZero, nullptr); }
int CQxXilinxDevSwingMotorDevice::MFindZero() { return _SendCommand(keSwingMotorCommand_CoverMFindZero); }

int CQxXilinxDevSwingMotorDevice::SetOpenCoverRound(int8_t round) {
    // Rounds run from -100 to -1.
    if (round < -100 || round > -1) return keErrorCode_NullData;
    if (int rc = _WaitCoverIdleStatus()) return rc;
    // Widened through int32_t to keep the sign: -5 goes out as 0xFFFFFFFB.
    if (int rc = _SendCommand(keSwingMotorCommand_SetOpenCoverRound, uint32_t(int32_t(round)))) return rc;
    return _WaitCoverIdleStatus();
}

int CQxXilinxDevSwingMotorDevice::GetOpenCoverRound(char& round) {
    if (int rc = _WaitCoverIdleStatus()) return rc;
    uint32_t a = 0;
    const int rc = _CoverRequest(keSwingMotorCommand_GetOpenCoverRound, &a);
    QxLogUtils::PrintLog(3, "keSwingMotorCommand_GetOpenCoverRound nMotorValue=%d,nRet=%d", int(a), rc);
    if (rc != 0) return rc;
    // The value is in the low byte: where char is signed, 0xFB reads back as -5. round stays
    // untouched on the error returns above.
    round = char(a & 0xFF);
    return _WaitCoverIdleStatus();
}

int CQxXilinxDevSwingMotorDevice::SetDustOpenAngle(uint8_t angle) {
    if (angle < 1 || angle > 100) return keErrorCode_NullData;
    if (int rc = _WaitCoverIdleStatus()) return rc;
    if (int rc = _SendCommand(keSwingMotorCommand_SetDustOpenAngle, uint32_t(angle))) return rc;
    return _WaitCoverIdleStatus();
}

int CQxXilinxDevSwingMotorDevice::GetDustOpenAngle(char& angle) {
    if (int rc = _WaitCoverIdleStatus()) return rc;
    int rc = 0;
    const uint32_t a = _RequestCommand(keSwingMotorCommand_GetDustOpenAngle, kiNoValue, &rc);
    // Written before the result is tested, so a failed request leaves 0 in angle.
    angle = char(a & 0xFF);
    return rc == 0 ? _WaitCoverIdleStatus() : rc;
}

int CQxXilinxDevSwingMotorDevice::SetCloseCoverOffset(int16_t offset) {
    if (int rc = _WaitCoverIdleStatus()) return rc;
    // The sign is extended as for the rounds: -300 goes out as 0xFFFFFED4, and the getter takes
    // the low 16 bits back to -300.
    if (int rc = _SendCommand(keSwingMotorCommand_SetCloseCoverOffset, uint32_t(int32_t(offset)))) return rc;
    return _WaitCoverIdleStatus();
}

int CQxXilinxDevSwingMotorDevice::GetCloseCoverOffset(int16_t& offset) {
    if (int rc = _WaitCoverIdleStatus()) return rc;
    uint32_t a = 0;
    if (int rc = _CoverRequest(keSwingMotorCommand_GetCloseCoverOffset, &a)) return rc;
    offset = int16_t(a & 0xFFFF);
    return _WaitCoverIdleStatus();
}

int CQxXilinxDevSwingMotorDevice::Support() {
    const int rc = _SendCommand(keSwingMotorCommand_CoverSupport);
    // The flag follows the controller's setting after success alone; _Init reads the setting back
    // at the next start.
    if (rc == 0) m_bCoverFitted = 1;
    return rc;
}

int CQxXilinxDevSwingMotorDevice::UnSupport() {
    const int rc = _SendCommand(keSwingMotorCommand_CoverUnSupport);
    if (rc == 0) m_bCoverFitted = 0;
    return rc;
}

int CQxXilinxDevSwingMotorDevice::SaveClosePos() {
    // Waits until the cover stands still, so that the saved position is not one passed during a
    // move.
    if (int rc = _WaitCoverIdleStatus()) return rc;
    return _CoverRequest(keSwingMotorCommand_SaveClosePos, nullptr);
}
