// The sensor device object against a scripted command channel: data areas,
// open failures, stream start and stop, frame ordering with resend requests,
// push dispatch and the heartbeat.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "QxDeviceTestFakes.h"
#include "kernel/QxGlobalSetting.h"

using namespace qxtest;

namespace {

// A test clock moved by hand, so heartbeat periods pass at once.
class CManualClock : public IQxClockSource {
public:
    // Atomic because the test moves the time while device threads may be reading it.
    std::atomic<uint64_t> now{1000000000};
    uint64_t NowUs() override { return now; }
    // The sleep takes real time but leaves now unchanged, so waiting does not bring a heartbeat
    // closer; only AdvanceMs does.
    void SleepUs(uint64_t us) override { std::this_thread::sleep_for(std::chrono::microseconds(us)); }
    void AdvanceMs(uint64_t ms) { now += ms * 1000; }
};

// Gives the channel the register values with which Open succeeds. 0x400000, the fallback for the
// ROI at 0x400214, is left out, so a test that takes this fallback must set it.
void FillSensor(CFakeChannel& ch) {
    ch.SetU32(0x200018, 0);
    ch.SetU32(0x10002C, 1);
    ch.SetU32(0x400014, 200);
    ch.SetU32(0x100034, 0);
    ch.SetBytes(0x300000, Bytes(128, 0));
    ch.SetU32(0x300080, 12);
    ch.SetBytes(0x400214, Bytes(24, 0));
}

// The default type is the one CreateInstance accepts. IdentityRegisters later expects the ID and
// version strings from here back from GetVersion.
SQxLvEyeDeviceInfoEx MakeInfo(uint32_t type = keDeviceType_Lumotrix) {
    SQxLvEyeDeviceInfoEx info{};
    info.nSize = sizeof(info);
    info.eDeviceType = type;
    std::strcpy(info.szIP, "127.0.0.9");
    std::strcpy(info.szDeviceID, "SIM-0001");
    std::strcpy(info.szVersion, "1.2.3");
    info.nWidth = 1280;
    info.nHeight = 1024;
    return info;
}

class LumoDevice : public ::testing::Test {
protected:
    // The channel factory, the block factory and the next channel are in place before the device
    // is created, so it works on the fakes from the start. The test keeps its own reference to ch
    // for scripting replies and reading the log.
    void SetUp() override {
        QxDeviceServices::SetChannelFactory(&FakeChannelFactory);
        m_Blocks.Install();
        ch = new CFakeChannel();
        FillSensor(*ch);
        NextChannel() = ch;
        SQxLvEyeDeviceInfoEx info = MakeInfo();
        ASSERT_TRUE(CQxXilinxLumoDevice::CreateInstance(nullptr, nullptr, &info, &dev));
    }
    // The device goes first because it still uses the channel and may hold result blocks. The live
    // count is read last, once nothing is left that could own a block. dev may be null here when a
    // test has already released it.
    void TearDown() override {
        if (dev) dev->Release();
        NextChannel() = nullptr;
        ch->Release();
        QxDeviceServices::SetChannelFactory(nullptr);
        qxtest::CTestBlockFactory::Uninstall();
        QxClock::SetSource(nullptr);
        EXPECT_EQ(m_Blocks.live.load(), 0) << "every result block is released";
    }
    void Open() { ASSERT_EQ(dev->Open(nullptr), 0); }
    // Hands a payload to the device on the calling thread, the way the connection would. The test
    // drops its reference right after the call, so a block that waits in a queue lives on the
    // device's own reference.
    void Push(uint32_t command, const Bytes& payload) {
        IQxMemBlock* b = MakeBlock(payload);
        dev->OnTransData(3, command, b);
        b->Release();
    }
    void PushFrame(uint32_t id) { Push(keXilinxCommand_LaserData, MakeLaserFrame(id)); }

