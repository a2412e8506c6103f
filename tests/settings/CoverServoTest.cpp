// The camera cover, servo, IO control, geometry and trigger-signal
// operations of the sensor against the simulator (127.46.0.0/16 belongs to
// these tests). The wire rows and the expected ramps are written from the
// sensor's description: register, payload and reply handling of each
// operation, both when the sensor accepts and when it refuses.
#include <cmath>

#include "kernel/QxClock.h"
#include "settings/SettingsFixture.h"
#include "sim/QxSimWire.h"

namespace {

using namespace qxsettings;
using Res = std::pair<int, int64_t>;  // result code, value seen by the caller

constexpr uint32_t RD = 1, WR = 2;
constexpr int kSimError = -5;
constexpr const char* kNet = "127.46.";

Bytes F32(float f) { return Raw(&f, 4); }
const Bytes None;
const Res kOk{0, 0};
const Res kFail{kSimError, 0};
// The servo record the sensor holds by default and the device starts with.
const Bytes kServoDefault = LE32({2, 200000, 50000, 2000000, 100, 10});

struct CoverRow {
    const char* name;
    uint32_t command;
    uint32_t address;
    Bytes tail;    // payload after the address word
    Bytes preset;  // register content before the call
    Res (*op)(CQxXilinxLumoDevice&);
    Res ok;      // the sensor accepts
    Res failed;  // the sensor answers kSimError to the first request
    size_t requests = 1;
};

uint32_t Width(CQxXilinxLumoDevice& d, uint32_t status) {
    uint32_t w = 0;
    d.GetCameraServoStatusPlusWidth(EQxServoStatusType(status), w);
    return w;
}

// clang-format off
const CoverRow kRows[] = {
    // servo registers
    {"SetServoPlusWidth", WR, 0x530004, LE32({50000}), None, [](CQxXilinxLumoDevice& d) { return Res{d.SetServoPlusWidth(50000), 0}; }, kOk, kFail},
    {"SetCameraServoPola", WR, 0x53000C, LE32({1}), None, [](CQxXilinxLumoDevice& d) { return Res{d.SetCameraServoPola(1), 0}; }, kOk, kFail},
    {"GetCameraServoPola", RD, 0x53000C, None, LE32({3}), [](CQxXilinxLumoDevice& d) { uint32_t v = 7; int rc = d.GetCameraServoPola(v); return Res{rc, v}; }, {0, 3}, {kSimError, 7}},
    {"SetServoDefaultPlusWidth", WR, 0x530010, LE32({123456}), None, [](CQxXilinxLumoDevice& d) { return Res{d.SetServoDefaultPlusWidth(123456), 0}; }, kOk, kFail},
    {"GetServoDefaultPlusWidth", RD, 0x530010, None, LE32({654321}), [](CQxXilinxLumoDevice& d) { uint32_t v = 7; int rc = d.GetServoDefaultPlusWidth(v); return Res{rc, v}; }, {0, 654321}, {kSimError, 7}},
    // the servo record: written whole; the device keeps a value once the sensor took it
    {"SetCameraServoStatusPlusWidth", WR, 0x530008, LE32({2, 200000, 60000, 2000000, 100, 10}), None, [](CQxXilinxLumoDevice& d) { int rc = d.SetCameraServoStatusPlusWidth(EQxServoStatusType(1), 60000); return Res{rc, Width(d, 1)}; }, {0, 60000}, {kSimError, 50000}},
    {"SetCameraServoSpeedCycle", WR, 0x530000, LE32({3000000}), None, [](CQxXilinxLumoDevice& d) { int rc = d.SetCameraServoSpeedCycle(3000000); uint32_t c = 0; d.GetCameraServoSpeedCycle(c); return Res{rc, c}; }, {0, 3000000}, {kSimError, 2000000}, 2 /* the period, then the record */},
    {"SetCameraServoWaitTime", WR, 0x530008, LE32({2, 200000, 50000, 2000000, 100, 20}), None, [](CQxXilinxLumoDevice& d) { int rc = d.SetCameraServoWaitTime(20); uint32_t t = 0; d.GetCameraServoWaitTime(t); return Res{rc, t}; }, {0, 20}, {kSimError, 10}},
    {"SetCameraServoMoveCount", WR, 0x530008, LE32({2, 200000, 50000, 2000000, 50, 10}), None, [](CQxXilinxLumoDevice& d) { int rc = d.SetCameraServoMoveCount(50); uint32_t n = 0; d.GetCameraServoMoveCount(n); return Res{rc, n}; }, {0, 50}, {kSimError, 100}},
    // IO control
    {"EnableIOControl", WR, 0x530018, LE32({1}), None, [](CQxXilinxLumoDevice& d) { return Res{d.EnableIOControl(5), 0}; }, kOk, kFail},
    {"IsEnableIOControl", RD, 0x530018, None, LE32({0x101}), [](CQxXilinxLumoDevice& d) { uint8_t v = 7; int rc = d.IsEnableIOControl(v); return Res{rc, v}; }, {0, 1}, {kSimError, 1 /* 1 when the read fails */}},
    {"IsSupportIOControl", RD, 0x530018, None, None, [](CQxXilinxLumoDevice& d) { return Res{0, d.IsSupportIOControl()}; }, {0, 1}, {0, 0}},
    {"SetIODbdTh", WR, 0x53001C, LE32({250}), None, [](CQxXilinxLumoDevice& d) { return Res{d.SetIODbdTh(250), 0}; }, kOk, kFail},
    {"GetIODbdTh", RD, 0x53001C, None, LE32({300}), [](CQxXilinxLumoDevice& d) { uint32_t v = 7; int rc = d.GetIODbdTh(v); return Res{rc, v}; }, {0, 300}, {kSimError, 7}},
    // trigger signal, debounce, swing encoder
    {"HasTriggerSignal", RD, 0x10021C, None, LE32({0x30002}), [](CQxXilinxLumoDevice& d) { uint8_t v = 7; int rc = d.HasTriggerSignal(v); return Res{rc, v}; }, {0, 1}, {kSimError, 7}},
    {"GetTriggerSignalEncodeNo", RD, 0x10021C, None, LE32({0x30002}), [](CQxXilinxLumoDevice& d) {
         SQxEncoderData e{9, 9, 9, 9, 9};
         int rc = d.GetTriggerSignalEncodeNo(&e);
         return Res{rc, int64_t(e.nEncoder0) * 100000000 + e.nEncoder1 * 1000000 + e.nEncoder2 * 10000 + e.nLatch0 * 100 + e.nLatch1}; },
     {0, 102032030 /* encoder words 1, 2, 3 of 0x1000e0; 2 and 3 times 10 */}, {kSimError, 909090909}, 2},
    {"SetTriggerDebounce", WR, 0x100124, LE32({40}), None, [](CQxXilinxLumoDevice& d) { return Res{d.SetTriggerDebounce(40), 0}; }, kOk, kFail},
    {"GetTriggerDebounce", RD, 0x100124, None, LE32({41}), [](CQxXilinxLumoDevice& d) { uint32_t v = 7; int rc = d.GetTriggerDebounce(v); return Res{rc, v}; }, {0, 41}, {kSimError, 7}},
    {"GetSwingEncode", RD, 0x220055, None, LE32({77}), [](CQxXilinxLumoDevice& d) { uint32_t v = 7; int rc = d.GetSwingEncode(v); return Res{rc, v}; }, {0, 77}, {kSimError, 7}},
    // an angle's offsets: a read of 0x500044 with the angle's float bits
    {"GetOffsetFromAngle", RD, 0x500044, F32(2.5f), None, [](CQxXilinxLumoDevice& d) { uint32_t o[2] = {7, 7}; int rc = d.GetOffsetFromAngle(2.5f, o); return Res{rc, o[0] * 1000 + o[1]}; }, {0, 125325}, {kSimError, 7007}},
};
// clang-format on

class CoverFixture : public SettingsTest {
protected:
    std::unique_ptr<SimDevice> Open(qxsim::SimConfig cfg = {}) {
        auto d = std::make_unique<SimDevice>(cfg, 1280, 1024, kNet);
        EXPECT_TRUE(d->Open()) << "simulated sensor did not open";
        return d;
    }
    // The values written to the servo's pulse width, in order.
    static std::vector<uint32_t> Widths(const SimDevice& s) {
        std::vector<uint32_t> out;
        for (const auto& e : s.Requests())
            if (e.command == WR && e.Word(0) == 0x530004) out.push_back(e.Word(1));
        return out;
    }
    // An application-parameter record as the sensor's flash holds it (primary slot).
    static Bytes Stored(const SimDevice& s, uint32_t key) {
        Bytes slot = s.sim->ReadStorage(qxsim::AppParamSlotAddress(key, false), 64);
        const size_t n = size_t(slot[0] | (slot[1] << 8));
        if (n > 60) return {};
        return Bytes(slot.begin() + 2, slot.begin() + 2 + long(n));
    }
    // The pauses of the cover ramps take no time; the clock itself stays real.
    class CQxNoSleep : public IQxClockSource {
    public:
        uint64_t NowUs() override { return m_real->NowUs(); }
        void SleepUs(uint64_t) override { ++sleeps; }
        IQxClockSource* m_real = nullptr;
        std::atomic<uint64_t> sleeps{0};
    };
    void SetUp() override {
        SettingsTest::SetUp();
        m_clock.m_real = &m_real;
        QxClock::SetSource(&m_clock);
    }
    void TearDown() override {
        QxClock::SetSource(nullptr);
        SettingsTest::TearDown();
    }
    CQxScaledClock m_real{1};
    CQxNoSleep m_clock;
};

class CoverWire : public CoverFixture, public ::testing::WithParamInterface<CoverRow> {
protected:
    void Run(bool fail) {
        const CoverRow& row = GetParam();
        auto s = Open();
        ASSERT_TRUE(s->dev && s->dev->IsOpen());
        if (!row.preset.empty()) {
            ASSERT_TRUE(s->sim->SetRegister(row.address, row.preset));
        }
        if (fail) s->sim->SetFault(row.command, row.address, qxsim::Fault{qxsim::Fault::Error, kSimError, 0, 1, 1});
        s->sim->ClearLog();
        EXPECT_EQ(row.op(*s->dev), fail ? row.failed : row.ok);
        auto log = s->Requests();
        ASSERT_FALSE(log.empty());
        if (!fail) {
            EXPECT_EQ(log.size(), row.requests);
        }
        EXPECT_EQ(log.front().command, row.command);
        EXPECT_EQ(log.front().payload, Cat(LE32({row.address}), row.tail));
    }
};

TEST_P(CoverWire, SensorAccepts) { Run(false); }
TEST_P(CoverWire, SensorRefuses) { Run(true); }

INSTANTIATE_TEST_SUITE_P(Cover, CoverWire, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<CoverRow>& i) { return std::string(i.param.name); });

