// One still image pair through the public header: a simulated sensor on
// loopback (127.28.200.0/24 belongs to this test) with images in its frames,
// opened from a device list file; the pair carries the simulator's pixels,
// the shot is refused while the laser stream runs, and a frame without
// images is reported, never handed out as an empty success.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "QxLvDetect.h"
#include "E2EUtil.h"
#include "common/QxTestFiles.h"
#include "sim/QxSimSensor.h"

namespace {

class GetEyeImage : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(m_work.path.empty());
        qxsim::SimConfig cfg;
        cfg.rate = 0;
        cfg.images = true;
        cfg.imageWidth = 48;
        cfg.imageHeight = 20;
        for (uint32_t n = uint32_t(getpid()) % 200; !m_sim; n = (n + 1) % 250) {
            cfg.ip = "127.28.200." + std::to_string(n + 1);
            m_sim = std::make_unique<qxsim::SimSensor>(cfg);
            if (!m_sim->Start()) m_sim.reset();
        }
        qxe2e::OpenOnlyListedSensor(cfg.ip, m_handle);
    }
    void TearDown() override {
        if (m_handle) {
            QxLv_EndDetectLaser(m_handle);
            EXPECT_EQ(QxLv_CloseDevice(m_handle), 0);
        }
        QxLv_Destroy();
        if (m_sim) m_sim->Stop();
    }

    std::unique_ptr<qxsim::SimSensor> m_sim;
    void* m_handle = nullptr;
    qxtest::CQxWorkDir m_work{"qxlv-eyeimage"};
};

TEST_F(GetEyeImage, PairCarriesTheSensorsPixels) {
    SQxLvImageData *l = nullptr, *r = nullptr;
    ASSERT_EQ(QxLv_GetEyeImage(m_handle, &l, &r, 5000), 0);
    ASSERT_TRUE(l && r);
    // The export brings each 48 x 20 image to the sensor's output size by
    // taking the nearest source pixel.
    ASSERT_EQ(l->nWidth, r->nWidth);
    ASSERT_EQ(l->nHeight, r->nHeight);
    const uint32_t w = l->nWidth, h = l->nHeight;
    ASSERT_GE(w, 48u);
    ASSERT_GE(h, 20u);
    for (SQxLvImageData* img : {l, r}) {
        ASSERT_EQ(img->nSize, w * h);
        const uint8_t seed = img == l ? 0 : 128;  // the simulator's left and right patterns
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                const uint32_t sx = uint64_t(x) * 48 / w, sy = uint64_t(y) * 20 / h;
                ASSERT_EQ(img->pData[uint64_t(y) * w + x], uint8_t(sy * 48 + sx + seed)) << x << "," << y;
            }
    }
    EXPECT_EQ(QxLv_ReleaseImage(&l), 0);
    EXPECT_EQ(QxLv_ReleaseImage(&r), 0);
    EXPECT_EQ(m_sim->CountCommand(qxsim::cmd::GetOutputData), 1u);
}

TEST_F(GetEyeImage, BusyWhileTheLaserStreamRuns) {
    ASSERT_EQ(QxLv_BeginDetectLaser(m_handle), 0);
    int lines = 0;
    auto onLine = [](EQxResultDataType, SQxLaserLineData*, void* user) { return ++*static_cast<int*>(user), 0; };
    ASSERT_EQ(QxLv_StartAutoDetectEx(m_handle, keResultDataType_Position, 0, onLine, &lines), 0);
    SQxLvImageData *l = nullptr, *r = nullptr;
    EXPECT_EQ(QxLv_GetEyeImage(m_handle, &l, &r, 5000), keErrorCode_Busy);
    EXPECT_EQ(l, nullptr);
    EXPECT_EQ(r, nullptr);
    EXPECT_EQ(m_sim->CountCommand(qxsim::cmd::GetOutputData), 0u);
    ASSERT_EQ(QxLv_StopAutoDetect(m_handle), 0);
    ASSERT_EQ(QxLv_GetEyeImage(m_handle, &l, &r, 5000), 0);  // stopped: the shot works again
    QxLv_ReleaseImage(&l);
    QxLv_ReleaseImage(&r);
}

TEST_F(GetEyeImage, FrameWithoutImagesIsNoSuccess) {
    m_sim->SetImages(false);
    SQxLvImageData *l = nullptr, *r = nullptr;
    EXPECT_EQ(QxLv_GetEyeImage(m_handle, &l, &r, 5000), keErrorCode_NoSurface);
    EXPECT_EQ(l, nullptr);
    EXPECT_EQ(r, nullptr);
}

}  // namespace
