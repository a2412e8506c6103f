// The swing motor controller of the simulated sensor, behind command 18, and
// the swing registers 0x500000..0x500014.
//
// A swing message is 14 bytes (value forms) or 10 + n bytes (byte forms):
// u32 0, u16 value flag, u8 wire code, u8 sequence, u16 parameter field, then
// the value or the bytes. The controller checks the flag and the parameter
// field of every value command against its own table and refuses a
// mismatch. Every message is answered with {u32 answer, u8 wire code, u8
// sequence, u16 0}; the result word is 0 unless a fault says otherwise.
//
// Positions are kept in tenths of a degree and answered in the unit of the
// firmware version (hundredths for 210..299 and 308..399, tenths otherwise,
// encoder counts of 16384 per 20 turns for 18 and older). Moves finish at
// once unless `busyPolls` makes the next status queries report moving.
//
// Fault injection (model settings, each a count of messages affected):
// noAnswer (the sensor relays kSimMotorNoAnswer: the controller stayed
// silent), wrongSequence (the reply echoes another sequence), badChunk (a
// transfer chunk is answered without its acknowledgement); stayBusy keeps the
// motor moving; statusBits are or-ed into the swing status word.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "sim/QxSimWire.h"

namespace qxsim {

class SimModel;

constexpr int32_t kSimMotorNoAnswer = -79997;  // what the sensor relays when its controller is silent
constexpr uint32_t kCapSwingMotor = 0x00000200;
constexpr uint32_t kCapSwingAngle = 0x02000000;

namespace reg {
constexpr uint32_t SwingBlock = 0x500000, SwingEnable = 0x500004, SwingScanMode = 0x500008,
                   SwingWorkDistance = 0x50000C, SwingOffset = 0x500014, SwingAngleResolution = 0x500040;
}

struct MotorMessage {
    uint16_t flag = 0;
    uint8_t wire = 0;
    uint8_t sequence = 0;
    uint16_t param = 0;
    uint32_t value = 0;
    Bytes bytes;  // byte forms: everything from offset 10
};

struct MotorState {
    // Controller identity and limits.
    int32_t version = 320;
    uint32_t pulseScale = 360;      // pulses per 36 degrees per second
    uint32_t sensorMaxAngle = 750;  // tenths
    uint32_t motorMaxAngle = 600;   // tenths
    // Settings, angles in tenths.
    uint32_t startAngle = 100, endAngle = 500;
    int32_t position = 0;
    uint32_t speedPps = 1000;
    uint32_t laserLevel = 500, stopTime = 1000, speedPI = 0x0102, currentPI = 0x0304, speedFactor = 1024;
    bool laserOn = false, flash = false, adjustPID = false;
    uint32_t zeroSets = 0, leftLimitSets = 0, rightLimitSets = 0, reboots = 0, resets = 0, zeroFinds = 0,
             selfChecks = 0, stops = 0;
    uint32_t warning = 0, motorZero = 1234;
    // Dust cover.
    bool coverFitted = true, coverEnabled = false, coverOpen = false;
    int32_t openCoverRound = -10, closeCoverOffset = 0;
    uint32_t dustOpenAngle = 50, coverFindZero = 0, coverMFindZero = 0, closePosSaves = 0;
    // Transfers and read-back.
    uint32_t transferSize = 0, transferEndCrc = 0, readBackOffset = 0;
    bool transferEnded = false;
    Bytes transfer;
    std::string log = "swing controller log";
    // Motion and faults.
    uint32_t busyPolls = 0, busyLeft = 0;
    bool stayBusy = false;
    uint32_t statusBits = 0;
    uint32_t noAnswer = 0, wrongSequence = 0, badChunk = 0;
    uint8_t faultWire = 0;               // noAnswer and wrongSequence count only messages of this wire code (0: any)
    std::vector<MotorMessage> messages;  // every message the controller took, in order
};

// The controller's read-back window as the debug read of the swing
// registers reaches it: address 76, 17 words.
constexpr uint32_t kMotorReadBackAddress = 76, kMotorReadBackWords = 17;

// The decoded message (false when it is not a swing message).
bool ParseMotorMessage(const Bytes& payload, MotorMessage& out);
// Answer of the controller's read-back window (debug read of address 76):
// {u32 count, up to 64 bytes}.
Bytes MotorReadBack(SimModel& model);

}  // namespace qxsim