    CTestBlockFactory m_Blocks;
    CFakeChannel* ch = nullptr;
    CQxXilinxLumoDevice* dev = nullptr;
};

TEST_F(LumoDevice, RecordOfAnotherTypeMakesNoDevice) {
    SQxLvEyeDeviceInfoEx info = MakeInfo(keDeviceType_Lumo);
    // Starting from a non-null value shows that the failed call itself clears the pointer.
    IQxEyeDevice* out = reinterpret_cast<IQxEyeDevice*>(1);
    EXPECT_FALSE(QxCreateXilinxLumoDevice(&info, nullptr, nullptr, &out));
    EXPECT_EQ(out, nullptr);
}

// Reads whose failure ends Open, and reads that fall back.
TEST_F(LumoDevice, FatalAndFallbackReadsOfOpen) {
    // A fatal read must come back from Open with its own code, here -77. After any other failed
    // read, Open still returns 0 and the device counts as open.
    struct Case {
        uint32_t address;
        bool fatal;
    } cases[] = {{0x10002C, true},  {0x400014, true},  {0x300000, true},  {0x100034, false},
                 {0x200018, false}, {0x700000, false}, {0x120018, false}, {0x400214, false}};
    for (const Case& c : cases) {
        CFakeChannel* fresh = new CFakeChannel();
        FillSensor(*fresh);
        // The basic ROI block is needed for the 0x400214 case: without it the fallback would have
        // nothing to read.
        fresh->SetBytes(0x400000, Bytes(20, 0));
        fresh->regFail[c.address] = -77;
        NextChannel() = fresh;
        SQxLvEyeDeviceInfoEx info = MakeInfo();
        CQxXilinxLumoDevice* d = nullptr;
        ASSERT_TRUE(CQxXilinxLumoDevice::CreateInstance(nullptr, nullptr, &info, &d));
        int rc = d->Open(nullptr);
        EXPECT_EQ(rc, c.fatal ? -77 : 0) << std::hex << c.address;
        EXPECT_EQ(d->IsOpen(), !c.fatal) << std::hex << c.address;
        d->Release();
        // One reference is left, the test's own, after failed opens as well as good ones.
        EXPECT_EQ(fresh->GetRefCount(), 1u) << "the channel is released with the device";
        fresh->Release();
    }
}

TEST_F(LumoDevice, BothROIFormsFailingEndsOpen) {
    ch->regFail[0x400214] = -5;
    ch->regFail[0x400000] = -6;
    // The code is that of the second read, -6, not the -5 that led to the fallback.
    EXPECT_EQ(dev->Open(nullptr), -6);
    EXPECT_FALSE(dev->IsOpen());
    // A failed open is followed by a good one on a fresh channel.
    ch->regFail.clear();
    EXPECT_EQ(dev->Open(nullptr), 0);
    EXPECT_TRUE(dev->IsOpen());
    EXPECT_TRUE(dev->IsOnline());
}

TEST_F(LumoDevice, ROIFromTheBasicBlockGivesBothEyesTheSameTop) {
    ch->regFail[0x400214] = -5;
    // The words are width 100, height 50, the common top 7, and the left edges 10 and 300. The
    // left eye thus spans 10 to 10 + 100 = 110, and both eyes end at 7 + 50 = 57.
    uint32_t basic[5] = {100, 50, 7, 10, 300};
    ch->SetBytes(0x400000, Bytes(reinterpret_cast<uint8_t*>(basic), reinterpret_cast<uint8_t*>(basic) + 20));
    Open();
    SQxLvROIRect l, r;
    dev->GetDetectROI(l, r);
    EXPECT_EQ(l.nLeft, 10);
    EXPECT_EQ(l.nRight, 110);
    EXPECT_EQ(r.nLeft, 300);
    EXPECT_EQ(l.nTop, 7);
    EXPECT_EQ(r.nTop, 7);
    EXPECT_EQ(r.nBottom, 57);
}

TEST_F(LumoDevice, CorruptFeatureRecordEndsOpen) {
    // An unreadable feature record is tolerated, as the 0x120018 case above shows, but one that is
    // read and fails its check is not.
    ch->SetBytes(0x120018, Bytes(255, 0x11));
    EXPECT_EQ(dev->Open(nullptr), -1);
    EXPECT_FALSE(dev->IsOpen());
}

TEST_F(LumoDevice, DataAreaAddressesAndSizes) {
    // The open state is checked before the arguments: even a null buffer of length 0 gets the
    // not-opened code.
    EXPECT_EQ(dev->WriteAppData(0x1000200, nullptr, 0), keErrorCode_DeviceNotOpened);
    Open();
    ch->log.clear();
    uint8_t buf[1024] = {};
    // Kind 14 is a read and 13 a write. Custom, app and user offsets are added to a base of their
    // own, so app offset 0x1000200 goes out as 0xC1000200. Area1024 is requested whole, 1024 bytes
    // although the caller passes 10, which is why buf has that size.
    struct Case {
        std::function<int()> op;
        uint32_t kind, address, length;
    } cases[] = {
        {[&] { return dev->ReadData(keOpDataType_LaserStandard, buf, 108, nullptr); }, 14, 0x400A9C00, 108},
        {[&] { return dev->ReadData(keOpDataType_Area1024, buf, 10, nullptr); }, 14, 0x40000800, 1024},
        {[&] { return dev->WriteData(keOpDataType_KernelData, buf, 64); }, 13, 0x48001000, 64},
        {[&] { return dev->WriteCustomData(0x10, buf, 8); }, 13, 0x48000010, 8},
        {[&] { return dev->WriteAppData(0x1000200, buf, 4); }, 13, 0xC1000200, 4},
        {[&] { return dev->WriteUserData(0x1FF00, buf, 0x100); }, 13, 0x40041C00 + 0x1FF00, 0x100},
    };
    for (const Case& c : cases) {
        ch->log.clear();
        EXPECT_EQ(c.op(), 0);
        ASSERT_EQ(ch->log.size(), 1u);
        EXPECT_EQ(ch->log[0].kind, c.kind);
        EXPECT_EQ(ch->log[0].address, c.address);
        // The log entry holds the length word for writes too, not the bytes written.
        EXPECT_EQ(ch->log[0].data, U32(c.length));
    }
    ch->log.clear();
    // User data ends at offset 0x20000: 0x1FF00 + 0x100 just reaches it and passed above, and one
    // byte more is refused. In the next call 0xFFFFFFFF + 2 would wrap to 1 in 32 bits, so the
    // range check has to survive the overflow.
    EXPECT_EQ(dev->WriteUserData(0x1FF00, buf, 0x101), keErrorCode_OutOfRange);
    EXPECT_EQ(dev->ReadUserData(0xFFFFFFFF, buf, 2), keErrorCode_OutOfRange);
    EXPECT_EQ(dev->ReadData(EQxOpDataType(0), buf, 1, nullptr), keErrorCode_NotSupported);
    EXPECT_EQ(dev->WriteData(EQxOpDataType(4), buf, 1), keErrorCode_NotSupported);
    // Refused calls send nothing to the sensor.
    EXPECT_TRUE(ch->log.empty());
    // A null buffer reports the stored size of the area.
    const uint32_t sizes[4] = {0, 108, 1024, 0x40000};
    for (uint32_t t = 1; t <= 3; ++t) {
        uint32_t n = 0;
        EXPECT_EQ(dev->ReadData(EQxOpDataType(t), nullptr, 0, &n), 0);
        EXPECT_EQ(n, sizes[t]);
    }
}

TEST_F(LumoDevice, IdentityRegisters) {
    Open();
    ch->SetBytes(0x700024, Bytes{0, 0, 0, 0, 0, 0, 0x24, 0x40});  // 10.0
    EXPECT_DOUBLE_EQ(dev->GetRuntime(nullptr), 10.0);
    int code = 1;
    ch->regFail[0x70002C] = -9;
    // On failure the return value is 0 and the channel's error comes back through the pointer, so
    // 0 alone does not tell the caller why.
    EXPECT_EQ(dev->GetSensorChipType(&code), 0u);
    EXPECT_EQ(code, -9);
    ch->log.clear();
    EXPECT_EQ(dev->RenameDeviceName("ab"), 0);
    ASSERT_EQ(ch->log.size(), 1u);
    EXPECT_EQ(ch->log[0].address, 0x1000B4u);
    // The terminating zero is written along with the name, so two letters make three bytes.
    EXPECT_EQ(ch->log[0].data, (Bytes{'a', 'b', 0}));
    SQxLvVersionInfo v{};
    EXPECT_EQ(dev->GetVersion(v), 0);
    EXPECT_STREQ(v.szText[8], "1.2.3");
    EXPECT_STREQ(v.szText[5], "SIM-0001");
    // Each filled text sets the mask bit of its own index, here 8 and 5.
    EXPECT_EQ(v.nValidMask, (1u << 8) | (1u << 5));
    uint32_t first = 0, second = 0;
    dev->QueryAlgoDataRange(first, second);
    EXPECT_EQ(first, 65u);
    EXPECT_EQ(second, 0x20000u);
}

TEST_F(LumoDevice, StreamStartAndStopCommands) {
    Open();
    CRecordingCallback cb;
    // Type 0 starts the stream with an empty payload; the other two types are sent as one 32-bit
    // word. Kind 5 is the start command and kind 6 the stop.
    struct Case {
        uint32_t type;
        Bytes startPayload;
    } cases[] = {{0, {}}, {uint32_t(-1), U32(0xFFFFFFFF)}, {12, U32(12)}};
    for (const Case& c : cases) {
        // Clearing the log for each case lets the counts below be exactly one start and one stop.
        ch->log.clear();
        IQxSignal* sig = nullptr;
        ASSERT_EQ(dev->BeginGetAutoDetect(c.type, &cb, &sig), 0);
        ASSERT_NE(sig, nullptr);
        EXPECT_TRUE(dev->IsAutoDetecting());
        ASSERT_EQ(ch->Count(5), 1u);
        for (auto& e : ch->Log()) {
            if (e.kind == 5) {
                EXPECT_EQ(e.data, c.startPayload);
            }
        }
        EXPECT_EQ(dev->EndGetAutoDetect(), 0);
        EXPECT_EQ(ch->Count(6), 1u);
        EXPECT_FALSE(dev->IsAutoDetecting());
        // The stop closes the signal, so a waiter wakes up instead of hanging. The caller holds
        // its own reference, which keeps the signal usable after the stop and has to be released
        // here.
        EXPECT_EQ(sig->Wait(0), keSignalWait_Closed);
        sig->Release();
    }
}

TEST_F(LumoDevice, FailedStartKeepsThreadsIdleAndRestoresTheReceiver) {
    Open();
    CRecordingCallback first, second;
    ASSERT_EQ(dev->BeginGetAutoDetect(0, &first, nullptr), 0);
    ASSERT_EQ(dev->EndGetAutoDetect(), 0);
    // Replaces the sensor's answer to the start command with an error, after one complete run has
    // shown that the device can start.
    ch->handlers[5] = [](const Bytes&, Bytes*) { return -33; };
    IQxSignal* sig = nullptr;
    EXPECT_EQ(dev->BeginGetAutoDetect(0, &second, &sig), -33);
    EXPECT_EQ(sig, nullptr);
    EXPECT_FALSE(dev->IsAutoDetecting());
    PushFrame(0);  // refused: not capturing
    // Gives the processing thread time to deliver the frame if it had been accepted by mistake.
    QxClock::SleepMs(20);
    EXPECT_EQ(first.Count() + second.Count(), 0u);
}

TEST_F(LumoDevice, StopThatFailsStillEndsTheHostSide) {
    Open();
    CRecordingCallback cb;
    ASSERT_EQ(dev->BeginGetAutoDetect(0, &cb, nullptr), 0);
    ch->handlers[6] = [](const Bytes&, Bytes*) { return -44; };
    // The caller gets the sensor's error, yet capturing has ended all the same, so a frame pushed
    // afterwards is not delivered.
    EXPECT_EQ(dev->EndGetAutoDetect(), -44);
    EXPECT_FALSE(dev->IsAutoDetecting());
    PushFrame(0);
    QxClock::SleepMs(20);
    EXPECT_EQ(cb.Count(), 0u);
}

TEST_F(LumoDevice, TenThousandFramesArriveInOrder) {
    Open();
    CRecordingCallback cb;
    ASSERT_EQ(dev->BeginGetAutoDetect(0, &cb, nullptr), 0);
    const uint32_t n = 10000;
    // Every 500 frames the loop waits until at most 401 of those pushed are undelivered. Another
    // 500 may follow before the next check, so the backlog stays at or below 901. Without this
    // brake a fast pusher could fill the queue, and the test would measure dropped frames instead
    // of order.
    for (uint32_t i = 0; i < n; ++i) {
        PushFrame(i);
        while (i % 500 == 499 && cb.Count() + 400 < i) QxClock::SleepMs(1);  // stay under the queue bound
    }
    ASSERT_TRUE(cb.WaitFor(n));
    std::vector<uint32_t> got = cb.Frames();
    for (uint32_t i = 0; i < n; ++i) ASSERT_EQ(got[i], i);
    EXPECT_EQ(dev->GetStreamCounters().nQueueFull.load(), 0u);
    EXPECT_EQ(dev->EndGetAutoDetect(), 0);
}

// A queued frame wakes the processing thread at once: frames sent one at a
// time never wait for the 1 ms idle poll. Each frame goes out just after the
// thread has delivered the previous one and gone back to its wait, so with
// the poll alone every frame would take about 1 ms; the median is taken so
// that a few frames held up by a loaded machine do not count.
TEST_F(LumoDevice, QueuedFrameIsProcessedWithoutWaitingForTheIdlePoll) {
    Open();
    CRecordingCallback cb;
    ASSERT_EQ(dev->BeginGetAutoDetect(0, &cb, nullptr), 0);
    const uint32_t n = 300;
    std::vector<double> us;
    for (uint32_t i = 0; i < n; ++i) {
        const auto ts = std::chrono::steady_clock::now();
        PushFrame(i);
        // Yielding instead of sleeping keeps the sleep granularity out of the measured time. The
        // two-second limit turns a lost frame into a failure rather than a hang.
        while (cb.Count() <= i && std::chrono::steady_clock::now() - ts < std::chrono::seconds(2))
            std::this_thread::yield();
        ASSERT_EQ(cb.Count(), i + 1u);
        us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - ts).count());
    }
    // nth_element puts the median in the middle slot without a full sort. The limit of 500 us is
    // half the poll period, which waiting for the poll would exceed.
    std::nth_element(us.begin(), us.begin() + n / 2, us.end());
    EXPECT_LT(us[n / 2], 500.0);
    EXPECT_EQ(dev->EndGetAutoDetect(), 0);
}

