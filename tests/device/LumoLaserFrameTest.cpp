// The one bounds-checked reading of a laser frame, as the device uses it.
#include <gtest/gtest.h>

#include <cstring>

#include "QxDeviceTestFakes.h"
#include "device/QxLumoLaserFrame.h"

using namespace qxtest;

namespace {

SQxLumoFrameFormat Format() {
    SQxLumoFrameFormat f;
    // Images wider than this limit are refused for their size; the last malformed case relies on
    // it.
    f.nImageLimit = 2048;
    return f;
}

TEST(LumoLaserFrame, ReadsTheHeaderOfAGoodFrame) {
    Bytes f = MakeLaserFrame(7, 5);
    SQxLumoLaserFrameInfo info;
    ASSERT_EQ(QxParseLumoLaserFrame(f.data(), f.size(), Format(), info), 0);
    EXPECT_EQ(info.nRawFrameIndex, 7u);
    EXPECT_EQ(info.nPointCount, 5u);
    EXPECT_EQ(info.nPointBytes, 80u);
    // The result gives the place of the points as an offset from the start of the frame, not as a
    // pointer.
    EXPECT_EQ(info.nPointOffset, 256u);
}

// Malformed frames: each is refused with a code, never read out of bounds
// (run under ASan).
TEST(LumoLaserFrame, MalformedFramesAreRefused) {
    // The cases damage a four-point frame of 256 + 4 * 16 = 320 bytes. Whatever does not fit into
    // the frame is reported as NoData.
    struct Case {
        const char* what;
        std::function<void(Bytes&)> mutate;
        int code;
    } cases[] = {
        {"empty", [](Bytes& f) { f.clear(); }, keErrorCode_NoData},
        {"head only", [](Bytes& f) { f.resize(100); }, keErrorCode_NoData},
        {"3D header cut", [](Bytes& f) { f.resize(150); }, keErrorCode_NoData},
        {"bad kind", [](Bytes& f) { f[144] = 5; }, keErrorCode_BadBlockType},
        {"points beyond frame", [](Bytes& f) { f.resize(f.size() - 1); }, keErrorCode_NoData},
        {"point offset huge",
         [](Bytes& f) {
             // Close to the 32-bit limit on purpose: with 64 bytes of points added, a 32-bit sum
             // wraps to 48 and would seem to lie inside the frame.
             uint32_t o = 0xFFFFFFF0;
             memcpy(&f[8], &o, 4);
         },
         keErrorCode_NoData},
        {"point count huge",
         [](Bytes& f) {
             // The low half of the count becomes 65535, which at 16 bytes a point needs 1048560
             // bytes.
             f[168] = 0xFF;
             f[169] = 0xFF;
         },
         keErrorCode_NoData},
        {"left image header beyond frame",
         [](Bytes& f) {
             // A non-zero first word declares a left image. At 190 bytes the points at 256 are cut
             // off as well, and both faults share one code.
             uint32_t o = 1;
             memcpy(&f[0], &o, 4);
             f.resize(190);
         },
         keErrorCode_NoData},
        {"left image kind",
         [](Bytes& f) {
             // The image is declared, but its header is left as it was, without a valid kind.
             uint32_t o = 1;
             memcpy(&f[0], &o, 4);
         },
         keErrorCode_BadBlockType},
        {"left image pixels beyond frame",
         [](Bytes& f) {
             uint32_t o = 200, k = 1;
             memcpy(&f[0], &o, 4);
             // The image header follows the 32-byte 3D header, at 140 + 32 = 172. Its kind is at
             // 176, its width at 180 and its height at 182. The kind is made valid so that the
             // parser goes on to the size.
             memcpy(&f[140 + 32 + 4], &k, 4);
             uint16_t w = 1000, h = 1000;
             memcpy(&f[140 + 32 + 8], &w, 2);
             memcpy(&f[140 + 32 + 10], &h, 2);
         },
         keErrorCode_NoData},
        {"left image beyond the sensor",
         [](Bytes& f) {
             uint32_t o = 200, k = 1;
             memcpy(&f[0], &o, 4);
             memcpy(&f[140 + 32 + 4], &k, 4);
             // A width of 4000 exceeds the limit of 2048 and gets its own code, unlike 1000 x
             // 1000, which is within the limit but larger than the frame.
             uint16_t w = 4000;
             memcpy(&f[140 + 32 + 8], &w, 2);
         },
         keErrorCode_ImageSizeOutOfRange},
    };
    for (const Case& c : cases) {
        Bytes f = MakeLaserFrame(1, 4);
        c.mutate(f);
        // A shrunken vector keeps its old capacity, where an overrun could go unnoticed; the copy
        // has no such slack.
        Bytes exact(f.begin(), f.end());  // ASan sees reads past the exact size
        SQxLumoLaserFrameInfo info;
        EXPECT_EQ(QxParseLumoLaserFrame(exact.data(), exact.size(), Format(), info), c.code) << c.what;
    }
}

TEST(LumoLaserFrame, FrameIdModeKeepsLow16Bits) {
    Bytes f = MakeLaserFrame(0x12345, 1);
    SQxLumoFrameFormat g = Format();
    g.nFrameIdMode = 1;
    uint32_t id = 0;
    ASSERT_TRUE(QxPeekLumoFrameId(f.data(), f.size(), g, id));
    EXPECT_EQ(id, 0x2345u);
    EXPECT_FALSE(QxPeekLumoFrameId(f.data(), 143, g, id));
}

// The head lengths the sensor reports move the 3D header; the push form with
// the kind word in front moves only the offset table.
TEST(LumoLaserFrame, HeadLengthsAndPushPrefixPlaceTheHeader) {
    // The position is head minus tail, less 12 for project 0 and less 20 for projects 1 and 2: 256
    // - 104 - 12 = 140, and 300 - 120 - 20 = 160. An expected header of 0 stands for a refusal, as
    // for head 120, where the sum would give only 4.
    struct Case {
        uint32_t project, head, tail;
        bool prefix;
        uint64_t header;
    } cases[] = {
        {0, 256, 104, false, 140}, {1, 256, 104, false, 132}, {0, 300, 104, false, 184},
        {2, 300, 120, false, 160}, {0, 256, 104, true, 140},  {0, 120, 104, false, 0},
    };
    for (const Case& c : cases) {
        SQxLumoFrameFormat f = Format();
        f.nProjectType = c.project;
        f.nHeadSize = c.head;
        f.nHeadTail = c.tail;
        f.bPushPrefix = c.prefix;
        uint64_t at = 0;
        uint32_t size = 0;
        EXPECT_EQ(QxLumoFrameHeader(f, at, size), c.header != 0) << c.head;
        if (c.header) {
            EXPECT_EQ(at, c.header) << c.head;
        }
    }
    // A divided-rebar frame: kind word, then the table; the header stays put.
    Bytes f = MakeLaserFrame(9, 2);
    Bytes pushed(4, 0);
    // Four bytes go in front and bytes 136 to 139 of the original are left out, so everything from
    // 140 on keeps its place and the stored point offset remains valid.
    pushed.insert(pushed.end(), f.begin(), f.begin() + 136);  // table and head, 4 bytes later
    pushed.insert(pushed.end(), f.begin() + 140, f.end());    // 3D header and data where they were
    SQxLumoFrameFormat fmt = Format();
    fmt.bPushPrefix = true;
    SQxLumoLaserFrameInfo info;
    ASSERT_EQ(QxParseLumoLaserFrame(pushed.data(), pushed.size(), fmt, info), 0);
    EXPECT_EQ(info.nTableOffset, 4u);
    EXPECT_EQ(info.nHeaderOffset, 140u);
    EXPECT_EQ(info.nRawFrameIndex, 9u);
}

}  // namespace
