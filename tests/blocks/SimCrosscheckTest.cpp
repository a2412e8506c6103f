// Frames built by the simulated sensor's own builder (written independently
// from the wire format) decode to the scene's known points.
#include <gtest/gtest.h>

#include "BlockTestUtil.h"
#include "device/QxXilinxDeviceFrameParamData.h"
#include "sim/QxSimFrames.h"

using namespace blocktest;

namespace {

// One form of the frame. The first three flags go both into the spec the frame is built from and
// into the format the parser is given, which keeps the two sides in step; images goes to the
// builder alone and has to come back as info.sLeft.bPresent.
struct SimCase {
    bool header40, delta, singleEye, images;
};

class SimCrossCheck : public ::testing::TestWithParam<SimCase> {};

TEST_P(SimCrossCheck, DecodesTheScene) {
    const SimCase c = GetParam();
    const double q[16] = {0, 0, 0, -320, 0, 0, 0, -240, 0, 0, 0, 500, 0, 0, 0.02, 0};
    // Identity for both transforms, so neither moves a point and the coordinates can be compared
    // with the scene exactly, without a tolerance.
    const double id[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    CQxXilinxDeviceFrameParamData fp;
    fp.UpdateQMatrix(q);
    fp.SetInverseRT(id);
    fp.SetResultRT(id);

    qxsim::Scene scene(qxsim::SceneKind::Belt, 3072);
    const uint32_t frameNo = 100;  // the box is under the line
    qxsim::LaserFrameSpec spec;
    spec.frameWord = frameNo;
    spec.encoder = 321;
    spec.timeStamp = 999;
    spec.header40 = c.header40;
    spec.delta = c.delta;
    spec.singleEye = c.singleEye;
    spec.images = c.images;
    spec.points = scene.Line(frameNo);
    // Splits the 3072 points between the eyes: 1000 for eye 1 and the other 2072 for eye 0, as the
    // single-eye checks below expect.
    spec.firstEyeCount = 1000;
    spec.tearFirst = scene.Tear(frameNo, true);
    spec.tearSecond = scene.Tear(frameNo, false);
    const qxsim::Bytes bytes = qxsim::BuildLaserFrame(spec);

    SQxLumoFrameFormat fmt;
    fmt.nProjectType = c.header40 ? 1 : 0;
    fmt.nCapability = (c.delta ? uint32_t(kQxLumoCapDelta) : 0u) | (c.singleEye ? uint32_t(kQxLumoCapSingleEye) : 0u);
    fmt.nImageLimit = 2048;
    auto* frame = new CTestMemBlock(Bytes(bytes.begin(), bytes.end()));
    SQxLumoLaserFrameInfo info;
    ASSERT_EQ(QxParseLumoLaserFrame(frame->Data().data(), frame->Data().size(), fmt, info), 0);
    EXPECT_EQ(info.sLeft.bPresent, c.images);
    EXPECT_EQ(info.nRawFrameIndex, frameNo);
    EXPECT_EQ(info.nRawEncoder, 321u);
    auto* pool = new CTestPool;
    SQxLumoBlockSource src;
    src.pPool = pool;
    src.nCapacity = 4096;
    src.pFrameParam = &fp;
    IQxDataBlock* out = nullptr;
    ASSERT_EQ(QxCreateLumoLaserBlock(frame, info, src, &out), 0);
    CQxRef<CQxXilinxLumoResultBlock> b(static_cast<CQxXilinxLumoResultBlock*>(out));
    // The test gives up its own references before it reads the block, so the block has to keep
    // alive whatever it still needs of the frame and the pool.
    frame->Release();
    pool->Release();

    const std::vector<qxsim::Point> truth = scene.Line(frameNo);
    int32_t n = 0;
    const auto* p = static_cast<const SQxLvPointXYZI*>(b->Get3DResult(EQxResultDataType(5), n));
    ASSERT_EQ(n, int32_t(truth.size()));
    for (size_t i = 0; i < truth.size(); ++i) {
        ASSERT_EQ(p[i].x, truth[i].x) << i;
        ASSERT_EQ(p[i].y, truth[i].y) << i;
        ASSERT_EQ(p[i].z, truth[i].z) << i;
        // The attribute holds the intensity in its top byte and the colour in the lower 24 bits:
        // 0x80112233 gives rgba 0x112233 and intensity 128. For the delta and single-eye forms
        // only the position of a point is compared.
        if (!c.delta && !c.singleEye) {
            ASSERT_EQ(p[i].rgba, truth[i].attr & 0xFFFFFF) << i;
            ASSERT_EQ(p[i].intensity, float(truth[i].attr >> 24)) << i;
        }
    }
    EXPECT_EQ(b->GetOriFrameIndex(), frameNo);
    if (c.singleEye) {
        EXPECT_EQ(b->GetSingleEyePoint(1), 1000);
        EXPECT_EQ(b->GetSingleEyePoint(0), 3072 - 1000);
        uint32_t tc = 0;
        const auto* t = static_cast<const SQxLumoTearPoint*>(b->GetSingleEyeTearPoint(0, tc));
        ASSERT_EQ(tc, 3u);
        // Eye 0 is the second part of the frame, so its tear points are those of tearSecond; index
        // 2 is the last of the three.
        EXPECT_EQ(t[2].y, spec.tearSecond[2].y);
        EXPECT_EQ(t[2].z, spec.tearSecond[2].z);
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, SimCrossCheck,
                         ::testing::Values(SimCase{true, false, false, false}, SimCase{false, false, false, true},
                                           SimCase{true, true, false, false}, SimCase{false, true, false, true},
                                           SimCase{true, false, true, false}, SimCase{false, true, true, true}));

}  // namespace
