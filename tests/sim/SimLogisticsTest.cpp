// The simulator's parcel and divided-rebar programs on their own (the model,
// no sockets): their special commands, the hand-over to the earlier handler
// on other sensors, and the pushes they make.
#include <gtest/gtest.h>

#include <cstring>

#include "sim/QxSimFeatures.h"
#include "sim/QxSimModel.h"

using namespace qxsim;

namespace {

// Checks the parcel and divided-rebar programs by handing command-100 requests to a SimModel and
// by calling the functions that build their pushes, then comparing result codes and payload bytes.
// Special puts a sub-command id in front of an argument that F64s or U32s packs, and the model's
// configuration decides which program answers. The parcel command table runs against one model, so
// a row starts from the state left by the rows before it. The push tests read fields at fixed byte
// offsets.
Bytes F64s(std::initializer_list<double> v) {
    Bytes b;
    for (double d : v) {
        b.resize(b.size() + 8);
        StoreF64(&b[b.size() - 8], d);
    }
    return b;
}

// The argument is appended as raw bytes with no width check, which lets the tables send a 4-byte
// or 143-byte argument where the program wants another size.
Request Special(uint32_t id, const Bytes& arg = {}) {
    Bytes p = U32s({id});
    p.insert(p.end(), arg.begin(), arg.end());
    return MakeRequest(100, p);
}

TEST(SimLogistics, SpecialCommandsOfTheParcelProgram) {
    SimConfig cfg;
    cfg.projectType = 2;
    SimModel m(cfg);
    const double identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // Expected calibration reply: two doubles (16 bytes), a 4 x 4 matrix (128) and the belt height
    // (8), 152 bytes in all.
    Bytes calib = F64s({1.0, 0.0});
    for (double d : identity) AppendBytes(calib, F64s({d}).data(), 8);
    AppendBytes(calib, F64s({kSimBeltZ}).data(), 8);
    // Eighteen distinct doubles, 0.5 to 17.5, so that a swapped or shifted field shows up in the
    // comparison.
    Bytes turned(144, 0);
    for (int i = 0; i < 18; ++i) StoreF64(&turned[8 * i], i + 0.5);
    Bytes turnedCalib = calib;
    // The request carries the matrix first and the two doubles last, the result has them the other
    // way round. The belt height in bytes 144 to 151 stays as it was.
    std::memcpy(&turnedCalib[16], turned.data(), 128);
    std::memcpy(&turnedCalib[0], &turned[128], 16);
    struct Case {
        const char* what;
        Request request;
        int32_t result;
        Bytes data;
    };
    // Order matters here: the run signal is refused until the row that sets run mode 1, and the
    // read-backs follow their setters. The speed is an 8-byte double, the distance per pulse a
    // 4-byte float (00 00 80 3F is 1.0f).
    const Case cases[] = {
        {"not calibrated", Special(2), 0, U32s({0})},
        {"calibrate", Special(1), 0, {}},
        {"calibrated", Special(2), 0, U32s({1})},
        {"calibration result", Special(22), 0, calib},
        {"turned matrix", Special(40, turned), 0, {}},
        {"turned result", Special(22), 0, turnedCalib},
        {"turned matrix short", Special(40, Bytes(143)), kSimBadRequest, {}},
        {"clear", Special(3), 0, {}},
        {"cleared", Special(2), 0, U32s({0})},
        {"speed", Special(7, F64s({250.5})), 0, {}},
        {"speed read", Special(8), 0, F64s({250.5})},
        {"speed as u32", Special(7, U32s({1})), kSimBadRequest, {}},
        {"filter height unset", Special(5), 0, Bytes(8, 0)},
        {"run signal outside run mode 1", Special(11, U32s({1})), kSimBadRequest, {}},
        {"run mode 1", Special(9, U32s({1})), 0, {}},
        {"run signal", Special(11, U32s({1})), 0, {}},
        {"distance per pulse", Special(38, Bytes{0, 0, 0x80, 0x3F}), 0, {}},
        {"distance per pulse read", Special(39), 0, Bytes{0, 0, 0x80, 0x3F}},
        {"float results", Special(41, U32s({1})), 0, {}},
    };
    for (const Case& c : cases) {
        Reply r = m.Handle(c.request);
        EXPECT_EQ(r.result, c.result) << c.what;
        EXPECT_EQ(r.data, c.data) << c.what;
    }
    // No row reads sub-command 41 back, so its stored argument is taken from the model itself.
    EXPECT_EQ(SimLogisticsValue(m, 41), U32s({1}));
}

TEST(SimLogistics, SpecialCommandsOfTheDividedRebarProgram) {
    SimConfig cfg;
    // This capability bit, without project type 2, selects the divided-rebar program. The ids then
    // mean something else: 3 sets a value here and clears the calibration in the parcel program.
    cfg.capabilityExtra = 0x80;
    SimModel m(cfg);
    EXPECT_EQ(m.Handle(Special(2)).data, U32s({0}));
    EXPECT_EQ(m.Handle(Special(22)).data, U32s({1}));  // run mode: time and speed
    EXPECT_EQ(m.Handle(Special(3, U32s({120}))).result, 0);
    EXPECT_EQ(m.Handle(Special(4)).data, U32s({120}));
    EXPECT_EQ(m.Handle(Special(17, F64s({12.5}))).result, 0);
    EXPECT_EQ(m.Handle(Special(18)).data, F64s({12.5}));
    EXPECT_EQ(m.Handle(Special(17, U32s({1}))).result, kSimBadRequest);
    EXPECT_EQ(SimDivRebarValue(m, 3), U32s({120}));
    // Reset takes the value set through sub-command 3 from 120 back to 0, while the run mode reads
    // 1 as at the start.
    m.Reset();
    EXPECT_EQ(m.Handle(Special(4)).data, U32s({0}));
    EXPECT_EQ(m.Handle(Special(22)).data, U32s({1}));
}

TEST(SimLogistics, OtherSensorsHandTheCommandOn) {
    SimModel plain;
    // A fresh default model gives the reference result. The size check below then makes sure the
    // reply is not the parcel program's calibration.
    const Reply before = SimModel().Handle(Special(22));
    EXPECT_EQ(plain.Handle(Special(22)).result, before.result);
    EXPECT_NE(plain.Handle(Special(22)).data.size(), size_t(kSimLogisticsCalibBytes));
}

// Lines of a part carry its index and, on the last one, the finish bit, in
// the form of the frame-id mode; the result push carries the part's objects.
TEST(SimLogistics, PartLinesAndObjectResults) {
    const SimParcel parcel{120, 60, 40, 10, 5, 0};
    for (uint32_t mode : {0u, 2u}) {
        SimConfig cfg;
        cfg.projectType = 2;
        cfg.points = 8;
        SimModel m(cfg);
        m.Regs().SetU32(reg::FrameIdMode, mode);
        // Part index 7 with three lines gives four pushes: the lines first, the result push last.
        const auto pushes = SimLogisticsPart(m, parcel, 7, 3);
        ASSERT_EQ(pushes.size(), 4u);
        for (uint32_t i = 0; i < 3; ++i) {
            const Bytes& f = pushes[i].payload;
            EXPECT_EQ(pushes[i].command, cmd::LaserData);
            const uint32_t w0 = LoadU32(&f[132]), w2 = LoadU32(&f[140]);
            const bool last = i == 2;
            // For the last line (i = 2) mode 0 gives the words 2 and 0x10007. Mode 2 moves the
            // part index into the upper half of the first word, 0x70002, and the finish flag stays
            // in bit 16 of the other.
            if (mode == 0) {
                EXPECT_EQ(w0, i);
                EXPECT_EQ(w2, 7u | (last ? 0x10000u : 0u));
            } else {
                EXPECT_EQ(w0, (7u << 16) | i);
                EXPECT_EQ((w2 >> 16) & 1, last ? 1u : 0u);
            }
            EXPECT_EQ(LoadU16(&f[160]), 8u);
        }
        const Bytes& r = pushes[3].payload;
        EXPECT_EQ(pushes[3].command, cmd::PushData);
        EXPECT_EQ(LoadU32(&r[0]), 2u);
        EXPECT_EQ(LoadU32(&r[4]), 7u);
        EXPECT_EQ(LoadU32(&r[8]), 1u);
        EXPECT_EQ(r.size(), 12u + 212 + 16 * 32);
        double x = 0;
        // The object starts after the 12-byte head and its corners 16 bytes further on, three
        // doubles each. Corner 1 is thus at byte 52, which is not a multiple of 8, hence the
        // memcpy. Its x is the parcel's start plus its length, 10 + 120.
        std::memcpy(&x, &r[12 + 16 + 24 * 1], 8);  // corner 1: the far end
        EXPECT_DOUBLE_EQ(x, 130.0);
    }
}

TEST(SimLogistics, DividedRebarBlockAndCodeLabel) {
    SimConfig cfg;
    cfg.capabilityExtra = 0x80;
    cfg.points = 8;
    SimModel m(cfg);
    const auto pushes = SimDivRebarBlock(m, 3);
    ASSERT_EQ(pushes.size(), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        const Bytes& p = pushes[i].payload;
        EXPECT_EQ(LoadU32(&p[0]), 6u);
        // Comparing the whole upper half also requires the bits above the finish bit to be zero.
        EXPECT_EQ(LoadU32(&p[140 + 8]) >> 16, i == 2 ? 1u : 0u);
        EXPECT_EQ(LoadU32(&p[140 + 4]), 4u);  // the 3D kind
    }
    Bytes image(32 * 4, 0);
    DrawSimCodeLabel(image, 32, 4, 2, 1, "AB12");
    // Column 2 of row 1 in a 32-wide image is offset 34. Four marker letters, a length byte and
    // four text characters make nine bytes, up to 43.
    EXPECT_EQ(Bytes(image.begin() + 34, image.begin() + 43), (Bytes{'Q', 'X', 'C', 'L', 4, 'A', 'B', '1', '2'}));
}

// A parcel sensor that leaves the cutting to the host (bit 0x80) keeps the
// parcel program's commands; its belt scene comes as raw lines along x, 1 ms
// (200000 ticks) apart, the parcels' tops where they cover the line's x.
TEST(SimLogistics, HostCutSensorAndItsBeltScene) {
    SimConfig cfg;
    cfg.projectType = 2;
    cfg.capabilityExtra = 0x80;
    cfg.points = 5;  // y = -96, -48, 0, 48, 96
    SimModel m(cfg);
    EXPECT_EQ(m.Handle(Special(2)).data, U32s({0}));  // "calibrated?" of the parcel program
    EXPECT_EQ(m.Handle(Special(22)).data.size(), size_t(kSimLogisticsCalibBytes));
    const auto pushes = SimLogisticsRawBelt(m, {{10, 100, 30, 10, 0, 0}, {5, 20, 60, 15, 48, 0}}, 5, 5);
    ASSERT_EQ(pushes.size(), 5u);
    // The lines lie at x = 0, 5, 10, 15 and 20. The first parcel covers x 10 to 20 and y -50 to 50
    // with its top at 500 - 30; the second starts at x 15, covers y 38 to 58 and reaches 500 - 60.
    // Where both cover y = 48 the higher one shows.
    const float top[5][5] = {{500, 500, 500, 500, 500},
                             {500, 500, 500, 500, 500},
                             {500, 470, 470, 470, 500},
                             {500, 470, 470, 440, 500},
                             {500, 470, 470, 440, 500}};
    for (uint32_t i = 0; i < 5; ++i) {
        const Bytes& f = pushes[i].payload;
        EXPECT_EQ(pushes[i].command, cmd::PushData);
        EXPECT_EQ(LoadU32(&f[0]), 4u);
        EXPECT_EQ(LoadU32(&f[132]), i);            // frame index (mode 0)
        EXPECT_EQ(LoadU32(&f[140]), 0u);           // part 0, no finish bit
        EXPECT_EQ(LoadU32(&f[144]), i * 200000u);  // time stamp
        ASSERT_EQ(LoadU16(&f[160]), 5u);
        // Points start at byte 252 and take 16 bytes each, with z as the third word in 1/1024
        // units, so 470 is stored as 481280.
        for (uint32_t k = 0; k < 5; ++k)
            EXPECT_EQ(int32_t(LoadU32(&f[252 + 16 * k + 8])), int32_t(top[i][k] * 1024)) << i << " " << k;
    }
}

}  // namespace
