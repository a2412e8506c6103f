// The multi-device data source over fake sensors: reading the group from the
// sensors' storage, pairing frames by index, the bounded queues, one-by-one
// scans and the laser standard of the master.
#include <gtest/gtest.h>

#include <thread>

#include "MulDevFakes.h"
#include "kernel/QxMemBlock.h"
#include "kernel/QxClock.h"
#include "kernel/QxVerifyUtils.h"
#include "multidevice/QxMultiEyeSourceData.h"

namespace {

// Counts the scan-ended notices and ignores other states. The counter is atomic because tests poll
// it while the notice may come from another thread.
struct CNotify final : IQxMulDevNotify {
    std::atomic<int> ended{0};
    void OnChangeStatus(EQxMulDevWorkStatus s) override {
        if (s == keMulDevWorkStatus_ScanEnded) ++ended;
    }
};

// Builds a data source over fake sensors. The fixture keeps a reference to each sensor, so tests
// can drive and inspect them beside the source.
struct Group : ::testing::Test {
    std::vector<CFakeSensor*> sensors;
    IQxRandomMemBlockPool* pool = nullptr;
    CQxMultiEyeSourceData* src = nullptr;
    void SetUp() override { ASSERT_TRUE(QxCreateRandomMemPool(4.0, &pool)); }
    void TearDown() override {
        // The source goes first because it was built on the sensors and the pool; they are
        // released once it no longer needs them.
        QxSafeRelease(&src);
        for (auto*& s : sensors) QxSafeRelease(&s);
        QxSafeRelease(&pool);
    }
    // Creates one sensor for each record in the same order, so sensors[i] belongs to recs[i]
    // whatever order the source gives its pairs.
    bool Make(std::vector<std::optional<qxsim::MulDevRecord>> recs) {
        std::vector<IQxDevice*> devs;
        for (auto& r : recs) {
            sensors.push_back(new CFakeSensor(r));
            devs.push_back(sensors.back());
        }
        IQxMultiDataSource* s = nullptr;
        const bool ok = QxCreateMultiDetectLumoDataSource(pool, nullptr, nullptr, devs, &s);
        // Taken over before the result is judged, so TearDown also releases a source that came
        // back with a failure.
        src = static_cast<CQxMultiEyeSourceData*>(s);
        return ok && s;
    }
    IQxEvent* Event() {
        IQxEvent* e = nullptr;
        QxKernel::QxCreateEvent(&e, true, false);
        return e;
    }
};

TEST_F(Group, GroupIsReadFromTheSensorsStorage) {
    struct Case {
        const char* name;
        std::vector<std::optional<qxsim::MulDevRecord>> recs;
        bool made;
        int count;
    };
    // Index 0 marks the master. An unreadable record in first place refuses the group, while in
    // third place it merely leaves that sensor out, giving a count of 2.
    const std::vector<Case> cases = {
        {"one device", {Rec(0)}, false, 0},
        {"two masters", {Rec(0), Rec(0)}, false, 0},
        {"first without data", {std::nullopt, Rec(0)}, false, 0},
        {"index -1 first", {Rec(-1), Rec(0)}, false, 0},
        {"slave then master", {Rec(1), Rec(0)}, true, 2},
        {"master, slave, unreadable third", {Rec(0), Rec(1), std::nullopt}, true, 2},
    };
    for (const auto& c : cases) {
        // The fixture runs once for the whole test, so each case renews it by hand. TearDown nulls
        // the sensor pointers but keeps the entries, hence the clear.
        TearDown();
        sensors.clear();
        SetUp();
        EXPECT_EQ(Make(c.recs), c.made) << c.name;
        if (src) {
            EXPECT_EQ(src->GetDeviceCount(), c.count) << c.name;
        }
    }
}

TEST_F(Group, SensorWithoutOrderComesFirst) {
    // The master is listed first and has order 5, so a source that kept the list order would fail
    // the checks below.
    ASSERT_TRUE(Make({Rec(0, 5), Rec(1)}));
    // Pair order: the sensor without an order (-1) comes before the one with 5.
    ASSERT_EQ(src->BeginDetect(0), 0);
    // Both sensors need frame 0 in their queue before the pull can pair them.
    sensors[0]->Push(0, {10});
    sensors[1]->Push(0, {20});
    IQxDetectResult* r = nullptr;
    ASSERT_EQ(src->GetDetectResult(&r, nullptr), 0);
    auto* fused = static_cast<CQxLumoDetectMulDevLaserResult*>(r);
    ASSERT_EQ(fused->GetPairs().size(), 2u);
    EXPECT_EQ(fused->GetPairs()[0].nOrder, -1);
    EXPECT_EQ(fused->GetPairs()[0].pDevice, sensors[1]);
    EXPECT_EQ(fused->GetPairs()[1].nOrder, 5);
    EXPECT_EQ(fused->GetPairs()[1].bHasMatrix, 0);  // the master keeps its own frame
    QxSafeRelease(&r);
    EXPECT_EQ(src->EndDetect(), 0);
}

TEST_F(Group, PairingDropsOlderFramesAndSkipsAGap) {
    ASSERT_TRUE(Make({Rec(1), Rec(0)}));
    ASSERT_EQ(src->BeginDetect(0), 0);
    // Frames 0..2 pair; then sensor 0 jumps to 7.
    for (uint64_t f = 0; f < 3; ++f) sensors[0]->Push(f), sensors[1]->Push(f);
    IQxDetectResult* r = nullptr;
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(src->GetDetectResult(&r, nullptr), 0);
        QxSafeRelease(&r);
    }
    sensors[0]->Push(7);
    // Frame 7 ends up in both queues but is never delivered: the failed pull below has already
    // moved the expected index past it.
    sensors[1]->Push(3), sensors[1]->Push(7), sensors[1]->Push(8);
    EXPECT_EQ(src->GetDetectResult(&r, nullptr), -1);  // expected 3, sensor 0 has 7
    EXPECT_EQ(r, nullptr);
    EXPECT_EQ(src->GetDetectResult(&r, nullptr), -1);  // now expects 8: 7 is older and dropped
    sensors[0]->Push(8);
    ASSERT_EQ(src->GetDetectResult(&r, nullptr), 0);
    EXPECT_EQ(r->GetFrameIndex(), 0u);  // a fused line reports frame index 0
    EXPECT_EQ(static_cast<CQxLumoDetectMulDevLaserResult*>(r)->GetFrameIdx(), 8u);
    QxSafeRelease(&r);
    EXPECT_EQ(src->EndDetect(), 0);
}

