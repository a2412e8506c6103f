// Faults on the writes of the simulated sensor's flash, for tests of what a
// save leaves behind when it is cut short. A write step is one request that
// writes storage: every command 13 request (open, chunk, close) and every
// command 208 request of sub-operation 1. Steps are counted from 1 after a
// fault is armed; the fault acts once, on the step it names:
//
//   ArmFlashWriteFault(sim.Model(), {FlashWriteFault::CutBefore, 3});
//   ... a save: steps 1 and 2 take effect, step 3 finds the connection cut ...
//
// Refuse answers the step with `code` and writes nothing; CutBefore closes the
// connection without writing (a cable pulled before the request arrived);
// CutAfter applies the step and closes the connection before the reply (the
// sensor wrote, the host never heard); Torn writes the first half of a chunk's
// bytes and closes the connection (power lost in the middle of a flash write;
// a request that carries no bytes is cut as CutBefore). Driven directly (no
// connection), the cut requests answer kSimConnectionCut.
#pragma once

#include <cstdint>

#include "sim/QxSimModel.h"

namespace qxsim {

constexpr int32_t kSimFlashRefused = -89899;   // a refused flash write
constexpr int32_t kSimConnectionCut = -69998;  // answer of a cut step when no connection is there to close

struct FlashWriteFault {
    enum Action { Refuse, CutBefore, CutAfter, Torn };
    Action action = Refuse;
    uint32_t step = 1;                // the write step it hits, from 1
    int32_t code = kSimFlashRefused;  // Refuse: the result word
};

// Arms one fault (replacing an armed one) and restarts the step count.
void ArmFlashWriteFault(SimModel& model, const FlashWriteFault& fault);
// Disarms the fault; the step count goes on.
void ClearFlashWriteFault(SimModel& model);
// Write steps since the last arm or reset; a run without a fault tells how
// many steps a save takes.
uint32_t FlashWriteSteps(const SimModel& model);
void ResetFlashWriteSteps(SimModel& model);
// Whether the armed fault has acted (false while it waits and when none was armed).
bool FlashWriteFaultFired(const SimModel& model);

}  // namespace qxsim
