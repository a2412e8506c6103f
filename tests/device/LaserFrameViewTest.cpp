/*
 * Feeds generated laser frames to the frame parser and checks what it reads and what it refuses. A
 * good frame yields its index, its point count and a pointer to the points. Damaged frames start
 * from a good four-point frame, which a lambda then breaks before parsing. A separate peek reads
 * the frame index alone, without a full parse.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "QxDeviceTestFakes.h"
#include "device/QxLaserFrameView.h"

using namespace qxtest;

namespace {

TEST(LaserFrameView, ReadsTheHeaderOfAGoodFrame) {
    Bytes f = MakeLaserFrame(7, 5);
    CQxLaserFrameView v;
    ASSERT_EQ(v.Parse(f.data(), f.size(), SQxFrameGeometry{}), 0);
    EXPECT_EQ(v.nFrameIndex, 7u);
    EXPECT_EQ(v.nPointCount, 5u);
    EXPECT_EQ(v.nPointBytes, 80u);
    // The view points into the caller's buffer and makes no copy, so the buffer must outlive it.
    EXPECT_EQ(v.pPoints, f.data() + 256);
}

// Malformed frames: each is refused with a code, never read out of bounds
// (run under ASan).
TEST(LaserFrameView, MalformedFramesAreRefused) {
    struct Case {
        const char* what;
        std::function<void(Bytes&)> mutate;
        int code;
    } cases[] = {
        {"empty", [](Bytes& f) { f.clear(); }, keErrorCode_NoData},
        {"head only", [](Bytes& f) { f.resize(100); }, keErrorCode_DataTooShort},
        {"3D header cut", [](Bytes& f) { f.resize(150); }, keErrorCode_DataTooShort},
        {"bad kind", [](Bytes& f) { f[144] = 5; }, keErrorCode_BadBlockType},
        {"points beyond frame", [](Bytes& f) { f.resize(f.size() - 1); }, keErrorCode_DataTooShort},
        {"point offset huge", [](Bytes& f) { uint32_t o = 0xFFFFFFF0; memcpy(&f[8], &o, 4); }, keErrorCode_DataTooShort},
        {"point count huge", [](Bytes& f) { f[168] = 0xFF; f[169] = 0xFF; }, keErrorCode_DataTooShort},
        {"left image header beyond frame", [](Bytes& f) { uint32_t o = 1; memcpy(&f[0], &o, 4); f.resize(190); }, keErrorCode_DataTooShort},
        {"left image kind", [](Bytes& f) { uint32_t o = 1; memcpy(&f[0], &o, 4); }, keErrorCode_BadBlockType},
        {"left image pixels beyond frame", [](Bytes& f) {
             uint32_t o = 200, k = 1; memcpy(&f[0], &o, 4); memcpy(&f[140 + 32 + 4], &k, 4);
             uint16_t w = 1000, h = 1000; memcpy(&f[140 + 32 + 8], &w, 2); memcpy(&f[140 + 32 + 10], &h, 2);
         }, keErrorCode_DataTooShort},
    };
    // The huge offset tests wrap-around: 0xFFFFFFF0 plus 64 bytes of points is 48 in 32-bit
    // arithmetic, which would look in range.
    for (const Case& c : cases) {
        Bytes f = MakeLaserFrame(1, 4);
        c.mutate(f);
        Bytes exact(f.begin(), f.end());  // ASan sees reads past the exact size
        CQxLaserFrameView v;
        EXPECT_EQ(v.Parse(exact.data(), exact.size(), SQxFrameGeometry{}), c.code) << c.what;
    }
}

TEST(LaserFrameView, FrameIdModeKeepsLow16Bits) {
    Bytes f = MakeLaserFrame(0x12345, 1);
    SQxFrameGeometry g;
    g.nFrameIdMode = 1;
    uint32_t id = 0;
    ASSERT_TRUE(CQxLaserFrameView::PeekFrameId(f.data(), f.size(), g, id));
    EXPECT_EQ(id, 0x2345u);
    // The 3D header starts at 140, so 143 bytes cut its first four bytes short by one.
    EXPECT_FALSE(CQxLaserFrameView::PeekFrameId(f.data(), 143, g, id));
}

}  // namespace
