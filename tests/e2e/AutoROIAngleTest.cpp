// The automatic detect ROI of a sensor whose swing motor is on, through the
// public header against the simulated sensor and its motor controller
// (127.51.0.0/16 belongs to these tests). The columns come from the motor's
// position, the sensor's angle table (the simulator answers 100 and 300 plus
// the angle in tenths for the left and right image) and the width of the
// distance window's disparities; the rows stay as given or as they were.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "MotorSensorFixture.h"
#include "QxLvDetect.h"
#include "sim/QxSimModel.h"
#include "sim/QxSimMotor.h"
#include "sim/QxSimSensor.h"

namespace {

using qxsim::MotorState;
constexpr uint32_t kMotor = qxsim::kCapSwingMotor | qxsim::kCapSwingAngle;

class AutoROIByAngle : public qxe2e::CQxMotorSensorTest {
protected:
    AutoROIByAngle() : CQxMotorSensorTest("127.51.0.", "qxlv-autoroi") {}
    // Column width of the window [d - r, d]: the disparities K / Z of its two
    // ends, K from the sensor's Q matrix, rounded away from zero, plus 32.
    int32_t WindowWidth(double d, double r) {
        const auto q = sim->GetRegister(qxsim::reg::QMatrix);
        EXPECT_TRUE(q && q->size() == 128);
        double m[16] = {};
        if (q && q->size() == 128) std::memcpy(m, q->data(), 128);
        const double k = (1.0 / m[14]) * m[11];
        auto round = [](double v) { return int32_t(v > 0 ? v + 0.5 : v - 0.5); };
        return std::abs(round(k / (d - r))) - std::abs(round(k / d)) + 32;
    }
    static void ExpectROI(const SQxLvROIRect& got, const SQxLvROIRect& want, const char* what) {
        EXPECT_EQ(got.nLeft, want.nLeft) << what;
        EXPECT_EQ(got.nRight, want.nRight) << what;
        EXPECT_EQ(got.nTop, want.nTop) << what;
        EXPECT_EQ(got.nBottom, want.nBottom) << what;
    }
};

TEST_F(AutoROIByAngle, ColumnsFollowTheMotorPosition) {
    Open(1, kMotor);
    ASSERT_EQ(QxLv_EnableSwingMotor(handle, 1), 0);
    SQxLvROIRect before[2]{};
    ASSERT_EQ(QxLv_GetConfigDetectROI(handle, &before[0], &before[1]), 0);
    struct Case {
        const char* what;
        int32_t position;  // tenths of a degree
        bool rows;         // rows given, else the current rows stay
        double distance, range;
    } cases[] = {
        {"at 10 degrees, rows given", 100, true, 1000, 500},
        {"at 25 degrees, current rows", 250, false, 1000, 500},
        {"at 47.5 degrees, a near window", 475, true, 400, 150},
        {"at 0 degrees", 0, true, 1000, 500},
    };
    for (const auto& c : cases) {
        Motor([&](MotorState& s) { s.position = c.position; });
        SQxLvROIRect now[2]{};
        ASSERT_EQ(QxLv_GetConfigDetectROI(handle, &now[0], &now[1]), 0);
        int top = 12, bottom = 700;
        const int rc = c.rows ? QxLv_AutoConfigDetectROI(handle, &top, &bottom, c.distance, c.range)
                              : QxLv_AutoConfigDetectROI(handle, nullptr, nullptr, c.distance, c.range);
        ASSERT_EQ(rc, 0) << c.what;
        // No offset angles are stored: the table is read at the motor's angle.
        const int32_t w = WindowWidth(c.distance, c.range);
        SQxLvROIRect want[2] = {{100 + c.position, 100 + c.position + w, 0, 0},
                                {300 + c.position, 300 + c.position + w, 0, 0}};
        for (int i = 0; i < 2; ++i) {
            want[i].nTop = c.rows ? top : now[i].nTop;
            want[i].nBottom = c.rows ? bottom : now[i].nBottom;
        }
        ASSERT_EQ(QxLv_FormatDetectROI(handle, &want[0], &want[1], 0), 0);
        SQxLvROIRect got[2]{};
        ASSERT_EQ(QxLv_GetConfigDetectROI(handle, &got[0], &got[1]), 0);
        ExpectROI(got[0], want[0], c.what);
        ExpectROI(got[1], want[1], c.what);
    }
}

// The position cannot be read: its code is the result, and the ROI stays.
TEST_F(AutoROIByAngle, UnreadPositionLeavesTheROI) {
    Open(2, kMotor);
    ASSERT_EQ(QxLv_EnableSwingMotor(handle, 1), 0);
    SQxLvROIRect l{64, 512, 16, 600}, r{128, 576, 16, 600};
    ASSERT_EQ(QxLv_ConfigDetectROIWithFormat(handle, &l, &r), 0);
    Motor([](MotorState& s) {
        s.noAnswer = 3;
        s.faultWire = 18;  // the position query
    });
    int top = 10, bottom = 900;
    EXPECT_EQ(QxLv_AutoConfigDetectROI(handle, &top, &bottom, 1000, 500), keErrorCode_CommandTimeout);
    SQxLvROIRect got[2]{};
    ASSERT_EQ(QxLv_GetConfigDetectROI(handle, &got[0], &got[1]), 0);
    ExpectROI(got[0], l, "left");
    ExpectROI(got[1], r, "right");
}

// An empty row window (top equal to bottom) is refused by the sensor's ROI
// check, which is what the by-angle columns are set through.
TEST_F(AutoROIByAngle, EmptyRowWindowIsRefused) {
    Open(3, kMotor);
    ASSERT_EQ(QxLv_EnableSwingMotor(handle, 1), 0);
    int top = 0, bottom = 0;
    EXPECT_EQ(QxLv_AutoConfigDetectROI(handle, &top, &bottom, 1000, 500), keErrorCode_ROITopMismatch);
}

}  // namespace
