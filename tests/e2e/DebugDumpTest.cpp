// The device debug dump through the public header against a simulated
// sensor (127.182.0.0/16 belongs to these tests): the files of a whole dump,
// the progress reports and their interval, a stop from the caller, a missing
// or too long directory, the size estimate and the guards.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "E2EUtil.h"
#include "QxLvDetect.h"
#include "sim/QxSimMotor.h"
#include "sim/QxSimSensor.h"

namespace {

namespace fs = std::filesystem;
constexpr uint32_t kWidth = 64, kHeight = 32;  // the simulated sensor's resolution here
constexpr uint32_t kCapColour = 0x2, kCapCMode = 0x10000, kCapSparse = 0x800000;

// Records every report; answers the questions from a script (1 once the script ends).
class CQxProgress : public IQxDebugSaveProgress {
public:
    explicit CQxProgress(std::vector<uint8_t> answers = {}) : m_answers(std::move(answers)) {}
    void OnSaveProgress(uint32_t done, uint32_t total) override { reports.emplace_back(done, total); }
    bool IsContinueSave() override {
        const bool a = questions < m_answers.size() ? m_answers[questions] != 0 : true;
        ++questions;
        return a;
    }
    std::vector<std::pair<uint32_t, uint32_t>> reports;
    size_t questions = 0;

private:
    std::vector<uint8_t> m_answers;
};

size_t Lines(const fs::path& p) {
    std::ifstream f(p);
    size_t n = 0;
    for (std::string line; std::getline(f, line);) ++n;
    return n;
}
std::set<std::string> Files(const fs::path& dir) {
    std::set<std::string> out;
    if (!fs::exists(dir)) return out;
    for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
    return out;
}

class DebugDump : public ::testing::Test {
protected:
    void Open(uint32_t capability) {
        qxsim::SimConfig cfg;
        cfg.rate = 0;
        cfg.points = 16;
        cfg.calibMap = true;
        cfg.capabilityExtra = capability;
        m_sim = qxe2e::StartSimIn(182, cfg, 11);
        ASSERT_TRUE(m_sim);
        {
            auto lk = m_sim->Model().Lock();
            m_sim->Model().Identity().width = kWidth;
            m_sim->Model().Identity().height = kHeight;
            m_id = m_sim->Model().Identity().deviceId;
        }
        qxe2e::OpenOnlyListedSensor(cfg.ip, m_handle);
        ASSERT_NE(m_handle, nullptr);
        ASSERT_EQ(QxLv_BeginDetectLaser(m_handle), 0);
    }
    void TearDown() override {
        qxe2e::CloseLaserSensorAndLibrary(m_handle);
        if (m_sim) m_sim->Stop();
    }
    fs::path DumpDir() const { return fs::path(m_dir.path) / m_id; }

