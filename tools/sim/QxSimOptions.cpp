/*
 * Turns the command line into SimOptions and derives from it what each simulated sensor starts
 * with. One static table pairs every option's help entry with a callback that checks and stores
 * its value; ParseSimOptions runs these callbacks in command-line order and then checks the rules
 * that span several options, while SimUsage prints the same table. The group and motor functions
 * at the end work on the finished SimOptions and repeat none of the checks, so they depend on an
 * earlier successful parse.
 */
#include "sim/QxSimOptions.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <utility>

#include "sim/QxSimMotor.h"

namespace qxsim {

namespace {

// Accepts text only if strtoull consumes all of it: "12x" stops before the terminator and is
// refused. A leading sign is refused first because strtoull would take "-1" and wrap it to a huge
// value. With base 16 the 0x prefix is optional. `out` is written only on success.
bool ParseUnsigned(const std::string& text, uint64_t max, uint64_t& out, int base = 10) {
    if (text.empty() || text[0] == '-' || text[0] == '+') return false;
    errno = 0;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(text.c_str(), &end, base);
    if (errno != 0 || *end != '\0' || v > max) return false;
    out = v;
    return true;
}

// Unlike ParseUnsigned, this writes `out` even when it returns false, so callers must not use the
// value then. strtod also understands "inf" and "nan"; the isfinite test keeps those out.
bool ParseNumber(const std::string& text, double& out) {
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    return errno == 0 && *end == '\0' && std::isfinite(out);
}

// "ID" or "FIRST-LAST" (at most 4096 ids).
bool ParseIdRange(const std::string& text, uint32_t& first, uint32_t& last) {
    // The first dash splits the text: "7" gives 7 to 7 and "5-9" gives 5 to 9. An empty side, as
    // in "5-", fails in ParseUnsigned.
    const size_t dash = text.find('-');
    uint64_t a = 0, b = 0;
    if (dash == std::string::npos) {
        if (!ParseUnsigned(text, 0xFFFFFFFFu, a)) return false;
        b = a;
    } else if (!ParseUnsigned(text.substr(0, dash), 0xFFFFFFFFu, a) ||
               !ParseUnsigned(text.substr(dash + 1), 0xFFFFFFFFu, b)) {
        return false;
    }
    // The order is tested first so that the unsigned subtraction cannot wrap. "0-4095" is the
    // longest range from 0 that passes; "0-4096" is refused.
    if (b < a || b - a >= 4096) return false;
    first = uint32_t(a), last = uint32_t(b);
    return true;
}

bool AddFrameFaults(SimOptions& o, const std::string& v, FrameFault::Kind kind) {
    uint32_t first, last;
    if (!ParseIdRange(v, first, last)) return false;
    // The counter is 64 bits wide because `last` may be 0xFFFFFFFF; a 32-bit counter would wrap to
    // 0 and the loop would not end. Each id gets its own entry, added to those from earlier
    // options.
    for (uint64_t id = first; id <= last; ++id) o.frameFaults.push_back({uint32_t(id), kind, 0});
    return true;
}

// A count of affected messages, 1 to 1000000; the option needs --swing-motor.
bool MotorCount(SimOptions& o, const std::string& v, uint32_t SimMotorFaults::*field) {
    uint64_t n;
    if (!ParseUnsigned(v, 1000000, n) || n == 0) return false;
    // The member pointer lets the three counting options share this check while each sets its own
    // field.
    o.motorFaults.*field = uint32_t(n);
    return true;
}

bool AddressOf(const std::string& text, uint32_t& out) {
    uint8_t ip[4];
    if (!ParseIp(text, ip)) return false;
    out = uint32_t(ip[0]) << 24 | uint32_t(ip[1]) << 16 | uint32_t(ip[2]) << 8 | ip[3];
    return true;
}

// Inverse of AddressOf, taking the octets from the highest byte down.
std::string AddressText(uint32_t a) {
    const uint8_t ip[4] = {uint8_t(a >> 24), uint8_t(a >> 16), uint8_t(a >> 8), uint8_t(a)};
    return IpText(ip);
}

using Apply = std::function<bool(SimOptions&, const std::string& value)>;

// One row of the table. `apply` returns false to reject a value and gets an empty string if
// `info.arg` is null. The flag options return their own assignment, which yields true and so
// reports success.
struct Option {
    SimOptionInfo info;
    Apply apply;
};

// Built on the first call and constant from then on, so ParseSimOptions may hold pointers to its
// rows. The row order is also the order of the usage text.
const std::vector<Option>& Options() {
    static const std::vector<Option> table = {
        {{"--ip", "127.A.B.C", "Loopback address of the (first) sensor: TCP 6679, UDP 6789. Required."},
         [](SimOptions& o, const std::string& v) {
             uint32_t a;
             // The top octet must be 127, which confines the simulator to loopback addresses.
             if (!AddressOf(v, a) || (a >> 24) != 127) return false;
             o.sensor.ip = v;
             o.haveIp = true;
             return true;
         }},
        {{"--rate", "HZ|max",
          "Frames per second while streaming (default 1000); max: as fast as the socket takes them; "
          "0: a frame only on each soft trigger."},
         [](SimOptions& o, const std::string& v) {
             if (v == "max") {
                 // -1 stands for "max" and cannot clash with a typed rate, since negative numbers
                 // are refused below.
                 o.sensor.rate = -1;
                 return true;
             }
             double r;
             if (!ParseNumber(v, r) || r < 0 || r > 1e6) return false;
             o.sensor.rate = r;
             return true;
         }},
        {{"--points", "N", "Points per laser line, 0 to 65535 (default 3072)."},
         [](SimOptions& o, const std::string& v) {
             uint64_t n;
             if (!ParseUnsigned(v, 65535, n)) return false;
             o.sensor.points = uint32_t(n);
             return true;
         }},
        {{"--scene", "belt|flat",
          "belt (default): a belt at z=500 mm and a 40 mm wide box, 30 mm high, passing "
          "under the line in frames 64-191 of every 256; flat: the belt alone, z=500 mm."},
         [](SimOptions& o, const std::string& v) {
             if (v != "belt" && v != "flat") return false;
             o.sensor.scene = v == "belt" ? SceneKind::Belt : SceneKind::Flat;
             return true;
         }},
        {{"--delta", nullptr, "Delta-compressed point stream on from the start."},
         [](SimOptions& o, const std::string&) { return o.sensor.delta = true; }},
        {{"--single-eye", nullptr, "A single-eye sensor (capability and frames)."},
         [](SimOptions& o, const std::string&) { return o.sensor.singleEye = true; }},
        {{"--images", nullptr, "Left and right images in every frame."},
         [](SimOptions& o, const std::string&) { return o.sensor.images = true; }},
        {{"--broadcast", nullptr,
          "Also answer discovery broadcasts on 0.0.0.0:6789 (for a network namespace of "
          "its own; broadcasts do not reach loopback addresses)."},
         [](SimOptions& o, const std::string&) { return o.sensor.udpBroadcast = true; }},
        {{"--erased", "0x00|0xff", "What unwritten flash reads as (default 0xff). Real sensors differ."},
         [](SimOptions& o, const std::string& v) {
             uint64_t e;
             // Parsed as hexadecimal, so "ff" and "0xff" mean the same; of the 256 possible bytes
             // only the two end values pass.
             if (!ParseUnsigned(v, 0xFF, e, 16) || (e != 0 && e != 0xFF)) return false;
             o.sensor.erasedValue = uint8_t(e);
             return true;
         }},
        {{"--scan-frames", "N", "Every N-th frame carries the last-line flag: a scan ends there (default 0: never)."},
         [](SimOptions& o, const std::string& v) {
             uint64_t n;
             if (!ParseUnsigned(v, 0xFFFFFFFFu, n)) return false;
             o.sensor.scanFrames = uint32_t(n);
             return true;
         }},
        {{"--stop-after-scan", nullptr, "With --scan-frames: the stream stops by itself at the end of a scan."},
         [](SimOptions& o, const std::string&) { return o.sensor.stopAfterScan = true; }},
        {{"--group", "N",
          "N sensors (1 to 64) on consecutive addresses from --ip, each holding the multi-device "
          "record in block 1023 of its storage: index and order 0 (the master) to N-1, and a "
          "transform into the master's frame. List all of them in DeviceList.ini to scan them "
          "as one multi-device set-up."},
         [](SimOptions& o, const std::string& v) {
             uint64_t n;
             if (!ParseUnsigned(v, 64, n) || n == 0) return false;
             o.group = uint32_t(n);
             return true;
         }},
        {{"--group-step", "MM",
          "With --group: each sensor sits this far along Y from the previous one in the "
          "master's frame (default 192, the width of a line, so that the lines join)."},
         [](SimOptions& o, const std::string& v) {
             // Parses straight into the option field, which is acceptable because a false return
             // fails the whole parse. Negative steps are allowed and place the sensors in the
             // other direction along Y.
             return ParseNumber(v, o.groupStep) && std::fabs(o.groupStep) < 1e6;
         }},
        {{"--drop-frame", "ID|FIRST-LAST", "These frame ids are not sent; a resend request gets them (repeatable)."},
         [](SimOptions& o, const std::string& v) { return AddFrameFaults(o, v, FrameFault::Drop); }},
        {{"--lose-frame", "ID|FIRST-LAST",
          "These frame ids are not sent and are reported gone on a resend request "
          "(repeatable)."},
         [](SimOptions& o, const std::string& v) { return AddFrameFaults(o, v, FrameFault::Lose); }},
        {{"--delay-frame", "ID:N", "Frame ID is sent N frames late, after later frames (repeatable)."},
         [](SimOptions& o, const std::string& v) {
             const size_t colon = v.find(':');
             uint64_t id, n;
             // For "12:3", frame 12 is held for 3 frames. The chain stops at the first failure, so
             // `id` and `n` are both set once it has passed.
             if (colon == std::string::npos || !ParseUnsigned(v.substr(0, colon), 0xFFFFFFFFu, id) ||
                 !ParseUnsigned(v.substr(colon + 1), 4096, n) || n == 0)
                 return false;
             o.frameFaults.push_back({uint32_t(id), FrameFault::Hold, uint32_t(n)});
             return true;
         }},
        {{"--reply-delay", "MS", "Every reply is sent this many milliseconds late (0 to 60000)."},
         [](SimOptions& o, const std::string& v) {
             uint64_t ms;
             if (!ParseUnsigned(v, 60000, ms)) return false;
             o.replyDelayMs = uint32_t(ms);
             return true;
         }},
        {{"--silent-heartbeat", nullptr, "Heartbeats go unanswered: the library reports the sensor offline."},
         [](SimOptions& o, const std::string&) { return o.silentHeartbeat = true; }},
        {{"--hang-after", "SECONDS",
          "From this many seconds after the start on, the sensor answers nothing and "
          "pushes nothing, as a hung sensor."},
         [](SimOptions& o, const std::string& v) {
             double s;
             if (!ParseNumber(v, s) || s < 0 || s > 1e6) return false;
             o.hangAfterSeconds = s;
             return true;
         }},
        {{"--swing-motor", nullptr,
          "The sensor has a swing motor controller behind command 18 (capability bits 0x200 and "
          "0x02000000). While the swing is on, frames carry the swing angle from the start to the end "
          "angle over --scan-frames frames."},
         [](SimOptions& o, const std::string&) { return o.swingMotor = true; }},
        {{"--motor-no-answer", "N",
          "With --swing-motor: the controller leaves the next N messages unanswered (the sensor "
          "reports -79997 for each)."},
         [](SimOptions& o, const std::string& v) { return MotorCount(o, v, &SimMotorFaults::noAnswer); }},
        {{"--motor-wrong-sequence", "N",
          "With --swing-motor: the next N replies echo another sequence byte than the message's."},
         [](SimOptions& o, const std::string& v) { return MotorCount(o, v, &SimMotorFaults::wrongSequence); }},
        {{"--motor-fault-wire", "CODE",
          "With --swing-motor: --motor-no-answer and --motor-wrong-sequence count only messages of "
          "this wire code (1 to 255; e.g. 18, the position query)."},
         [](SimOptions& o, const std::string& v) {
             uint64_t w;
             // 0 is refused because the controller state uses it for "any wire code", which is
             // what leaving the option out already gives.
             if (!ParseUnsigned(v, 255, w) || w == 0) return false;
             o.motorFaults.wire = uint8_t(w);
             return true;
         }},
        {{"--motor-bad-chunk", "N",
          "With --swing-motor: the next N chunks of a firmware update or self test are answered "
          "without their acknowledgement."},
         [](SimOptions& o, const std::string& v) { return MotorCount(o, v, &SimMotorFaults::badChunk); }},
        {{"--motor-stay-busy", nullptr, "With --swing-motor: the motor never reports itself idle."},
         [](SimOptions& o, const std::string&) { return o.motorFaults.stayBusy = true; }},
        {{"--motor-status", "BITS",
          "With --swing-motor: these bits (hexadecimal, e.g. 0x4) are or-ed into every swing status "
          "word the controller answers."},
         [](SimOptions& o, const std::string& v) {
             uint64_t b;
             // Zero would change no status bit and would look like an absent option in the
             // --swing-motor check of ParseSimOptions.
             if (!ParseUnsigned(v, 0xFFFFFFFFu, b, 16) || b == 0) return false;
             o.motorFaults.statusBits = uint32_t(b);
             return true;
         }},
        // flash write faults
        {{"--flash-fault", "KIND:STEP",
          "The STEP-th storage write request (1 to 1000000; commands 13 and 208) is refused (KIND refuse), "
          "finds the connection cut before it is written (cut-before) or after (cut-after), or is half "
          "written before the cut (torn). Once."},
         [](SimOptions& o, const std::string& v) {
             static const std::pair<const char*, FlashWriteFault::Action> kinds[] = {
                 {"refuse", FlashWriteFault::Refuse},
                 {"cut-before", FlashWriteFault::CutBefore},
                 {"cut-after", FlashWriteFault::CutAfter},
                 {"torn", FlashWriteFault::Torn}};
             const size_t colon = v.find(':');
             uint64_t step = 0;
             // The colon is checked first because the substr and compare calls use its position.
             // Step 0 is refused, as steps count from 1.
             if (colon == std::string::npos || !ParseUnsigned(v.substr(colon + 1), 1000000, step) || step == 0)
                 return false;
             // The comparison covers all the text before the colon, so "cut:3" matches no kind
             // while "cut-after:3" does. There is a single slot, so a repeated --flash-fault
             // replaces the earlier one, unlike the frame faults, which add up.
             for (const auto& [name, action] : kinds)
                 if (v.compare(0, colon, name) == 0) {
                     o.flashFault = true;
                     o.flashWriteFault = FlashWriteFault{action, uint32_t(step)};
                     return true;
                 }
             return false;
         }},
        {{"--help", nullptr, "This text."}, [](SimOptions& o, const std::string&) { return o.help = true; }},
    };
    return table;
}

}  // namespace

const std::vector<SimOptionInfo>& SimOptionTable() {
    // Copies just the help entries out of the table, once, so callers never see the callbacks and
    // the returned reference stays valid.
    static const std::vector<SimOptionInfo> infos = [] {
        std::vector<SimOptionInfo> v;
        for (const Option& o : Options()) v.push_back(o.info);
        return v;
    }();
    return infos;
}

// Returns false with `error` set at the first problem; `out` then holds whatever was applied up to
// that point and should not be used.
bool ParseSimOptions(int argc, const char* const* argv, SimOptions& out, std::string& error) {
    out = SimOptions{};
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        const Option* opt = nullptr;
        // The whole argument is compared, so "--rate=5" is an unknown option; the value has to be
        // the next argument.
        for (const Option& o : Options())
            if (name == o.info.name) opt = &o;
        if (!opt) {
            error = "unknown option " + name;
            return false;
        }
        std::string value;
        if (opt->info.arg) {
            if (i + 1 >= argc) {
                error = name + " needs a value (" + opt->info.arg + ")";
                return false;
            }
            // The next argument is taken as the value whatever it looks like: in "--rate --delta",
            // "--delta" goes to the rate parser and is rejected there, rather than being read as
            // an option.
            value = argv[++i];
        }
        if (!opt->apply(out, value)) {
            error = "bad value for " + name + ": " + value + " (" + (opt->info.arg ? opt->info.arg : "") + ")";
            return false;
        }
    }
    // Help skips the checks below, so "--help" works without --ip. Errors in individual arguments
    // have already been reported by now.
    if (out.help) return true;
    if (!out.haveIp) {
        error = "--ip is required";
        return false;
    }
    // The rules across options wait until every argument has been applied, so the order on the
    // command line does not matter.
    if (out.sensor.stopAfterScan && out.sensor.scanFrames == 0) {
        error = "--stop-after-scan needs --scan-frames";
        return false;
    }
    const SimMotorFaults& mf = out.motorFaults;
    // The callbacks refuse zero for the counts, the wire code and the status bits, so a nonzero
    // field here means that its option was given.
    const bool motorFault = mf.noAnswer || mf.wrongSequence || mf.badChunk || mf.wire || mf.stayBusy || mf.statusBits;
    if (motorFault && !out.swingMotor) {
        error = "the --motor-... options need --swing-motor";
        return false;
    }
    // Advertises the motor in the capability bits; or-ing keeps bits that are already set.
    if (out.swingMotor) out.sensor.capabilityExtra |= kCapSwingMotor | kCapSwingAngle;
    uint32_t first = 0;
    AddressOf(out.sensor.ip, first);
    if (out.group > 1 && ((first + (out.group - 1)) >> 24) != 127) {
        error = "the group leaves 127.0.0.0/8";
        return false;
    }
    return true;
}

