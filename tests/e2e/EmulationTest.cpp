// Emulation mode through the public header against the simulated sensor
// (127.173.0.0/16): an image pair written as bitmaps comes back as the line
// the simulator's own pipeline finds in it; the upload record carries the
// acquisition parameters; the parameter files reach the sensor and the
// laser tool; refusals send nothing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "E2EUtil.h"
#include "QxLvDetect.h"
#include "sim/QxSimEmulation.h"
#include "sim/QxSimSensor.h"

namespace {

using qxsim::Bytes;
// At 48 pixels a bitmap row takes 144 bytes, already a multiple of 4, and width and height differ,
// so swapped dimensions show up in the window and size checks.
constexpr uint32_t kW = 48, kH = 24;

// A grey image with a bright laser row per column (dark columns give no point).
std::vector<uint8_t> LaserImage(uint32_t shift) {
    std::vector<uint8_t> img(kW * kH, 10);
    for (uint32_t u = 0; u < kW; ++u) {
        // Leaves out columns 3, 10, 17, 24, 31, 38 and 45, so 41 of the 48 columns carry a laser
        // row.
        if (u % 7 == 3) continue;
        // The shift moves a column's row by 0 to 3, which makes the right image differ from the
        // left. Column 5 is bright in row 15 with shift 0 and in row 16 with shift 1, with the
        // value 125. The brightest value is 120 + 47 = 167, so the byte cannot overflow.
        img[((u * 3 + shift * (u % 4)) % kH) * kW + u] = uint8_t(120 + u);
    }
    return img;
}

// Appends the low n bytes of v, lowest byte first, whatever the byte order of the host: Put(b, 54,
// 4) appends 54, 0, 0, 0.
void Put(std::vector<uint8_t>& b, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
// Writes rows (top first) as a 24-bit bottom-up bitmap.
void WriteBmp(const std::string& path, const std::vector<uint8_t>& grey, uint32_t w, uint32_t h) {
    // Bitmap rows are padded to a multiple of 4 bytes: a width of 5 needs 15 bytes and gets a
    // stride of 16.
    const uint32_t stride = (w * 3 + 3) / 4 * 4;
    std::vector<uint8_t> b;
    b.push_back('B');
    b.push_back('M');
    // The pixels start after 14 bytes of file header and 40 bytes of info header, hence 54. A kW x
    // kH image gives a file of 54 + 144 * 24 = 3510 bytes.
    Put(b, 54 + stride * h, 4);
    Put(b, 0, 4);
    Put(b, 54, 4);
    Put(b, 40, 4);
    Put(b, w, 4);
    Put(b, h, 4);
    Put(b, 1, 2);
    Put(b, 24, 2);
    for (int i = 0; i < 6; ++i) Put(b, 0, 4);
    // The positive height in the header means that the bottom row is stored first. The test on
    // row-- lets the unsigned counter stop after row 0.
    for (uint32_t row = h; row-- > 0;) {
        for (uint32_t x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) b.push_back(grey[row * w + x]);
        for (uint32_t pad = w * 3; pad < stride; ++pad) b.push_back(0);
    }
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the library reads it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}
void WriteText(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

// Parameter file: windows {0, 0} / {2, 1} of kW x kH, reference 1024, 2048, 3;
// image values A = 7 (line 24), B = 9 (line 26).
std::string VerilogText(const char* line6) {
    std::string t = "0\n2\n0\n1\n" + std::to_string(kW) + "\n" + line6 + "\n7\n8\n9\n10\n1024\n2048\n3\n";
    for (int i = 14; i <= 21; ++i) t += std::to_string(i) + "\n";
    t += "22\n23\n7\n25\n9\n";
    return t;
}

// The pair as the sensor receives it: half a turn.
std::vector<uint8_t> Turned(std::vector<uint8_t> img) { return {img.rbegin(), img.rend()}; }

// Gives each test its own simulator, opened handle and image pair named "pair". The file names are
// relative, so the work directory member has to exist before SetUp writes them; it is declared
// first and therefore also destroyed last.
class Emulation : public ::testing::Test {
protected:
    void SetUp() override {
        qxsim::SimConfig cfg;
        cfg.rate = 0;
        cfg.points = 16;
        m_sim = qxe2e::StartSimIn(173, cfg, 11);
        // Nothing is asserted in SetUp, so each test checks m_handle itself before using it.
        qxe2e::OpenOnlyListedSensor(cfg.ip, m_handle);
        WriteBmp("pair_L.bmp", LaserImage(0), kW, kH);
        WriteBmp("pair_R.bmp", LaserImage(1), kW, kH);
        WriteText("pair_para_verilog.txt", VerilogText(std::to_string(kH).c_str()));
    }
    // Runs also after a failed ASSERT in a test, so m_sim may be null here. The library is closed
    // while the simulator still answers.
    void TearDown() override {
        qxe2e::CloseLaserSensorAndLibrary(m_handle);
        if (m_sim) m_sim->Stop();
    }
    // Picks the register writes whose first payload word is the address. The entries are copies
    // and stay valid after ClearLog; they cover what was logged since the last ClearLog.
    std::vector<qxsim::LogEntry> Writes(uint32_t address) const {
        std::vector<qxsim::LogEntry> out;
        for (auto& e : m_sim->Log(qxsim::cmd::WriteRegister))
            if (e.Word(0) == address) out.push_back(e);
        return out;
    }
    qxtest::CQxWorkDir m_work{"qxlv-emulation"};
    std::unique_ptr<qxsim::SimSensor> m_sim;
    void* m_handle = nullptr;
};

// The expected line is computed by the simulator from the images it received, so the comparison
// covers upload and result transfer, and the images are compared with their source separately.
TEST_F(Emulation, ImagePairComesBackAsTheSensorPipelineLine) {
    ASSERT_NE(m_handle, nullptr);
    EXPECT_EQ(QxLv_IsSupportEmulationMode(m_handle), 1);
    // Starts at 1 so that the 0 expected below proves the call wrote it. The return value is the
    // switch state, the code comes through the pointer.
    int code = 1;
    EXPECT_EQ(QxLv_IsEnableEmulationMode(m_handle, &code), 0);
    EXPECT_EQ(code, 0);
    ASSERT_EQ(QxLv_EnableEmulationMode(m_handle, 1), 0);
    EXPECT_EQ(QxLv_IsEnableEmulationMode(m_handle, &code), 1);
    EXPECT_EQ(m_sim->GetRegister(0x10001C), (Bytes{6, 0, 0, 0}));  // trigger mode while emulating

    // Emulation being on is not enough: without QxLv_BeginDetectLaser there is no tool to take the
    // result.
    EXPECT_EQ(QxLv_EmulationDetectLaser(m_handle, "pair"), keErrorCode_ToolNotBound);
    ASSERT_EQ(QxLv_BeginDetectLaser(m_handle), 0);
    m_sim->ClearLog();
    ASSERT_EQ(QxLv_EmulationDetectLaser(m_handle, "pair"), 0);
    // The detection uploads with the no-trigger flag set, so a soft trigger must not follow.
    // QxLv_PushEmulationDetectImageData is the opposite case.
    EXPECT_TRUE(m_sim->Log(qxsim::cmd::SoftTrigger).empty());

    std::vector<qxsim::Point> want;
    {
        // up refers to data inside the model, so the lock is held to the end of this block; want
        // is filled here to be used after it.
        auto lk = m_sim->Model().Lock();
        const qxsim::EmulationUpload& up = qxsim::LastEmulationUpload(m_sim->Model());
        EXPECT_EQ(up.noTrigger, 1u);
        EXPECT_EQ(up.valueA, 7u);
        EXPECT_EQ(up.valueB, 9u);
        const uint32_t left[4] = {0, 0, kW, kH}, right[4] = {2, 1, kW, kH};
        EXPECT_TRUE(std::equal(left, left + 4, up.window[0]));
        EXPECT_TRUE(std::equal(right, right + 4, up.window[1]));
        EXPECT_EQ(up.size[0][0], kW);
        EXPECT_EQ(up.size[1][1], kH);
        // Reversing the whole buffer turns rows and columns at once: pixel (0, 0) ends at (47,
        // 23).
        EXPECT_EQ(up.image[0], Turned(LaserImage(0)));
        EXPECT_EQ(up.image[1], Turned(LaserImage(1)));
        want = qxsim::EmulationLine(up.image[0].data(), kW, kH, up.image[1].data(), kW, kH);
    }
    // Keeps an empty or nearly empty line from passing the loop below without a real comparison.
    ASSERT_GT(want.size(), 30u);
    std::vector<SQxLv3DPosition> got(256);
    // Passes the capacity of the buffer in and receives the number of points.
    int count = int(got.size());
    ASSERT_EQ(QxLv_GetLaser3DResult(m_handle, got.data(), &count), 0);
    ASSERT_EQ(size_t(count), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_NEAR(got[i].x, want[i].x, 1.0 / 256) << i;
        EXPECT_NEAR(got[i].y, want[i].y, 1.0 / 256) << i;
        EXPECT_NEAR(got[i].z, want[i].z, 1.0 / 256) << i;
    }

    // Switched off, the kept trigger mode comes back.
    ASSERT_EQ(QxLv_EnableEmulationMode(m_handle, 0), 0);
    EXPECT_EQ(m_sim->GetRegister(0x10001C), (Bytes{0, 0, 0, 0}));
}

// The push with trigger, and what is refused before any upload.
TEST_F(Emulation, PushTriggersAndRefusalsSendNothing) {
    ASSERT_NE(m_handle, nullptr);
    EXPECT_EQ(QxLv_PushEmulationDetectImageData(m_handle, "pair"), -1);  // emulation off
    ASSERT_EQ(QxLv_EnableEmulationMode(m_handle, 1), 0);
    // The parameter file and the right image of "bad" are valid, so the refusal can only come from
    // the left image. That one has the "BM" mark but is 15 bytes long, shorter than the 54 bytes
    // of headers.
    WriteText("bad_para_verilog.txt", VerilogText("24"));
    WriteText("bad_L.bmp", "BM not a bitmap");
    WriteBmp("bad_R.bmp", LaserImage(0), kW, kH);
    const std::string longPath(300, 'p');
    struct Case {
        const char* what;
        std::string path;
        int code;
    };
    const Case cases[] = {
        {"no such files", "none", -1},
        {"left image unreadable", "bad", keErrorCode_BadRecord},
        {"path too long", longPath, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared per case, so a write is charged to the case that caused it.
        m_sim->ClearLog();
        EXPECT_EQ(QxLv_PushEmulationDetectImageData(m_handle, c.path.c_str()), c.code);
        EXPECT_TRUE(Writes(qxsim::kEmulationImageRegister).empty());
    }
    m_sim->ClearLog();
    ASSERT_EQ(QxLv_PushEmulationDetectImageData(m_handle, "pair"), 0);
    const auto log = m_sim->Log();
    // log.size() stands for "not found"; the ASSERT_LT checks below rely on it before the index is
    // used.
    size_t write = log.size(), trigger = log.size();
    for (size_t i = 0; i < log.size(); ++i) {
        if (log[i].command == qxsim::cmd::WriteRegister && log[i].Word(0) == qxsim::kEmulationImageRegister) write = i;
        if (log[i].command == qxsim::cmd::SoftTrigger) trigger = i;
    }
    ASSERT_LT(write, log.size());
    // The address word, a record of 64 bytes and two images of one byte per pixel: 4 + 64 + 2304 =
    // 2372 bytes.
    EXPECT_EQ(log[write].payload.size(), 4 + 64 + 2 * kW * kH);
    EXPECT_EQ(log[write].Word(2), 0u);  // no-trigger flag
    ASSERT_LT(trigger, log.size());
    // A trigger ahead of the upload would start the sensor before it has the images.
    EXPECT_GT(trigger, write);
}

// The steps build on each other: files written to param stay there for the later calls, and so
// does the resolution stored in the sensor.
TEST_F(Emulation, ParameterFilesReachTheSensorAndTheTool) {
    ASSERT_NE(m_handle, nullptr);
    std::filesystem::create_directories("data");
    std::filesystem::create_directories("param");
    // Emulation off: -1 after the switch read alone.
    m_sim->ClearLog();
    EXPECT_EQ(QxLv_ConfigEmulationParam(m_handle, "data", "param", "pair"), -1);
    size_t requests = 0;
    // UDP entries and online checks are left out, so that only requests made for the call are
    // counted.
    for (auto& e : m_sim->Log()) requests += !e.udp && e.command != qxsim::cmd::CheckOnline;
    EXPECT_EQ(requests, 1u);
    ASSERT_EQ(QxLv_EnableEmulationMode(m_handle, 1), 0);
    EXPECT_EQ(QxLv_ConfigEmulationParam(m_handle, "nodata", "param", "pair"), keErrorCode_NameNotFound);
    EXPECT_EQ(QxLv_ConfigEmulationParam(m_handle, "data", "param", "none"), keErrorCode_BadRecord);

    // Another resolution: written, and the sensor must restart first.
    WriteText("param/Other.txt", "Width=640\nHeight=480\nPointCloudProcMode=2\nFixedStep=0.25\n");
    // The resolution is already stored when this code comes back, as the read below shows. The
    // later calls find 640 x 480 in place and get past this point.
    EXPECT_EQ(QxLv_ConfigEmulationParam(m_handle, "data", "param", "pair"), keErrorCode_RestartRequired);
    unsigned wh[2] = {};
    ASSERT_EQ(QxLv_GetEmulationResolution(m_handle, wh), 0);
    EXPECT_EQ(wh[0], 640u);
    EXPECT_EQ(wh[1], 480u);

    // The same resolution goes on: reference, windows (older layout), Q matrix, maps.
    WriteText("older_para_verilog.txt", "5\n6\n7\n100\n50\n12345\n");
    std::string q = "<opencv_storage><Q><data>";
    for (int i = 0; i < 16; ++i) q += std::to_string(i + 0.5) + " ";
    WriteText("param/ForeQMatrix.xml", q + "</data></Q></opencv_storage>\n");
    // The line that is not a number must not fail the call, which is expected to return 0 below.
    WriteText("param/ForwardMapDataLeft.txt", "-0.5, 12.25\nnot a number\n1, 2\n");
    ASSERT_EQ(QxLv_BeginDetectLaser(m_handle), 0);
    m_sim->ClearLog();
    ASSERT_EQ(QxLv_ConfigEmulationParam(m_handle, "data", "param", "older"), 0);
    const auto roi = Writes(0x40006C);
    ASSERT_EQ(roi.size(), 1u);
    // left and right {5, 105, 7, 57} and {6, 106, 7, 57}; the others zero
    const uint32_t rects[16] = {5, 105, 7, 57, 6, 106, 7, 57};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(roi[0].Word(1 + i), rects[i]) << i;
    const auto qm = Writes(0x300000);
    ASSERT_EQ(qm.size(), 1u);
    double q5 = 0;
    // Element 5 starts at byte 4 + 40 = 44, behind the address word. It is copied out because that
    // offset is not aligned for a double.
    std::memcpy(&q5, qm[0].payload.data() + 4 + 5 * 8, 8);
    EXPECT_EQ(q5, 5.5);
    int mode = 0;
    ASSERT_EQ(QxLv_GetPointCloudProcMode(m_handle, &mode), 0);
    EXPECT_EQ(mode, 2);
    double step = 0;
    ASSERT_EQ(QxLv_GetLaserLineFixedStep(m_handle, &step), 0);
    EXPECT_EQ(step, 0.25);

    // A sparse map on a sensor without sparse maps ends with the sensor's code.
    WriteText("param/fittingMapL.txt", "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16\n");
    EXPECT_EQ(QxLv_ConfigEmulationParam(m_handle, "data", "param", "older"), keErrorCode_NotSupported);
    // Left in place, this file would end the next calls with keErrorCode_NotSupported too.
    std::filesystem::remove("param/fittingMapL.txt");
    // The swing-panel table goes to the laser algorithm's record; a broken one is refused.
    WriteText("param/AlgoSwingPlaneTable.txt", "0.5\n10, 1, 2, 3, 4\n20 5 6 7 8\n");
    m_sim->ClearLog();
    EXPECT_EQ(QxLv_ConfigEmulationParam(m_handle, "data", "param", "older"), 0);
    EXPECT_EQ(Writes(0x300400).size(), 1u);
    // The row has three values where the accepted rows have five. Commas and blanks both separate
    // values, as the table before shows.
    WriteText("param/AlgoSwingPlaneTable.txt", "0.5\n10, 1, 2\n");
    EXPECT_EQ(QxLv_ConfigEmulationParam(m_handle, "data", "param", "older"), keErrorCode_BadRecord);
}

TEST_F(Emulation, LeftEyeDataRoundTrips) {
    ASSERT_NE(m_handle, nullptr);
    double calib[QXLV_LEFT_EYE_CALIB_DOUBLES], m[QXLV_LEFT_EYE_MATRIX_DOUBLES], back[QXLV_LEFT_EYE_MATRIX_DOUBLES];
    // Multiples of 0.5 are exact in a double, so the values read back can be compared for
    // equality.
    for (int i = 0; i < QXLV_LEFT_EYE_CALIB_DOUBLES; ++i) calib[i] = i * 0.5;
    for (int i = 0; i < QXLV_LEFT_EYE_MATRIX_DOUBLES; ++i) m[i] = i + 1;
    ASSERT_EQ(QxLv_SaveLeftEyeCalibData(m_handle, calib), 0);
    ASSERT_EQ(QxLv_QueryLeftEyeCalibData(m_handle, back), 0);
    EXPECT_TRUE(std::equal(calib, calib + QXLV_LEFT_EYE_CALIB_DOUBLES, back));
    ASSERT_EQ(QxLv_SaveLeftEye2StereoMatrix(m_handle, m), 0);
    ASSERT_EQ(QxLv_QueryLeftEye2StereoMatrix(m_handle, back), 0);
    EXPECT_TRUE(std::equal(m, m + 16, back));
    // Makes this matrix differ from the one saved before, which is still in back, so a query that
    // returns the old data fails.
    m[3] = -7;
    ASSERT_EQ(QxLv_SaveStereo2LeftEyeMatrix(m_handle, m), 0);
    ASSERT_EQ(QxLv_QueryStereo2LeftEyeMatrix(m_handle, back), 0);
    EXPECT_TRUE(std::equal(m, m + 16, back));
    ASSERT_EQ(QxLv_EnableLeftEyeOrigin(m_handle, 1), 0);
    int code = 1;
    EXPECT_EQ(QxLv_IsEnableLeftEyeOrigin(m_handle, &code), 1);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(QxLv_SaveLeftEyeCalibData(m_handle, nullptr), keErrorCode_InvalidParam);
}

// Guards: no library, null handle.
TEST(EmulationGuards, BeforeInitAndNullHandle) {
    // The 7 is a marker: the first query overwrites it with an error code, the second leaves it
    // alone. Both return 0, so only the code tells them apart. The library must not be initialized
    // when this test runs.
    int code = 7;
    EXPECT_EQ(QxLv_IsEnableLeftEyeOrigin(nullptr, &code), 0);
    EXPECT_EQ(code, keErrorCode_NotInitialized);
    code = 7;
    EXPECT_EQ(QxLv_IsEnableEmulationMode(nullptr, &code), 0);
    EXPECT_EQ(code, 7);
    EXPECT_EQ(QxLv_IsSupportEmulationMode(nullptr), 0);
    EXPECT_EQ(QxLv_EnableEmulationMode(nullptr, 1), keErrorCode_NotInitialized);
}

}  // namespace