// A line pushed while the processing thread ends its pass, by a thread that
// does not read the connection (and so can never take the delivery over),
// goes out in that pass: it does not wait for the next look of the thread
// (4 ms). Each even line's delivery pushes the next line from inside.
TEST_F(LumoDevice, LinePushedDuringThePassBySomeOtherThreadDoesNotWaitForTheNextLook) {
    Open();
    // Count() read before the base call is the position of the current line. An even line pushes
    // its successor from inside the callback, and an odd line records how long it took to arrive.
    class CPushesNext final : public CRecordingCallback {
    public:
        std::function<void(uint32_t)> push;
        std::vector<double> gapUs;  // from the end of an even line's delivery to the next line's
        std::chrono::steady_clock::time_point ended;
        void OnOutputResultBlock(IQxDataBlock* block) override {
            const auto now = std::chrono::steady_clock::now();
            const size_t n = Count();
            if (n % 2 == 1) gapUs.push_back(std::chrono::duration<double, std::micro>(now - ended).count());
            // The base records the line before the next one is pushed, so the count already
            // includes it when the successor arrives.
            CRecordingCallback::OnOutputResultBlock(block);
            if (n % 2 == 0) push(uint32_t(n + 1));
            // Taken after the push, so the gap covers only the time after this delivery ended.
            ended = std::chrono::steady_clock::now();
        }
    } cb;
    // Set before the stream starts, because the first delivery already calls it.
    cb.push = [this](uint32_t id) { PushFrame(id); };
    ASSERT_EQ(dev->BeginGetAutoDetect(0, &cb, nullptr), 0);
    const uint32_t rounds = 40;
    for (uint32_t i = 0; i < rounds; ++i) {
        PushFrame(2 * i);
        ASSERT_TRUE(cb.WaitFor(2 * i + 2)) << i;
    }
    EXPECT_EQ(dev->EndGetAutoDetect(), 0);
    // Read only after the stop, because the delivery callback fills this vector while the stream
    // runs.
    std::vector<double> gaps = cb.gapUs;
    ASSERT_EQ(gaps.size(), rounds);
    std::nth_element(gaps.begin(), gaps.begin() + rounds / 2, gaps.end());
    EXPECT_LT(gaps[rounds / 2], 1000.0);
    const std::vector<uint32_t> got = cb.Frames();
    for (uint32_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], i);
}

