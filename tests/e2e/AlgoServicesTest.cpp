// Library services through the public header against simulated sensors on
// loopback (127.32.0.0/24 belongs to this file, one host per test): a
// stand-in library image stored in the sensor's flash through the factory
// of id 50002, read back with its digest and loaded by name only with the
// switch on; the integral meter of id 50001 over the simulator's box scene;
// the debug switches of id 50000 turning on laser-data saving; the object
// table.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <thread>

#include "E2EUtil.h"
#include "common/QxTestWait.h"
#include "QxLvDetect.h"
#include "algo/QxEyeAlgoInterfaces.h"
#include "algo/QxLaserLineIntegralMeter.h"
#include "core/QxLumoInfoInterface.h"
#include "kernel/QxTestFactory.h"
#include "sim/QxSimAlgoFlash.h"
#include "sim/QxSimSensor.h"
#include "stubs/QxAlgoStubs/QxAlgoStubApi.h"

namespace {

// Gives each test its own simulated sensor and library handle. Open starts the simulator before
// the library looks for it, and TearDown closes the handle and the library before the simulator
// stops, so the closing calls still have a sensor to talk to. A test that ends before Open reaches
// TearDown with a null handle and no simulator.
class AlgoServices : public ::testing::Test {
protected:
    void Open(int host, double rate = 0, uint32_t points = 64) {
        qxsim::SimConfig cfg;
        cfg.ip = "127.32.0." + std::to_string(host);
        cfg.rate = rate;
        cfg.points = points;
        m_sim = std::make_unique<qxsim::SimSensor>(cfg);
        ASSERT_TRUE(m_sim->Start()) << "cannot bind " << cfg.ip;
        // A fatal assertion leaves only this helper, not the test that called it, which is why
        // callers check m_handle again after Open.
        qxe2e::OpenOnlyListedSensor(cfg.ip, m_handle);
    }
    void TearDown() override {
        // The switch is an environment variable of the whole process, so it is cleared here, where
        // a test stopped by a fatal assertion still passes. Left set, it would let a later test
        // load sensor code.
        unsetenv("QXLV_LOAD_SENSOR_CODE");
        qxe2e::CloseLaserSensorAndLibrary(m_handle);
        if (m_sim) m_sim->Stop();
    }
    // What the library writes to stderr while fn runs.
    template <class Fn>
    std::string Stderr(Fn&& fn) {
        // Pushes out text buffered earlier, so that it goes to the old stderr and not into the
        // captured file.
        fflush(stderr);
        const std::string file = m_dir.path + "/stderr.txt";
        const int saved = dup(2);
        FILE* f = fopen(file.c_str(), "w");
        // Redirects descriptor 2 itself rather than the stream object, so writes made from inside
        // the shared library land in the file too. The copy in saved keeps the original target
        // open for the way back.
        dup2(fileno(f), 2);
        fn();
        // This flush has to come before descriptor 2 is restored, or the tail of fn's output would
        // miss the file.
        fflush(stderr);
        dup2(saved, 2);
        close(saved);
        fclose(f);
        std::ifstream in(file);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Declared first and so destroyed last, after the simulator. The stderr capture and the Result
    // folder of the debug test both lie under its path.
    qxe2e::CQxWorkDir m_dir{"qxlv-algo"};
    std::unique_ptr<qxsim::SimSensor> m_sim;
    void* m_handle = nullptr;
};

TEST_F(AlgoServices, LibraryImageStoredReadBackAndLoadedOnlyWhenSwitchedOn) {
    Open(2);
    ASSERT_NE(m_handle, nullptr);
    std::ifstream in(std::string(QX_ALGO_STUB_DIR) + "/QxStubAIPackage.so", std::ios::binary);
    const std::vector<uint8_t> image(std::istreambuf_iterator<char>(in), {});
    // An image file that cannot be opened yields an empty vector, which this check stops before
    // anything is written to the sensor.
    ASSERT_GT(image.size(), 1000u);

    void* p = nullptr;
    ASSERT_EQ(QxLv_QueryInterface(50002, &p), 0);
    auto* factory = static_cast<IQxEyeAlgoFactory*>(p);
    auto* device = static_cast<IQxDevice*>(QxLv_QueryHandle(m_handle));
    ASSERT_NE(device, nullptr);
    IQxEyeProductDataWriter* writer = nullptr;
    ASSERT_EQ(factory->CreateProductDataWriter(&writer), 0);
    ASSERT_EQ(writer->AttachDevice(device), 0);
    SQxEyeInnerAlgoLibInfo info{};
    std::snprintf(info.szName, sizeof info.szName, "stubpkg");
    // 33 bytes are the 32 hex characters of an MD5 plus the terminating zero.
    std::memcpy(info.szMD5, qxsim::SimMD5(image.data(), image.size()).c_str(), 33);
    ASSERT_EQ(writer->WriteInnerLib(info, image.data(), uint32_t(image.size()), 0, 0, nullptr), 0);
    writer->DetachDevice();
    writer->Release();

    IQxEyeProductDataReader* reader = nullptr;
    ASSERT_EQ(factory->CreateProductDataReader(&reader), 0);
    ASSERT_EQ(reader->AttachDevice(device), 0);
    uint32_t length = 0;
    // The first call passes no buffer and only fetches the stored length; the second fills a
    // buffer of exactly that size.
    ASSERT_EQ(reader->ReadInnerLib("stubpkg", nullptr, length), 0);
    ASSERT_EQ(length, image.size());
    std::vector<uint8_t> back(length);
    ASSERT_EQ(reader->ReadInnerLib("stubpkg", back.data(), length), 0);  // digest checked
    EXPECT_EQ(back, image);
    reader->DetachDevice();
    reader->Release();
    device->Release();
    factory->Release();

    void* obj = nullptr;
    int rc = 0;
    // The switch is still unset here, so the image that was just stored and read back must be
    // refused, with the reason on stderr.
    const std::string log = Stderr([&] { rc = QxLv_QueryAIObject(m_handle, "stubpkg", &obj); });
    EXPECT_EQ(rc, keErrorCode_AlgoLoadFailed);
    EXPECT_EQ(obj, nullptr);
    EXPECT_NE(log.find("Sensor Code Is Switched Off"), std::string::npos) << log;

    // Set after the refusal, on the same open handle: the load below succeeds only if the switch
    // is looked up again at each request.
    setenv("QXLV_LOAD_SENSOR_CODE", "1", 1);
    char block[64] = {};
    ASSERT_EQ(QxLv_QueryAIObjectEx(m_handle, "stubpkg", &obj, block), 0);
    auto* ai = static_cast<IQxStubAIObject*>(obj);
    const int32_t v[4] = {10, 20, 30, -18};
    // 10 + 20 + 30 - 18 = 42, worked out by code that came from the sensor's flash, so a non-null
    // pointer alone does not pass.
    EXPECT_EQ(ai->Sum(v, 4), 42);
    double params[8];
    // Copied out because a char array need not be aligned for double; the 64 bytes hold 8 doubles.
    std::memcpy(params, block, sizeof params);
    EXPECT_EQ(params[0], 1.0);  // made by QxCreateAIObject
    ai->Delete();
    // The switch is still on, so this refusal comes from the name with its path step.
    EXPECT_EQ(QxLv_QueryAIObject(m_handle, "../stubpkg", &obj), keErrorCode_AlgoLoadFailed);
}

// Shared by the library's callback, which fills it, and the test, which polls it; lock guards
// byFrame. It lives on the test's stack, so detection must stop before it goes out of scope.
struct SQxLines {
    std::mutex lock;
    std::map<uint64_t, std::vector<SQxLv3DPosition>> byFrame;
};

int OnLine(EQxResultDataType type, SQxLaserLineData* line, void* user) {
    auto* c = static_cast<SQxLines*>(user);
    if (type != keResultDataType_Position || !line || !line->p3DPoints) return 0;
    auto* p = static_cast<const SQxLv3DPosition*>(line->p3DPoints);
    std::lock_guard<std::mutex> lk(c->lock);
    // Copies the points, so the test does not rely on the line's buffer after the callback
    // returns. A frame index delivered twice replaces the earlier copy and counts once.
    c->byFrame[line->nFrameIndex].assign(p, p + line->nPointCount);
    return 0;
}

// Waits up to 10 s for n lines.
void WaitForLines(SQxLines& lines, size_t n) {
    // The lock is taken anew for each poll, leaving the callback room to store lines in between. A
    // timeout is not reported here; the callers' later checks have to notice missing lines.
    qxtest::WaitUntil(
        [&] {
            std::lock_guard<std::mutex> lk(lines.lock);
            return lines.byFrame.size() >= n;
        },
        10000);
}

// The box of the belt scene: 40 mm wide (|y| <= 20), 30 mm high (z 500 ->
// 470), under the line in frames 64..191 of every 256. With 1 mm of travel
// per line its volume is 40 x 30 x 128 = 153600 mm^3; the meter must find it
// within 1 % (the band ends and the box's edges fall between points).
TEST_F(AlgoServices, IntegralMeterMeasuresTheBoxScene) {
    Open(3, 2000, 1024);
    ASSERT_NE(m_handle, nullptr);
    ASSERT_EQ(QxLv_BeginDetectLaser(m_handle), 0);
    SQxLines lines;
    ASSERT_EQ(QxLv_StartAutoDetectEx(m_handle, keResultDataType_Position, 0, OnLine, &lines), 0);
    WaitForLines(lines, 300);
    ASSERT_EQ(QxLv_StopAutoDetect(m_handle), 0);
    std::lock_guard<std::mutex> lk(lines.lock);
    ASSERT_FALSE(lines.byFrame.empty());
    // Rounds up to a multiple of 256: frame 0 stays 0, frame 1 becomes 256.
    const uint64_t first = (lines.byFrame.begin()->first + 255) / 256 * 256;  // one whole period of the scene
    void* p = nullptr;
    ASSERT_EQ(QxLv_QueryInterface(50001, &p), 0);
    auto* meter = static_cast<IQxLaserLineIntegralMeter*>(p);
    // The belt level is the zero height, so the box top at 470 counts as 30 mm. The band of -90 to
    // 90 is wider than the box, whose sides lie at -20 and 20.
    meter->SettingBasicHeight(500);
    meter->SettingRangeY(-90, 90);
    meter->ResetStreamVolume(0);
    double volume = 0;
    for (uint64_t f = first; f < first + 256; ++f) {
        auto it = lines.byFrame.find(f);
        // One lost box line would take away 40 x 30 x 1 = 1200 mm^3, which still fits the
        // tolerance of 1536, so gaps are caught here and not by the final comparison.
        ASSERT_NE(it, lines.byFrame.end()) << "frame " << f << " missing";
        // The meter returns the running total, so the value kept from the last line is the volume
        // of the whole period.
        volume = meter->UpdateLineData(it->second.data(), int(it->second.size()), 1.0);
    }
    meter->Release();
    EXPECT_NEAR(volume, 153600.0, 1536.0);
}

TEST_F(AlgoServices, DebugSwitchTurnsOnLaserDataSaving) {
    Open(4, 500, 64);
    ASSERT_NE(m_handle, nullptr);
    void* p = nullptr;
    ASSERT_EQ(QxLv_QueryInterface(50000, &p), 0);
    auto* profile = static_cast<IQxDebugProfile*>(p);
    EXPECT_FALSE(profile->IsEnableSaveLaserData());
    // Switched on before detection starts, so that the lines of this run are recorded.
    profile->EnableSaveLaserData(1);
    ASSERT_EQ(QxLv_BeginDetectLaser(m_handle), 0);
    SQxLines lines;
    ASSERT_EQ(QxLv_StartAutoDetectEx(m_handle, keResultDataType_Position, 0, OnLine, &lines), 0);
    WaitForLines(lines, 20);
    ASSERT_EQ(QxLv_StopAutoDetect(m_handle), 0);
    const std::filesystem::path dir = std::filesystem::path(m_dir.path) / "Result";
    const char* files[] = {"ROI.txt", "QMatrix.xml", "TimeStamp.txt", "LaserData.txt"};
    // The files are written by a worker and may appear after the stop call has returned, hence the
    // polling.
    const bool all = qxtest::WaitUntil(
        [&] {
            return std::all_of(std::begin(files), std::end(files),
                               [&](const char* f) { return std::filesystem::exists(dir / f); });
        },
        10000);
    ASSERT_TRUE(all) << "the saved files did not appear in " << dir;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the worker finishes the last file
    std::ifstream in(dir / "LaserData.txt");
    std::string first;
    std::getline(in, first);
    // Fatal, because substr(8) below throws on a shorter line. The prefix is 8 characters long, so
    // the number starts right behind it.
    ASSERT_EQ(first.rfind("LineNum:", 0), 0u) << first;
    EXPECT_GE(std::stoi(first.substr(8)), 20);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line.rfind("ScanSpeed:", 0), 0u);
    profile->EnableSaveLaserData(0);
}

TEST_F(AlgoServices, ObjectTableAndGuards) {
    // A non-null marker, so that the null check below proves the failed call cleared the pointer.
    void* p = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(QxLv_QueryInterface(50000, nullptr), keErrorCode_InvalidParam);
    EXPECT_EQ(QxLv_QueryInterface(50000, &p), keErrorCode_NotSupported);  // no test factory before QxLv_Init
    EXPECT_EQ(p, nullptr);
    void* untouched = nullptr;
    EXPECT_EQ(QxLv_QueryInterface(49999, &untouched), keErrorCode_NotSupported);
    EXPECT_EQ(untouched, nullptr);
    EXPECT_EQ(QxLv_QueryInterface(50005, &p), keErrorCode_NotSupported);  // needs QxLv_Init
    Open(5);
    ASSERT_NE(m_handle, nullptr);
    void* a = nullptr;
    void* b = nullptr;
    ASSERT_EQ(QxLv_QueryInterface(50005, &a), 0);
    ASSERT_EQ(QxLv_QueryInterface(50005, &b), 0);
    EXPECT_EQ(a, b);  // the same pool, one reference each
    static_cast<IQxUnknown*>(a)->Release();
    static_cast<IQxUnknown*>(b)->Release();
    // 50003 is left out because its object is ended with delete, not Release.
    for (int id : {50001, 50002, 50004, 50006, 50007, 50008, 50009}) {
        void* o = nullptr;
        ASSERT_EQ(QxLv_QueryInterface(id, &o), 0) << id;
        static_cast<IQxUnknown*>(o)->Release();
    }
    void* info = nullptr;
    ASSERT_EQ(QxLv_QueryInterface(50003, &info), 0);
    delete static_cast<IQxLumoInfoInterface*>(info);
    EXPECT_EQ(QxLv_ResetDevice(m_handle), keErrorCode_NotSupported);
    EXPECT_EQ(QxLv_ResetDevice(nullptr), keErrorCode_NullHandle);
    EXPECT_EQ(QxLv_SysIdleProc(), 0);
    EXPECT_EQ(QxLv_QueryAlgoCore(m_handle, 0), nullptr);
    QxLv_SetLogLevel(3, 0);
    // Preset to a value other than -1, so the check shows that the call wrote the mark for no
    // record. The null matrix pointer is accepted.
    int index = 7;
    double range[2] = {};
    EXPECT_EQ(QxLv_ReadMultiDevData(m_handle, &index, nullptr, range), 0);
    EXPECT_EQ(index, -1);
    EXPECT_EQ(range[0], -999999999999.0);
    EXPECT_EQ(QxLv_SendDataToPeta(m_handle, nullptr, -1), keErrorCode_InvalidParam);
    EXPECT_EQ(QxLv_SendCustomDataToPS(m_handle, nullptr, 5), keErrorCode_NullParam);
}

}  // namespace

