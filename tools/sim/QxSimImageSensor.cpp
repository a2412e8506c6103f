// The image sensors of the simulated stereo head: phase registers, error
// status, fixed phase, out-of-phase area, automatic phase reset, lens type,
// the phase-value lists (read with the reply's own length) and the debug
// sub-commands 19 (re-open the image sensors) and 35 (raw data of the
// automatic phase detection).
#include "sim/QxSimFeatures.h"
#include "sim/QxSimModel.h"

namespace qxsim {

namespace {

constexpr uint32_t kReopenSensorSub = 19, kAutoDetectPhaseSub = 35;
constexpr uint32_t kAutoDetectPhaseBytes = 64;

struct ImageSensorState {
    uint32_t reopens = 0;
    uint32_t phaseResets = 0;
};

const RegisterDef kImageSensorRegisters[] = {
    {0x220050, 4, kRegRead, 0x0305, nullptr, "image-sensor error status"},
    {0x400148, 4, kRegRW, 0, nullptr, "fixed phase switch"},
    {0x40014C, 4, kRegRW, 1, nullptr, "lens type"},
    {0x400150, 32, kRegRW, 0, nullptr, "fixed phases"},
    {0x400154, 8, kRegRW, 0, nullptr, "out-of-phase area"},
    {0x400200, 4, kRegRW, 0, nullptr, "automatic phase reset"},
    {0x400204, 0, kRegRead, 0, nullptr, "reset phase"},
    {0x400208, 4, kRegRW, 20, nullptr, "automatic phase reset threshold"},
    {0x40020C, 24, kRegRead, 0, nullptr, "automatic phase deltas"},
    {0x400210, 16, kRegRead, 0, nullptr, "error phase values"},
};

}  // namespace

void InstallImageSensorFeature(SimModel& m) {
    for (const RegisterDef& d : kImageSensorRegisters) m.Regs().Define(d);
    // Six deltas -3..2 and four error phases 100..103.
    m.Regs().Set(0x40020C, U32s({uint32_t(-3), uint32_t(-2), uint32_t(-1), 0, 1, 2}));
    m.Regs().Set(0x400210, U32s({100, 101, 102, 103}));
    m.Regs().OnRead(0x400204, [&m](Bytes&) { m.State<ImageSensorState>().phaseResets++; });
    RequestHandler next = m.CommandHandlerOf(cmd::Debug);
    m.SetCommand(cmd::Debug, [&m, next](const Request& f) -> Reply {
        const Bytes& p = f.payload;
        const uint32_t sub = p.size() >= 4 ? LoadU32(p.data()) : 0;
        if (sub == kReopenSensorSub) {
            if (p.size() != 4) return {kSimBadRequest, {}};
            m.State<ImageSensorState>().reopens++;
            return {};
        }
        if (sub == kAutoDetectPhaseSub) {
            if (p.size() != 4) return {kSimBadRequest, {}};
            Reply r;
            for (uint32_t i = 0; i < kAutoDetectPhaseBytes; ++i) r.data.push_back(uint8_t(0xA0 + i));
            return r;
        }
        return next ? next(f) : Reply{kSimUnsupported, {}};
    });
}

}  // namespace qxsim