// Malformed laser frames and push payloads are dropped without a crash.
TEST_F(LumoDevice, MalformedFramesAndPushesAreDropped) {
    Open();
    CRecordingNotify* notify = new CRecordingNotify();
    dev->SetNotify(notify);
    CRecordingCallback cb;
    ASSERT_EQ(dev->BeginGetAutoDetect(0, &cb, nullptr), 0);
    Bytes bad = MakeLaserFrame(1);
    // 150 bytes end inside the 3D header, which starts at 140.
    bad.resize(150);
    Bytes badKind = MakeLaserFrame(2, 4, 5);
    // Command 15 carries laser frames. Command 17 carries messages that begin with a kind word,
    // and most cases here cut such a message off before the data its kind needs.
    struct Case {
        uint32_t command;
        Bytes payload;
    } cases[] = {
        {15, {}},
        {15, Bytes(10, 0)},
        {15, bad},
        {15, badKind},
        {17, {}},
        {17, Bytes{1, 0}},
        {17, U32(10003)},  // check error without its word
        {17, U32(10007)},  // logistics time too short
        {17, U32(10002)},  // swing time-out, odd length
        {17, U32(101)},    // chunked data without sub-operation
        {17,
         [] {
             Bytes b = U32(101);
             auto s = U32(1);
             b.insert(b.end(), s.begin(), s.end());
             // Announces a transfer of almost 4 GB, a size the device must refuse rather than try
             // to hold.
             auto z = U32(0xFFFFFFF0);
             b.insert(b.end(), z.begin(), z.end());
             return b;
         }()},
        {17,
         [] {
             Bytes b = U32(101);
             auto s = U32(2);
             b.insert(b.end(), s.begin(), s.end());
             // Offset and length are both 0xFFFFFFFF, with no data behind them. Their 32-bit sum
             // wraps, so adding them before comparing could hide the overrun.
             auto o = U32(0xFFFFFFFF);
             b.insert(b.end(), o.begin(), o.end());
             b.insert(b.end(), o.begin(), o.end());
             return b;
         }()},
        {17, U32(424242)},  // unknown kind
    };
    for (const Case& c : cases) Push(c.command, c.payload);
    // A good frame after the bad ones shows that the stream still works. Being the first one
    // delivered, it also shows that none of the bad frames got through.
    PushFrame(3);
    ASSERT_TRUE(cb.WaitFor(1));
    QxClock::SleepMs(20);
    EXPECT_EQ(cb.Frames().front(), 3u);
    // The four command 15 cases alone account for this minimum.
    EXPECT_GE(dev->GetStreamCounters().nMalformed.load(), 4u);
    EXPECT_EQ(dev->EndGetAutoDetect(), 0);
    dev->SetNotify(nullptr);
    notify->Release();
}

