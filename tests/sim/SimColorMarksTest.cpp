// The simulator's colour-mark scene alone: the marks' squares in the Bayer
// mosaics of a frame's left and right images, the belt around them.
#include <gtest/gtest.h>

#include "sim/QxSimFeatures.h"
#include "sim/QxSimFrames.h"

namespace {

TEST(SimColorMarks, MarksDrawnIntoBothMosaics) {
    qxsim::LaserFrameSpec spec;
    spec.images = true;
    spec.imageWidth = 384;
    spec.imageHeight = 128;
    for (uint32_t frame : {0u, 43u, 200u}) {
        qxsim::DrawColorMarkImages(frame, spec);
        ASSERT_EQ(spec.leftImage.size(), 384u * 128u);
        ASSERT_EQ(spec.rightImage.size(), 384u * 128u);
        const auto marks = qxsim::SimColorMarks(frame);
        ASSERT_EQ(marks.size(), 4u);
        for (const auto& m : marks) {
            EXPECT_EQ(m.left - m.right, 120u);
            EXPECT_EQ(m.top % 2, 0u);
            EXPECT_LE(m.top + m.size, 128u);
            // Left R G / G B, right B G / G R: a cell's first pixel is red resp. blue.
            const size_t l = size_t(m.top) * 384 + m.left, r = size_t(m.top) * 384 + m.right;
            EXPECT_EQ(spec.leftImage[l], m.rgb[0]);
            EXPECT_EQ(spec.leftImage[l + 1], m.rgb[1]);
            EXPECT_EQ(spec.leftImage[l + 384 + 1], m.rgb[2]);
            EXPECT_EQ(spec.rightImage[r], m.rgb[2]);
            EXPECT_EQ(spec.rightImage[r + 384 + 1], m.rgb[0]);
            EXPECT_EQ(spec.leftImage[l - 1], 100);  // the belt
        }
    }
    // The red marks move and pass each other's rows within a period.
    EXPECT_NE(qxsim::SimColorMarks(0)[0].top, qxsim::SimColorMarks(60)[0].top);
    EXPECT_LT(qxsim::SimColorMarks(0)[0].top, qxsim::SimColorMarks(0)[1].top);
    EXPECT_GT(qxsim::SimColorMarks(100)[0].top, qxsim::SimColorMarks(100)[1].top);
    // The frames carry the images.
    spec.frameWord = 7;
    const qxsim::Bytes f = qxsim::BuildLaserFrame(spec);
    EXPECT_GE(f.size(), qxsim::kFrameHeadSize + 2u * 384u * 128u);
}

}  // namespace
