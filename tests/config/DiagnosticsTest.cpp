// Debug switches from the text profiles, the test factory, debug paths and
// the storage self-test on a real opened sensor against the simulator
// (127.33.0.0/16 belongs to these tests).
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "config/QxDebugProfile.h"
#include "config/QxTestDataSaver.h"
#include "config/QxTestEye.h"
#include "config/QxTestFactory.h"
#include "kernel/QxGlobalSetting.h"
#include "settings/SettingsFixture.h"

namespace {

// Checks the diagnostics code in two halves: plain tests build debug profiles, a factory and paths
// without a sensor, while the SelfTest fixture opens a simulated one. The fixture fills two
// storage areas with known bytes and keeps a snapshot of both, against which the storage tests
// compare once the self-test has run. Faults set in the simulator make that self-test stop part
// way. The last test follows pushes from the simulator through the device to a notifier, which is
// reached by way of the factory set in QxGlobalSetting.
struct SQxProfileCase {
    const char* what;
    // A null text means that the file is not written at all; with all three null the interval is
    // still expected to be 1.
    const char* global;
    const char* laser;
    const char* mark;
    // check-empty, trans-pic, logistics, save-laser, save-mark, interval
    int expect[6];
};

std::string Long(size_t n) { return std::string(n, '#') + "\n"; }

TEST(DebugProfile, SwitchesFromTheTextProfiles) {
    const std::string longLine = Long(300);
    const std::vector<SQxProfileCase> cases = {
        {"no files", nullptr, nullptr, nullptr, {0, 0, 0, 0, 0, 1}},
        {"debug mode is the empty check here",
         "EnableDebugMode:1\n",
         nullptr,
         "EnableDebugMode:1\n",
         {1, 0, 0, 0, 1, 1}},
        {"both keys of one line",
         "EnableTransPic:1 EnableLogisticsImg:1\nEnableLogisticsImg:1\n",
         nullptr,
         nullptr,
         {0, 1, 1, 0, 0, 1}},
        {"leading blanks do not match", nullptr, "  DebugInfo:1\n", nullptr, {0, 0, 0, 0, 0, 1}},
        {"later lines win", nullptr, "DebugInfo:1\nDebugInfo:0\nDebugInfo:2\n", nullptr, {0, 0, 0, 1, 0, 1}},
        {"interval not a number keeps it",
         nullptr,
         nullptr,
         "SaveMarkInterval:5\nSaveMarkInterval:x\n",
         {0, 0, 0, 0, 0, 5}},
    };
    // Every case gets a fresh working directory, so no file of an earlier case is read. The
    // profile has to be created while that directory is current.
    for (const auto& c : cases) {
        qxtest::CQxWorkDir dir;
        if (c.global) dir.Write("QxGlobalSetting.ini", c.global);
        if (c.laser) dir.Write("LaserProfile.ini", c.laser);
        if (c.mark) dir.Write("MarkProfile.ini", c.mark);
        IQxDebugProfile* p = nullptr;
        ASSERT_TRUE(CQxDebugProfile::CreateInstance(&p));
        // The order here must match the order of expect, as the two are compared by index.
        const int got[6] = {p->IsCheckLaserDataEmpty(),     p->IsEnableTransPic(),
                            p->IsSaveLogisticsInfo(),       p->IsEnableSaveLaserData(),
                            p->IsEnableSaveMarkDebugData(), int(p->GetSaveMarkDebugDataInterval())};
        for (int i = 0; i < 6; ++i) EXPECT_EQ(got[i], c.expect[i]) << c.what << " field " << i;
        delete p;
    }
    // A line longer than 255 characters ends the profile.
    qxtest::CQxWorkDir dir;
    // Later lines win, so the closing DebugInfo:0 would switch saving off if it were read. The
    // switch staying on shows that reading stopped at the line of 300 characters.
    dir.Write("LaserProfile.ini", "DebugInfo:1\n" + longLine + "DebugInfo:0\n");
    IQxDebugProfile* p = nullptr;
    ASSERT_TRUE(CQxDebugProfile::CreateInstance(&p));
    EXPECT_TRUE(p->IsEnableSaveLaserData());
    delete p;
}

TEST(TestFactory, HandsOutItsObjects) {
    CQxRef<IQxTestFactory> f;
    ASSERT_TRUE(QxCreateTestFactory(f.put()));
    IQxTestDataNotify* n = nullptr;
    // No notifier has been set on this factory, so the query answers false and n stays null.
    EXPECT_FALSE(f->QueryNofity(&n));
    EXPECT_EQ(n, nullptr);
    CQxRef<IQxTestEye> a, b;
    ASSERT_TRUE(f->QueryTestEye(a.put()));
    ASSERT_TRUE(f->QueryTestEye(b.put()));
    // Both queries hand out the same object, not a new one each time.
    EXPECT_EQ(a.get(), b.get());
    CQxRef<IQxTestDataSaver> s;
    ASSERT_TRUE(f->QueryDataSaver(s.put()));
    IQxDebugProfile* p = nullptr;
    ASSERT_TRUE(f->QueryDebugProfile(&p));
    p->EnableSaveLaserData(1);
    EXPECT_TRUE(p->IsEnableSaveLaserData());
    EXPECT_EQ(s->SaveResultData(nullptr, nullptr), keErrorCode_NullParam);
    s->EndSaveLaserData();  // without a begin: nothing
}

TEST(TestDataSaver, DebugPaths) {
    EXPECT_EQ(CQxTestDataSaver::DebugPath("Result\\scan\\a"), "Result/scan/a");
    // A ".." that is a whole path component empties the result, also behind a backslash as in the
    // next check; dots inside a name, as in "a..b", are kept.
    EXPECT_EQ(CQxTestDataSaver::DebugPath("/tmp/x/../etc"), "");
    EXPECT_EQ(CQxTestDataSaver::DebugPath("..\\up"), "");
    EXPECT_EQ(CQxTestDataSaver::DebugPath("a..b/c"), "a..b/c");
    EXPECT_EQ(CQxTestDataSaver::DebugPath(""), "");
}

// ---- storage self-test ----

class SelfTest : public qxsettings::SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        m_dev = std::make_unique<qxsettings::SimDevice>(qxsim::SimConfig{}, 1280, 1024, "127.33.");
        ASSERT_TRUE(m_dev->Open());
        ASSERT_TRUE(CQxTestEye::CreateInstance(m_eye.put()));
        m_eye->AttachDevice(m_dev->dev);
        // Storage with contents of its own in both areas.
        qxsim::Bytes a(108), k(0x40000);
        // The bytes run from 200 down to 93, so no two of the 108 are alike and a shifted restore
        // would show.
        for (size_t i = 0; i < a.size(); ++i) a[i] = uint8_t(200 - i);
        for (size_t i = 0; i < k.size(); ++i) k[i] = uint8_t(i * 13);
        m_dev->sim->WriteStorage(kArea1, a);
        m_dev->sim->WriteStorage(kArea3, k);
        // The snapshots are read the same way as the later comparisons, through the simulator and
        // not through the opened device.
        m_before1 = Area1();
        m_before3 = Area3();
    }
    // The eye was attached to the device, so it is released before the device goes.
    void TearDown() override {
        m_eye.reset();
        m_dev.reset();
        SettingsTest::TearDown();
    }
    qxsim::Bytes Area1() { return m_dev->sim->ReadStorage(kArea1, 108); }
    qxsim::Bytes Area3() { return m_dev->sim->ReadStorage(kArea3, 0x40000); }

    static constexpr uint64_t kArea1 = 0x400A9C00, kArea3 = 0x48001000;
    std::unique_ptr<qxsettings::SimDevice> m_dev;
    CQxRef<IQxTestEye> m_eye;
    qxsim::Bytes m_before1, m_before3;
};