TEST_F(LumoDevice, ChunkedUserDataIsCheckedAndDelivered) {
    IQxRandomMemBlockPool* pool = nullptr;
    ASSERT_TRUE(QxCreateRandomMemPool(60.0, &pool));
    // The fixture's device was made without a memory pool, so it is replaced by one that has a
    // pool for collecting the chunks. The old device is released before CreateInstance overwrites
    // the pointer.
    dev->Release();
    SQxLvEyeDeviceInfoEx info = MakeInfo();
    ASSERT_TRUE(CQxXilinxLumoDevice::CreateInstance(nullptr, pool, &info, &dev));
    Open();
    CRecordingNotify* notify = new CRecordingNotify();
    dev->SetNotify(notify);
    // Builds a message from 32-bit words followed by raw bytes. After kind 101 comes the
    // sub-operation: 1 announces the total size, 2 brings an offset, a length and data, and 3 ends
    // the transfer.
    auto msg = [](std::initializer_list<uint32_t> words, Bytes tail = {}) {
        Bytes b;
        for (uint32_t w : words) {
            Bytes x = U32(w);
            b.insert(b.end(), x.begin(), x.end());
        }
        b.insert(b.end(), tail.begin(), tail.end());
        return b;
    };
    // The total is 6. The first chunk fills bytes 0 to 3, so the next offset must be 4: offset 8
    // is skipped, and 4 + 4 = 8 would exceed 6. The chunk of two bytes at 4 completes the data,
    // which shows that the two refused chunks did not spoil the transfer.
    Push(17, msg({101, 1, 6}));
    Push(17, msg({101, 2, 0, 4}, {1, 2, 3, 4}));
    Push(17, msg({101, 2, 8, 2}, {9, 9}));        // out of step: skipped
    Push(17, msg({101, 2, 4, 4}, {5, 6, 7, 8}));  // would pass the size: refused
    Push(17, msg({101, 2, 4, 2}, {5, 6}));
    Push(17, msg({101, 3}));
    ASSERT_EQ(notify->data.size(), 1u);
    EXPECT_EQ(notify->data[0].first, 3u);
    EXPECT_EQ(notify->data[0].second, (Bytes{1, 2, 3, 4, 5, 6}));
    dev->SetNotify(nullptr);
    notify->Release();
    // The device uses the pool and is released before it. The null pointer keeps TearDown from
    // releasing the device a second time.
    dev->Release();
    dev = nullptr;
    pool->Release();
}

