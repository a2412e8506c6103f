// Delivery of a logistics stream by the sensor device, with the real result
// blocks, against the simulated parcel program over loopback: work statuses
// on every line, the finishing line paired with its part's object results
// (which overtake the lines queued behind it), refused results, raw lines and
// object maps.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>

#include "blocks/QxLumoLaserBlockFactory.h"
#include "common/QxTestDeviceInfo.h"
#include "common/QxTestLog.h"
#include "common/QxTestWait.h"
#include "device/QxLumoResultBlock.h"
#include "device/QxXilinxLumoDevice.h"
#include "hardware/QxXilinxHardwareObjects.h"
#include "kernel/QxClock.h"
#include "sim/QxSimFeatures.h"
#include "sim/QxSimSensor.h"

namespace {

// One delivered block: "L" a laser line (status, objects, first object's
// part value), "R" a raw logistics line, "M" an object map.
struct SSeen {
    char kind;
    uint32_t status = 0, objects = 0, part = 0;
    bool operator==(const SSeen& o) const {
        return kind == o.kind && status == o.status && objects == o.objects && part == o.part;
    }
};
std::ostream& operator<<(std::ostream& o, const SSeen& s) {
    return o << s.kind << "{" << s.status << "," << s.objects << "," << s.part << "}";
}

class CRecorder : public IQxEyeDeviceDataCallBack {
public:
    void OnOutputSurface(IQxSurface*, IQxSurface*, const SQxOutputFrameProps&) override {}
    void OnOutputResultBlock(IQxDataBlock* block) override {
        SSeen s{'?'};
        if (auto* l = dynamic_cast<IQxLumoResultBlock*>(block)) {
            s.kind = 'L';
            CQxRef<IQxUnknown> a;
            if (l->QueryAdditionData(a.put()))
                if (auto* add = dynamic_cast<IQxLogisticsAdditionData*>(a.get())) {
                    s.status = add->GetWorkStatus();
                    int n = 0;
                    SQxLogisticsObjInfo* o = add->GetLogisticsResult(&n);
                    s.objects = uint32_t(n);
                    if (n) s.part = o[0].nValue0;
                }
        } else if (auto* r = dynamic_cast<IQxLogisticsLaserDataBlock*>(block)) {
            int n = 0;
            r->Query3DPoint(n);
            s = {'R', r->IsLastLine() ? 1u : 0u, uint32_t(n), r->GetPartIndex()};
        } else if (auto* m = dynamic_cast<IQxLogisticsObjInfoDataBlock*>(block)) {
            s = {'M', 0, 0, m->GetPartIndex()};
        }
        {
            std::lock_guard<std::mutex> g(m_lock);
            m_seen.push_back(s);
        }
        if (onDelivery) onDelivery();
    }
    std::vector<SSeen> WaitFor(size_t n) {
        for (int i = 0; i < 5000 && Count() < n; ++i) QxClock::SleepMs(1);
        QxClock::SleepMs(20);  // nothing more comes
        std::lock_guard<std::mutex> g(m_lock);
        return m_seen;
    }
    size_t Count() {
        std::lock_guard<std::mutex> g(m_lock);
        return m_seen.size();
    }

    std::function<void()> onDelivery;  // called on the processing thread after each block

private:
    std::mutex m_lock;
    std::vector<SSeen> m_seen;
};

class LogisticsDelivery : public ::testing::Test {
protected:
    void Start(const char* ip, uint32_t frameIdMode = 0) {
        qxsim::SimConfig cfg;
        cfg.ip = ip;
        cfg.rate = 0;
        cfg.points = 16;
        cfg.projectType = 2;
        sim = std::make_unique<qxsim::SimSensor>(cfg);
        ASSERT_TRUE(sim->Start());
        ASSERT_TRUE(sim->SetRegisterU32(qxsim::reg::FrameIdMode, frameIdMode));
        ASSERT_TRUE(QxCreateRandomMemPool(60.0, pool.put()));
        QxDeviceServices::SetHardwareFactory(QxGetXilinxHardwareFactory());
        QxInstallBlockFactory();
        SQxLvEyeDeviceInfoEx info = qxtest::LumotrixInfo(ip);
        ASSERT_TRUE(CQxXilinxLumoDevice::CreateInstance(nullptr, pool.get(), &info, &dev));
        ASSERT_EQ(dev->Open(nullptr), 0);
        ASSERT_EQ(dev->BeginGetAutoDetect(22, rec.get(), nullptr), 0);
    }
    void TearDown() override {
        if (dev) {
            dev->EndGetAutoDetect();
            dev->Release();
        }
        if (sim) sim->Stop();
        QxDeviceServices::SetHardwareFactory(nullptr);
    }
    void Send(const std::vector<qxsim::SimPush>& pushes) {
        for (const auto& p : pushes) ASSERT_TRUE(sim->Push(p.command, p.payload));
    }
    std::vector<qxsim::SimPush> Part(uint32_t part, uint32_t lines, bool result = true) {
        return qxsim::SimLogisticsPart(sim->Model(), parcel, part, lines, result);
    }