TEST_F(SelfTest, PassesAndLeavesStorageAsItWas) {
    EXPECT_EQ(m_eye->TestStandardFun(), 0);
    EXPECT_EQ(m_eye->TestKernelFun(), 0);
    EXPECT_EQ(Area1(), m_before1);
    EXPECT_EQ(Area3(), m_before3);
    // Unchanged storage alone would also be seen if the self-test wrote nothing; the count shows
    // that it did write.
    EXPECT_GE(m_dev->sim->CountCommand(qxsim::cmd::WriteData), 4u);  // pattern and restore, each area
}

TEST_F(SelfTest, FailingHalfWayStillRestores) {
    // The fourth chunk of the pattern write into the kernel area fails: half
    // the area holds the pattern when the test gives up.
    qxsim::Fault f;
    f.action = qxsim::Fault::Error;
    f.code = -7;
    // Five matching writes pass and the sixth fails. With a count of 1 the fault is then used up,
    // so the restoring writes get through.
    f.skip = 2 + 3;  // the opening close, the open and three chunks go through
    f.count = 1;
    m_dev->sim->SetFault(qxsim::cmd::WriteData, uint32_t(kArea3), f);
    // The self-test answers the code of the failed command itself, here -7, although the restore
    // after it succeeded.
    EXPECT_EQ(m_eye->TestKernelFun(), -7);
    EXPECT_EQ(Area3(), m_before3);
    // The read-back of the laser-standard area fails after the pattern was written.
    qxsim::Fault readBack;
    readBack.action = qxsim::Fault::Error;
    readBack.code = -9;
    // Six reads pass and the seventh, the data chunk of the read-back, fails.
    readBack.skip = 4 + 2;  // the original's read (close, open, chunk, close), the read-back's close and open
    readBack.count = 1;
    m_dev->sim->SetFault(qxsim::cmd::ReadData, uint32_t(kArea1), readBack);
    EXPECT_EQ(m_eye->TestStandardFun(), -9);
    EXPECT_EQ(Area1(), m_before1);
}

}  // namespace

