// The application's system and task threads against fake sensors held by
// its device manager: the end-of-scan protocol (stop signal -> status 9 and
// tools off; device's stop notice -> post-stop work and status 10), the
// online check and check task, and the reconnect of offline sensors every
// 3000 ms with at most one job per device. Runs on a 20x test clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/QxApplication.h"
#include "core/QxDeviceNotify.h"
#include "core/QxSDKAppHelper.h"
#include "device/QxLumotrixDeviceDefaults.h"
#include "kernel/QxClock.h"
#include "kernel/QxGlobalSetting.h"
#include "kernel/QxKernel.h"

namespace {
using namespace std::chrono_literals;
constexpr double kScale = 20.0;

// What happened, in order, across every fake of one test.
struct SEventLog {
    std::mutex m;
    std::condition_variable cv;
    std::vector<std::string> events;
    void Add(std::string e) {
        std::lock_guard<std::mutex> lk(m);
        events.push_back(std::move(e));
        cv.notify_all();
    }
    bool WaitFor(const std::string& e, std::chrono::milliseconds limit = 3000ms) {
        std::unique_lock<std::mutex> lk(m);
        return cv.wait_for(lk, limit, [&] { return std::find(events.begin(), events.end(), e) != events.end(); });
    }
    std::vector<std::string> Copy() {
        std::lock_guard<std::mutex> lk(m);
        return events;
    }
};

class CFakeSensor : public CQxLumotrixDeviceDefaults {
public:
    CFakeSensor(SEventLog& log, uint32_t type = keDeviceType_Lumotrix) : m_log(log), m_type(type) {}
    ~CFakeSensor() override {
        QxSafeRelease(&m_pSignal);
        QxSafeRelease(&m_pNotify);
    }
    uint32_t GetDeviceType() override { return m_type; }
    bool IsOpen() override { return true; }
    bool IsCallBackMode() override { return true; }
    int SetNotify(IQxDeviceNotify* n) override {
        std::lock_guard<std::mutex> lk(m_mutex);
        QxReplaceRef(m_pNotify, n);
        return 0;
    }
    void OnNotify(EQxDeviceWorkStatus status) override {
        m_log.Add("status " + std::to_string(int(status)));
        IQxDeviceNotify* n = nullptr;
        {
            std::lock_guard<std::mutex> lk(m_mutex);
            n = QxSafeAddRef(m_pNotify);
        }
        if (n) n->OnChangeStatus(this, status);
        QxSafeRelease(&n);
    }
    // A stream that hands out its stop signal, as the sensor's does.
    int BeginGetAutoDetect(uint32_t, IQxEyeDeviceDataCallBack*, IQxSignal** out) override {
        std::lock_guard<std::mutex> lk(m_mutex);
        QxSafeRelease(&m_pSignal);
        QxKernel::QxCreateSignal(&m_pSignal);
        *out = QxSafeAddRef(m_pSignal);
        m_bDetecting = true;
        return 0;
    }
    int EndGetAutoDetect() override {
        std::lock_guard<std::mutex> lk(m_mutex);
        m_bDetecting = false;
        return 0;
    }
    bool IsAutoDetecting() override { return m_bDetecting; }
    void EndScan() {  // the sensor's end-of-scan signal
        std::lock_guard<std::mutex> lk(m_mutex);
        if (m_pSignal) m_pSignal->Fire();
    }
    int PostEndAutoDetect() override {
        m_log.Add("post");
        return 0;
    }
    void SetNeedNotifyAutoStop(uint8_t on) override { m_nNeedNotify = on; }
    uint8_t IsNeedNotifyAutoStop() override { return m_nNeedNotify; }

