// The simulator's infrared-mark program on its own (the model, no sockets):
// the special commands of command 100 on a sensor with the mark capability,
// the hand-over to the earlier handler elsewhere, and the frames it makes.
#include <gtest/gtest.h>

#include <cstring>

#include "sim/QxSimFeatures.h"
#include "sim/QxSimModel.h"

using namespace qxsim;

namespace {

Reply Special(SimModel& m, std::initializer_list<uint32_t> words) { return m.Handle(MakeRequest(100, words)); }

TEST(SimMarks, SpecialCommandsOfTheMarkProgram) {
    SimConfig cfg;
    cfg.capabilityExtra = 0x40;
    SimModel m(cfg);
    InstallMarkSingleShot(m);
    struct Case {
        const char* what;
        std::initializer_list<uint32_t> request;
        int32_t result;
        Bytes data;
    };
    const Case cases[] = {
        {"diameter set", {2, 31}, 0, {}},
        {"diameter read", {3}, 0, U32s({31})},
        {"trace off: no ids", {10}, 0, U32s({0})},
        {"trace on", {5, 1}, 0, {}},
        {"trace read", {6}, 0, U32s({1})},
        {"ids from 7", {9, 1, 7}, 0, {}},
        {"id count", {10}, 0, U32s({5})},
        {"ids", {11}, 0, U32s({0, 7, 8, 9, 10, 11})},
        {"reset without ids", {9, 0}, kSimBadRequest, {}},
        {"reset count over its ids", {9, 3, 1}, kSimBadRequest, {}},
        {"setter without value", {2}, kSimBadRequest, {}},
    };
    for (const Case& c : cases) {
        Reply r = Special(m, c.request);
        EXPECT_EQ(r.result, c.result) << c.what;
        EXPECT_EQ(r.data, c.data) << c.what;
    }
    // The single shot answers a mark frame only once the program is entered.
    EXPECT_EQ(m.Handle(MakeRequest(cmd::GetOutputData, Bytes{})).result, kSimUnsupported);
    EXPECT_EQ(Special(m, {1, 1}).result, 0);
    Reply shot = m.Handle(MakeRequest(cmd::GetOutputData, Bytes{}));
    ASSERT_EQ(shot.result, 0);
    EXPECT_EQ(shot.data, BuildMarkFramePayload(SimMarkScene(), 0, false, cfg.imageWidth, cfg.imageHeight));
    // With tracing on the program pushes trace results under its ids.
    const Bytes push = SimMarkPush(m);
    EXPECT_EQ(push, BuildMarkTracePayload(SimMarkScene(), {7, 8, 9, 10, 11}));
    EXPECT_EQ(m.Regs().GetU32(0x610000), 200u);
}

TEST(SimMarks, OtherSensorsHandTheCommandOn) {
    SimModel m;  // no mark capability: the data channel's echo answers
    Reply r = Special(m, {3});
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.data, U32s({3}));
}

TEST(SimMarks, FrameLayout) {
    const std::vector<SimMark> marks = {{1.5f, -2.0f, 3.0f, 0xABCD}};
    const Bytes f = BuildMarkFramePayload(marks, 9, true, 4, 2);
    ASSERT_EQ(f.size(), 256u + 2 * 8 + 16);
    EXPECT_EQ(LoadU32(&f[0]), 5u);
    EXPECT_EQ(LoadU32(&f[4]), 124u);
    EXPECT_EQ(LoadU32(&f[8]), 132u);
    EXPECT_EQ(LoadU32(&f[12]), 140u);
    EXPECT_EQ(LoadU32(&f[132]), 9u);
    EXPECT_EQ(LoadU32(&f[136]), 4u);
    EXPECT_EQ(f[160], 1);
    EXPECT_EQ(f[256 + 8 + 1], 254);  // right image pixel 1
    float x;
    std::memcpy(&x, &f[272], 4);
    EXPECT_EQ(x, 1.5f);
    EXPECT_EQ(LoadU32(&f[284]), 0xABCDu);
}

}  // namespace
