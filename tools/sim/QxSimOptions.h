// Command-line options of qxlv-sim: one simulated sensor, or a group of
// them on consecutive loopback addresses, with the scan ends and the simple
// faults a user wants to try. The --help text is made from the same table
// the parser reads, so that every option is documented.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/QxSimFlashFaults.h"
#include "sim/QxSimModel.h"
#include "sim/QxSimMulDevRecord.h"
#include "sim/QxSimStream.h"

namespace qxsim {

// Faults of the swing motor controller (with --swing-motor), as the
// controller's model settings take them.
struct SimMotorFaults {
    uint32_t noAnswer = 0;       // that many messages stay unanswered
    uint32_t wrongSequence = 0;  // that many replies echo another sequence
    uint32_t badChunk = 0;       // that many transfer chunks are answered without their acknowledgement
    uint8_t wire = 0;            // noAnswer and wrongSequence count only messages of this wire code (0: any)
    bool stayBusy = false;       // the motor never reports itself idle
    uint32_t statusBits = 0;     // or-ed into the swing status word
};

struct SimOptions {
    SimConfig sensor;                     // the first sensor; group members differ in address only
    bool haveIp = false;                  // --ip was given
    uint32_t group = 0;                   // > 0: that many sensors with the multi-device record
    double groupStep = 192.0;             // mm along Y between neighbours in the master's frame
    std::vector<FrameFault> frameFaults;  // on every sensor
    uint32_t replyDelayMs = 0;            // every reply this late
    bool silentHeartbeat = false;         // heartbeats go unanswered
    double hangAfterSeconds = -1;         // >= 0: from then on nothing is answered or pushed
    bool swingMotor = false;              // the sensor has a swing motor (capability bits set)
    SimMotorFaults motorFaults;           // with swingMotor
    // flash write faults: one armed at the start (QxSimFlashFaults.h)
    bool flashFault = false;
    FlashWriteFault flashWriteFault;
    bool help = false;
};

// One line of the option table.
struct SimOptionInfo {
    const char* name;  // "--rate"
    const char* arg;   // "HZ|max", or null for a switch
    const char* help;
};
const std::vector<SimOptionInfo>& SimOptionTable();

// Parses argv[1..argc-1]. False, with a one-line reason in `error`, on an
// unknown option, a missing or bad value or a missing --ip (unless --help).
bool ParseSimOptions(int argc, const char* const* argv, SimOptions& out, std::string& error);
// The --help text: usage line and one paragraph per option.
std::string SimUsage();

// Gives a sensor's model the swing motor faults of the options (nothing
// without --swing-motor).
void ApplySimMotorOptions(const SimOptions& options, SimModel& model);

// The sensors to run: one, or the group on consecutive addresses from --ip.
std::vector<SimConfig> SimGroupConfigs(const SimOptions& options);
// The multi-device record of member `index` of a group: its index and order,
// and a transform that shifts it `index` x groupStep along Y.
MulDevRecord SimGroupRecord(const SimOptions& options, uint32_t index);

}  // namespace qxsim