namespace {
// A control board of the stand-in board plug-in (boards cannot run here):
// its id, name and multi-device record through the board's interfaces.
TEST(AlgoServicesBoard, IdentityAndMultiDeviceDataOfABoard) {
    const std::string lib = QX_LIB_PATH;
    // Replaces the library's file name with plugins: /a/b/x.so gives /a/b/plugins. It is set
    // before QxLv_Init so that the library finds it from the start.
    setenv("QXLV_PLUGIN_DIR", (lib.substr(0, lib.rfind('/')) + "/plugins").c_str(), 1);
    int init = 3;
    ASSERT_EQ(QxLv_Init(&init), 0);
    ASSERT_EQ(QxLv_ResearchDevice(0x1), 0);
    // Goes in as the capacity of the array and comes back as the number of devices found.
    int count = 8;
    std::vector<SQxLvNubraInfo> found(8);
    ASSERT_EQ(QxLv_GetNubraDeviceInfo(found.data(), &count), 0);
    const SQxLvNubraInfo* board = nullptr;
    for (int i = 0; i < count; ++i)
        if (strcmp(found[size_t(i)].szKey, "NUBRA-STUB") == 0) board = &found[size_t(i)];
    ASSERT_NE(board, nullptr);
    int err = 1;
    SQxLvOpenDeviceParam open;
    open.nResolutionIndex = 1;
    void* h = QxLv_OpenDevice(board, &open, &err);
    ASSERT_NE(h, nullptr) << err;
    EXPECT_EQ(QxLv_SetDeviceID(h, "BOARD-0123456789-TAIL"), 0);
    const std::string longName(40, 'n');
    EXPECT_EQ(QxLv_RenameDeviceName(h, longName.c_str()), 0);
    SQxLvNubraDeviceInfoEx info{};
    // Filled in before the call, since the pointer is cast to the plain info type and only this
    // field tells the library how large the structure is.
    info.nSize = 736;
    ASSERT_EQ(QxLv_GetDeviceInfo(h, reinterpret_cast<SQxLvNubraInfo*>(&info)), 0);
    EXPECT_STREQ(info.szDeviceID, "BOARD-0123456789");           // 16 bytes kept
    EXPECT_EQ(std::string(info.szModel), std::string(32, 'n'));  // 32 bytes passed
    // Erased block: nothing stored.
    int index = 5;
    double t[3][4] = {}, range[2] = {};
    ASSERT_EQ(QxLv_ReadMultiDevData(h, &index, t, range), 0);
    EXPECT_EQ(index, -1);
    double w[3][4] = {{1, 0, 0, 10}, {0, 1, 0, 20}, {0, 0, 1, 30}};
    double wr[2] = {-5, 5};
    ASSERT_EQ(QxLv_WriteMultiDevData(h, 2, w, wr), 0);
    ASSERT_EQ(QxLv_WriteMultiDevOrder(h, 7), 0);
    // Read after the order was written too, so index 2 also shows that storing the order leaves
    // the record intact.
    ASSERT_EQ(QxLv_ReadMultiDevData(h, &index, t, range), 0);
    EXPECT_EQ(index, 2);
    // The last of the twelve matrix values, so a copy cut short would show.
    EXPECT_EQ(t[2][3], 30.0);
    EXPECT_NE(range[0], -5.0);  // a board keeps its stored range
    int order = 0;
    ASSERT_EQ(QxLv_ReadMultiDevOrder(h, &order), 0);
    EXPECT_EQ(order, 7);
    EXPECT_EQ(QxLv_CloseDevice(h), 0);
    QxLv_Destroy();
    unsetenv("QXLV_PLUGIN_DIR");
}
}  // namespace
