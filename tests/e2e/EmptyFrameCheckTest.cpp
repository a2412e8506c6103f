// The empty-frame check of a sensor's laser stream ("EnableDebugMode:1" in
// QxGlobalSetting.ini), on the built-in sensor class against the simulator
// on loopback (127.214.0.0/16 belongs to these tests): a frame without
// points after one with points has the frame with points written into
// ErrData, also when a start of another capture of the sensor was refused in
// between.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>

#include "E2EUtil.h"
#include "QxLvDetect.h"
#include "common/QxTestWait.h"
#include "sim/QxSimSensor.h"

namespace {

int OnPoints(SQxLv3DPosition*, SQxLv2DPosition*, int, uint64_t, double, double, SQxLvImageData*, SQxLvImageData*,
             void* user) {
    ++*static_cast<std::atomic<int>*>(user);
    return 0;
}
int OnFrame(SQxLvImageData*, SQxLvImageData*, SQxLvImageData*, const SQxOutputFrameProps*, void*) { return 0; }

// The files written of the first frame of the first group of frames.
size_t FirstFrameFiles(const std::string& dir) {
    std::error_code ec;
    size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir + "/ErrData", ec))
        n += e.is_regular_file() && e.path().filename().string().rfind("ErrData_Group0_0.dat", 0) == 0;
    return n;
}

TEST(EmptyFrameCheck, FrameBeforeTheEmptyOneIsWrittenAlsoAfterARefusedStart) {
    for (const bool refusedStart : {false, true}) {
        SCOPED_TRACE(refusedStart ? "a capture's start refused between the frames" : "frames alone");
        qxe2e::CQxWorkDir dir{"qxlv-emptyframe"};
        dir.Write("QxGlobalSetting.ini", "EnableDebugMode:1\n");
        qxsim::SimConfig cfg;
        cfg.rate = 0;
        cfg.points = 16;
        auto sim = qxe2e::StartSimIn(214, cfg, 7);
        ASSERT_NE(sim, nullptr);
        void* handle = nullptr;
        qxe2e::OpenOnlyListedSensor(cfg.ip, handle);
        ASSERT_NE(handle, nullptr);
        std::atomic<int> lines{0};
        struct SClose {
            void* h;
            ~SClose() { qxe2e::CloseLaserSensorAndLibrary(h); }
        } close{handle};
        ASSERT_EQ(QxLv_BeginDetectLaser(handle), 0);
        ASSERT_EQ(QxLv_StartAutoDetect(handle, 0, OnPoints, &lines), 0);
        ASSERT_TRUE(qxtest::WaitUntil([&] { return sim->Streaming(); }, 10000));
        sim->SendFrames(1);
        ASSERT_TRUE(qxtest::WaitUntil([&] { return lines >= 1; }, 30000));
        // The sensor streams for the laser tool: a capture cannot start.
        if (refusedStart) {
            EXPECT_EQ(QxLv_StartCapture(handle, OnFrame, nullptr), keErrorCode_Busy);
        }
        sim->SetScene(qxsim::SceneKind::Belt, 0);
        sim->SendFrames(1);
        ASSERT_TRUE(qxtest::WaitUntil([&] { return lines >= 2; }, 30000));
        EXPECT_TRUE(qxtest::WaitUntil([&] { return FirstFrameFiles(dir.path) > 0; }, 10000))
            << "the frame with points before the empty one";
    }
}

}  // namespace
