// The point-cloud snapshot through the public header, on the built-in sensor
// class over a simulated sensor pushing lines on loopback (127.61.1.0/24
// belongs to this test): one scan that ends at the capture distance.
#include <gtest/gtest.h>

#include <filesystem>

#include "OneSensorFixture.h"

namespace {

class SnapShot : public qxe2e::COneSensorTest {
protected:
    void SetUp() override {
        qxsim::SimConfig cfg;
        cfg.rate = 200;
        cfg.points = 64;
        OpenSensor("127.61.1.", {"ReturnsThePointsOfEveryLineInOneArray", "GuardsAndRefusals"}, cfg);
    }
    // A scan of lines 1 apart that ends after distance.
    void Prepare(double distance) {
        ASSERT_EQ(QxLv_BeginDetectLaser(m_handle), 0);
        ASSERT_EQ(QxLv_SetPointCloudProcMode(m_handle, QXLV_POSITION_BY_FIXED_STEP), 0);
        ASSERT_EQ(QxLv_SetLaserLineFixedStep(m_handle, 1.0), 0);
        ASSERT_EQ(QxLv_SetLaserCaptureDistance(m_handle, distance), 0);
    }
};

TEST_F(SnapShot, ReturnsThePointsOfEveryLineInOneArray) {
    Prepare(10.0);
    int code = 1;
    ASSERT_EQ(QxLv_IsEnablePointCloudCache(m_handle, &code), 0);
    SQxLvImageData* image = reinterpret_cast<SQxLvImageData*>(1);
    int count = -1;
    void* points = reinterpret_cast<void*>(1);
    ASSERT_EQ(QxLv_PointCloudSnapShort(m_handle, keResultDataType_Position, 0, 0, 0, &image, &count, &points), 0);
    // No colour camera: no image.
    EXPECT_EQ(image, nullptr);
    ASSERT_GT(count, 0);
    ASSERT_NE(points, nullptr);
    // Lines at x = 0, 1, ... up to the distance, all the scene's points.
    const auto* p = static_cast<const SQxLv3DPosition*>(points);
    double lastX = -1;
    int lines = 0;
    for (int i = 0; i < count; ++i) {
        EXPECT_GT(p[i].z, 0) << i;
        if (p[i].x != lastX) {
            EXPECT_EQ(p[i].x, lastX + 1) << i;
            lastX = p[i].x;
            ++lines;
        }
    }
    EXPECT_GE(lines, 10);
    EXPECT_LE(lines, 12);
    EXPECT_EQ(count % lines, 0);
    // The cache is off again, as it was.
    EXPECT_EQ(QxLv_IsEnablePointCloudCache(m_handle, &code), 0);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(QxLv_ReleasePointCloudSnapShortResult(&image, &points), 0);
    EXPECT_EQ(points, nullptr);
    // With the cache on before, it stays on; other layouts give the same points.
    ASSERT_EQ(QxLv_EnablePointCloudCache(m_handle, 1), 0);
    int count1 = 0;
    ASSERT_EQ(QxLv_PointCloudSnapShort(m_handle, keResultDataType_PointF, 0, 0, 1, &image, &count1, &points), 0);
    EXPECT_EQ(count1, count);
    const auto* f = static_cast<const SQxLv3DPointF*>(points);
    EXPECT_EQ(f[0].x, 0.f);
    EXPECT_GE(f[count1 - 1].x, 9.f);
    EXPECT_EQ(QxLv_IsEnablePointCloudCache(m_handle, &code), 1);
    EXPECT_EQ(QxLv_ReleasePointCloudSnapShortResult(&image, &points), 0);
}

TEST_F(SnapShot, GuardsAndRefusals) {
    SQxLvImageData* image = nullptr;
    int count = 0;
    void* points = nullptr;
    int code = 0;
    // No laser tool; the cache switch is left as it was.
    EXPECT_EQ(QxLv_PointCloudSnapShort(m_handle, keResultDataType_Position, 0, 0, 0, &image, &count, &points),
              keErrorCode_ToolNotBound);
    Prepare(5.0);
    struct {
        const char* what;
        int got, want;
    } cases[] = {
        {"null image", QxLv_PointCloudSnapShort(m_handle, keResultDataType_Position, 0, 0, 0, nullptr, &count, &points),
         keErrorCode_NullBuffer},
        {"null count", QxLv_PointCloudSnapShort(m_handle, keResultDataType_Position, 0, 0, 0, &image, nullptr, &points),
         keErrorCode_NullBuffer},
        {"null points", QxLv_PointCloudSnapShort(m_handle, keResultDataType_Position, 0, 0, 0, &image, &count, nullptr),
         keErrorCode_NullBuffer},
        {"layout 7", QxLv_PointCloudSnapShort(m_handle, keResultDataType_PositionF, 0, 0, 0, &image, &count, &points),
         keErrorCode_BadDataType},
        {"null handle", QxLv_PointCloudSnapShort(nullptr, keResultDataType_Position, 0, 0, 0, &image, &count, &points),
         keErrorCode_NullHandle},
    };
    for (const auto& k : cases) EXPECT_EQ(k.got, k.want) << k.what;
    EXPECT_EQ(image, nullptr);
    EXPECT_EQ(points, nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(QxLv_IsEnablePointCloudCache(m_handle, &code), 0);
    // A running continuous detection is refused.
    ASSERT_EQ(QxLv_SetLaserCaptureDistance(m_handle, 0.0), 0);
    ASSERT_EQ(QxLv_StartAutoDetectEx(
                  m_handle, keResultDataType_Position, 0, [](EQxResultDataType, SQxLaserLineData*, void*) { return 0; },
                  nullptr),
              0);
    EXPECT_EQ(QxLv_PointCloudSnapShort(m_handle, keResultDataType_Position, 0, 0, 0, &image, &count, &points),
              keErrorCode_Busy);
    EXPECT_EQ(QxLv_StopAutoDetect(m_handle), 0);
    EXPECT_EQ(QxLv_ReleasePointCloudSnapShortResult(nullptr, nullptr), 0);
    SQxLvImageData* none = nullptr;
    EXPECT_EQ(QxLv_ReleasePointCloudSnapShortResult(&none, nullptr), 0);
}

}  // namespace