TEST_F(Group, NoQueueGivesNothingNotAnEmptyLine) {
    ASSERT_TRUE(Make({Rec(1), Rec(0)}));
    IQxDetectResult* r = nullptr;
    // Without BeginDetect there are no queues. The pull has to fail and leave r null, in paired
    // mode and, further down, in single mode.
    EXPECT_EQ(src->GetDetectResult(&r, nullptr), -1);
    EXPECT_EQ(r, nullptr);
    src->SetMulDevType(keMultiDevType_Single);
    EXPECT_EQ(src->GetDetectResult(&r, nullptr), -1);
    EXPECT_EQ(r, nullptr);
}

TEST_F(Group, SilentSensorCannotGrowTheOtherQueues) {
    ASSERT_TRUE(Make({Rec(1), Rec(2), Rec(0)}));
    // The first limit is the number of frames a queue may hold, the second their age in
    // milliseconds.
    src->SetQueueLimits({8, 0});
    ASSERT_EQ(src->BeginDetect(0), 0);
    // The capture must exist before the pushes, since the drop messages are logged while they run.
    CLogLines log;
    for (uint64_t f = 0; f < 100; ++f) sensors[0]->Push(f), sensors[1]->Push(f);  // the master is silent
    auto depths = src->GetQueueDepths();
    ASSERT_EQ(depths.size(), 3u);
    EXPECT_EQ(depths[0], 8u);
    EXPECT_EQ(depths[1], 8u);
    EXPECT_EQ(depths[2], 0u);
    // Each of the two active sensors pushes 100 frames and keeps 8, which leaves 92 dropped for
    // each and 184 in all.
    EXPECT_EQ(src->GetDroppedFrames(), 2u * 92u);
    EXPECT_GE(log.Count("dropped frame", 2), 2);
    // A pull waiting on the silent master ends with the stop event.
    IQxEvent* stop = Event();
    std::thread t([&] { QxClock::SleepMs(30), stop->Set(); });
    IQxDetectResult* r = nullptr;
    EXPECT_EQ(src->GetDetectResult(&r, stop), -1);
    // The thread uses stop by reference, so it has to finish before the event is released.
    t.join();
    stop->Release();
    EXPECT_EQ(src->EndDetect(), 0);
}