    const qxsim::SimParcel parcel{120, 60, 40, 0, 0, 0};
    std::unique_ptr<qxsim::SimSensor> sim;
    CQxRef<IQxRandomMemBlockPool> pool;
    CQxXilinxLumoDevice* dev = nullptr;
    std::unique_ptr<CRecorder> rec = std::make_unique<CRecorder>();
};

const SSeen kBegin{'L', 1}, kScan{'L', 2};
SSeen End(uint32_t objects, uint32_t part) { return {'L', 3, objects, part}; }

// Statuses 1, 2, ..., 3 per part, the part's objects on its last line, in
// every frame-id mode (mode 2 puts the part index into the frame word).
TEST_F(LogisticsDelivery, PartsEndWithTheirObjects) {
    const char* ips[] = {"127.137.1.1", "127.137.1.2", "127.137.1.3"};
    for (uint32_t mode : {0u, 1u, 2u}) {
        SCOPED_TRACE(mode);
        TearDown();
        dev = nullptr;
        rec = std::make_unique<CRecorder>();
        Start(ips[mode], mode);
        Send(Part(1, 3));
        Send(Part(2, 2));
        EXPECT_EQ(rec->WaitFor(5), (std::vector<SSeen>{kBegin, kScan, End(1, 1), kBegin, End(1, 2)}));
    }
}

// The result pushed after the next part's first lines still reaches the
// waiting line first; the next lines follow in order.
TEST_F(LogisticsDelivery, ResultsOvertakeQueuedLines) {
    Start("127.137.1.4");
    auto first = Part(1, 2);
    const qxsim::SimPush result = first.back();
    first.pop_back();
    Send(first);
    Send(Part(2, 3, false));
    ASSERT_EQ(rec->WaitFor(1).size(), 1u);  // the finished line waits
    Send({result});
    EXPECT_EQ(rec->WaitFor(4), (std::vector<SSeen>{kBegin, End(1, 1), kBegin, kScan}));
}

// A refused result still lets its line go (without objects); a result of a
// later part ends a waiting part without objects and is kept for its own;
// nothing else is lost.
TEST_F(LogisticsDelivery, RefusedAndMissingResultsLoseOnlyTheirObjects) {
    qxtest::CQxLogCapture log;
    Start("127.137.1.5");
    auto p1 = Part(1, 2);
    p1.back().payload.resize(p1.back().payload.size() - 1);  // last point cut
    Send(p1);
    auto p2 = Part(2, 2, false);
    Send(p2);
    Send(Part(3, 1));
    EXPECT_EQ(rec->WaitFor(5), (std::vector<SSeen>{kBegin, End(0, 0), kBegin, End(0, 0), End(1, 3)}));
    EXPECT_GE(log.Count("Logistics Result 1 Refused"), 1);
    EXPECT_EQ(dev->GetStreamCounters().nMalformed.load(), 1u);
}

TEST_F(LogisticsDelivery, RawLinesAndObjectMapsGoOutAsTheyCome) {
    Start("127.137.1.6", 2);
    Send(qxsim::SimLogisticsRawPart(sim->Model(), parcel, 4, 2));
    EXPECT_EQ(rec->WaitFor(3), (std::vector<SSeen>{{'R', 0, 16, 4}, {'R', 1, 16, 4}, {'M', 0, 0, 4}}));
}

// A receiver that stops the stream in the middle of a part and starts it
// again at once, before the processing thread has seen the stop: the new
// stream starts with no part open (its first line begins a part).
TEST_F(LogisticsDelivery, StreamRestartedFromTheReceiverStartsWithNoPartOpen) {
    Start("127.137.1.7");
    std::atomic<int> restarted{0};
    rec->onDelivery = [&] {
        if (restarted.load()) return;
        EXPECT_EQ(dev->EndGetAutoDetect(), 0);
        EXPECT_EQ(dev->BeginGetAutoDetect(22, rec.get(), nullptr), 0);
        restarted = 1;
    };
    Send({Part(1, 3).front()});
    ASSERT_EQ(rec->WaitFor(1).size(), 1u);
    ASSERT_TRUE(qxtest::WaitUntil([&] { return restarted.load() == 1; }, 10000));
    Send(Part(2, 2));
    EXPECT_EQ(rec->WaitFor(3), (std::vector<SSeen>{kBegin, kBegin, End(1, 2)}));
}

}  // namespace