    bool IsOnline() override { return m_bOnline; }
    bool CheckOnline() override {
        ++m_nCheckOnline;
        return m_bOnline;
    }
    void OnCheckTask() override { ++m_nCheckTask; }
    int Reconnect() override {
        int now = ++m_nInFlight;
        int seen = m_nMaxInFlight.load();
        while (now > seen && !m_nMaxInFlight.compare_exchange_weak(seen, now)) {
        }
        {
            std::lock_guard<std::mutex> lk(m_mutex);
            m_vecReconnectMs.push_back(QxClock::NowMs());
        }
        std::unique_lock<std::mutex> lk(m_mutex);
        m_cv.wait(lk, [&] { return !m_bHoldReconnect; });
        lk.unlock();
        --m_nInFlight;
        return keErrorCode_ConnectFailed;
    }
    void HoldReconnect(bool hold) {
        std::lock_guard<std::mutex> lk(m_mutex);
        m_bHoldReconnect = hold;
        m_cv.notify_all();
    }
    std::vector<uint64_t> ReconnectTimes() {
        std::lock_guard<std::mutex> lk(m_mutex);
        return m_vecReconnectMs;
    }

    std::atomic<bool> m_bOnline{true};
    std::atomic<int> m_nCheckOnline{0}, m_nCheckTask{0}, m_nInFlight{0}, m_nMaxInFlight{0};

private:
    SEventLog& m_log;
    uint32_t m_type;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    IQxSignal* m_pSignal = nullptr;
    IQxDeviceNotify* m_pNotify = nullptr;
    std::atomic<bool> m_bDetecting{false};
    std::atomic<uint8_t> m_nNeedNotify{0};
    bool m_bHoldReconnect = false;
    std::vector<uint64_t> m_vecReconnectMs;
};

class CFakeTool : public IQxDetect {
public:
    CFakeTool(SEventLog& log, std::string name) : m_log(log), m_name(std::move(name)) {}
    uint32_t GetDetectType() override { return 0; }
    void GetResolution(SQxVideoResolution&) override {}
    int Detect() override { return 0; }
    int EnableAutoDetect(bool on) override {
        m_log.Add(m_name + (on ? " on" : " off"));
        return 0;
    }
    bool IsAutoDetecting() override { return false; }
    int GetDetectResult(IQxDetectResult**) override { return 0; }
    void RegisterResultSink(IQxEyeDeviceSink*) override {}
    void UnRegisterResultSink() override { m_log.Add(m_name + " unsink"); }
    int QueryAlgo(IQxEyeAlgo**) override { return 0; }

private:
    SEventLog& m_log;
    std::string m_name;
};

class CNullCaptureCB : public IQxDataCaptureCallBack {
public:
    void OnCaptureSurface(IQxUnknown*, IQxSurfaceCollection*, const SQxOutputFrameProps&) override {}
    void OnCaptureResultData(IQxUnknown*, IQxDetectResult*) override {}
    void OnOutputUnknownData(IQxUnknown*, IQxDataBlock*) override {}
};

int RecordStatus(EQxDeviceWorkStatus status, void* user) {
    static_cast<SEventLog*>(user)->Add("callback " + std::to_string(int(status)));
    return 0;
}

class CoreThreadsConcurrency : public ::testing::Test {
protected:
    void SetUp() override {
        QxGlobalSetting::Reset();
        QxClock::SetSource(&m_clock);
        QxClock::SetTimeScale(kScale);
        ASSERT_EQ(QxSDKAppHelper::Init(3), 0);
        m_app = QxSDKAppHelper::GetApp();
        ASSERT_TRUE(m_app->QueryDeviceManager(&m_manager));
        ASSERT_TRUE(m_app->QueryDeviceCenter(&m_center));
        ASSERT_TRUE(m_app->QueryCaptureEngine(&m_engine));
    }
    void TearDown() override {
        QxSafeRelease(&m_engine);
        QxSafeRelease(&m_center);
        QxSafeRelease(&m_manager);
        QxSDKAppHelper::Destroy();
        EXPECT_EQ(QxKernel::GetInitCount(), 0);
        QxClock::SetSource(nullptr);
        QxClock::SetTimeScale(1.0);
        QxGlobalSetting::Reset();
    }
    CQxRef<CFakeSensor> AddSensor(uint32_t type = keDeviceType_Lumotrix) {
        CQxRef<CFakeSensor> s(new CFakeSensor(m_log, type));
        EXPECT_TRUE(m_manager->AddDevice(s.get(), ("FAKE-" + std::to_string(++m_nKeys)).c_str(), -1));
        return s;
    }
    // Starts detection on the device through the capture engine, which keeps
    // the device's stop signal for the system thread.
    void StartDetect(CFakeSensor* s) {
        CQxRef<CNullCaptureCB> cb(new CNullCaptureCB());
        IQxSignal* signal = nullptr;
        ASSERT_EQ(m_engine->StartDetect(s, keDetectType_Laser, cb.get(), &signal), 0);
        ASSERT_NE(signal, nullptr);
        signal->Release();
    }
    // Waits a span of the test clock.
    static void SleepScaledMs(uint32_t ms) { QxClock::SleepMs(ms); }

