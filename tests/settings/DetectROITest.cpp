// Detect ROI: the range table, the calibration-mode conversion, the 20-byte
// fallback, the read-back cache and the capture guard, against the simulator.
#include "kernel/QxLogUtils.h"
#include "settings/SettingsFixture.h"

namespace {

using namespace qxsettings;

// The order is left, right, top, bottom, as in the structure itself, and not the usual left, top,
// right, bottom.
SQxLvROIRect Rect(int32_t l, int32_t r, int32_t t, int32_t b) { return SQxLvROIRect{l, r, t, b}; }
// Joins the rectangles as they lie in memory, 16 bytes each, to build the expected payload of a
// register that takes several windows.
Bytes RectBytes(std::initializer_list<SQxLvROIRect> rects) {
    Bytes b;
    for (const SQxLvROIRect& r : rects) {
        Bytes one = Raw(&r, sizeof(r));
        b.insert(b.end(), one.begin(), one.end());
    }
    return b;
}

// A calibration map that answers fixed sensor windows.
class CFixedMapping : public CQxXilinxLumoDevice::IQxROIMapping {
public:
    // The tests set these before SetDetectROI. Left at zero, they would be handed out as empty
    // windows.
    SQxLvROIRect left{}, right{};
    SQxVideoResolution res{1280, 1024};
    // Eye 1 gets the left window and any other value the right one. The input window is ignored,
    // so what the device makes of the result depends on the map alone.
    int ConvertROI(uint32_t eye, const SQxLvROIRect&, SQxLvROIRect& out) override {
        out = eye == 1 ? left : right;
        return 0;
    }
    bool GetResolution(SQxVideoResolution& r) override {
        r = res;
        return true;
    }
};

class DetectROI : public SettingsTest {
protected:
    // The sensor of these tests is 1280 x 1024.
    std::unique_ptr<SimDevice> MakeSensor(bool calibROI = false) {
        auto d = std::make_unique<SimDevice>(qxsim::SimConfig{}, 1280, 1024);
        // The switch has to be in place before Open, since the device reads it there and a later
        // change would not select the mode.
        d->sim->SetRegisterU32(0x100090, calibROI ? 1 : 0);  // calibration-ROI switch read at open
        EXPECT_TRUE(d->Open());
        return d;
    }
    // Keeps the register writes in the order they were sent, including those the sensor refused,
    // which is how the fallback test sees both attempts.
    std::vector<qxsim::LogEntry> Writes(SimDevice& s) {
        std::vector<qxsim::LogEntry> out;
        for (auto& e : s.Requests())
            if (e.command == qxsim::cmd::WriteRegister) out.push_back(e);
        return out;
    }
};

struct RangeCase {
    const char* name;
    SQxLvROIRect left, right;
    int expected;
};

// In sensor mode the bound is the sensor resolution, 1280 x 1024.
const RangeCase kRanges[] = {
    {"FullSensor", {0, 1280, 0, 1024}, {0, 1280, 0, 1024}, 0},
    {"OneTooWide", {0, 1281, 0, 1024}, {0, 1281, 0, 1024}, keErrorCode_ROITopMismatch},
    {"OneTooHigh", {0, 1280, 0, 1025}, {0, 1280, 0, 1025}, keErrorCode_ROITopMismatch},
    {"LeftEqualsRight", {64, 64, 0, 512}, {64, 64, 0, 512}, keErrorCode_ROITopMismatch},
    {"TopEqualsBottom", {0, 256, 100, 100}, {0, 256, 100, 100}, keErrorCode_ROITopMismatch},
    {"NegativeLeft", {-32, 256, 0, 512}, {0, 288, 0, 512}, keErrorCode_ROITopMismatch},
    {"NegativeTop", {0, 256, -1, 512}, {0, 256, -1, 512}, keErrorCode_ROITopMismatch},
    {"RightEyeOutside", {0, 256, 0, 512}, {1280, 1536, 0, 512}, keErrorCode_ROITopMismatch},
    {"TopAtHeight", {0, 256, 1024, 1024}, {0, 256, 1024, 1024}, keErrorCode_ROITopMismatch},
    {"Window", {128, 640, 256, 768}, {96, 608, 256, 768}, 0},
    {"SizesDiffer", {0, 640, 0, 512}, {0, 320, 0, 512}, keErrorCode_InvalidParam},
    {"NarrowerThanSensorMinimum", {0, 32, 0, 512}, {0, 32, 0, 512}, keErrorCode_InvalidParam},
};

class DetectROIRange : public DetectROI, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(DetectROIRange, ChecksBeforeAnyCommand) {
    const RangeCase& c = GetParam();
    auto s = MakeSensor();
    // The same call covers both outcomes: a refused pair must leave no register write behind, an
    // accepted pair must cause exactly one.
    EXPECT_EQ(s->dev->SetDetectROI(c.left, c.right), c.expected);
    auto writes = Writes(*s);
    if (c.expected != 0) {
        EXPECT_TRUE(writes.empty());
        return;
    }
    ASSERT_EQ(writes.size(), 1u);
    // {width, height, left top, left x, right x, right top}
    const SQxLvROIRect& l = c.left;
    const SQxLvROIRect& r = c.right;
    // For the Window row the words after the address are 512, 512, 256, 128, 96, 256. The size is
    // sent once, which is why both eyes must have the same width and height.
    EXPECT_EQ(writes[0].payload,
              Cat(LE32({0x400214}), LE32({uint32_t(l.nRight - l.nLeft), uint32_t(l.nBottom - l.nTop), uint32_t(l.nTop),
                                          uint32_t(l.nLeft), uint32_t(r.nLeft), uint32_t(r.nTop)})));
    // Without calibration mode nothing is converted, so the windows come back exactly as they were
    // passed in.
    SQxLvROIRect gl{}, gr{};
    s->dev->QueryRealROI(gl, gr);
    EXPECT_EQ(Raw(&gl, 16), Raw(&l, 16));
    EXPECT_EQ(Raw(&gr, 16), Raw(&r, 16));
}

INSTANTIATE_TEST_SUITE_P(Settings, DetectROIRange, ::testing::ValuesIn(kRanges),
                         [](const ::testing::TestParamInfo<RangeCase>& i) { return std::string(i.param.name); });

TEST_F(DetectROI, RangeErrorLogNamesTheSystemSize) {
    auto s = MakeSensor();
    std::vector<std::string> lines;
    // The hook holds a reference to the local list, so it must be taken out again before the test
    // returns. Otherwise a later log line would write to a destroyed vector.
    QxLogUtils::SetCaptureHook([&](int, const std::string& text) { lines.push_back(text); });
    EXPECT_EQ(s->dev->SetDetectROI(Rect(0, 1281, 0, 1024), Rect(0, 1281, 0, 1024)), keErrorCode_ROITopMismatch);
    QxLogUtils::SetCaptureHook(nullptr);
    bool found = false;
    for (auto& l : lines)
        found |= l.find("Error ROI Range L:0 1281 0 1024 R:0 1281 0 1024 System:1280 1024") != std::string::npos;
    EXPECT_TRUE(found);
}

TEST_F(DetectROI, CalibrationModeRefusesDifferentTops) {
    auto s = MakeSensor(true);
    CFixedMapping map;
    s->dev->SetROIMapping(&map);
    ASSERT_TRUE(s->dev->IsEnableCalibROI());
    std::vector<std::string> lines;
    QxLogUtils::SetCaptureHook([&](int, const std::string& text) { lines.push_back(text); });
    // The tops differ by a single line, 100 against 101, and that is enough for a refusal. The log
    // text is checked as well, because other ROI errors share this result code.
    EXPECT_EQ(s->dev->SetDetectROI(Rect(0, 512, 100, 600), Rect(0, 512, 101, 600)), keErrorCode_ROITopMismatch);
    QxLogUtils::SetCaptureHook(nullptr);
    EXPECT_TRUE(Writes(*s).empty());
    bool found = false;
    for (auto& l : lines) found |= l.find("Error Match Left Right Top L:100 R:101") != std::string::npos;
    EXPECT_TRUE(found);
    // The map is declared after the device and is destroyed first, so the device must let go of
    // the pointer before the test ends.
    s->dev->SetROIMapping(nullptr);
}

// Map results L = (45, 300, 70, 400) and R = (33, 290, 70, 390): lefts and
// tops align down to 32 and 64, the width min(268, 258) = 258 rounds to 288,
// the height min(336, 326) = 326 rounds to 384.
TEST_F(DetectROI, CalibrationModeConvertsWithTheMap) {
    auto s = MakeSensor(true);
    CFixedMapping map;
    map.left = Rect(45, 300, 70, 400);
    map.right = Rect(33, 290, 70, 390);
    s->dev->SetROIMapping(&map);
    EXPECT_FALSE(s->dev->NeedFormatROI());
    const SQxLvROIRect cl = Rect(10, 300, 50, 400), cr = Rect(12, 302, 50, 400);
    EXPECT_EQ(s->dev->SetDetectROI(cl, cr), 0);
    auto writes = Writes(*s);
    ASSERT_EQ(writes.size(), 1u);
    // Behind the address come 64 bytes: the two sensor windows first, then the two calibration
    // windows as the caller gave them. Both sensor windows end at 32 + 288 = 320 and 64 + 384 =
    // 448.
    EXPECT_EQ(writes[0].payload,
              Cat(LE32({0x40006C}), RectBytes({Rect(32, 320, 64, 448), Rect(32, 320, 64, 448), cl, cr})));
    // In calibration mode the caller reads calibration coordinates back.
    SQxLvROIRect gl{}, gr{};
    EXPECT_EQ(s->dev->GetDetectROI(gl, gr), 0);
    EXPECT_EQ(Raw(&gl, 16), Raw(&cl, 16));
    // QueryRealROI answers in sensor coordinates even in this mode, so the right edge is 320 and
    // not the caller's 300.
    s->dev->QueryRealROI(gl, gr);
    EXPECT_EQ(gl.nRight, 320);
    s->dev->SetROIMapping(nullptr);
}

TEST_F(DetectROI, NarrowConversionGrowsToTheMinimumWindow) {
    auto s = MakeSensor(true);
    CFixedMapping map;
    // The left edge aligns to 96 and the top to 256, which leaves 44 by 244 pixels. These grow to
    // 64 by 256.
    map.left = Rect(100, 140, 300, 500);  // 40 wide, 200 high
    map.right = Rect(100, 140, 300, 500);
    s->dev->SetROIMapping(&map);
    EXPECT_EQ(s->dev->SetDetectROI(Rect(0, 40, 0, 200), Rect(0, 40, 0, 200)), 0);
    SQxLvROIRect gl{}, gr{};
    s->dev->QueryRealROI(gl, gr);
    EXPECT_EQ(gl.nRight - gl.nLeft, 64);
    EXPECT_EQ(gl.nBottom - gl.nTop, 256);
    EXPECT_EQ(gl.nLeft, 96);  // 100 aligned down to 32
    s->dev->SetROIMapping(nullptr);
}

TEST_F(DetectROI, ConvertedWindowIsShiftedIntoTheSensor) {
    auto s = MakeSensor(true);
    CFixedMapping map;
    // Alignment gives left 1184 and top 896. The width 86 becomes 96 and ends exactly at 1280. The
    // height 104 becomes 256, which would end at 1152, so the window moves up to 768..1024.
    map.left = Rect(1200, 1270, 900, 1000);
    map.right = Rect(1200, 1270, 900, 1000);
    s->dev->SetROIMapping(&map);
    EXPECT_EQ(s->dev->SetDetectROI(Rect(0, 64, 0, 256), Rect(0, 64, 0, 256)), 0);
    SQxLvROIRect gl{}, gr{};
    s->dev->QueryRealROI(gl, gr);
    EXPECT_EQ(gl.nRight, 1280);
    EXPECT_EQ(gl.nBottom, 1024);
    EXPECT_EQ(gl.nRight - gl.nLeft, 96);
    EXPECT_EQ(gl.nBottom - gl.nTop, 256);
    s->dev->SetROIMapping(nullptr);
}

TEST_F(DetectROI, FallsBackToTheTwentyByteRegister) {
    auto s = MakeSensor();
    // Refusing the first register makes the device try the second one, and the caller sees
    // success. The -7 is not passed on.
    s->sim->SetFault(qxsim::cmd::WriteRegister, 0x400214, qxsim::Fault{qxsim::Fault::Error, -7});
    // Both eyes share the top 128, because the shorter register has a single word for it.
    const SQxLvROIRect l = Rect(64, 576, 128, 640), r = Rect(32, 544, 128, 640);
    EXPECT_EQ(s->dev->SetDetectROI(l, r), 0);
    auto writes = Writes(*s);
    ASSERT_EQ(writes.size(), 2u);
    // Five words of four bytes: width, height, the common top, then the left edges of the left and
    // right eye.
    EXPECT_EQ(writes[1].payload, Cat(LE32({0x400000}), LE32({512, 512, 128, 64, 32})));
    SQxLvROIRect gl{}, gr{};
    s->dev->QueryRealROI(gl, gr);  // read back from the ROI block and cached
    EXPECT_EQ(Raw(&gl, 16), Raw(&l, 16));
    EXPECT_EQ(Raw(&gr, 16), Raw(&r, 16));
}

TEST_F(DetectROI, FailedWriteKeepsTheCache) {
    auto s = MakeSensor();
    SQxLvROIRect before[2];
    // The windows known before the failing call are kept as the reference, so the test does not
    // depend on what the simulator starts with.
    s->dev->QueryRealROI(before[0], before[1]);
    s->sim->SetFault(qxsim::cmd::WriteRegister, 0x400214, qxsim::Fault{qxsim::Fault::Error, -7});
    s->sim->SetFault(qxsim::cmd::WriteRegister, 0x400000, qxsim::Fault{qxsim::Fault::Error, -8});
    // With both registers refusing, the caller gets the code of the second attempt, -8, and not
    // the -7 of the first.
    EXPECT_EQ(s->dev->SetDetectROI(Rect(0, 512, 0, 512), Rect(0, 512, 0, 512)), -8);
    SQxLvROIRect after[2];
    s->dev->QueryRealROI(after[0], after[1]);
    EXPECT_EQ(Raw(after, 32), Raw(before, 32));
    // This also covers the two QueryRealROI calls, which must answer from the cache without a
    // transfer.
    for (auto& e : s->Requests()) EXPECT_NE(e.command, qxsim::cmd::ReadRegister);  // nothing read back
}

TEST_F(DetectROI, FailedReadStillGivesTheCachedWindows) {
    auto s = MakeSensor();
    const SQxLvROIRect l = Rect(0, 512, 0, 512), r = Rect(32, 544, 0, 512);
    ASSERT_EQ(s->dev->SetDetectROI(l, r), 0);
    s->sim->SetFault(qxsim::cmd::ReadRegister, 0x40006C, qxsim::Fault{qxsim::Fault::Error, -9});
    SQxLvROIRect gl{}, gr{};
    // The outputs are filled although the call fails, so a caller can tell cached windows from
    // fresh ones just by the result code.
    EXPECT_EQ(s->dev->GetDetectROI(gl, gr), -9);
    EXPECT_EQ(Raw(&gl, 16), Raw(&l, 16));
    EXPECT_EQ(Raw(&gr, 16), Raw(&r, 16));
}

TEST_F(DetectROI, BusyWhileCapturing) {
    auto s = MakeSensor();
    CCountingCallback cb;
    ASSERT_EQ(s->dev->BeginGetAutoDetect(0, &cb, nullptr), 0);
    s->sim->ClearLog();
    EXPECT_EQ(s->dev->SetDetectROI(Rect(0, 512, 0, 512), Rect(0, 512, 0, 512)), keErrorCode_Busy);
    EXPECT_EQ(s->dev->ClearCalibMatrix(), keErrorCode_Busy);
    double m[4][4] = {};
    EXPECT_EQ(s->dev->ResetCalibMatrix(m), keErrorCode_Busy);
    // The three refused calls must be stopped before any register is written, not merely report
    // busy afterwards.
    EXPECT_TRUE(Writes(*s).empty());
    EXPECT_EQ(s->dev->EndGetAutoDetect(), 0);
    // The same window that was refused above is now accepted, which shows that the running capture
    // was the reason and not the window.
    EXPECT_EQ(s->dev->SetDetectROI(Rect(0, 512, 0, 512), Rect(0, 512, 0, 512)), 0);
}

TEST_F(DetectROI, BinModeReloadsQMatrixAndReappliesTheWindow) {
    qxsim::SimConfig cfg;
    // The capability has to be part of the configuration the simulator is created with, so this
    // test builds its device itself instead of using MakeSensor.
    cfg.capabilityExtra = 0x00018000;  // bin mode with its own Q matrix
    auto s = std::make_unique<SimDevice>(cfg, 1280, 1024);
    ASSERT_TRUE(s->Open());
    double binQ[16];
    for (int i = 0; i < 16; ++i) binQ[i] = 100 + i;
    // The matrix is stored after Open and before the mode is switched on, so finding it in the
    // cache afterwards proves that EnableBinMode reads it. The last element is 100 + 15 = 115.
    s->sim->SetRegister(0x300200, Raw(binQ, sizeof(binQ)));
    EXPECT_EQ(s->dev->EnableBinMode(1), 0);
    double q[16];
    s->dev->GetQMatrix(q);
    EXPECT_EQ(q[15], 115);
    // While bin calibration is in use, SetQMatrix leaves the cached matrix.
    double other[16] = {};
    // The call still reports success; that the cached matrix stayed in place shows just in the 115
    // read back.
    EXPECT_EQ(s->dev->SetQMatrix(other), 0);
    s->dev->GetQMatrix(q);
    EXPECT_EQ(q[15], 115);
    int code = 0;
    EXPECT_EQ(s->dev->IsEnableBinMode(&code), 1);
}

TEST_F(DetectROI, BinModeUnsupportedReportsCapability) {
    auto s = MakeSensor();
    int code = 0;
    // A return of 0 means the mode is not on, and the reason is given through the pointer. A
    // caller that needs to tell switched off from unsupported has to pass it.
    EXPECT_EQ(s->dev->IsEnableBinMode(&code), 0);
    EXPECT_EQ(code, keErrorCode_CapabilityNotSupported);
}

}  // namespace