namespace {

// The host's statistics receiver: keeps the notices.
class CNotices : public IQxTestDataNotify {
public:
    void OnResultData(IQxDevice*, IQxDetectResult*) override {}
    void OnLostFrameCount(IQxDevice*, uint64_t) override {}
    void OnFrameRate(IQxDevice*, double) override {}
    void OnStatisticPair(IQxDevice*, double, double) override {}
    void OnStatisticValue(IQxDevice*, double) override {}
    void OnErrorBlocks(IQxDevice*, std::deque<IQxLumoResultBlock*>&) override {}
    // Copies the bytes by length, so zero bytes are kept and the notice does not depend on the
    // caller's buffer afterwards. The lock is there because the test polls Count meanwhile.
    void OnMessage(IQxDevice*, int kind, const char* data, uint32_t length) override {
        std::lock_guard<std::mutex> lk(m);
        notices.push_back({kind, std::string(data, length)});
    }
    size_t Count() {
        std::lock_guard<std::mutex> lk(m);
        return notices.size();
    }
    std::mutex m;
    std::vector<std::pair<int, std::string>> notices;
};

TEST_F(SelfTest, StatisticsAndTestDataPushesReachTheNotifier) {
    CQxRef<IQxTestFactory> factory;
    ASSERT_TRUE(QxCreateTestFactory(factory.put()));
    CQxRef<CNotices> notices(new CNotices());
    factory->SetNotify(notices.get());
    // The notifier is found through this global factory, so it must be set before the first push.
    QxGlobalSetting::SetTestFactory(factory.get());
    qxsim::Bytes stats(140, 0);
    // A number in the printed text thus tells the offset it was read from: "SS FPS 20 24" comes
    // from the words at bytes 20 and 24. The first five words stay zero.
    for (uint32_t at = 20; at + 4 <= 140; at += 4) std::memcpy(&stats[at], &at, 4);  // each word holds its offset
    ASSERT_TRUE(m_dev->sim->PushKind(1, stats));
    ASSERT_TRUE(m_dev->sim->PushKind(7, {1, 2, 3}));
    ASSERT_TRUE(m_dev->sim->PushKind(7, {}));  // nothing behind the kind word: no notice
    // Waits at most 300 times 10 ms, about 3 s, for the two expected notices.
    for (int i = 0; i < 300 && notices->Count() < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Leaves time for a wrong third notice from the empty push to arrive; without it the count of
    // 2 would prove little.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Cleared before the assertions, since a failing ASSERT leaves the test at once and the global
    // setting would keep a factory that belongs to this test.
    QxGlobalSetting::SetTestFactory(nullptr);
    ASSERT_EQ(notices->Count(), 2u);
    EXPECT_EQ(notices->notices[0].first, 1);
    // Finding the text at position 0 with rfind means that the notice starts with it.
    EXPECT_EQ(notices->notices[0].second.rfind("SS FPS 20 24 Rotate FPS 32 36 Triple DMA 40", 0), 0u)
        << notices->notices[0].second;
    EXPECT_NE(notices->notices[0].second.find("Rotate90RsltFullCnt 128 132 Unit3DFull 136"), std::string::npos);
    // The length of 3 covers just the payload, so the kind word in front of it is not part of the
    // notice.
    EXPECT_EQ(notices->notices[1].second, std::string("\x01\x02\x03", 3));
}

}  // namespace
