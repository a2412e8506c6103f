// The core exports end to end against simulated sensors found through the
// device list file: search, information, open, status callbacks across a
// heartbeat outage, image capture, close and tear-down; and open/close and
// init/destroy cycles that must leave no thread or descriptor behind (and,
// under the address sanitizer, no memory).
//
// The library reads two switches from the environment at QxLv_Init:
// QXLV_TIME_SCALE runs its clock faster (3 s heartbeats and reconnects take
// 150 ms here) and QXLV_ONLINE_CHECK=0/1 turns the online check and the
// automatic reconnect off or on (on by default; no exported function sets it).
#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "QxLvDetect.h"
#include "common/QxTestFiles.h"
#include "sim/QxSimSensor.h"

namespace {
using namespace std::chrono_literals;

// A temporary working directory holding "DeviceList.ini" with the addresses.
class CWorkDir : public qxtest::CQxWorkDir {
public:
    explicit CWorkDir(const std::vector<std::string>& ips) : CQxWorkDir("qxlv-core") {
        FILE* f = fopen("DeviceList.ini", "w");
        if (!f) return;
        fprintf(f, "[Global]\nDeviceCount=%zu\n", ips.size());
        for (size_t i = 0; i < ips.size(); ++i) fprintf(f, "Device%zu=%s\n", i, ips[i].c_str());
        fclose(f);
    }
};

// The simulator runs in this process: its own sockets (bound to the sensor
// ports 6679 and 6789) close on their own schedule and are not counted.
bool IsSimulatorSocket(int fd) {
    sockaddr_in a{};
    socklen_t n = sizeof a;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) != 0 || a.sin_family != AF_INET) return false;
    return ntohs(a.sin_port) == 6679 || ntohs(a.sin_port) == 6789;
}

size_t CountEntries(const char* dir, bool descriptors) {
    size_t n = 0;
    if (DIR* d = opendir(dir)) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.' && !(descriptors && IsSimulatorSocket(atoi(e->d_name)))) ++n;
        closedir(d);
    }
    return n;
}
size_t Threads() { return CountEntries("/proc/self/task", false); }
size_t Descriptors() { return CountEntries("/proc/self/fd", true); }

// Nothing of the library is left once the simulator has seen its last
// connection close: no thread, no descriptor beyond the baseline.
bool NothingLeft(const qxsim::SimSensor& sim, size_t threads, size_t fds) {
    return sim.Connections() == 0 && Threads() <= threads && Descriptors() <= fds;
}