TEST_F(LumoDevice, StatusPushesReachTheNotifier) {
    Open();
    CRecordingNotify* notify = new CRecordingNotify();
    dev->SetNotify(notify);
    Push(17, U32(10011));
    Push(17, U32(10004));
    // Kind 10003 needs a second word after it; without that word it is among the messages dropped
    // in the malformed test.
    Bytes check = U32(10003);
    Bytes w = U32(0x12);
    check.insert(check.end(), w.begin(), w.end());
    Push(17, check);
    // Statuses arrive in push order, translated into the host's own numbers: 10011 becomes 25,
    // 10004 becomes 22 and 10003 becomes 21.
    EXPECT_EQ(notify->statuses, (std::vector<uint32_t>{25, 22, 21}));
    dev->OnNotifyDeviceWorkStatus(keDeviceWorkStatus_Offline);
    EXPECT_FALSE(dev->IsOnline());
    dev->SetNotify(nullptr);
    notify->Release();
}

TEST_F(LumoDevice, HeartbeatMarksOfflineAfterThreeMissesAndReconnects) {
    CManualClock clock;
    // Installed before Open so that the heartbeat period is counted from a time on this clock.
    QxClock::SetSource(&clock);
    Open();
    CRecordingNotify* notify = new CRecordingNotify();
    dev->SetNotify(notify);
    // Within 3000 ms of open nothing is sent.
    EXPECT_TRUE(dev->CheckOnline());
    EXPECT_EQ(ch->Count(203), 0u);
    // Exactly 3000 ms is enough to make the heartbeat due.
    clock.AdvanceMs(3000);
    EXPECT_TRUE(dev->CheckOnline());
    EXPECT_EQ(ch->Count(203), 1u);
    EXPECT_TRUE(dev->CheckOnline());  // acknowledged: nothing new within the period
    EXPECT_EQ(ch->Count(203), 1u);
    ch->heartbeatMode = 1;  // silent
    bool online = true;
    // Moves one period per check until the device gives up. The limit of eight rounds ends the
    // loop if it never does.
    for (int i = 0; i < 8 && online; ++i) {
        clock.AdvanceMs(3000);
        online = dev->CheckOnline();
    }
    EXPECT_FALSE(online);
    EXPECT_FALSE(dev->IsOnline());
    EXPECT_EQ(notify->statuses.back(), uint32_t(keDeviceWorkStatus_Offline));
    // Restored sensor: reconnect, and the next check reports online.
    ch->heartbeatMode = 0;
    EXPECT_EQ(dev->Reconnect(), 0);
    EXPECT_EQ(ch->reconnects.load(), 1);
    // Reconnect restores the online state by itself, before another heartbeat has been exchanged.
    EXPECT_TRUE(dev->IsOnline());
    clock.AdvanceMs(3000);
    EXPECT_TRUE(dev->CheckOnline());
    EXPECT_EQ(notify->statuses.back(), uint32_t(keDeviceWorkStatus_Online));
    dev->SetNotify(nullptr);
    notify->Release();
}

