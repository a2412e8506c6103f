// The swing motor controller of the simulated sensor (see QxSimMotor.h).
#include "sim/QxSimMotor.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "sim/QxSimFeatures.h"
#include "sim/QxSimModel.h"

namespace qxsim {

namespace {

// The controller's own table of the commands that carry a value: wire code
// -> {value flag, parameter field}. Commands not listed carry flag 0 and
// parameter 0, except the start rotation (flag 1, sent without a value).
struct ValueForm {
    uint16_t flag, param;
};
const std::map<uint8_t, ValueForm> kValueForms = {
    {3, {1, 20}},  {21, {1, 40}}, {22, {1, 44}}, {9, {1, 36}},  {23, {1, 0}},  {8, {1, 32}},
    {41, {1, 64}}, {43, {1, 68}}, {48, {1, 76}}, {49, {1, 76}}, {50, {1, 76}}, {52, {1, 76}},
    {53, {1, 32}}, {67, {1, 32}}, {69, {1, 32}}, {72, {1, 32}},
};

// Selects the form of the cover status answer (command 66); versions 300 to 315 lie between the
// two ranges and use the other form.
bool CoverFirmware(int32_t v) { return (v >= 212 && v <= 299) || (v >= 316 && v <= 399); }

// The unit of the answer depends on the version. Position 3600 reads 8192 up to version 18, and
// position 45 reads 450 in the two middle ranges and 45 otherwise. Negative positions wrap to 32
// bits, so -45 in tenths is 0xFFFFFE3E.
uint32_t PositionAnswer(const MotorState& s) {
    const int32_t v = s.version;
    if (v <= 18) return uint32_t(std::lround(s.position * 16384.0 / 7200.0));
    if ((v >= 210 && v <= 299) || (v >= 308 && v <= 399)) return uint32_t(s.position * 10);
    return uint32_t(s.position);
}

// The position jumps to the target at once; only the busy state lasts, counted in status polls and
// not in time.
void StartMove(MotorState& s, int32_t target) {
    s.position = target;
    s.busyLeft = s.busyPolls;
}

// Asking uses up one poll: with busyPolls 2, two queries say busy and the third says idle. Call it
// once per answer. While stayBusy is set the count stands still.
bool Moving(MotorState& s) {
    if (s.stayBusy) return true;
    if (s.busyLeft == 0) return false;
    --s.busyLeft;
    return true;
}

// The controller's plain commands, one table each: a read of a setting, a
// write of one, a counted action, and a switch turned on or off.
using U32Field = uint32_t MotorState::*;
using FlagField = bool MotorState::*;
const std::map<uint8_t, U32Field> kReads = {
    {30, &MotorState::laserLevel},    {27, &MotorState::motorMaxAngle}, {37, &MotorState::sensorMaxAngle},
    {28, &MotorState::startAngle},    {29, &MotorState::endAngle},      {31, &MotorState::speedPps},
    {32, &MotorState::pulseScale},    {42, &MotorState::speedPI},       {44, &MotorState::currentPI},
    {73, &MotorState::dustOpenAngle}, {75, &MotorState::warning},       {77, &MotorState::motorZero},
};
// Values written through this table are stored without a range check; a setting that needs one
// belongs in the switch of Execute.
const std::map<uint8_t, U32Field> kWrites = {
    {21, &MotorState::startAngle},  {22, &MotorState::endAngle},  {34, &MotorState::stopTime},
    {41, &MotorState::speedPI},     {43, &MotorState::currentPI}, {52, &MotorState::readBackOffset},
    {53, &MotorState::speedFactor},
};
const std::map<uint8_t, U32Field> kCounted = {
    {11, &MotorState::leftLimitSets},  {12, &MotorState::rightLimitSets}, {45, &MotorState::reboots},
    {51, &MotorState::resets},         {55, &MotorState::selfChecks},     {62, &MotorState::coverFindZero},
    {71, &MotorState::coverMFindZero}, {74, &MotorState::closePosSaves},
};
struct FlagSet {
    FlagField field;
    bool value;
};
const std::map<uint8_t, FlagSet> kSwitches = {
    {1, {&MotorState::laserOn, true}},       {2, {&MotorState::laserOn, false}},
    {39, {&MotorState::flash, true}},        {40, {&MotorState::flash, false}},
    {46, {&MotorState::adjustPID, true}},    {47, {&MotorState::adjustPID, false}},
    {58, {&MotorState::coverEnabled, true}}, {59, {&MotorState::coverEnabled, false}},
    {60, {&MotorState::coverOpen, true}},    {61, {&MotorState::coverOpen, false}},
    {63, {&MotorState::coverFitted, true}},  {64, {&MotorState::coverFitted, false}},
};

// The plain commands of the tables above; false when the wire code is not one.
bool ExecutePlain(MotorState& s, uint8_t wire, uint32_t v, uint32_t& a) {
    // The tables are searched before the switch in Execute, so a code added here hides a case of
    // the same number there. Only a read changes the answer; the other kinds leave the 0 set by
    // Execute.
    if (auto r = kReads.find(wire); r != kReads.end()) {
        a = s.*(r->second);
    } else if (auto w = kWrites.find(wire); w != kWrites.end()) {
        s.*(w->second) = v;
    } else if (auto c = kCounted.find(wire); c != kCounted.end()) {
        ++(s.*(c->second));
    } else if (auto f = kSwitches.find(wire); f != kSwitches.end()) {
        s.*(f->second.field) = f->second.value;
    } else {
        return false;
    }
    return true;
}

// One message: its answer, or a result other than 0.
int32_t Execute(MotorState& s, const MotorMessage& msg, uint32_t& a) {
    a = 0;
    const uint32_t v = msg.value;
    if (ExecutePlain(s, msg.wire, v, a)) return 0;
    switch (msg.wire) {
        case 3:
            if (v > 1000) return kSimBadRequest;
            s.laserLevel = v;
            return 0;
        case 9:
            // The value is a signed target: 0xFFFFFFD3 asks for -45. A target equal to the limit
            // on either side is accepted.
            if (std::abs(int32_t(v)) > int32_t(s.motorMaxAngle)) return kSimBadRequest;
            StartMove(s, int32_t(v));
            return 0;
        case 23:
            // The target is the angle stored by command 21; the value in this message is not used.
            StartMove(s, int32_t(s.startAngle));
            return 0;
        case 17:
            ++s.stops;
            // The position already equals the target of the last move, so stopping only ends the
            // busy state.
            s.busyLeft = 0;
            return 0;
        case 18:
            a = PositionAnswer(s);
            return 0;
        case 8:
            if (v == 0) return kSimBadRequest;
            s.speedPps = v;
            return 0;
        case 15:
            // Bit 0x8000 is set in every answer. Moving with the laser on and no extra status bits
            // gives 0xA002. The query itself uses up one busy poll.
            a = 0x8000 | (Moving(s) ? 0x2000 : 0) | (s.laserOn ? 0x2 : 0) | s.statusBits;
            return 0;
        case 10:
            ++s.zeroSets;
            s.position = 0;
            return 0;
        case 26:
            // Steps by 10 but stops at the limit: from -55 with a maximum of 60 it goes to -60.
            StartMove(s, std::max(s.position - 10, -int32_t(s.motorMaxAngle)));
            return 0;
        case 25:
            StartMove(s, std::min(s.position + 10, int32_t(s.motorMaxAngle)));
            return 0;
        case 36:
            a = uint32_t(s.version);
            return 0;
        case 48:
            if (v > (1u << 24)) return kSimBadRequest;
            // Starts a transfer and drops the bytes of an earlier one. It has to come before the
            // chunks, which are accepted only while their total stays within this size.
            s.transferSize = v;
            s.transfer.clear();
            s.transferEnded = false;
            return 0;
        case 49: {
            // {u16 CRC-16 of the chunk, u16 length, the chunk}, zero padded.
            const Bytes& b = msg.bytes;
            if (b.size() < 4) return kSimBadRequest;
            const uint16_t crc = LoadU16(&b[0]), len = LoadU16(&b[2]);
            // The length tests come first, so that the CRC is never taken over bytes beyond the
            // message. A chunk of 5 bytes arrives as 4 + 5 bytes padded to 12, and only the 5
            // count.
            const bool whole = len <= 32 && size_t(len) + 4 <= b.size() && Crc16Modbus(&b[4], len) == crc &&
                               s.transfer.size() + len <= s.transferSize;
            // The simulated refusal comes before the check of the chunk, so even a good chunk is
            // dropped and must be sent again.
            if (s.badChunk) {
                --s.badChunk;
                a = 0x4E4E;
                return 0;
            }
            if (!whole) return 0;  // answered without the acknowledgement
            // Chunks carry no offset; the order of arrival is the order of the data.
            s.transfer.insert(s.transfer.end(), b.begin() + 4, b.begin() + 4 + len);
            a = 0x5353;
            return 0;
        }
        case 50:
            // The result is 0 whether or not size and CRC match; only transferEnded tells them
            // apart. The CRC is compared with the low 16 bits of the value.
            s.transferEndCrc = v;
            s.transferEnded =
                s.transfer.size() == s.transferSize && Crc16Modbus(s.transfer.data(), s.transfer.size()) == uint16_t(v);
            return 0;
        case 54:
            ++s.zeroFinds;
            s.position = 0;
            return 0;
        case 56:
            a = (uint32_t('Q') << 8) | 'X';
            return 0;
        case 65:
            a = s.coverFitted ? 1 : 0;
            return 0;
        case 66:
            // Cover firmware answers 0x4000 while moving and 0 at rest; the others answer 0xA000
            // and 0x8000. This draws on the same busy count as command 15.
            a = CoverFirmware(s.version) ? (Moving(s) ? 0x4000u : 0u) : (0x8000 | (Moving(s) ? 0x2000 : 0));
            return 0;
        case 67:
            if (int32_t(v) < -100 || int32_t(v) > -1) return kSimBadRequest;
            s.openCoverRound = int32_t(v);
            return 0;
        case 68:
            // Only the low byte is returned, so -3 reads as 0xFD; command 70 likewise cuts to 16
            // bits, where -5 reads as 0xFFFB.
            a = uint32_t(s.openCoverRound) & 0xFF;
            return 0;
        case 69:
            s.closeCoverOffset = int32_t(v);
            return 0;
        case 70:
            a = uint32_t(s.closeCoverOffset) & 0xFFFF;
            return 0;
        case 72:
            if (v < 1 || v > 100) return kSimBadRequest;
            s.dustOpenAngle = v;
            return 0;
        default:
            return kSimUnsupported;
    }
}

// Every message that parses is recorded, even one that then gets no answer. A missing answer is
// decided before Execute, so the command has no effect; a wrong sequence is applied after it, so
// the command has been carried out.
Reply OnSwingMotor(SimModel& m, const Request& f) {
    MotorMessage msg;
    if (!ParseMotorMessage(f.payload, msg)) return {kSimBadRequest, {}};
    MotorState& s = m.State<MotorState>();
    s.messages.push_back(msg);
    // A faultWire of 0 aims the faults at every command; otherwise commands with another code
    // neither suffer them nor use up their counts.
    const bool aimed = s.faultWire == 0 || s.faultWire == msg.wire;
    if (s.noAnswer && aimed) {
        --s.noAnswer;
        return {kSimMotorNoAnswer, {}};
    }
    uint32_t answer = 0;
    const int32_t rc = Execute(s, msg, answer);
    uint8_t seq = msg.sequence;
    if (s.wrongSequence && aimed && seq != 0) {
        --s.wrongSequence;
        // Gives a number that is never 0 and never the one sent: 7 becomes 8, 254 becomes 1 and
        // 255 becomes 2.
        seq = uint8_t(seq % 254 + 1);
    }
    // The second word holds the wire code in its low byte and the sequence above it: code 15 with
    // sequence 7 gives 0x070F. Both words are sent with an error result too.
    Reply r{rc, U32s({answer, uint32_t(msg.wire) | (uint32_t(seq) << 8)})};
    return r;
}

}  // namespace

// Layout: u32 0, u16 flag, u8 wire code, u8 sequence, u16 parameter, then the value at byte 10. On
// false, out may be partly filled.
bool ParseMotorMessage(const Bytes& p, MotorMessage& out) {
    if (p.size() < 14 || LoadU32(&p[0]) != 0) return false;
    out.flag = LoadU16(&p[4]);
    out.wire = p[6];
    out.sequence = p[7];
    out.param = LoadU16(&p[8]);
    auto it = kValueForms.find(out.wire);
    // A code not in the table must carry flag 0 and parameter 0. Unknown codes in that form still
    // parse, and Execute then answers kSimUnsupported.
    const ValueForm form = it == kValueForms.end() ? ValueForm{0, 0} : it->second;
    if (out.flag != form.flag || out.param != form.param) return false;
    if (out.wire == 49) {  // the byte form: a multiple of four after the head
        // A full chunk of 32 bytes makes a message of 10 + 4 + 32 = 46 bytes.
        if ((p.size() - 10) % 4 != 0) return false;
        out.bytes.assign(p.begin() + 10, p.end());
        return true;
    }
    if (p.size() != 14) return false;
    out.value = LoadU32(&p[10]);
    return true;
}

// Returns 68 bytes in every case: the count, then up to 64 bytes from the offset set by command
// 52, zero padded. With 100 bytes and offset 64 the count is 36; an offset at or past the end
// gives 0. It takes no lock itself.
Bytes MotorReadBack(SimModel& m) {
    MotorState& s = m.State<MotorState>();
    // Once a transfer size other than 0 has been set, the transfer is read back, even if still
    // empty; before that, the log.
    const Bytes src = s.transferSize ? s.transfer : Bytes(s.log.begin(), s.log.end());
    const size_t off = std::min<size_t>(s.readBackOffset, src.size());
    const size_t n = std::min<size_t>(64, src.size() - off);
    Bytes out = U32s({uint32_t(n)});
    out.insert(out.end(), src.begin() + long(off), src.begin() + long(off + n));
    out.resize(4 + 64, 0);
    return out;
}

void InstallMotorFeature(SimModel& m) {
    // The handler keeps a reference to the model that stores it, which holds because a SimModel
    // cannot be copied.
    m.SetCommand(cmd::SwingMotor, [&m](const Request& f) { return OnSwingMotor(m, f); });
    RegisterFile& regs = m.Regs();
    regs.Define(reg::SwingBlock, 4, kRegRead, U32s({0x51574D31}), "swing block");
    regs.Define(reg::SwingEnable, 4, kRegRW, U32s({0}), "swing enable");
    regs.Define(reg::SwingScanMode, 4, kRegRW, U32s({2}), "swing scan mode");
    regs.Define(reg::SwingWorkDistance, 8, kRegRW, Bytes(8, 0), "swing work distance");
    regs.Define(reg::SwingOffset, 16, kRegRW, Bytes(16, 0), "swing offset parameters");
}

}  // namespace qxsim