// Threads end and sockets close asynchronously at the very end of a close;
// give them a moment before counting.
template <class Fn>
bool Eventually(Fn fn, std::chrono::milliseconds limit = 3000ms) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (!fn()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

struct SStatusLog {
    std::mutex m;
    std::condition_variable cv;
    std::vector<int> statuses;
    bool WaitFor(int status, size_t after, std::chrono::milliseconds limit) {
        std::unique_lock<std::mutex> lk(m);
        return cv.wait_for(lk, limit, [&] {
            for (size_t i = after; i < statuses.size(); ++i)
                if (statuses[i] == status) return true;
            return false;
        });
    }
    size_t Size() {
        std::lock_guard<std::mutex> lk(m);
        return statuses.size();
    }
};

int OnStatus(EQxDeviceWorkStatus status, void* user) {
    auto* log = static_cast<SStatusLog*>(user);
    std::lock_guard<std::mutex> lk(log->m);
    log->statuses.push_back(int(status));
    log->cv.notify_all();
    return 0;
}

struct SFrameLog {
    std::mutex m;
    std::condition_variable cv;
    int frames = 0, withImages = 0;
    uint32_t width = 0, height = 0;
    uint64_t checksum = 0;
};

int OnFrame(SQxLvImageData* left, SQxLvImageData* right, SQxLvImageData*, const SQxOutputFrameProps*, void* user) {
    auto* log = static_cast<SFrameLog*>(user);
    std::lock_guard<std::mutex> lk(log->m);
    ++log->frames;
    if (left && right && left->pData && right->pData && left->nSize > 0) {
        ++log->withImages;
        log->width = left->nWidth;
        log->height = left->nHeight;
        // Touch the whole record: it must be valid during the call.
        uint32_t sum = 0;
        for (uint32_t i = 0; i < left->nSize; ++i) sum += left->pData[i];
        log->checksum += sum;
    }
    log->cv.notify_all();
    return 0;
}

class CoreE2E : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("QXLV_TIME_SCALE", "20", 1);
        setenv("QXLV_ONLINE_CHECK", "1", 1);
    }
    void TearDown() override {
        QxLv_Destroy();
        m_dir.reset();
        unsetenv("QXLV_TIME_SCALE");
        unsetenv("QXLV_ONLINE_CHECK");
    }
    static qxsim::SimConfig Sim(const char* ip) {
        qxsim::SimConfig c;
        c.ip = ip;
        c.rate = 200;
        c.points = 256;
        c.images = true;
        return c;
    }
    // Starts the sensor, lists it in a temporary working directory, starts
    // the library and opens the sensor.
    void OpenOne(qxsim::SimSensor& sim, void*& h) {
        ASSERT_TRUE(sim.Start());
        m_dir = std::make_unique<CWorkDir>(std::vector<std::string>{sim.Ip()});
        int init = 3;
        ASSERT_EQ(QxLv_Init(&init), 0);
        std::vector<SQxLvNubraInfo> found = Search(1);
        ASSERT_EQ(found.size(), 1u);
        int err = 0;
        h = QxLv_OpenDevice(&found[0], nullptr, &err);
        ASSERT_NE(h, nullptr) << err;
    }
    // Searches the device list and returns the heads found, in list order.
    static std::vector<SQxLvNubraInfo> Search(size_t expected) {
        EXPECT_EQ(QxLv_ResearchDevice(0x10), 0);
        int count = 0;
        EXPECT_EQ(QxLv_GetNubraDeviceInfo(nullptr, &count), 0);
        EXPECT_EQ(size_t(count), expected);
        std::vector<SQxLvNubraInfo> found(std::max(count, 1));
        EXPECT_EQ(QxLv_GetNubraDeviceInfo(found.data(), &count), 0);
        found.resize(size_t(count));
        return found;
    }
    // A started sensor on a free address of 127.23.16.0 - 127.23.255.255.
    // The address comes from the process id and moves on while it is taken,
    // so runs of this suite from other build trees at the same time never
    // take each other's sensor address.
    static std::unique_ptr<qxsim::SimSensor> StartOnFreeAddress(uint32_t salt) {
        constexpr uint32_t kSpan = 240u * 256u;
        const uint32_t base = uint32_t(getpid()) * 131u + salt * 977u;
        for (uint32_t attempt = 0; attempt < 64; ++attempt) {
            const uint32_t n = (base + attempt) % kSpan + 16u * 256u;
            const std::string ip = "127.23." + std::to_string(n >> 8) + "." + std::to_string(n & 0xFF);
            auto sim = std::make_unique<qxsim::SimSensor>(Sim(ip.c_str()));
            if (sim->Start()) return sim;
        }
        return nullptr;
    }
    std::unique_ptr<CWorkDir> m_dir;
};
}  // namespace

