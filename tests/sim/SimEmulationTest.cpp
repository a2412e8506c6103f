// The simulator's emulation and image-sensor features driven as a model:
// uploads accepted only whole and with emulation on, the pipeline's line
// handed out once by the next requested frame, and the image-sensor debug
// sub-commands.
#include <gtest/gtest.h>

#include "sim/QxSimEmulation.h"
#include "sim/QxSimSensor.h"

using namespace qxsim;

namespace {

Bytes Upload(uint32_t w, uint32_t h, size_t extra = 0) {
    Bytes b = U32s({kEmulationImageRegister, 64, 1, 7, 9, 0, 0, w, h, 0, 0, w, h, w, h, w, h});
    for (uint32_t eye = 0; eye < 2; ++eye)
        for (uint32_t i = 0; i < w * h; ++i) b.push_back(i % w == i / w ? 200 : 0);  // the diagonal lit
    b.resize(b.size() + extra);
    return b;
}

TEST(SimEmulation, UploadsAndTheirLine) {
    SimModel m;
    EXPECT_NE(m.Handle(MakeRequest(cmd::WriteRegister, Upload(4, 4))).result, 0);  // emulation off
    ASSERT_EQ(m.Handle(MakeRequest(cmd::WriteRegister, {kEmulationModeRegister, 1})).result, 0);
    EXPECT_NE(m.Handle(MakeRequest(cmd::WriteRegister, Upload(4, 4, 1))).result, 0);  // a byte too many
    Bytes shortHeader = Upload(4, 4);
    StoreU32(&shortHeader[4], 60);
    EXPECT_NE(m.Handle(MakeRequest(cmd::WriteRegister, shortHeader)).result, 0);
    EXPECT_NE(m.Handle(MakeRequest(cmd::WriteRegister, Upload(0, 4))).result, 0);
    ASSERT_EQ(m.Handle(MakeRequest(cmd::WriteRegister, Upload(4, 4))).result, 0);
    {
        auto lk = m.Lock();
        const EmulationUpload& up = LastEmulationUpload(m);
        EXPECT_EQ(up.uploads, 1u);
        EXPECT_EQ(up.valueB, 9u);
        std::vector<Point> line;
        ASSERT_TRUE(TakeEmulatedLine(m, line));
        ASSERT_EQ(line.size(), 4u);
        for (uint32_t u = 0; u < 4; ++u) {
            EXPECT_EQ(line[u].x, float(u));
            EXPECT_EQ(line[u].y, float(u));
            EXPECT_EQ(line[u].z, 500.0f);
        }
        EXPECT_FALSE(TakeEmulatedLine(m, line));  // once
    }
    // Other registers still reach the register file.
    EXPECT_EQ(m.Handle(MakeRequest(cmd::WriteRegister, {0x10023C, 640, 480})).result, 0);
    EXPECT_EQ(m.RegisterU32(0x10023C), 640u);
}

TEST(SimEmulation, PipelineSkipsDarkColumnsAndTakesTheFirstPeak) {
    const uint8_t left[] = {0, 90, 10, 50, 0, 90, 0, 50};  // 4 x 2, rows top first
    const uint8_t right[] = {0, 40, 10, 60, 0, 40, 0, 60};
    const auto line = EmulationLine(left, 4, 2, right, 4, 2);
    ASSERT_EQ(line.size(), 2u);  // columns 0 and 2 stay below the threshold
    EXPECT_EQ(line[0].x, 1.0f);
    EXPECT_EQ(line[0].y, 0.0f);  // 90 in both rows: the first
    EXPECT_EQ(line[1].x, 3.0f);
    EXPECT_EQ(line[1].attr, 50u << 24);
}

TEST(SimImageSensor, DebugSubCommands) {
    SimModel m;
    EXPECT_EQ(m.Handle(MakeRequest(cmd::Debug, {19})).result, 0);
    EXPECT_NE(m.Handle(MakeRequest(cmd::Debug, {19, 1})).result, 0);
    const Reply r = m.Handle(MakeRequest(cmd::Debug, {35}));
    ASSERT_EQ(r.result, 0);
    ASSERT_EQ(r.data.size(), 64u);
    EXPECT_EQ(r.data[0], 0xA0);
    EXPECT_EQ(m.Handle(MakeRequest(cmd::Debug, {38})).result, 0);  // other sub-commands go on to the debug feature
}

}  // namespace