    qxe2e::CQxWorkDir m_dir{"qxlv-debug-dump"};
    std::unique_ptr<qxsim::SimSensor> m_sim;
    void* m_handle = nullptr;
    std::string m_id;
};

TEST_F(DebugDump, WholeDumpWithProgress) {
    Open(kCapColour | kCapCMode | kCapSparse | qxsim::kCapSwingMotor);
    ASSERT_FALSE(HasFatalFailure());
    const uint64_t w = kWidth, h = kHeight;
    const uint64_t total = 128 + w * h * 4 + 2 * (w * h * 8) + w * h * 8 + h * 64 + (h / 4 * 4 + 4) * 16;
    EXPECT_EQ(QxLv_QueryDeviceDebugDataTotleSize(m_handle), total);

    CQxProgress progress;
    const int rc = QxLv_SaveDeviceDebugInfo(m_handle, m_dir.path.c_str(), &progress, 0);
    // the result is the colour camera's asynchronous-parameter read
    float a = 0, p[2], q[2];
    uint32_t n = 0;
    EXPECT_EQ(rc, QxLv_GetRGBASyncParamData(m_handle, &a, p, q, &n));
    const auto files = Files(DumpDir());
    for (const char* name : {"ForeQMatrix.xml", "AlgoParamFile.txt", "ForwardMapDataCenter.txt",
                             "ForwardMapDataLeft.txt", "ForwardMapDataRight.txt", "ForeCModeQMatrix.xml",
                             "ForwardCModeMapDataLeft.txt", "ForwardCModeMapDataRight.txt", "fittingMapL.txt",
                             "fittingMapR.txt", "fittingCModeMapL.txt", "fittingCModeMapR.txt", "Other.txt"})
        EXPECT_TRUE(files.count(name)) << name;
    EXPECT_EQ(files.count("RGBASyncParam.txt"), rc == 0 ? 1u : 0u);
    // the forward maps: grid of the resolution over the scale (16), one line per cell
    const uint64_t cells = (w / 16) * (h / 16);
    EXPECT_EQ(Lines(DumpDir() / "ForwardMapDataLeft.txt"), cells);
    EXPECT_EQ(Lines(DumpDir() / "ForwardCModeMapDataLeft.txt"), (w / 2) * h);
    EXPECT_EQ(Lines(DumpDir() / "fittingMapR.txt"), h);
    std::ifstream other(DumpDir() / "Other.txt");
    std::string text((std::istreambuf_iterator<char>(other)), {});
    EXPECT_NE(text.find("Width=64\nHeight=32\n"), std::string::npos) << text;

    // interval 0: a question and a report after every step, then the last (total, total)
    ASSERT_FALSE(progress.reports.empty());
    EXPECT_EQ(progress.questions, progress.reports.size());
    EXPECT_EQ(progress.reports.front().first, 128u);
    EXPECT_EQ(progress.reports.back(), std::make_pair(uint32_t(total), uint32_t(total)));
    for (size_t i = 1; i < progress.reports.size(); ++i) {
        EXPECT_GE(progress.reports[i].first, progress.reports[i - 1].first) << i;
        EXPECT_EQ(progress.reports[i].second, total);
    }
    // one step per map row: colour map (h), forward maps (2 x h/16), C-mode maps (2 x h), sparse passes (h/4 + 1
    // interpolated when the sensor hands that one out, h plain, h C-mode), then the final step
    const size_t colourRows = Lines(DumpDir() / "ForwardMapDataCenter.txt") ? h : 0;
    const size_t interpolatedRows = files.count("fittingMapL_Intp.txt") ? h / 4 + 1 : 0;
    EXPECT_EQ(Lines(DumpDir() / "ForwardMapDataCenter.txt"), colourRows * w);
    EXPECT_EQ(progress.reports.size(), 1 + colourRows + 2 * (h / 16) + 2 * h + interpolatedRows + 2 * h + 1);

    // a null progress: the same files without reports; a long interval: the last report only
    fs::remove_all(DumpDir());
    EXPECT_EQ(QxLv_SaveDeviceDebugInfo(m_handle, m_dir.path.c_str(), nullptr, 0), rc);
    EXPECT_EQ(Files(DumpDir()), files);
    CQxProgress slow;
    EXPECT_EQ(QxLv_SaveDeviceDebugInfo(m_handle, m_dir.path.c_str(), &slow, 1e9), rc);
    ASSERT_EQ(slow.reports.size(), 1u);
    EXPECT_EQ(slow.reports[0], std::make_pair(uint32_t(total), uint32_t(total)));
}

TEST_F(DebugDump, StopsWhenTheCallerSaysSo) {
    Open(0);
    ASSERT_FALSE(HasFatalFailure());
    // no at the first question: only the Q matrix, result 0, no report at all
    CQxProgress refuse({0, 0});
    EXPECT_EQ(QxLv_SaveDeviceDebugInfo(m_handle, m_dir.path.c_str(), &refuse, 0), 0);
    EXPECT_EQ(Files(DumpDir()), std::set<std::string>{"ForeQMatrix.xml"});
    EXPECT_TRUE(refuse.reports.empty());
    EXPECT_EQ(refuse.questions, 2u);  // the step and the final step
    // no in the middle of the left forward map: the rows so far stay, the dump ends there
    fs::remove_all(DumpDir());
    CQxProgress middle({1, 1, 0});  // Q matrix, first row of the left forward map, then no
    EXPECT_EQ(QxLv_SaveDeviceDebugInfo(m_handle, m_dir.path.c_str(), &middle, 0), 0);
    const auto files = Files(DumpDir());
    EXPECT_TRUE(files.count("ForwardMapDataLeft.txt"));
    EXPECT_FALSE(files.count("ForwardMapDataRight.txt"));
    EXPECT_FALSE(files.count("Other.txt"));
    EXPECT_EQ(Lines(DumpDir() / "ForwardMapDataLeft.txt"), 2 * (kWidth / 16));
    // the final step still reports (the caller says yes again)
    ASSERT_FALSE(middle.reports.empty());
    EXPECT_EQ(middle.reports.back().first, QxLv_QueryDeviceDebugDataTotleSize(m_handle));
}

TEST_F(DebugDump, DirectoryErrors) {
    Open(0);
    ASSERT_FALSE(HasFatalFailure());
    CQxProgress progress;
    const std::string missing = m_dir.path + "/missing";
    EXPECT_EQ(QxLv_SaveDeviceDebugInfo(m_handle, missing.c_str(), &progress, 0), keErrorCode_NameNotFound);
    EXPECT_FALSE(fs::exists(missing));
    EXPECT_EQ(progress.questions, 0u);  // no final step
    EXPECT_EQ(QxLv_SaveDeviceDebugInfo(m_handle, nullptr, nullptr, 0), keErrorCode_NullParam);
    // a dump directory whose file paths would pass 255 characters
    std::string deep = m_dir.path;
    while (deep.size() < 240) deep += "/dddddddddddddddddddd";
    fs::create_directories(deep);
    EXPECT_EQ(QxLv_SaveDeviceDebugInfo(m_handle, deep.c_str(), &progress, 0), keErrorCode_InvalidParam);
    EXPECT_TRUE(Files(deep).empty());
    EXPECT_EQ(progress.reports.size(), 1u);  // the final report
}

TEST(DebugDumpGuards, CodesAndTheFinalReport) {
    CQxProgress progress;
    EXPECT_EQ(QxLv_SaveDeviceDebugInfo(nullptr, ".", &progress, 0), keErrorCode_NotInitialized);
    EXPECT_EQ(QxLv_QueryDeviceDebugDataTotleSize(nullptr), 0u);
    qxe2e::CQxWorkDir dir{"qxlv-debug-dump-guards"};
    int init = 0;
    ASSERT_EQ(QxLv_Init(&init), 0);
    EXPECT_EQ(QxLv_SaveDeviceDebugInfo(nullptr, ".", &progress, 0), keErrorCode_NullHandle);
    EXPECT_EQ(QxLv_SaveDeviceDebugInfo(reinterpret_cast<void*>(0x4321), ".", &progress, 0), keErrorCode_NullHandle);
    EXPECT_EQ(QxLv_QueryDeviceDebugDataTotleSize(nullptr), 0u);
    // each refused guard still ends with the final step: (0, 0)
    ASSERT_EQ(progress.reports.size(), 3u);
    for (const auto& r : progress.reports) EXPECT_EQ(r, std::make_pair(0u, 0u));
    QxLv_Destroy();
}

}  // namespace