TEST_F(CoreE2E, ConcurrencyTwoSensorsSearchOpenStatusCaptureClose) {
    qxsim::SimSensor a(Sim("127.23.0.2")), b(Sim("127.23.0.3"));
    ASSERT_TRUE(a.Start());
    ASSERT_TRUE(b.Start());
    CWorkDir dir({"127.23.0.2", "127.23.0.3"});
    int init = 3;
    ASSERT_EQ(QxLv_Init(&init), 0);

    std::vector<SQxLvNubraInfo> found = Search(2);
    ASSERT_EQ(found.size(), 2u);
    void* handles[2] = {};
    SStatusLog status[2];
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(found[i].eDeviceType, uint32_t(keDeviceType_Lumotrix));
        EXPECT_EQ(found[i].nSize, 1084u);  // a sensor's head keeps its record's size
        EXPECT_STREQ(found[i].szIP, i == 0 ? "127.23.0.2" : "127.23.0.3");
        int err = 1;
        handles[i] = QxLv_OpenDevice(&found[i], nullptr, &err);
        ASSERT_NE(handles[i], nullptr) << "open " << i << ": " << err;
        EXPECT_EQ(err, 0);
        SQxLvEyeDeviceInfoEx info{};
        info.nSize = 1084;
        ASSERT_EQ(QxLv_GetDeviceInfo(handles[i], reinterpret_cast<SQxLvNubraInfo*>(&info)), 0);
        EXPECT_EQ(info.nSize, 1084u);
        EXPECT_EQ(strncmp(info.szKey, found[i].szKey, sizeof info.szKey), 0);
        EXPECT_STREQ(info.szEthIP, found[i].szIP);
        ASSERT_EQ(QxLv_SetDeviceStatusNotify(handles[i], OnStatus, &status[i]), 0);
    }
    EXPECT_NE(handles[0], handles[1]);
    int open = 0;
    EXPECT_EQ(QxLv_GetAllOpenDevice(nullptr, &open), 0);
    EXPECT_EQ(open, 2);
    SQxLvNubraInfo heads[2]{};
    EXPECT_EQ(QxLv_GetAllOpenDevice(heads, &open), 0);
    EXPECT_EQ(heads[0].eDeviceType + heads[1].eDeviceType, 2u * keDeviceType_Lumotrix);

    // Online: heartbeats are answered over several check periods, so no
    // offline report arrives.
    std::this_thread::sleep_for(400ms);
    EXPECT_EQ(status[0].Size(), 0u);
    // Offline when sensor A stops answering heartbeats; B stays online.
    a.SetHeartbeatSilent(true);
    ASSERT_TRUE(status[0].WaitFor(keDeviceWorkStatus_Offline, 0, 8000ms));
    size_t mark = status[0].Size();
    // Online again after it recovers: the automatic reconnect brings it back.
    a.SetHeartbeatSilent(false);
    ASSERT_TRUE(status[0].WaitFor(keDeviceWorkStatus_Online, mark, 8000ms));
    {
        std::lock_guard<std::mutex> lk(status[1].m);
        for (int s : status[1].statuses) EXPECT_NE(s, keDeviceWorkStatus_Offline);
    }

    // Image capture on both sensors (the images themselves: ImageCapture below).
    SFrameLog frames[2];
    for (int i = 0; i < 2; ++i) ASSERT_EQ(QxLv_StartCapture(handles[i], OnFrame, &frames[i]), 0) << i;
    EXPECT_TRUE(Eventually([&] { return a.FramesSent() > 5 && b.FramesSent() > 5; }));
    EXPECT_EQ(QxLv_StartCapture(handles[0], OnFrame, &frames[0]), -79971);  // already capturing
    for (int i = 0; i < 2; ++i) EXPECT_EQ(QxLv_StopCapture(handles[i]), 0) << i;
    int after[2];
    for (int i = 0; i < 2; ++i) {
        std::lock_guard<std::mutex> lk(frames[i].m);
        after[i] = frames[i].frames;
    }
    std::this_thread::sleep_for(100ms);
    for (int i = 0; i < 2; ++i) {
        std::lock_guard<std::mutex> lk(frames[i].m);
        EXPECT_EQ(frames[i].frames, after[i]) << "no frame after the stop returned";
    }

    for (void* h : handles) EXPECT_EQ(QxLv_CloseDevice(h), 0);
    EXPECT_EQ(QxLv_GetAllOpenDevice(nullptr, &open), 0);
    EXPECT_EQ(open, 0);
    EXPECT_EQ(QxLv_CloseDevice(handles[0]), -79995);  // stale
    QxLv_Destroy();
}