// The servo ramps: closing from the open width steps by (200000 - 50000) / 100
// up to 198500 and ends on the covered width; opening where the servo
// already stands writes the open width twice; a start above the covered width
// only writes it; a refused step does not stop the ramp, its code is the
// result.
TEST_F(CoverFixture, ServoRamps) {
    std::vector<uint32_t> closeFromOpen;
    for (uint32_t w = 50000; w <= 198500; w += 1500) closeFromOpen.push_back(w);
    closeFromOpen.push_back(200000);
    struct Case {
        const char* name;
        uint32_t start;
        uint8_t cover;
        int failAt;  // the write refused, -1 none
        std::vector<uint32_t> widths;
        int result;
        bool coveredAfter;
    } cases[] = {
        {"close from open", 50000, 1, -1, closeFromOpen, 0, true},
        {"open where open", 50000, 0, -1, {50000, 50000}, 0, false},
        {"close from above", 210000, 1, -1, {200000}, 0, true},
        {"a refused step", 50000, 1, 10, closeFromOpen, kSimError, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = Open();
        ASSERT_TRUE(s->dev && s->dev->IsOpen());
        ASSERT_TRUE(s->sim->SetRegisterU32(0x530004, c.start));
        if (c.failAt >= 0) {
            qxsim::Fault f{qxsim::Fault::Error, kSimError, 0, 1, 1};
            f.skip = c.failAt;
            s->sim->SetFault(WR, 0x530004, f);
        }
        s->sim->ClearLog();
        EXPECT_EQ(s->dev->CoverCamera(c.cover), c.result);
        EXPECT_EQ(Widths(*s), c.widths);
        bool covered = !c.coveredAfter;
        EXPECT_EQ(s->dev->IsCameraCovered(covered), 0);
        EXPECT_EQ(covered, c.coveredAfter);
    }
}

// A servo between its two widths is not covered; a record that cannot move
// and servo statuses other than 0 and 1 are refused without a movement.
TEST_F(CoverFixture, ServoRefusals) {
    auto s = Open();
    ASSERT_TRUE(s->dev && s->dev->IsOpen());
    ASSERT_TRUE(s->sim->SetRegisterU32(0x530004, 120000));
    bool covered = true;
    EXPECT_EQ(s->dev->IsCameraCovered(covered), 0);
    EXPECT_FALSE(covered);
    s->sim->ClearLog();
    EXPECT_EQ(s->dev->SetCameraServoMoveCount(0), keErrorCode_InvalidParam);
    EXPECT_EQ(s->dev->SetCameraServoStatusPlusWidth(EQxServoStatusType(2), 1), keErrorCode_InvalidParam);
    uint32_t w = 7;
    EXPECT_EQ(s->dev->GetCameraServoStatusPlusWidth(EQxServoStatusType(2), w), keErrorCode_InvalidParam);
    EXPECT_EQ(w, 7u);
    EXPECT_TRUE(s->Requests().empty());
    // Open width above the covered one: no movement.
    ASSERT_EQ(s->dev->SetCameraServoStatusPlusWidth(EQxServoStatusType(1), 250000), 0);
    s->sim->ClearLog();
    EXPECT_EQ(s->dev->CoverCamera(1), keErrorCode_InvalidParam);
    EXPECT_TRUE(Widths(*s).empty());
    EXPECT_EQ(s->dev->SetServoPlusWidth(-1), keErrorCode_InvalidParam);
}

// At open a sensor with a servo gives its record; an invalid one (another
// type, no steps) is replaced by the defaults and the period goes to the servo.
TEST_F(CoverFixture, ServoRecordAtOpen) {
    struct Case {
        const char* name;
        Bytes record;
        Bytes kept;
        bool cycleSent;
    } cases[] = {
        {"valid", LE32({2, 210000, 40000, 1000000, 50, 5}), LE32({2, 210000, 40000, 1000000, 50, 5}), false},
        {"type 1 keeps its widths", LE32({1, 210000, 40000, 7, 8, 9}), LE32({2, 210000, 40000, 2000000, 100, 10}),
         true},
        {"erased", LE32({~0u, ~0u, ~0u, ~0u, ~0u, ~0u}), kServoDefault, true},
        {"no steps", LE32({2, 210000, 40000, 1000000, 0, 5}), kServoDefault, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimDevice s({}, 1280, 1024, kNet);
        ASSERT_TRUE(s.started);
        s.sim->WriteAppParam(43, Bytes{1});  // a servo is installed
        ASSERT_TRUE(s.sim->SetRegister(0x530008, c.record));
        ASSERT_TRUE(s.dev->Open(nullptr) == 0);
        EXPECT_TRUE(s.dev->IsInstallServoMotor());
        EXPECT_TRUE(s.dev->IsSupportCameraServo());
        const SQxLvServoData d = s.dev->GetServoData();
        EXPECT_EQ(Raw(&d, sizeof(d)), c.kept);
        size_t cycles = 0;
        for (const auto& e : s.sim->Log(WR))
            if (e.Word(0) == 0x530000 && e.Word(1) == 2000000) ++cycles;
        EXPECT_EQ(cycles, c.cycleSent ? 1u : 0u);
    }
}

// Stored configurations: saving type 1 writes key 26 and then key 24 = 1;
// the query gives it back; applying it restores the servo values and moves
// the servo to the width of its cover state; a configuration never saved,
// a stored one that cannot move and unknown types change nothing.
TEST_F(CoverFixture, DustCoverConfigurations) {
    auto s = Open();
    ASSERT_TRUE(s->dev && s->dev->IsOpen());
    ASSERT_TRUE(s->sim->SetRegisterU32(0x530010, 190000));
    ASSERT_EQ(s->dev->SetCameraServoStatusPlusWidth(EQxServoStatusType(0), 220000), 0);
    ASSERT_EQ(s->dev->SetCameraServoMoveCount(40), 0);
    ASSERT_EQ(s->dev->SaveDustCoverConfigType(EQxDustCoverConfigType(1)), 0);
    EXPECT_EQ(Stored(*s, 26), LE32({220000, 50000, 2000000, 40, 10, 190000}));
    EXPECT_EQ(Stored(*s, 24), LE32({1}));
    EQxDustCoverConfigType t{};
    EXPECT_EQ(s->dev->QueryDustCoverConfigType(t), 0);
    EXPECT_EQ(uint32_t(t), 1u);

    // Change the values, then apply the stored ones; the servo stands open.
    ASSERT_EQ(s->dev->SetCameraServoMoveCount(80), 0);
    ASSERT_TRUE(s->sim->SetRegisterU32(0x530004, 60000));
    s->sim->ClearLog();
    EXPECT_EQ(s->dev->LoadDustCoverConfigType(EQxDustCoverConfigType(1)), 0);
    uint32_t n = 0;
    s->dev->GetCameraServoMoveCount(n);
    EXPECT_EQ(n, 40u);
    EXPECT_EQ(s->sim->GetRegister(0x530008), LE32({2, 220000, 50000, 2000000, 40, 10}));
    EXPECT_EQ(Widths(*s), std::vector<uint32_t>{50000});

    const SQxLvServoData before = s->dev->GetServoData();
    auto unchanged = [&] {
        const SQxLvServoData now = s->dev->GetServoData();
        return Raw(&now, sizeof(now)) == Raw(&before, sizeof(before));
    };
    // Never saved: the store's error.
    EXPECT_NE(s->dev->LoadDustCoverConfigType(EQxDustCoverConfigType(2)), 0);
    EXPECT_TRUE(unchanged());
    // The sensor's storage may hold anything: records written as they are.
    CQxRef<IQxDeviceAppDataStore> store;
    ASSERT_TRUE(s->dev->QueryAppDataStore(store.put()));
    auto put = [&](uint32_t key, const Bytes& b) {
        ASSERT_EQ(store->WriteAppParam(IQxDeviceAppDataStore::EQxDeviceAppDataParam(key), b.data(), uint32_t(b.size())),
                  0);
    };
    // Stored without steps: refused, nothing sent.
    put(25, LE32({200000, 50000, 2000000, 0, 10, 200000}));
    s->sim->ClearLog();
    EXPECT_EQ(s->dev->LoadDustCoverConfigType(EQxDustCoverConfigType(0)), keErrorCode_BadRecord);
    EXPECT_TRUE(unchanged());
    for (const auto& e : s->Requests()) EXPECT_NE(e.command, WR);
    // Types above 2 reach no key.
    s->sim->ClearLog();
    EXPECT_EQ(s->dev->SaveDustCoverConfigType(EQxDustCoverConfigType(3)), keErrorCode_InvalidParam);
    EXPECT_EQ(s->dev->LoadDustCoverConfigType(EQxDustCoverConfigType(3)), keErrorCode_InvalidParam);
    EXPECT_TRUE(s->Requests().empty());
    // A stored type above 2 is refused.
    put(24, LE32({7}));
    EXPECT_EQ(s->dev->QueryDustCoverConfigType(t), keErrorCode_BadRecord);
    EXPECT_EQ(uint32_t(t), 1u);
    // The record write refused: the device keeps its values.
    put(25, LE32({230000, 40000, 2000000, 60, 10, 200000}));
    s->sim->SetFault(WR, 0x530008, qxsim::Fault{qxsim::Fault::Error, kSimError, 0, 1, 1});
    EXPECT_EQ(s->dev->LoadDustCoverConfigType(EQxDustCoverConfigType(0)), kSimError);
    EXPECT_TRUE(unchanged());
}

// The switches and parameters kept in the store.
TEST_F(CoverFixture, StoredSwitches) {
    auto s = Open();
    ASSERT_TRUE(s->dev && s->dev->IsOpen());
    EXPECT_EQ(s->dev->EnableAutoCoverControl(1), 0);
    EXPECT_EQ(Stored(*s, 21), Bytes{1});
    EXPECT_EQ(s->dev->IsEnableAutoCoverControl(), 1);
    EXPECT_EQ(s->dev->SetAutoCoverControlParam({100, 400, 5}), 0);
    EXPECT_EQ(Stored(*s, 40), LE32({100, 400, 5}));
    SQxAutoCoverControlParam p{};
    EXPECT_EQ(s->dev->GetAutoCoverControlParam(p), 0);
    EXPECT_EQ(p.nLimitMs, 400u);
    EXPECT_EQ(s->dev->InstallServoMotor(1), 0);
    EXPECT_EQ(Stored(*s, 43), Bytes{1});
    EXPECT_EQ(s->dev->IsInstallServoMotor(), 1);
    EXPECT_TRUE(s->dev->IsSupportCameraServo());
    // Without a swing motor there is no linear actuator.
    EXPECT_FALSE(s->dev->IsSupportLinearActuator());
    EXPECT_EQ(s->dev->LinearActuatorFindZero(), keErrorCode_NotSupported);
    EXPECT_EQ(s->dev->SetOpenCoverRound(-5), keErrorCode_NotSupported);
    uint8_t on = 7;
    EXPECT_EQ(s->dev->IsEnableLinearActuatorCover(on), keErrorCode_NotSupported);
    EXPECT_EQ(on, 7);
    uint32_t size = 0, a[2], b[2];
    EXPECT_EQ(s->dev->GetROITraceTableSize(&size), -1);
    EXPECT_EQ(s->dev->GetROITraceTable(a, b, 2), -1);
}

double Matrix(int i) { return 0.5 + i; }

// The result matrix over keys 14, 15 and 16 (6, 6 and 4 doubles): kept by a
// new open; a second key refused leaves the first written and the points'
// matrix as it was; a stored matrix that is cleared, erased or not finite
// counts as absent (the identity).
TEST_F(CoverFixture, ResultMatrix) {
    double m[16], got[16], identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (int i = 0; i < 16; ++i) m[i] = i % 5 == 0 ? 2.0 : Matrix(i);
    {
        auto s = Open();
        ASSERT_TRUE(s->dev && s->dev->IsOpen());
        ASSERT_EQ(s->dev->SetResultMatrixRT(m), 0);
        EXPECT_EQ(Stored(*s, 14), Raw(m, 48));
        EXPECT_EQ(Stored(*s, 15), Raw(m + 6, 48));
        EXPECT_EQ(Stored(*s, 16), Raw(m + 12, 32));
        ASSERT_EQ(s->dev->GetResultMatrixRT(got), 0);
        EXPECT_EQ(Raw(got, 128), Raw(m, 128));
        // Opened again, the device reads it from the sensor.
        s->dev->Close();
        ASSERT_EQ(s->dev->Open(nullptr), 0);
        ASSERT_EQ(s->dev->GetResultMatrixRT(got), 0);
        EXPECT_EQ(Raw(got, 128), Raw(m, 128));

        // The second key refused.
        size_t perKey = 0;
        s->sim->ClearLog();
        ASSERT_EQ(s->dev->SetResultMatrixRT(m), 0);
        perKey = s->sim->Log(qxsim::cmd::WriteData).size() / 3;
        ASSERT_GT(perKey, 0u);
        double other[16];
        for (int i = 0; i < 16; ++i) other[i] = i % 5 == 0 ? 3.0 : -Matrix(i);
        qxsim::Fault f{qxsim::Fault::Error, kSimError, 0, 1, -1};
        f.skip = int(perKey);
        s->sim->SetFault(qxsim::cmd::WriteData, qxsim::kAnyAddress, f);
        EXPECT_EQ(s->dev->SetResultMatrixRT(other), kSimError);
        s->sim->ClearFaults();
        EXPECT_EQ(Stored(*s, 14), Raw(other, 48));
        EXPECT_EQ(Stored(*s, 15), Raw(m + 6, 48));
        EXPECT_EQ(Stored(*s, 16), Raw(m + 12, 32));
        ASSERT_EQ(s->dev->GetResultMatrixRT(got), 0);
        EXPECT_EQ(Raw(got, 128), Raw(m, 128));
        // Not finite from the caller: refused before the store.
        other[3] = NAN;
        EXPECT_EQ(s->dev->SetResultMatrixRT(other), keErrorCode_InvalidParam);
        EXPECT_EQ(s->dev->SetResultMatrixRT(nullptr), keErrorCode_InvalidParam);
    }
    // Degenerate stored matrices, on both erased values of the flash.
    const double zeros[16] = {};
    double nan[16];
    std::copy(m, m + 16, nan);
    nan[5] = NAN;
    for (uint8_t erased : {uint8_t(0xFF), uint8_t(0x00)}) {
        for (const double* stored : {zeros, static_cast<const double*>(nan), static_cast<const double*>(nullptr)}) {
            SCOPED_TRACE(std::to_string(erased) + (stored == zeros ? " zeros" : stored ? " not finite" : " erased"));
            qxsim::SimConfig cfg;
            cfg.erasedValue = erased;
            SimDevice s(cfg, 1280, 1024, kNet);
            ASSERT_TRUE(s.started);
            if (stored) {
                s.sim->WriteAppParam(14, Raw(stored, 48));
                s.sim->WriteAppParam(15, Raw(stored + 6, 48));
                s.sim->WriteAppParam(16, Raw(stored + 12, 32));
            }
            ASSERT_EQ(s.dev->Open(nullptr), 0);
            ASSERT_EQ(s.dev->GetResultMatrixRT(got), 0);
            EXPECT_EQ(Raw(got, 128), Raw(identity, 128));
        }
    }
}

// The other split records and the values kept in the device.
TEST_F(CoverFixture, LeftEyeAndRanges) {
    auto s = Open();
    ASSERT_TRUE(s->dev && s->dev->IsOpen());
    double calib[14], back[14] = {};
    for (int i = 0; i < 14; ++i) calib[i] = Matrix(i);
    ASSERT_EQ(s->dev->SaveLeftEyeCalibData(calib), 0);
    EXPECT_EQ(Stored(*s, 29), Raw(calib, 48));
    EXPECT_EQ(Stored(*s, 30), Raw(calib + 6, 24));
    EXPECT_EQ(Stored(*s, 31), Raw(calib + 9, 40));
    ASSERT_EQ(s->dev->QueryLeftEyeCalibData(back), 0);
    EXPECT_EQ(Raw(back, sizeof(back)), Raw(calib, sizeof(calib)));

    double m[16], q[16];
    for (int i = 0; i < 16; ++i) m[i] = -Matrix(i);
    ASSERT_EQ(s->dev->SaveLeftEye2StereoMatrix(m), 0);
    EXPECT_EQ(Stored(*s, 32), Raw(m, 48));
    EXPECT_EQ(Stored(*s, 34), Raw(m + 12, 32));
    ASSERT_EQ(s->dev->QueryLeftEye2StereoMatrix(q), 0);
    EXPECT_EQ(Raw(q, 128), Raw(m, 128));
    ASSERT_EQ(s->dev->SaveStereo2LeftEyeMatrix(m), 0);
    EXPECT_EQ(Stored(*s, 35), Raw(m, 48));

    EXPECT_EQ(s->dev->SetROIOffsetAngle(1.5f, -2.0f), 0);
    EXPECT_EQ(Stored(*s, 19), Cat(F32(1.5f), F32(-2.0f)));
    EXPECT_EQ(s->dev->SetROIOffsetAngle(INFINITY, 0), keErrorCode_InvalidParam);
    float a = 0, b = 0;
    s->dev->GetROIOffsetAngle(a, b);
    EXPECT_EQ(a, 1.5f);
    EXPECT_EQ(b, -2.0f);

    EXPECT_EQ(s->dev->SetMaxWorkRange(-100.0, 900.0), 0);
    double lo = 0, hi = 0;
    s->dev->GetMaxWorkRange(lo, hi);
    EXPECT_EQ(lo, -100.0);
    EXPECT_EQ(hi, 900.0);
    EXPECT_EQ(s->dev->SetMaxWorkRange(NAN, 1), keErrorCode_InvalidParam);

    // The left-eye origin switch stays in the device even when the store refuses it.
    EXPECT_EQ(s->dev->EnableLeftEyeOrigin(1), 0);
    EXPECT_EQ(Stored(*s, 28), LE32({1}));
    s->sim->SetFault(qxsim::cmd::WriteData, qxsim::kAnyAddress, qxsim::Fault{qxsim::Fault::Error, kSimError, 0, 1, -1});
    EXPECT_NE(s->dev->EnableLeftEyeOrigin(0), 0);
    uint8_t on = 1;
    EXPECT_EQ(s->dev->IsEnableLeftEyeOrigin(on), 0);
    EXPECT_EQ(on, 0);
}

// Angles: a non-finite angle is refused before anything is sent, a reply
// shorter than two words is refused and leaves the output as it was.
TEST_F(CoverFixture, AngleReads) {
    auto s = Open();
    ASSERT_TRUE(s->dev && s->dev->IsOpen());
    uint32_t o[2] = {7, 7};
    s->sim->ClearLog();
    EXPECT_EQ(s->dev->GetOffsetFromAngle(NAN, o), keErrorCode_InvalidParam);
    EXPECT_EQ(s->dev->GetOffsetFromAngle(INFINITY, o), keErrorCode_InvalidParam);
    EXPECT_EQ(s->dev->GetOffsetFromAngle(1.0f, nullptr), keErrorCode_InvalidParam);
    EXPECT_TRUE(s->Requests().empty());
    s->sim->SetFault(RD, 0x500044, qxsim::Fault{qxsim::Fault::WrongLength, 0, 0, -4, 1});
    EXPECT_EQ(s->dev->GetOffsetFromAngle(1.0f, o), keErrorCode_ResponseLengthMismatch);
    EXPECT_EQ(o[0], 7u);
    EXPECT_EQ(s->dev->GetOffsetFromAngle(1.0f, o), 0);
    EXPECT_EQ(o[0], 110u);
    EXPECT_EQ(o[1], 310u);
}

// The projection of a point into the left image with the sensor's Q matrix
// (the simulator's: centre (640, 512), focal length 2000, baseline 60).
TEST_F(CoverFixture, Projection) {
    auto s = Open();
    ASSERT_TRUE(s->dev && s->dev->IsOpen());
    double q[16];
    ASSERT_EQ(s->dev->GetQMatrix(q), 0);
    const double x = 10, y = -20, z = 500;
    const double d = (q[11] - z * q[15]) / (z * q[14]), w = q[14] * d + q[15];
    SQxLv2DPoint p{-1, -1};
    ASSERT_EQ(s->dev->Calc2DFrom3D(SQxLv3DPoint{x, y, z}, p), 0);
    EXPECT_EQ(p.x, int32_t(x * w - q[3] + 0.5));
    EXPECT_EQ(p.y, int32_t(y * w - q[7] + 0.5));
    EXPECT_EQ(s->dev->Calc2DFrom3D(SQxLv3DPoint{x, y, 0}, p), keErrorCode_InvalidParam);
}

}  // namespace