TEST_F(LumoDevice, HeartbeatRefusedAsOfflineReportsAtOnce) {
    CManualClock clock;
    QxClock::SetSource(&clock);
    Open();
    ch->heartbeatMode = 2;
    clock.AdvanceMs(3000);
    // A single refused heartbeat is enough here, whereas a silent sensor is given several periods.
    EXPECT_FALSE(dev->CheckOnline());
    EXPECT_FALSE(dev->IsOnline());
}

TEST_F(LumoDevice, HeartbeatSkipsWhileTheLockIsHeld) {
    CManualClock clock;
    QxClock::SetSource(&clock);
    Open();
    clock.AdvanceMs(3000);
    // Another thread holds the device lock for 50 ms, and the pause of 10 ms lets it get there
    // first. A check that cannot have the lock returns false without sending, although a heartbeat
    // is due.
    std::thread holder([&] {
        dev->LockDevice();
        QxClock::SleepMs(50);
        dev->UnLockDevice();
    });
    QxClock::SleepMs(10);
    EXPECT_FALSE(dev->CheckOnline());
    holder.join();
    EXPECT_EQ(ch->Count(203), 0u);
}

TEST_F(LumoDevice, ReconnectAdoptsOnlyAStoppedSensor) {
    Open();
    CRecordingCallback cb;
    ASSERT_EQ(dev->BeginGetAutoDetect(0, &cb, nullptr), 0);
    // Register 0x200018 tells whether the sensor streams: 0 is stopped and 1 is streaming.
    // Reconnect compares it with the host's state and clears a capture the sensor no longer runs.
    ch->SetU32(0x200018, 0);  // the sensor stopped meanwhile
    EXPECT_EQ(dev->Reconnect(), 0);
    EXPECT_FALSE(dev->IsAutoDetecting());
    // A sensor that streams while the host did not start: not adopted.
    ch->SetU32(0x200018, 1);
    EXPECT_EQ(dev->Reconnect(), 0);
    EXPECT_FALSE(dev->IsAutoDetecting());
}

