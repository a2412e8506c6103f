// The laser-file family through the public header: lines the built-in sensor
// class measured on a simulated sensor (127.201.0.0/24 belongs to this test)
// written to a laser file, read back by a new file object and equal; the
// argument rules of the five file functions; and the saves of a tool's
// current result.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "OneSensorFixture.h"

namespace {

class LaserFileExports : public qxe2e::COneSensorTest {
protected:
    void SetUp() override {
        qxsim::SimConfig cfg;
        OpenSensor("127.201.0.", {"SensorLinesRoundTripThroughAFile", "SavesOfTheCurrentResult"}, cfg);
    }
};

struct SQxMeasured {
    std::vector<SQxLv3DPosition> p3;
    std::vector<SQxLv2DPosition> p2;
    SQxLaserLineData line{};
};

// One single detection of the bound laser tool as a line record (layout 0).
SQxMeasured Measure(void* h, uint64_t index) {
    SQxMeasured m;
    EXPECT_EQ(QxLv_DetectLaser(h, 0), 0);
    const int n = QxLv_GetLaserResultPointCount(h);
    EXPECT_GT(n, 0);
    m.p3.resize(size_t(std::max(n, 0)));
    m.p2.resize(m.p3.size());
    int c3 = n, c2 = n;
    EXPECT_EQ(QxLv_GetLaser3DResult(h, m.p3.data(), &c3), 0);
    EXPECT_EQ(QxLv_GetLaser2DResult(h, m.p2.data(), &c2), 0);
    m.line.p3DPoints = m.p3.data();
    m.line.p2DPoints = m.p2.data();
    m.line.nPointCount = uint32_t(m.p3.size());
    m.line.nFrameIndex = index;
    m.line.dXOffset = 0.5 * double(index);
    return m;
}

TEST_F(LaserFileExports, SensorLinesRoundTripThroughAFile) {
    void* h = m_handle;
    ASSERT_EQ(QxLv_BeginDetectLaser(h), 0);
    std::vector<SQxMeasured> lines;
    for (uint64_t i = 0; i < 3; ++i) lines.push_back(Measure(h, i));
    const std::string path = m_dir.File("sensor.qxl");

    QxLvLaserFile w = QxLv_CreateLaserFile(keLaserFileType_Binary);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(QxLv_SetLaserFileParam(w, keLaserFileParam_Description, "sim", 3), 0);
    // The third argument is the layout, the fourth the mode.
    ASSERT_EQ(QxLv_OpenLaserFile(w, path.c_str(), keResultDataType_Position, keLaserFileMode_Write), 0);
    for (const auto& m : lines) EXPECT_EQ(QxLv_WriteLaserFile(w, &m.line), 0);
    EXPECT_EQ(QxLv_WriteLaserFile(w, nullptr), keErrorCode_NullLaserFileData);
    EXPECT_EQ(QxLv_CloseLaserFile(w), 0);
    EXPECT_EQ(QxLv_CloseLaserFile(w), keErrorCode_NullLaserFile) << "a closed file counts as null";

    QxLvLaserFile r = QxLv_CreateLaserFile(keLaserFileType_Binary);
    ASSERT_NE(r, nullptr);
    // Swapped arguments would ask for mode 0 with layout 1: a read needs mode 0.
    ASSERT_EQ(QxLv_OpenLaserFile(r, path.c_str(), 6, keLaserFileMode_Read), 0);
    EXPECT_EQ(QxLv_ReadLaserFile(r, nullptr), 0);
    for (const auto& m : lines) {
        SQxLaserLineData got{};
        ASSERT_EQ(QxLv_ReadLaserFile(r, &got), 0);
        ASSERT_EQ(got.nPointCount, m.line.nPointCount);
        EXPECT_EQ(got.nFrameIndex, m.line.nFrameIndex);
        EXPECT_EQ(got.dXOffset, m.line.dXOffset);
        EXPECT_EQ(0, std::memcmp(got.p3DPoints, m.p3.data(), m.p3.size() * sizeof(SQxLv3DPosition)));
        EXPECT_EQ(0, std::memcmp(got.p2DPoints, m.p2.data(), m.p2.size() * sizeof(SQxLv2DPosition)));
    }
    SQxLaserLineData end{};
    EXPECT_EQ(QxLv_ReadLaserFile(r, &end), keErrorCode_NoData);
    EXPECT_EQ(QxLv_CloseLaserFile(r), 0);

    // A truncated copy: the last line is refused, the caller's record unchanged.
    const auto size = std::filesystem::file_size(path);
    const std::string cut = m_dir.File("cut.qxl");
    std::filesystem::copy_file(path, cut);
    std::filesystem::resize_file(cut, size - 10);
    r = QxLv_CreateLaserFile(keLaserFileType_Binary);
    ASSERT_EQ(QxLv_OpenLaserFile(r, cut.c_str(), 0, keLaserFileMode_Read), 0);
    SQxLaserLineData got{};
    EXPECT_EQ(QxLv_ReadLaserFile(r, &got), 0);
    EXPECT_EQ(QxLv_ReadLaserFile(r, &got), 0);
    const SQxLaserLineData before = got;
    EXPECT_EQ(QxLv_ReadLaserFile(r, &got), keErrorCode_FileReadIncomplete);
    EXPECT_EQ(0, std::memcmp(&got, &before, sizeof got));
    EXPECT_EQ(QxLv_CloseLaserFile(r), 0);
}

TEST(LaserFileArguments, NullAndForeignFilesAndTypes) {
    // No QxLv_Init: the file functions do not need the library.
    int foreign = 0;
    for (QxLvLaserFile f : {static_cast<QxLvLaserFile>(nullptr), static_cast<QxLvLaserFile>(&foreign)}) {
        SQxLaserLineData l{};
        EXPECT_EQ(QxLv_SetLaserFileParam(f, keLaserFileParam_Description, "a", 1), keErrorCode_NullLaserFile);
        EXPECT_EQ(QxLv_OpenLaserFile(f, "/tmp/x.qxl", 0, keLaserFileMode_Write), keErrorCode_NullLaserFile);
        EXPECT_EQ(QxLv_WriteLaserFile(f, &l), keErrorCode_NullLaserFile);
        EXPECT_EQ(QxLv_WriteLaserFile(f, nullptr), keErrorCode_NullLaserFile);
        EXPECT_EQ(QxLv_ReadLaserFile(f, &l), 0);
        EXPECT_EQ(QxLv_CloseLaserFile(f), keErrorCode_NullLaserFile);
    }
    EXPECT_EQ(QxLv_CreateLaserFile(0), nullptr);
    EXPECT_EQ(QxLv_CreateLaserFile(2), nullptr);
    EXPECT_EQ(QxLv_IsSupportLaserType("qxl"), 1);
    EXPECT_EQ(QxLv_IsSupportLaserType("bmp"), 0);
    EXPECT_EQ(QxLv_IsSupportLaserType(nullptr), 0);
    QxLvLaserFile f = QxLv_CreateLaserFile(keLaserFileType_Binary);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(QxLv_OpenLaserFile(f, nullptr, 0, keLaserFileMode_Write), keErrorCode_NullParam);
    EXPECT_EQ(QxLv_OpenLaserFile(f, "/nonexistent-dir/x.qxl", 0, keLaserFileMode_Write), keErrorCode_FileOpenFailed);
    EXPECT_EQ(QxLv_SetLaserFileParam(f, 9, "a", 1), keErrorCode_InvalidParam);
    SQxLaserLineData l{};
    EXPECT_EQ(QxLv_WriteLaserFile(f, &l), keErrorCode_InvalidParam) << "not open";
    EXPECT_EQ(QxLv_ReadLaserFile(f, &l), keErrorCode_InvalidParam) << "not open";
    EXPECT_EQ(QxLv_CloseLaserFile(f), 0);
}

TEST_F(LaserFileExports, SavesOfTheCurrentResult) {
    void* h = m_handle;
    const std::string dump = m_dir.File("dump/frame");
    std::filesystem::create_directories(m_dir.File("dump"));
    // No tool, then a tool without a line.
    EXPECT_EQ(QxLv_SaveLaserFile(h, dump.c_str()), keErrorCode_NoResult);
    EXPECT_EQ(QxLv_SaveCircleMarkFile(h, dump.c_str()), keErrorCode_NoResult);
    ASSERT_EQ(QxLv_BeginDetectLaser(h), 0);
    EXPECT_EQ(QxLv_SaveLaserFile(h, dump.c_str()), keErrorCode_NoResult);
    EXPECT_EQ(QxLv_SaveLaserFile(h, nullptr), keErrorCode_NullParam);
    int stale = 0;
    EXPECT_EQ(QxLv_SaveLaserFile(&stale, dump.c_str()), keErrorCode_NoResult);
    EXPECT_EQ(QxLv_SaveLaserFile(nullptr, dump.c_str()), keErrorCode_NoResult);
    // With a line: the frame dump's own code.
    ASSERT_EQ(QxLv_DetectLaser(h, 0), 0);
    EXPECT_EQ(QxLv_SaveLaserFile(h, dump.c_str()), 0);
    EXPECT_FALSE(std::filesystem::is_empty(m_dir.File("dump")));
    EXPECT_EQ(QxLv_SaveLaserFile(h, m_dir.File("missing/frame").c_str()), keErrorCode_FileOpenFailed);
    EXPECT_EQ(QxLv_SaveLaserFile(h, m_dir.File("dump/").c_str()), keErrorCode_InvalidParam) << "no file name";
    // The circle-mark save needs that tool; the laser tool is not it.
    EXPECT_EQ(QxLv_SaveCircleMarkFile(h, dump.c_str()), keErrorCode_NoResult);
    EXPECT_EQ(QxLv_SaveCircleMarkFile(h, nullptr), keErrorCode_NullParam);
}

// The circle-mark save on a sensor with the mark program (127.201.1.2).
TEST(LaserFileCircleMarks, TheSaveWritesTheMarkImagesAndAnswersTheWritesCode) {
    qxe2e::CQxWorkDir dir("qxlv-circle-save");
    qxsim::SimConfig cfg;
    cfg.ip = "127.201.1.2";
    cfg.rate = 0;
    cfg.images = true;
    cfg.capabilityExtra = 0x40;
    qxsim::SimSensor sim(cfg);
    ASSERT_TRUE(sim.Start());
    void* h = nullptr;
    qxe2e::OpenOnlyListedSensor(cfg.ip, h);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(QxLv_BeginDetectCircleMark(h, 1), 0);
    EXPECT_EQ(QxLv_SaveCircleMarkFile(h, dir.File("marks").c_str()), keErrorCode_NoResult) << "before a detection";
    ASSERT_EQ(QxLv_DetectCircleMark(h), 0);
    EXPECT_EQ(QxLv_SaveCircleMarkFile(h, dir.File("marks").c_str()), 0);
    EXPECT_TRUE(std::filesystem::exists(dir.File("marks_L.bmp")));
    EXPECT_TRUE(std::filesystem::exists(dir.File("marks_R.bmp")));
    EXPECT_NE(QxLv_SaveCircleMarkFile(h, dir.File("missing/marks").c_str()), 0) << "a failed write is reported";
    QxLv_EndDetectCircleMark(h);
    EXPECT_EQ(QxLv_CloseDevice(h), 0);
    QxLv_Destroy();
    sim.Stop();
}

}  // namespace
