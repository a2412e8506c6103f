// A sensor that drops out mid-stream comes back by itself, through the public
// header only: the simulated sensor runs as a process of its own (qxlv-sim),
// which is killed and started again on the same address, or frozen (SIGSTOP)
// and resumed. The online check is on without being asked for; the library's
// clock runs 20 times faster (QXLV_TIME_SCALE), so its 3 s heartbeat and
// reconnect periods take 150 ms here.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "E2EUtil.h"
#include "QxLvDetect.h"

namespace {
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kTimeScale = 20;
constexpr auto kPeriod = std::chrono::milliseconds(3000 / kTimeScale);  // heartbeat and reconnect period
constexpr auto kSlack = 1500ms;                                         // a loaded machine's delays

// qxlv-sim as a child process on one loopback address.
class CSimProcess {
public:
    explicit CSimProcess(std::string ip) : m_ip(std::move(ip)) {}
    ~CSimProcess() { Kill(); }
    // Started and accepting connections; false when the address is taken.
    bool Start() {
        Kill();
        m_pid = fork();
        if (m_pid == 0) {
            if (freopen("/dev/null", "w", stdout)) {
            }
            execl(QX_SIM_PATH, "qxlv-sim", "--ip", m_ip.c_str(), "--rate", "200", "--points", "64", nullptr);
            _exit(127);
        }
        for (auto end = Clock::now() + 10s; Clock::now() < end; std::this_thread::sleep_for(5ms)) {
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                return false;
            }
            if (Accepts()) return true;
        }
        return false;
    }
    void Kill() {
        if (m_pid <= 0) return;
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }
    void Signal(int sig) { kill(m_pid, sig); }
    const std::string& Ip() const { return m_ip; }

private:
    bool Accepts() const {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(6679);
        inet_pton(AF_INET, m_ip.c_str(), &a.sin_addr);
        const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        close(fd);
        return ok;
    }
    std::string m_ip;
    pid_t m_pid = -1;
};

// Statuses and lines as the callbacks report them.
struct SLog {
    std::mutex m;
    std::condition_variable cv;
    std::vector<int> statuses;
    int lines = 0;
    // Waits for status after position `after` of the list; its position, or -1.
    int WaitStatus(int status, size_t after, Clock::duration limit) {
        std::unique_lock<std::mutex> lk(m);
        int at = -1;
        cv.wait_for(lk, limit, [&] {
            for (size_t i = after; i < statuses.size(); ++i)
                if (statuses[i] == status) return (at = int(i)) >= 0;
            return false;
        });
        return at;
    }
    bool WaitLines(int n, Clock::duration limit) {
        std::unique_lock<std::mutex> lk(m);
        return cv.wait_for(lk, limit, [&] { return lines >= n; });
    }
    size_t Statuses() {
        std::lock_guard<std::mutex> lk(m);
        return statuses.size();
    }
    int Count(int status, size_t after = 0) {
        std::lock_guard<std::mutex> lk(m);
        return int(std::count(statuses.begin() + long(std::min(after, statuses.size())), statuses.end(), status));
    }
    std::string Text() {
        std::lock_guard<std::mutex> lk(m);
        std::string t = "statuses:";
        for (int s : statuses) t += " " + std::to_string(s);
        return t;
    }
    int Lines() {
        std::lock_guard<std::mutex> lk(m);
        return lines;
    }
};

int OnStatus(EQxDeviceWorkStatus status, void* user) {
    auto* log = static_cast<SLog*>(user);
    std::lock_guard<std::mutex> lk(log->m);
    log->statuses.push_back(int(status));
    log->cv.notify_all();
    return 0;
}

int OnLine(EQxResultDataType, SQxLaserLineData* line, void* user) {
    auto* log = static_cast<SLog*>(user);
    std::lock_guard<std::mutex> lk(log->m);
    if (line && line->nPointCount > 0) ++log->lines;
    log->cv.notify_all();
    return 0;
}