TEST_F(LumoDevice, ConcurrencyStopDuringAStreamDeliversNothingAfterwards) {
    Open();
    CRecordingCallback cb;
    for (int round = 0; round < 5; ++round) {
        ASSERT_EQ(dev->BeginGetAutoDetect(0, &cb, nullptr), 0);
        std::atomic<bool> run{true};
        std::thread pusher([&] {
            // Pushes without a brake and goes on after the stop, so frames are under way both
            // while EndGetAutoDetect runs and after it returns.
            for (uint32_t i = 0; run; ++i) PushFrame(i);
        });
        QxClock::SleepMs(5);
        ASSERT_EQ(dev->EndGetAutoDetect(), 0);
        // Taken once the stop has returned. From then on the callback's owner may rely on not
        // being called, which the unchanged count after 10 ms confirms.
        size_t after = cb.Count();
        QxClock::SleepMs(10);
        EXPECT_EQ(cb.Count(), after) << "no block after the stop returned";
        run = false;
        pusher.join();
    }
}

TEST_F(LumoDevice, GetDeviceCapByProjectType) {
    struct Case {
        uint32_t project, cap;
        uint8_t expected;
    } cases[] = {{0, 0, 0x01}, {0, 0x80, 0x21}, {2, 0, 0x11}, {3, 0, 0x41}, {4, 0, 0x81}};
    for (const Case& c : cases) {
        CFakeChannel* fresh = new CFakeChannel();
        FillSensor(*fresh);
        // Both registers are set before Open, and each case gets a new channel and device so that
        // no value carries over from the previous one.
        fresh->SetU32(0x700000, c.project);
        fresh->SetU32(0x100034, c.cap);
        NextChannel() = fresh;
        SQxLvEyeDeviceInfoEx info = MakeInfo();
        CQxXilinxLumoDevice* d = nullptr;
        ASSERT_TRUE(CQxXilinxLumoDevice::CreateInstance(nullptr, nullptr, &info, &d));
        ASSERT_EQ(d->Open(nullptr), 0);
        EXPECT_EQ(d->GetDeviceCap(), c.expected);
        d->Release();
        fresh->Release();
    }
}

}  // namespace