    CQxScaledClock m_clock{kScale};
    SEventLog m_log;
    CQxApplication* m_app = nullptr;
    IQxDeviceManager* m_manager = nullptr;
    CQxSDKDeviceCenter* m_center = nullptr;
    IQxDataCaptureEngine* m_engine = nullptr;
    int m_nKeys = 0;
};
}  // namespace

TEST_F(CoreThreadsConcurrency, EndOfScanStopsToolsThenReportsNineThenTen) {
    CQxRef<CFakeSensor> s = AddSensor();
    s->SetNotify(CQxRef<CQxDeviceNotify>(new CQxDeviceNotify(RecordStatus, &m_log)).get());
    void* h = m_center->CreateHandle(s.get());
    ASSERT_NE(h, nullptr);
    CQxRef<CFakeTool> laser(new CFakeTool(m_log, "laser")), circle(new CFakeTool(m_log, "circle"));
    ASSERT_EQ(m_center->LinkDevice(h, keDetectType_Laser, laser.get()), 0);
    ASSERT_EQ(m_center->LinkDevice(h, keDetectType_Circle, circle.get()), 0);
    StartDetect(s.get());

    s->EndScan();
    ASSERT_TRUE(m_log.WaitFor("circle unsink"));
    // The stop job sets the flag just after the last tool is off.
    for (int i = 0; i < 400 && s->IsNeedNotifyAutoStop() != 1; ++i) std::this_thread::sleep_for(5ms);
    EXPECT_EQ(s->IsNeedNotifyAutoStop(), 1);
    // The sensor stopped its swing motor and tells its listener.
    m_app->OnStopSignal(s.get());
    ASSERT_TRUE(m_log.WaitFor("callback 10"));
    // The flag is cleared just after status 10 went out.
    for (int i = 0; i < 400 && s->IsNeedNotifyAutoStop() != 0; ++i) std::this_thread::sleep_for(5ms);
    EXPECT_EQ(s->IsNeedNotifyAutoStop(), 0);
    const std::vector<std::string> want = {"status 9",      "callback 9", "laser off", "laser unsink", "circle off",
                                           "circle unsink", "post",       "status 10", "callback 10"};
    EXPECT_EQ(m_log.Copy(), want);
    // The signal was handed over once: no second status 9.
    SleepScaledMs(200);
    EXPECT_EQ(m_log.Copy().size(), want.size());
    EXPECT_EQ(laser->GetRefCount(), 2u);  // the handle still holds its tools
}

TEST_F(CoreThreadsConcurrency, StopNoticesWithoutHandleOrWithoutStopSignal) {
    // A stop signal of a device without a handle: status 9, no tools.
    CQxRef<CFakeSensor> lone = AddSensor();
    StartDetect(lone.get());
    lone->EndScan();
    ASSERT_TRUE(m_log.WaitFor("status 9"));
    // The device's stop notice without a stop signal before it: the post-stop
    // work runs, status 10 is not sent.
    CQxRef<CFakeSensor> other = AddSensor();
    m_app->OnStopSignal(other.get());
    ASSERT_TRUE(m_log.WaitFor("post"));
    SleepScaledMs(200);
    EXPECT_EQ(m_log.Copy(), (std::vector<std::string>{"status 9", "post"}));
}

