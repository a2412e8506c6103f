// The laser tool's settings through the public header, on the built-in
// sensor class over a simulated sensor on loopback (127.61.0.0/24 belongs to
// this test).
#include <gtest/gtest.h>

#include <filesystem>

#include "OneSensorFixture.h"

namespace {

// Exercises the laser tool's settings in three states: no tool bound, tool bound with valid
// values, and tool bound with bad arguments. SetUp opens a fresh sensor before each test and
// leaves its handle in m_handle, which the test bodies pass to the exports. QxLv_BeginDetectLaser
// has to come before any setting is expected to work; without it the setters and getters answer
// keErrorCode_ToolNotBound.
class LaserToolSettings : public qxe2e::COneSensorTest {
protected:
    void SetUp() override {
        qxsim::SimConfig cfg;
        // The list repeats the names of the three tests below exactly as TEST_F spells them.
        OpenSensor(
            "127.61.0.",
            {"WithoutBoundToolEveryMemberAnswersToolNotBound", "SettingsReadBackFromTheSensorsTool", "ArgumentChecks"},
            cfg);
    }
};

TEST_F(LaserToolSettings, WithoutBoundToolEveryMemberAnswersToolNotBound) {
    void* h = m_handle;
    int code = 0;
    double d = 0;
    uint8_t b = 0;
    SQxLv3DPoint p{};
    SQxLvROIRect r{};
    // The calls run in the listed order while the array is built, and the loop below only
    // compares. A failure prints the index, so 4 means QxLv_GetLaserThres.
    const int codes[] = {QxLv_SetLocalLaserMode(h, 0),
                         QxLv_EnableLocalDetect(h, 0),
                         QxLv_SetCacheSize(h, 3),
                         QxLv_SetLaserThres(h, 30),
                         QxLv_GetLaserThres(h, &code),
                         QxLv_SetLaserCaptureDistance(h, 1.0),
                         QxLv_GetLaserCaptureDistance(h, &d),
                         QxLv_EnablePointCloudCache(h, 1),
                         QxLv_GetCached3DPointBy2DPos(h, SQxLv2DPoint{1, 1}, &p),
                         QxLv_SetKeepFrontPoint(h, 1),
                         QxLv_GetKeepFrontPoint(h, &b),
                         QxLv_SetLaserFilterExceptYRange(h, 0, 1),
                         QxLv_SetLaserStandard(h, &r, 1, &r, 1, 1.0),
                         QxLv_ClearLaserStandard(h)};
    for (size_t i = 0; i < sizeof(codes) / sizeof(codes[0]); ++i) EXPECT_EQ(codes[i], keErrorCode_ToolNotBound) << i;
    // These two exports return the flag itself, so 0 can mean either off or failed. Only the code
    // written through the pointer tells the two apart.
    EXPECT_EQ(QxLv_IsEnablePointCloudCache(h, &code), 0);
    EXPECT_EQ(code, keErrorCode_ToolNotBound);
    EXPECT_EQ(QxLv_LaserIsCalibration(h, &code), 0);
    EXPECT_EQ(code, keErrorCode_ToolNotBound);
    SQxLv2DPositionF f[1];
    int n = 1;
    // The result getter differs from the settings: with no tool it reports a missing result, not a
    // missing tool.
    EXPECT_EQ(QxLv_GetLaser2DFResult(h, f, &n), keErrorCode_NoResult);
    // A stale handle.
    int stale = 0;
    // The address of a local int is not null but was never handed out as a handle, and it must get
    // the same code as nullptr.
    EXPECT_EQ(QxLv_SetCacheSize(&stale, 3), keErrorCode_NullHandle);
    EXPECT_EQ(QxLv_SetCacheSize(nullptr, 3), keErrorCode_NullHandle);
}

TEST_F(LaserToolSettings, SettingsReadBackFromTheSensorsTool) {
    void* h = m_handle;
    ASSERT_EQ(QxLv_BeginDetectLaser(h), 0);
    int code = -1;
    // Capture distance, point-cloud cache and front points read back.
    EXPECT_EQ(QxLv_SetLaserCaptureDistance(h, 12.5), 0);
    double d = 0;
    EXPECT_EQ(QxLv_GetLaserCaptureDistance(h, &d), 0);
    // Exact comparison works because 12.5 has an exact binary form.
    EXPECT_EQ(d, 12.5);
    // 257 is 0x101, so 257 & 1 gives 1: any flag must read back as 0 or 1, not as the number
    // passed in.
    for (int on : {1, 0, 257}) {
        EXPECT_EQ(QxLv_EnablePointCloudCache(h, on), 0);
        EXPECT_EQ(QxLv_IsEnablePointCloudCache(h, &code), on & 1) << on;
        EXPECT_EQ(code, 0);
        EXPECT_EQ(QxLv_SetKeepFrontPoint(h, on), 0);
        // Starts at 9, which is neither expected value, so a getter that writes nothing fails the
        // check.
        uint8_t keep = 9;
        EXPECT_EQ(QxLv_GetKeepFrontPoint(h, &keep), 0);
        EXPECT_EQ(keep, on & 1) << on;
    }
    // The threshold goes to the sensor and comes back from it.
    EXPECT_EQ(QxLv_SetLaserThres(h, 37), 0);
    int thres = 0;
    EXPECT_EQ(QxLv_GetLaserThres(h, &thres), 0);
    EXPECT_EQ(thres, 37);
    const int calibrated = QxLv_LaserIsCalibration(h, &code);
    // The test does not fix the calibration state, so either flag is accepted as long as the code
    // is 0.
    EXPECT_TRUE(calibrated == 0 || calibrated == 1) << calibrated;
    EXPECT_EQ(code, 0);
    EXPECT_EQ(QxLv_SetLocalLaserMode(h, 1), 0);
    EXPECT_EQ(QxLv_SetCacheSize(h, 100), 0);
    EXPECT_EQ(QxLv_SetLaserFilterExceptYRange(h, -50.0, 50.0), 0);
    EXPECT_EQ(QxLv_EnableLocalDetect(h, 0), 0);
    // No current result yet.
    SQxLv2DPositionF f[4];
    int n = 4;
    EXPECT_EQ(QxLv_GetLaser2DFResult(h, f, &n), keErrorCode_NoResult);
    // The call's outcome is judged by the missing file alone. The path is relative, so a leftover
    // no-result.dat in the working directory would fail the test.
    QxLv_SaveLaserResult(h, "no-result.dat");
    EXPECT_FALSE(std::filesystem::exists("no-result.dat"));
}

TEST_F(LaserToolSettings, ArgumentChecks) {
    void* h = m_handle;
    // The tool is bound first so that the codes below come from the arguments and not from a
    // missing tool.
    ASSERT_EQ(QxLv_BeginDetectLaser(h), 0);
    SQxLvROIRect r[2]{};
    // Every call is made while this table is initialised; the loop afterwards compares got with
    // want and prints what to name the failing case.
    struct {
        const char* what;
        int got, want;
    } cases[] = {
        {"threshold null", QxLv_GetLaserThres(h, nullptr), keErrorCode_NullParam},
        {"distance null", QxLv_GetLaserCaptureDistance(h, nullptr), keErrorCode_NullBuffer},
        {"cached point null", QxLv_GetCached3DPointBy2DPos(h, SQxLv2DPoint{0, 0}, nullptr), keErrorCode_NullBuffer},
        {"keep null", QxLv_GetKeepFrontPoint(h, nullptr), keErrorCode_NullBuffer},
        {"cache flag without code", QxLv_IsEnablePointCloudCache(h, nullptr), 0},
        {"standard count A 0", QxLv_SetLaserStandard(h, r, 0, r, 1, 1.0), keErrorCode_NullParam},
        {"standard count B -1", QxLv_SetLaserStandard(h, r, 1, r, -1, 1.0), keErrorCode_NullParam},
        {"standard list A null", QxLv_SetLaserStandard(h, nullptr, 1, r, 1, 1.0), keErrorCode_NullParam},
        {"standard list B null", QxLv_SetLaserStandard(h, r, 1, nullptr, 1, 1.0), keErrorCode_NullParam},
        {"standard value too big", QxLv_SetLaserStandard(h, r, 1, r, 1, 1e12), keErrorCode_NullParam},
        {"null handle", QxLv_SetLaserThres(nullptr, 1), keErrorCode_NullHandle},
    };
    for (const auto& k : cases) EXPECT_EQ(k.got, k.want) << k.what;
    int code = 0;
    EXPECT_EQ(QxLv_LaserIsCalibration(nullptr, &code), 0);
    EXPECT_EQ(code, keErrorCode_NullHandle);
}

}  // namespace
