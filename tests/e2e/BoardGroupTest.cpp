// Control boards in a multi-device group, through the public header: a
// simulated sensor (loopback, 127.94.0.0/16) and the stand-in board plug-in
// (boards cannot run here) hold their places in the group and are bound into
// one multi-device tool. The board takes part in every role of a sensor
// (busy test, picture mode, preparing, trigger, its pushed laser stream, its
// single frames, the laser threshold and the laser standard), as master or
// as slave; fused lines carry both devices' points in the master's frame.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "BoardUtil.h"
#include "E2EUtil.h"
#include "QxLvDetect.h"
#include "common/QxTestFiles.h"
#include "common/QxTestWait.h"
#include "sim/QxSimSensor.h"

namespace {

using qxboard::Journal;
constexpr uint32_t kSimPoints = 64;
constexpr uint32_t kBoardPoints = 201;  // the belt profile: y -100 to 100
constexpr double kSlaveShift = 5000.0;  // the slave's Y offset into the master's frame

struct SQxFused {
    std::mutex lock;
    std::vector<std::vector<SQxLv3DPosition>> lines;
    size_t Count() {
        std::lock_guard<std::mutex> lk(lock);
        return lines.size();
    }
};

int OnFused(EQxResultDataType type, SQxLaserLineData* line, void* user) {
    auto* f = static_cast<SQxFused*>(user);
    if (type != keResultDataType_Position || !line) return 0;
    const auto* p = static_cast<const SQxLv3DPosition*>(line->p3DPoints);
    std::vector<SQxLv3DPosition> v;
    if (p) v.assign(p, p + line->nPointCount);
    std::lock_guard<std::mutex> lk(f->lock);
    f->lines.push_back(std::move(v));
    return 0;
}

// Points of a fused line by their source: the board's lie on its belt
// (|y| <= 100 around its place), the sensor's elsewhere.
size_t CountNear(const std::vector<SQxLv3DPosition>& line, double centre) {
    size_t n = 0;
    for (const auto& p : line) n += std::abs(p.y - centre) <= 100.0 + 1e-9 ? 1 : 0;
    return n;
}

class BoardGroup : public ::testing::Test {
protected:
    void SetUp() override {
        m_work = std::make_unique<qxtest::CQxWorkDir>("qxlv-boardgroup");
        setenv("QXLV_PLUGIN_DIR", qxboard::PluginDir().c_str(), 1);
        setenv("QX_NUBRA_STUB_SCENE", "period_ms=5", 1);
    }
    // The sensor and the board open, the board at boardIndex of the group
    // and the sensor at the other place; the slave shifted by kSlaveShift.
    void Open(int boardIndex) {
        qxsim::SimConfig cfg;
        cfg.rate = 200;
        cfg.points = kSimPoints;
        m_sim = qxe2e::StartSimIn(94, cfg, 7);
        ASSERT_TRUE(m_sim) << "no free address";
        qxsim::MulDevRecord rec;
        rec.index = 1 - boardIndex;
        rec.order = rec.index;
        if (rec.index) rec.matrix[7] = kSlaveShift;
        m_sim->SetMulDevRecord(rec);
        FILE* f = fopen("DeviceList.ini", "w");
        ASSERT_NE(f, nullptr);
        fprintf(f, "[Global]\nDeviceCount=1\nDevice0=%s\n", cfg.ip.c_str());
        fclose(f);
        int init = 0;
        ASSERT_EQ(QxLv_Init(&init), 0);
        ASSERT_EQ(QxLv_ResearchDevice(QXLV_SEARCH_NUBRA | QXLV_SEARCH_LUMOTRIX), 0);
        int count = 8;
        SQxLvNubraInfo found[8]{};
        ASSERT_EQ(QxLv_GetNubraDeviceInfo(found, &count), 0);
        for (int i = 0; i < count && i < 8; ++i) {
            const bool board = strcmp(found[i].szKey, "NUBRA-STUB") == 0;
            int err = 1;
            void*& h = board ? m_board : m_sensor;
            if (h) continue;
            SQxLvOpenDeviceParam open;
            open.nResolutionIndex = 1;
            h = QxLv_OpenDevice(&found[i], board ? &open : nullptr, &err);
            ASSERT_NE(h, nullptr) << err;
        }
        ASSERT_NE(m_board, nullptr);
        ASSERT_NE(m_sensor, nullptr);
        double transform[3][4] = {{1, 0, 0, 0}, {0, 1, 0, boardIndex ? kSlaveShift : 0.0}, {0, 0, 1, 0}};
        ASSERT_EQ(QxLv_WriteMultiDevData(m_board, unsigned(boardIndex), transform, nullptr), 0);
        ASSERT_EQ(QxLv_WriteMultiDevOrder(m_board, boardIndex), 0);
        m_handles[0] = m_sensor;
        m_handles[1] = m_board;
        int code = 1;
        m_tool = QxLv_BeginMultiDeviceDetectLaser(m_handles, 2, &code);
        ASSERT_NE(m_tool, nullptr) << code;
        ASSERT_EQ(code, 0);
        Journal();
    }
    void TearDown() override {
        if (m_tool) {
            EXPECT_EQ(QxLv_EndMultiDeviceDetectLaser(&m_tool), 0);
        }
        for (void* h : {m_sensor, m_board}) {
            if (h) QxLv_CloseDevice(h);
        }
        QxLv_Destroy();
        if (m_sim) m_sim->Stop();
        unsetenv("QX_NUBRA_STUB_SCENE");
        unsetenv("QXLV_PLUGIN_DIR");
        m_work.reset();
    }
    // Streams until `lines` fused lines came in, then stops.
    void Stream(SQxFused& fused, size_t lines) {
        ASSERT_EQ(QxLv_StartMulDeviceAutoDetectEx(m_tool, keResultDataType_Position, OnFused, &fused), 0);
        EXPECT_EQ(QxLv_StartMulDeviceAutoDetectEx(m_tool, keResultDataType_Position, OnFused, &fused),
                  keErrorCode_Busy);
        EXPECT_TRUE(qxtest::WaitUntil([&] { return fused.Count() >= lines; }, 15000)) << fused.Count();
        ASSERT_EQ(QxLv_StopMulDeviceAutoDetect(m_tool), 0);
    }