TEST_F(CoreThreadsConcurrency, OnlineCheckAndCheckTaskFollowFlagAndDeviceType) {
    struct SCase {
        uint32_t type;
        bool flag;
        bool checkTask, checkOnline;
    } cases[] = {
        {keDeviceType_Lumotrix, false, true, false}, {keDeviceType_Lumotrix, true, true, true},
        {keDeviceType_Nubra, true, false, false},    {keDeviceType_Lumo, true, false, false},
        {keDeviceType_Tavix, true, false, false},    {keDeviceType_LumotrixVariant, true, false, false},
    };
    for (const SCase& c : cases) {
        QxGlobalSetting::GetSetting()->bOnlineCheck = c.flag;
        CQxRef<CFakeSensor> s = AddSensor(c.type);
        s->m_bOnline = false;
        SleepScaledMs(7000);  // two alive-check periods
        std::string what = "type " + std::to_string(c.type) + " flag " + std::to_string(c.flag);
        EXPECT_EQ(s->m_nCheckTask > 0, c.checkTask) << what;
        EXPECT_EQ(s->m_nCheckOnline > 0, c.checkOnline) << what;
        EXPECT_EQ(!s->ReconnectTimes().empty(), c.checkOnline) << what;
        QxGlobalSetting::GetSetting()->bOnlineCheck = 0;
        m_manager->RemoveDevice(s.get());
    }
}

TEST_F(CoreThreadsConcurrency, OfflineSensorReconnectsEvery3sWithOneJobAtATime) {
    QxGlobalSetting::GetSetting()->bOnlineCheck = 1;
    CQxRef<CFakeSensor> s = AddSensor();
    s->HoldReconnect(true);
    s->m_bOnline = false;
    // While a reconnect hangs, later checks start no second job.
    for (int i = 0; i < 400 && s->ReconnectTimes().empty(); ++i) std::this_thread::sleep_for(5ms);
    ASSERT_EQ(s->ReconnectTimes().size(), 1u);
    SleepScaledMs(10000);
    EXPECT_EQ(s->ReconnectTimes().size(), 1u);
    EXPECT_EQ(m_app->GetPendingJobCount(), 1u);
    s->HoldReconnect(false);
    // Once it returns, a sensor still offline gets a job about every 3000 ms.
    for (int i = 0; i < 1000 && s->ReconnectTimes().size() < 5; ++i) std::this_thread::sleep_for(5ms);
    std::vector<uint64_t> t = s->ReconnectTimes();
    ASSERT_GE(t.size(), 5u);
    // Job starts carry thread-start jitter; the checks behind them are 3000
    // ms apart.
    for (size_t i = 2; i < t.size(); ++i) EXPECT_GE(t[i] - t[i - 1], 2500u) << i;
    double mean = double(t.back() - t[1]) / double(t.size() - 2);
    EXPECT_GE(mean, 2950.0);
    EXPECT_LT(mean, 4500.0);
    EXPECT_EQ(s->m_nMaxInFlight.load(), 1);
    // An online sensor gets none.
    s->m_bOnline = true;
    SleepScaledMs(3500);
    size_t n = s->ReconnectTimes().size();
    SleepScaledMs(7000);
    EXPECT_EQ(s->ReconnectTimes().size(), n);
}

// Close waits for a reconnect job that is still connecting.
TEST_F(CoreThreadsConcurrency, DestroyWaitsForRunningReconnect) {
    QxGlobalSetting::GetSetting()->bOnlineCheck = 1;
    CQxRef<CFakeSensor> s = AddSensor();
    s->HoldReconnect(true);
    s->m_bOnline = false;
    for (int i = 0; i < 400 && s->ReconnectTimes().empty(); ++i) std::this_thread::sleep_for(5ms);
    ASSERT_EQ(s->m_nInFlight.load(), 1);
    std::atomic<bool> destroyed{false};
    std::thread t([&] {
        QxSafeRelease(&m_engine);
        QxSafeRelease(&m_center);
        QxSafeRelease(&m_manager);
        QxSDKAppHelper::Destroy();
        destroyed = true;
    });
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(destroyed.load());
    s->HoldReconnect(false);
    t.join();
    EXPECT_TRUE(destroyed.load());
    EXPECT_EQ(s->m_nInFlight.load(), 0);
    EXPECT_EQ(s->GetRefCount(), 1u);  // the job and the manager let go
}