class ReconnectE2E : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("QXLV_TIME_SCALE", std::to_string(kTimeScale).c_str(), 1);
        unsetenv("QXLV_ONLINE_CHECK");  // on by default
        // An address of 127.89.0.0/16 from the process id, moved on while
        // taken, so runs from other build trees at the same time never meet.
        for (uint32_t attempt = 0; attempt < 32 && !m_sim; ++attempt) {
            const uint32_t n = (uint32_t(getpid()) * 7u + attempt) % (250u * 250u);
            auto sim = std::make_unique<CSimProcess>("127.89." + std::to_string(1 + n / 250) + "." +
                                                     std::to_string(1 + n % 250));
            if (sim->Start()) m_sim = std::move(sim);
        }
        ASSERT_TRUE(m_sim) << "no free loopback address";
        ASSERT_NO_FATAL_FAILURE(qxe2e::OpenOnlyListedSensor(m_sim->Ip(), m_handle));
        ASSERT_EQ(QxLv_SetDeviceStatusNotify(m_handle, OnStatus, &m_log), 0);
        ASSERT_EQ(QxLv_BeginDetectLaser(m_handle), 0);
        ASSERT_EQ(QxLv_StartAutoDetectEx(m_handle, keResultDataType_Position, 0, OnLine, &m_log), 0);
        ASSERT_TRUE(m_log.WaitLines(5, 5s)) << "no lines before the drop";
    }
    void TearDown() override {
        qxe2e::CloseLaserSensorAndLibrary(m_handle);
        m_sim.reset();
        unsetenv("QXLV_TIME_SCALE");
    }
    bool AutoDetecting() {
        int err = 1;
        const uint8_t on = QxLv_IsAutoDetecting(m_handle, &err);
        EXPECT_EQ(err, 0);
        return on != 0;
    }

    qxe2e::CQxWorkDir m_dir{"qxlv-reconnect"};
    std::unique_ptr<CSimProcess> m_sim;
    void* m_handle = nullptr;
    SLog m_log;
};

// Killed mid-stream and started again: offline at once (its connection
// closes), online again within a reconnect period of its return, and, as
// the new sensor does not stream, the end of the detection is reported
// (stopped, then finished) instead of a silence. A new start delivers lines.
TEST_F(ReconnectE2E, ConcurrencyKilledSensorComesBackAndTheDetectionEnds) {
    m_sim->Signal(SIGKILL);
    ASSERT_GE(m_log.WaitStatus(keDeviceWorkStatus_Offline, 0, 3 * kPeriod + kSlack), 0);
    m_sim->Kill();
    std::this_thread::sleep_for(2 * kPeriod);  // reconnects that find nobody
    const size_t back = m_log.Statuses();
    ASSERT_TRUE(m_sim->Start());
    const int online = m_log.WaitStatus(keDeviceWorkStatus_Online, back, kPeriod + kSlack);
    ASSERT_GE(online, 0);
    const int stopped = m_log.WaitStatus(keDeviceWorkStatus_AutoDetectStopped, size_t(online), kSlack);
    ASSERT_GE(stopped, 0) << m_log.Text();
    EXPECT_GE(m_log.WaitStatus(keDeviceWorkStatus_AutoDetectFinished, size_t(stopped), kSlack), 0);
    EXPECT_EQ(m_log.Count(keDeviceWorkStatus_Offline), 1) << "one drop, one offline report";
    EXPECT_FALSE(AutoDetecting());
    const int before = m_log.Lines();
    ASSERT_EQ(QxLv_StartAutoDetectEx(m_handle, keResultDataType_Position, 0, OnLine, &m_log), 0);
    EXPECT_TRUE(m_log.WaitLines(before + 5, 5s)) << "no lines after the new start";
}

// Frozen for longer than three heartbeats: offline after three unanswered
// heartbeats, and not online again while it stays frozen although its
// connections are still taken; once resumed it is online within a reconnect
// period and, as it still streams, the lines go on without a new start.
TEST_F(ReconnectE2E, ConcurrencyFrozenSensorComesBackAndStreamsOn) {
    m_sim->Signal(SIGSTOP);
    ASSERT_GE(m_log.WaitStatus(keDeviceWorkStatus_Offline, 0, 4 * kPeriod + kSlack), 0);
    const size_t offline = m_log.Statuses();
    std::this_thread::sleep_for(4 * kPeriod);  // reconnects reach a peer that does not answer
    EXPECT_EQ(m_log.Count(keDeviceWorkStatus_Online, offline), 0) << "online while frozen";
    const int before = m_log.Lines();
    m_sim->Signal(SIGCONT);
    ASSERT_GE(m_log.WaitStatus(keDeviceWorkStatus_Online, offline, kPeriod + kSlack), 0);
    EXPECT_TRUE(m_log.WaitLines(before + 5, 5s)) << "the stream did not go on";
    EXPECT_TRUE(AutoDetecting());
    EXPECT_EQ(m_log.Count(keDeviceWorkStatus_Offline), 1);
    EXPECT_EQ(m_log.Count(keDeviceWorkStatus_AutoDetectStopped), 0);
}

}  // namespace
