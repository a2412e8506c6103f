/*
 * Checks the object that holds the matrices, reference point, disparity and calibration rectangles
 * used for a frame. Setters are read back through their getters, and setting the inverse or result
 * matrix also derives a flag from whether that matrix is the identity.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "device/QxXilinxDeviceFrameParamData.h"

namespace {

const double kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

TEST(FrameParamData, NewObjectIsZeroAndFlagsOff) {
    CQxXilinxDeviceFrameParamData f;
    for (int i = 0; i < 16; ++i) EXPECT_EQ(f.QueryQMatrix()[i], 0.0);
    EXPECT_EQ(f.GetFixedDisparity(), 0);
    int x = 1, y = 1, z = 1;
    f.GetRefPoint(x, y, z);
    EXPECT_EQ(x | y | z, 0);
    SQxLvROIRect l, r;
    // Filling with 0xFF makes every field nonzero beforehand, so the zeros below must come from
    // the getter.
    memset(&l, 0xFF, sizeof l);
    memset(&r, 0xFF, sizeof r);
    f.GetUsingCalibROI(l, r);
    EXPECT_EQ(l.nLeft | l.nRight | l.nTop | l.nBottom | r.nLeft | r.nRight | r.nTop | r.nBottom, 0);
    EXPECT_FALSE(f.IsPositiveMatrix());
    EXPECT_FALSE(f.NeedResultMatrix());
    EXPECT_FALSE(f.GetCMode());
    EXPECT_FALSE(f.IsEnableStereo2LeftConvert());
}

TEST(FrameParamData, IdentityChecksSetTheFlags) {
    double shifted[16];
    memcpy(shifted, kIdentity, sizeof shifted);
    shifted[3] = 12.5;  // a translation
    double nearly[16];
    memcpy(nearly, kIdentity, sizeof nearly);
    // The check allows a small tolerance: an error of 1e-12 still counts as identity.
    nearly[5] = 1.0 + 1e-12;  // still the identity
    struct Case {
        const double* m;
        bool identity;
    } cases[] = {{kIdentity, true}, {shifted, false}, {nearly, true}};
    for (const auto& c : cases) {
        CQxXilinxDeviceFrameParamData f;
        f.SetInverseRT(c.m);
        f.SetResultRT(c.m);
        // The two flags run opposite ways: an identity inverse matrix sets the first, while an
        // identity result matrix leaves the second off.
        EXPECT_EQ(f.IsPositiveMatrix(), c.identity);
        EXPECT_EQ(f.NeedResultMatrix(), !c.identity);
        // The matrix is kept bit for bit, so the nearly-identity one is not rounded to the exact
        // identity.
        EXPECT_EQ(memcmp(f.GetInverseRT(), c.m, 16 * sizeof(double)), 0);
        EXPECT_EQ(memcmp(f.GetResultRT(), c.m, 16 * sizeof(double)), 0);
    }
}

TEST(FrameParamData, StoresWhatIsSet) {
    CQxXilinxDeviceFrameParamData f;
    double q[16];
    for (int i = 0; i < 16; ++i) q[i] = i * 0.5;
    f.UpdateQMatrix(q);
    EXPECT_EQ(memcmp(f.QueryQMatrix(), q, sizeof q), 0);
    f.SetFixedDisparity(-37);
    f.SetRefPoint(1, 2, 3);
    int x, y, z;
    f.GetRefPoint(x, y, z);
    EXPECT_EQ(f.GetFixedDisparity(), -37);
    // Weighting by 100, 10 and 1 gives 123 only if the coordinates come back in order.
    EXPECT_EQ(x * 100 + y * 10 + z, 123);
    f.UpdateUsingCalibROI({1, 2, 3, 4}, {5, 6, 7, 8});
    SQxLvROIRect l, r;
    f.GetUsingCalibROI(l, r);
    EXPECT_EQ(l.nBottom, 4);
    EXPECT_EQ(r.nLeft, 5);
    // Here 2 shows that a nonzero argument other than 1 also switches the conversion on.
    f.EnableStereo2LeftConvert(2);
    EXPECT_TRUE(f.IsEnableStereo2LeftConvert());
    f.SetStereo2LeftMatrix(q);
    EXPECT_EQ(memcmp(f.GetStereo2LeftMatrix(), q, sizeof q), 0);
    f.SetCMode(true);
    EXPECT_TRUE(f.GetCMode());
}

}  // namespace