// Destroy with open devices and a running capture closes them first.
TEST_F(CoreE2E, ConcurrencyDestroyWithOpenCapturingDevice) {
    qxsim::SimSensor a(Sim("127.23.0.4"));
    void* h = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenOne(a, h));
    SFrameLog frames;
    ASSERT_EQ(QxLv_StartCapture(h, OnFrame, &frames), 0);
    EXPECT_TRUE(Eventually([&] { return a.FramesSent() > 5; }));
    QxLv_Destroy();
    EXPECT_TRUE(Eventually([&] { return !a.Streaming(); }));  // the stream was stopped
    int n = frames.frames;
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(frames.frames, n);
}

// The image callback receives the left and right images of the stream.
TEST_F(CoreE2E, ConcurrencyImageCaptureDeliversImages) {
    qxsim::SimSensor a(Sim("127.23.0.5"));
    void* h = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenOne(a, h));
    SFrameLog frames;
    ASSERT_EQ(QxLv_StartCapture(h, OnFrame, &frames), 0);
    {
        std::unique_lock<std::mutex> lk(frames.m);
        EXPECT_TRUE(frames.cv.wait_for(lk, 30s, [&] { return frames.withImages >= 3; }))
            << frames.frames << " callbacks, " << frames.withImages << " with images, " << a.FramesSent()
            << " frames sent";
    }
    EXPECT_EQ(QxLv_StopCapture(h), 0);
    EXPECT_EQ(QxLv_CloseDevice(h), 0);
}

// 1,000 open/close cycles in ten shards of 100, each against its own
// simulated sensor, so that every shard stays short.
class CoreE2ECycles : public CoreE2E, public ::testing::WithParamInterface<int> {};

TEST_P(CoreE2ECycles, OpenCloseCyclesLeaveNothingBehind) {
    unsetenv("QXLV_ONLINE_CHECK");
    std::unique_ptr<qxsim::SimSensor> sim = StartOnFreeAddress(uint32_t(GetParam()));
    ASSERT_TRUE(sim) << "no free loopback address";
    qxsim::SimSensor& a = *sim;
    CWorkDir dir({a.Ip()});
    int init = 3;
    ASSERT_EQ(QxLv_Init(&init), 0);
    std::vector<SQxLvNubraInfo> found = Search(1);
    ASSERT_EQ(found.size(), 1u);
    ASSERT_TRUE(Eventually([&] { return a.Connections() == 0; }));
    const size_t threads = Threads(), fds = Descriptors();
    for (int i = 0; i < 100; ++i) {
        int err = 0;
        void* h = QxLv_OpenDevice(&found[0], nullptr, &err);
        ASSERT_NE(h, nullptr) << "cycle " << i << ": " << err;
        ASSERT_EQ(QxLv_CloseDevice(h), 0);
    }
    EXPECT_TRUE(Eventually([&] { return NothingLeft(a, threads, fds); }))
        << Threads() << " threads (" << threads << "), " << Descriptors() << " descriptors (" << fds << "), "
        << a.Connections() << " connections";
}
INSTANTIATE_TEST_SUITE_P(Shards, CoreE2ECycles, ::testing::Range(0, 10));

TEST_F(CoreE2E, InitDestroyCyclesLeaveNothingBehind) {
    std::unique_ptr<qxsim::SimSensor> sim = StartOnFreeAddress(100);
    ASSERT_TRUE(sim) << "no free loopback address";
    qxsim::SimSensor& a = *sim;
    CWorkDir dir({a.Ip()});
    const size_t threads = Threads(), fds = Descriptors();
    for (int i = 0; i < 100; ++i) {
        int init = i;
        ASSERT_EQ(QxLv_Init(&init), 0) << i;
        if (i % 10 == 0) {  // now and then with a search and an open device
            std::vector<SQxLvNubraInfo> found = Search(1);
            ASSERT_EQ(found.size(), 1u);
            int err = 0;
            ASSERT_NE(QxLv_OpenDevice(&found[0], nullptr, &err), nullptr) << err;
        }
        QxLv_Destroy();
    }
    EXPECT_TRUE(Eventually([&] { return NothingLeft(a, threads, fds); }))
        << Threads() << " threads (" << threads << "), " << Descriptors() << " descriptors (" << fds << "), "
        << a.Connections() << " connections";
}