TEST_F(Group, QueueAgeBoundDropsStaleFrames) {
    ASSERT_TRUE(Make({Rec(1), Rec(0)}));
    // The length limit of 1000 is far out of reach, so any drop in this test comes from the age
    // limit of 20 ms.
    src->SetQueueLimits({1000, 20});
    ASSERT_EQ(src->BeginDetect(0), 0);
    sensors[0]->Push(0);
    sensors[0]->Push(1);
    // Twice the age limit, so frames 0 and 1 are both stale when frame 2 arrives. One frame
    // remains and two count as dropped.
    QxClock::SleepMs(40);
    sensors[0]->Push(2);
    EXPECT_EQ(src->GetQueueDepths()[0], 1u);
    EXPECT_EQ(src->GetDroppedFrames(), 2u);
    EXPECT_EQ(src->EndDetect(), 0);
}

TEST_F(Group, OneByOneScanNotifiesOnceAndDeliversInOrder) {
    ASSERT_TRUE(Make({Rec(0), Rec(1), Rec(2)}));
    src->SetMulDevType(keMultiDevType_Single);
    src->SetMulStaticDevScanMode(keMultiStaticDevScanMode_OneByOne);
    auto* n = new CNotify();
    // The test keeps its own reference to n and releases it after EndDetect, so the counter can
    // still be read in between.
    src->SetNotify(n);
    ASSERT_EQ(src->BeginDetect(0), 0);
    EXPECT_EQ(sensors[0]->m_starts, 1);
    // In one-by-one mode the second sensor waits until the first one's signal fires.
    EXPECT_EQ(sensors[1]->m_starts, 0);
    sensors[0]->Push(0, {1});
    sensors[0]->Push(1, {1});
    sensors[0]->FireSignal();
    // The next start happens on another thread, so the test polls for it, for 200 times 5 ms or
    // about one second at most.
    for (int i = 0; i < 200 && sensors[1]->m_starts == 0; ++i) QxClock::SleepMs(5);
    ASSERT_EQ(sensors[1]->m_starts, 1);
    sensors[1]->Push(0, {2});
    // The first sensor's frames come before the second sensor's.
    std::vector<IQxDevice*> order;
    IQxDetectResult* r = nullptr;
    // No stop event is passed; the loop ends when the pull finds the queues empty and returns an
    // error, though the second scan is still open.
    while (src->GetDetectResult(&r, nullptr) == 0) {
        order.push_back(static_cast<CQxLumoDetectMulDevLaserResult*>(r)->GetDevice());
        QxSafeRelease(&r);
    }
    EXPECT_EQ(order, (std::vector<IQxDevice*>{sensors[0], sensors[0], sensors[1]}));
    // Two sensors have delivered, but the third has not been scanned, so the end must not be
    // announced yet.
    EXPECT_EQ(n->ended, 0);
    sensors[1]->FireSignal();
    for (int i = 0; i < 200 && sensors[2]->m_starts == 0; ++i) QxClock::SleepMs(5);
    sensors[2]->FireSignal();
    for (int i = 0; i < 200 && n->ended == 0; ++i) QxClock::SleepMs(5);
    // Leaves time for a wrong second notice to arrive; without the pause the check for exactly one
    // could pass too early.
    QxClock::SleepMs(30);
    EXPECT_EQ(n->ended, 1);
    EXPECT_EQ(src->EndDetect(), 0);
    n->Release();
}

