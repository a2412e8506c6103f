// Flash write faults of the simulated sensor, on the model alone: a transfer
// of three write steps (open, chunk, close) with each fault on each step.
#include <gtest/gtest.h>

#include "sim/QxSimFlashFaults.h"
#include "sim/QxSimModel.h"

using namespace qxsim;

namespace {

constexpr uint32_t kAddr = 0x3000000;

Request Open(uint32_t cmd, uint32_t size) { return MakeRequest(cmd, {kAddr, 1, size}); }
Request Chunk(const Bytes& data) {
    Bytes p = U32s({kAddr, 2, 0, uint32_t(data.size())});
    p.insert(p.end(), data.begin(), data.end());
    return MakeRequest(cmd::WriteData, p);
}
Request Close() { return MakeRequest(cmd::WriteData, {kAddr, 3}); }

Bytes Flash(SimModel& m, size_t n) {
    Bytes b(n);
    auto lk = m.Lock();
    m.Flash().Read(kAddr, b.data(), n);
    return b;
}

struct FaultCase {
    const char* name;
    FlashWriteFault fault;
    int32_t results[3];  // of open, chunk, close
    size_t written;      // bytes of the chunk that reach the flash
};

TEST(SimFlashFault, EachActionOnEachStep) {
    const Bytes data = {1, 2, 3, 4, 5, 6, 7, 8};
    const FaultCase cases[] = {
        {"none", {FlashWriteFault::Refuse, 99}, {0, 0, 0}, 8},
        {"refuse open", {FlashWriteFault::Refuse, 1}, {kSimFlashRefused, kSimBadRequest, 0}, 0},
        {"refuse chunk", {FlashWriteFault::Refuse, 2, -5}, {0, -5, 0}, 0},
        {"cut before chunk", {FlashWriteFault::CutBefore, 2}, {0, kSimConnectionCut, 0}, 0},
        {"cut after chunk", {FlashWriteFault::CutAfter, 2}, {0, kSimConnectionCut, 0}, 8},
        {"torn chunk", {FlashWriteFault::Torn, 2}, {0, kSimConnectionCut, 0}, 4},
        {"torn open", {FlashWriteFault::Torn, 1}, {kSimConnectionCut, kSimBadRequest, 0}, 0},
        {"cut close", {FlashWriteFault::CutBefore, 3}, {0, 0, kSimConnectionCut}, 8},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        SimModel m;
        ArmFlashWriteFault(m, c.fault);
        EXPECT_EQ(m.Handle(Open(cmd::WriteData, 8)).result, c.results[0]);
        EXPECT_EQ(m.Handle(Chunk(data)).result, c.results[1]);
        EXPECT_EQ(m.Handle(Close()).result, c.results[2]);
        EXPECT_EQ(FlashWriteSteps(m), 3u);
        EXPECT_EQ(FlashWriteFaultFired(m), c.fault.step <= 3);
        Bytes want(8, m.Flash().Erased());
        std::copy(data.begin(), data.begin() + long(c.written), want.begin());
        EXPECT_EQ(Flash(m, 8), want);
    }
}

TEST(SimFlashFault, OneShotReadsUncountedAndFileIdWrites) {
    SimModel m;
    ArmFlashWriteFault(m, {FlashWriteFault::Refuse, 1});
    // Reads are no write steps; a storage read by file id neither.
    EXPECT_EQ(m.Handle(MakeRequest(cmd::ReadData, {kAddr, 1, 8})).result, 0);
    EXPECT_EQ(m.Handle(MakeRequest(cmd::DataStorage, {2, 5, 1, 8})).result, 0);
    EXPECT_EQ(FlashWriteSteps(m), 0u);
    // A write by file id is one.
    EXPECT_EQ(m.Handle(MakeRequest(cmd::DataStorage, {1, 5, 1, 8})).result, kSimFlashRefused);
    EXPECT_EQ(m.Handle(MakeRequest(cmd::DataStorage, {1, 5, 1, 8})).result, 0);  // fired once only
    EXPECT_EQ(FlashWriteSteps(m), 2u);
    ClearFlashWriteFault(m);
    ResetFlashWriteSteps(m);
    EXPECT_EQ(FlashWriteSteps(m), 0u);
    EXPECT_TRUE(FlashWriteFaultFired(m));
}

}  // namespace