std::string SimUsage() {
    std::string s =
        "usage: qxlv-sim --ip 127.A.B.C [options]\n"
        "Runs simulated laser line sensors on loopback addresses until SIGINT or SIGTERM.\n"
        "The library finds them through a DeviceList.ini that lists their addresses\n"
        "(broadcast search does not reach loopback addresses).\n\n"
        "options:\n";
    for (const SimOptionInfo& o : SimOptionTable()) {
        std::string head = std::string("  ") + o.name + (o.arg ? std::string(" ") + o.arg : std::string());
        s += head + "\n";
        // The text wrapped at 76 columns, indented by 6.
        std::string line = "     ";
        // Takes one word per pass. `line` starts with five spaces and each word brings one more in
        // front, which makes the indent of 6.
        for (const char* p = o.help; *p;) {
            const char* e = p;
            while (*e && *e != ' ') ++e;
            const std::string word(p, e);
            // The limit counts the indent and the joining space: a line of 70 characters still
            // takes a word of 7, while a word of 8 starts a new line.
            if (line.size() + 1 + word.size() > 78) {
                s += line + "\n";
                line = "     ";
            }
            line += " " + word;
            // Steps over the space after a word but stays on the terminator, which ends the loop.
            p = *e ? e + 1 : e;
        }
        // Writes the last, partly filled line, which the wrapping step has not emitted.
        s += line + "\n";
    }
    return s;
}