TEST_F(Group, FailedNextStartEndsTheScanButKeepsTheQueues) {
    ASSERT_TRUE(Make({Rec(0), Rec(1), Rec(2)}));
    src->SetMulDevType(keMultiDevType_Single);
    auto* n = new CNotify();
    src->SetNotify(n);
    // Makes the second sensor refuse its start. The fake returns this code before it counts a
    // start.
    sensors[1]->m_beginCode = -79996;
    ASSERT_EQ(src->BeginDetect(0), 0);
    sensors[0]->Push(0);
    sensors[0]->FireSignal();
    for (int i = 0; i < 200 && n->ended == 0; ++i) QxClock::SleepMs(5);
    EXPECT_EQ(n->ended, 1);
    EXPECT_GE(sensors[0]->m_stops, 1);
    // The first sensor's frame is still there for the reader.
    IQxDetectResult* r = nullptr;
    EXPECT_EQ(src->GetDetectResult(&r, nullptr), 0);
    QxSafeRelease(&r);
    EXPECT_EQ(src->EndDetect(), 0);
    // Stopping removes the queues themselves, so the frame had to be read before EndDetect.
    EXPECT_TRUE(src->GetQueueDepths().empty());
    n->Release();
}

TEST_F(Group, ReferenceLineIsReadAsItsRecordAndChecked) {
    ASSERT_TRUE(Make({Rec(0), Rec(1)}));
    CFakeSensor* m = sensors[0];
    SQxReferenceLaserLine line{};
    // Neighbouring bytes differ, so a record copied from a shifted position would not compare
    // equal.
    for (int i = 0; i < 104; ++i) m->m_area1[i] = uint8_t(i);
    // Byte 104 holds the check over the 104 record bytes before it; GetRefrenceLine accepts the
    // record only when they agree.
    m->m_area1[104] = QxVerifyUtils::XORDataCheck(m->m_area1, 104);
    m->m_reportedLength = 1u << 30;  // an absurd stored length is not followed
    EXPECT_EQ(src->GetRefrenceLine(line), 0);
    EXPECT_EQ(std::memcmp(&line, m->m_area1, 104), 0);
    // One changed bit no longer matches the stored check, so the same record is refused.
    m->m_area1[3] ^= 1;
    EXPECT_EQ(src->GetRefrenceLine(line), -1);
    EXPECT_EQ(src->ClearLaserStandard(), 0);
    // This byte held the check value set above, so finding 0x01 shows that the clear reached the
    // sensor's storage.
    EXPECT_EQ(m->m_area1[104], 0x01);
    EXPECT_EQ(src->SetLaserThres(256), keErrorCode_ThresholdOutOfRange);
}

TEST_F(Group, ExternTriggerReachesMasterAndSlaves) {
    ASSERT_TRUE(Make({Rec(0), Rec(1)}));
    src->SwitchExternTrigger(keMultiDevWorkMode_FallingEdge);
    // The same work mode maps to 10 in paired mode and to 1 in single mode. The fake starts at -1,
    // so a match also proves that the call arrived.
    EXPECT_EQ(sensors[0]->m_trigger, 10);
    EXPECT_EQ(sensors[1]->m_trigger, 10);
    src->SetMulDevType(keMultiDevType_Single);
    src->SwitchExternTrigger(keMultiDevWorkMode_FallingEdge);
    EXPECT_EQ(sensors[0]->m_trigger, 1);
    EXPECT_EQ(sensors[1]->m_trigger, 1);
    // A marker address that is compared but never dereferenced. It shows that a failed QueryDevice
    // leaves the output pointer alone.
    IQxDevice* d = reinterpret_cast<IQxDevice*>(1);
    EXPECT_FALSE(src->QueryDevice(-1, &d));
    // The group has two devices, so 2 is the first index past the end.
    EXPECT_FALSE(src->QueryDevice(2, &d));
    EXPECT_EQ(d, reinterpret_cast<IQxDevice*>(1));
}

}  // namespace