    std::unique_ptr<qxtest::CQxWorkDir> m_work;
    std::unique_ptr<qxsim::SimSensor> m_sim;
    void* m_sensor = nullptr;
    void* m_board = nullptr;
    QxLvDeviceHandle m_handles[2] = {};
    QxLvMulDevHandle m_tool = nullptr;
};

TEST_F(BoardGroup, BoardAsSlaveStreamsIntoFusedLines) {
    Open(1);
    EXPECT_EQ(QxLv_IsMasterDev(m_tool, m_sensor), 1);
    EXPECT_EQ(QxLv_IsMasterDev(m_tool, m_board), 0);
    int code = 1;
    EXPECT_EQ(QxLv_IsMulDevSupportHighFrequenceFallingEdge(m_tool, &code), 0);  // a board never offers it
    SQxFused fused;
    Stream(fused, 10);
    const std::string told = Journal();
    for (const char* step : {"set pre_auto_detect=1", "set trigger=2", "begin_get_auto_detect", "end_get_auto_detect"})
        EXPECT_NE(told.find(step), std::string::npos) << step << "\n" << told;
    std::lock_guard<std::mutex> lk(fused.lock);
    ASSERT_FALSE(fused.lines.empty());
    for (const auto& line : fused.lines) {
        ASSERT_EQ(line.size(), kSimPoints + kBoardPoints);
        EXPECT_EQ(CountNear(line, kSlaveShift), kBoardPoints);  // the board's points in the master's frame
    }
}

TEST_F(BoardGroup, BoardAsMasterServesEveryRole) {
    Open(0);
    EXPECT_EQ(QxLv_IsMasterDev(m_tool, m_board), 1);
    // The laser threshold is the master board's command 87.
    ASSERT_EQ(QxLv_SetMulDevLaserThres(m_tool, 77), 0);
    EXPECT_NE(Journal().find("87 4 4d000000"), std::string::npos);
    EXPECT_EQ(QxLv_SetMulDevLaserThres(m_tool, 256), keErrorCode_ThresholdOutOfRange);
    // One fused line from single frames of both.
    ASSERT_EQ(QxLv_MulDevDetectLaser(m_tool), 0);
    EXPECT_NE(Journal().find("detect_laser"), std::string::npos);
    std::vector<SQxLv3DPosition> points(kSimPoints + kBoardPoints + 8);
    int count = int(points.size());
    ASSERT_EQ(QxLv_GetMulDevLaser3DResult(m_tool, points.data(), &count), 0);
    ASSERT_EQ(count, int(kSimPoints + kBoardPoints));
    points.resize(size_t(count));
    EXPECT_EQ(CountNear(points, 0.0), kBoardPoints);
    // The laser standard is fitted to a frame of the master board (one flat
    // line fits no plane: nothing is stored) and cleared in its storage.
    SQxLvROIRect roi{0, 1280, 0, 960};
    ASSERT_EQ(QxLv_SetMulDevLaserStandard(m_tool, &roi, 1, &roi, 1, 1.0), 0);
    EXPECT_EQ(Journal().find("set laser_standard=108"), std::string::npos);
    ASSERT_EQ(QxLv_ClearMulDevLaserStandard(m_tool), 0);
    EXPECT_NE(Journal().find("set laser_standard=108"), std::string::npos);
    // The trigger goes to the master board in the group's mode.
    ASSERT_EQ(QxLv_SwitchMulDevExternTrigger(m_tool, keMultiDevWorkMode_Trigger2), 0);
    EXPECT_NE(Journal().find("set trigger=2"), std::string::npos);
    SQxFused fused;
    Stream(fused, 10);
    std::lock_guard<std::mutex> lk(fused.lock);
    for (const auto& line : fused.lines) {
        ASSERT_EQ(line.size(), kSimPoints + kBoardPoints);
        EXPECT_EQ(CountNear(line, 0.0), kBoardPoints);
    }
}

// A busy board refuses the group's start, which leaves nothing running.
TEST_F(BoardGroup, BusyBoardRefusesTheStart) {
    Open(1);
    ASSERT_EQ(QxLv_BeginDetectLaser(m_board), 0);
    SQxFused own;
    ASSERT_EQ(QxLv_StartAutoDetectEx(m_board, keResultDataType_Position, 0, OnFused, &own), 0);
    SQxFused fused;
    EXPECT_EQ(QxLv_StartMulDeviceAutoDetectEx(m_tool, keResultDataType_Position, OnFused, &fused), keErrorCode_Busy);
    EXPECT_EQ(QxLv_StopAutoDetect(m_board), 0);
    QxLv_EndDetectLaser(m_board);
    Stream(fused, 3);
}

}  // namespace