// Copies the parsed faults into one model's motor state; without --swing-motor the model is left
// alone. The values are assigned, not added, so another call sets the remaining counts back to the
// full number.
void ApplySimMotorOptions(const SimOptions& options, SimModel& model) {
    if (!options.swingMotor) return;
    const SimMotorFaults& f = options.motorFaults;
    // Kept in a named variable so that the lock lasts to the end of the function and covers the
    // state lookup and all six assignments.
    auto lock = model.Lock();
    MotorState& s = model.State<MotorState>();
    s.noAnswer = f.noAnswer;
    s.wrongSequence = f.wrongSequence;
    s.badChunk = f.badChunk;
    s.faultWire = f.wire;
    s.stayBusy = f.stayBusy;
    s.statusBits = f.statusBits;
}

std::vector<SimConfig> SimGroupConfigs(const SimOptions& options) {
    std::vector<SimConfig> out;
    uint32_t first = 0;
    AddressOf(options.sensor.ip, first);
    // A group of 0 is treated as 1, so there is always at least one configuration.
    const uint32_t n = std::max<uint32_t>(options.group, 1);
    for (uint32_t i = 0; i < n; ++i) {
        SimConfig c = options.sensor;
        c.ip = AddressText(first + i);
        out.push_back(c);
    }
    return out;
}

MulDevRecord SimGroupRecord(const SimOptions& options, uint32_t index) {
    MulDevRecord rec;
    rec.index = int32_t(index);
    rec.order = int32_t(index);
    // Element 7 is row 1, column 3 of the row-major matrix. With a step of 192, sensor 2 sits at
    // 384 and sensor 0, the master, at 0; the other elements keep their identity defaults, so no
    // sensor is rotated.
    rec.matrix[7] = options.groupStep * double(index);  // Y translation of the 3 x 4 transform
    return rec;
}

}  // namespace qxsim
