// The start and the stop of a handle's continuous detection under one tool
// type run one at a time, so that a stop (from any thread, a callback among
// them) has finished before a start on another thread begins and its tail
// never undoes that start.
//
// A library thread (a delivering thread, where the caller's callbacks run)
// never waits for a stop held by another thread: that stop may be waiting
// for the very delivery it runs in. There a stop finds the stop in progress
// doing its work and returns 0 at once, a start answers keErrorCode_Busy.
// A thread that already holds the gate of the pair passes (a stop called
// back from inside a start or stop). Other waits are bounded.
#pragma once
#include <cstdint>
#include <functional>

class IQxDetect;

namespace QxLvGate {
// Runs fn as the start of (handle, type): its code, or keErrorCode_Busy when
// the gate did not open.
int Start(void* handle, uint32_t type, const std::function<int()>& fn);
// Runs fn as the stop of (handle, type): its code, 0 when a stop held by
// another thread does the work, or keErrorCode_Busy when the gate did not
// open.
int Stop(void* handle, uint32_t type, const std::function<int()>& fn);
// The stop of (handle, type) on its tool: continuous detection ended and
// the sink dropped; the stop's code as Stop gives it.
int StopTool(void* handle, uint32_t type, IQxDetect* tool);
}  // namespace QxLvGate
