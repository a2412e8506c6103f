// Flash write faults: the storage commands wrapped by a counter of write
// steps that refuses, cuts or tears the step an armed fault names.
#include "sim/QxSimFlashFaults.h"

#include "sim/QxSimFeatures.h"
#include "sim/QxSimStream.h"

namespace qxsim {

namespace {

struct FlashFaultState {
    bool armed = false;
    bool fired = false;
    FlashWriteFault fault;
    uint32_t steps = 0;
};

// Whether a storage request writes: command 13, or command 208 with
// sub-operation 1. `pre` is the length of the sub-operation prefix.
bool IsWriteStep(const Request& f, size_t& pre) {
    pre = 0;
    if (f.command == cmd::WriteData) return true;
    if (f.command != cmd::DataStorage || f.payload.size() < 4) return false;
    pre = 4;
    return LoadU32(f.payload.data()) == 1;
}

// The request with its chunk cut to the first half of its bytes; false when
// it is no chunk {address, 2, offset, length, bytes} with bytes to cut.
bool HalfChunk(const Request& f, size_t pre, Request& out) {
    const Bytes& p = f.payload;
    if (p.size() < pre + 16 || LoadU32(&p[pre + 4]) != 2) return false;
    const uint64_t len = LoadU32(&p[pre + 12]);
    if (len < 2 || p.size() != pre + 16 + len) return false;
    out = f;
    const uint32_t half = uint32_t(len / 2);
    out.payload.resize(size_t(pre + 16 + half));
    StoreU32(&out.payload[pre + 12], half);
    return true;
}

Reply Cut(const Request& f) {
    if (f.peer) f.peer->Close();
    return {kSimConnectionCut, {}};
}

Reply OnStorage(SimModel& m, const RequestHandler& inner, const Request& f) {
    size_t pre = 0;
    FlashFaultState& s = m.State<FlashFaultState>();
    if (!IsWriteStep(f, pre)) return inner(f);
    ++s.steps;
    if (!s.armed || s.steps != s.fault.step) return inner(f);
    s.armed = false;
    s.fired = true;
    switch (s.fault.action) {
        case FlashWriteFault::Refuse:
            return {s.fault.code, {}};
        case FlashWriteFault::CutBefore:
            return Cut(f);
        case FlashWriteFault::CutAfter:
            (void)inner(f);
            return Cut(f);
        case FlashWriteFault::Torn: {
            Request half;
            if (HalfChunk(f, pre, half)) (void)inner(half);
            return Cut(f);
        }
    }
    return Cut(f);
}

}  // namespace

void InstallFlashFaultFeature(SimModel& m) {
    for (uint32_t c : {cmd::WriteData, cmd::DataStorage}) {
        RequestHandler inner = m.CommandHandlerOf(c);
        if (!inner) continue;
        m.SetCommand(c, [&m, inner](const Request& f) { return OnStorage(m, inner, f); });
    }
}

void ArmFlashWriteFault(SimModel& m, const FlashWriteFault& fault) {
    auto lk = m.Lock();
    FlashFaultState& s = m.State<FlashFaultState>();
    s.fault = fault;
    s.armed = true;
    s.fired = false;
    s.steps = 0;
}

void ClearFlashWriteFault(SimModel& m) {
    auto lk = m.Lock();
    m.State<FlashFaultState>().armed = false;
}

uint32_t FlashWriteSteps(const SimModel& m) {
    auto lk = m.Lock();
    return m.State<FlashFaultState>().steps;
}

void ResetFlashWriteSteps(SimModel& m) {
    auto lk = m.Lock();
    m.State<FlashFaultState>().steps = 0;
}

bool FlashWriteFaultFired(const SimModel& m) {
    auto lk = m.Lock();
    return m.State<FlashFaultState>().fired;
}

}  // namespace qxsim
