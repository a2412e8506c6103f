// How the sensor is exposed and lit, on the wire: operation -> command,
// address, payload and reply handling when the sensor accepts and when it
// refuses; the environment presets, the HDR cycle check, the time stamp,
// the capture mode without support and the anti-reflection guard. The rows
// are written from the sensor's register description. Addresses of these
// tests: 127.122.0.0/16.
#include "settings/SettingsFixture.h"
#include "sim/QxSimFeatures.h"

namespace {

using namespace qxsettings;
using Res = std::pair<int, int64_t>;  // result code, value seen by the caller
using D = CQxXilinxLumoDevice;

// These are compared with the logged command and also select which request a fault hits, so a row
// states its direction once for both uses.
constexpr uint32_t RD = 1, WR = 2;
// Differs from the 0 of success and from the starting values 1, 7 and 9 of the outputs, so a code
// that ends up in the wrong place is noticed.
constexpr int kSimError = -5;
constexpr uint32_t kSupportStrobe = 0x521008, kSupportLowExp = 0x400314;

// One row describes one operation, and it runs once against a willing sensor and once against a
// refusing one. A setter fills the tail and leaves the preset empty; a getter does the reverse.
struct Row {
    const char* name;
    uint32_t command;
    uint32_t address;
    Bytes tail;    // payload behind the address word
    Bytes preset;  // register content before the call
    // A plain function pointer, so the lambdas in the table cannot capture anything and must get
    // all they need from the device.
    Res (*op)(D&);
    // The second number is what the caller sees. Flag getters preset words such as 0x301 and
    // expect 1, so the raw word must not reach the caller. Where two values matter they are packed
    // into one: the contrast ratio 7 and 9 becomes 79.
    Res ok;      // when the sensor accepts
    // For most getters the second number is the starting value of the output, which proves that a
    // refused read leaves it alone. The contrast ratio row starts with two ones and expects 11.
    // The two support queries for laser light have no way to report a code, so they expect {0, 0}.
    Res failed;  // when the sensor answers kSimError
};

// An empty tail means that the request is the address word alone; an empty preset leaves the
// register as the simulator has it.
const Bytes None;
const Res kOk{0, 0};
const Res kFail{kSimError, 0};
// Widens flags, enumerations and integers to one type, so that rows with different outputs can
// share a table.
template <class T>
Res Out(int rc, T v) {
    return {rc, int64_t(v)};
}
// A flag switch followed by the member it keeps.
template <int (D::*Set)(uint8_t), int (D::*Is)(uint8_t&)>
Res Switch(D& d) {
    int rc = (d.*Set)(1);
    // The 9 would survive if the getter wrote nothing. After a refused switch the member must
    // still be 0, which is the {kSimError, 0} in the rows.
    uint8_t v = 9;
    (d.*Is)(v);
    return Out(rc, v);
}
template <int (D::*GetOp)(uint32_t&)>
Res Read(D& d) {
    // Starts at 1 and not 0, so a refused read that cleared the output would be told apart from
    // one that left it untouched.
    uint32_t v = 1;
    int rc = (d.*GetOp)(v);
    return Out(rc, v);
}

// clang-format off
const Row kRows[] = {
    // multi-rate HDR and low exposure
    {"EnableMulRateHDR", WR, 0x40031C, LE32({1}), None, Switch<&D::EnableMulRateHDR, &D::IsEnableMulRateHDR>, {0, 1}, {kSimError, 0}},
    {"SetMulInterRate", WR, 0x400320, LE32({3}), None, [](D& d) { return Res{d.SetMulInterRate(3), 0}; }, kOk, kFail},
    {"GetMulInterRate", RD, 0x400320, None, LE32({7}), Read<&D::GetMulInterRate>, {0, 7}, {kSimError, 1}},
    {"SetMulRateCycle", WR, 0x400324, LE32({10}), None, [](D& d) { return Res{d.SetMulRateCycle(10), 0}; }, kOk, kFail},
    {"GetMulRateCycle", RD, 0x400324, None, LE32({11}), Read<&D::GetMulRateCycle>, {0, 11}, {kSimError, 1}},
    {"SetLowExpNum", WR, 0x400328, LE32({4}), None, [](D& d) { return Res{d.SetLowExpNum(4), 0}; }, kOk, kFail},
    {"GetLowExpNum", RD, 0x400328, None, LE32({5}), Read<&D::GetLowExpNum>, {0, 5}, {kSimError, 1}},
    {"SetHDRConfigLast", WR, 0x400328, LE32({4}), None, [](D& d) { return Res{d.SetHDRConfig(10, 3, 4), 0}; }, kOk, kFail},
    {"GetHDRConfigLast", RD, 0x400328, None, LE32({6}), [](D& d) { uint32_t a = 0, b = 0, n = 1; int rc = d.GetHDRConfig(a, b, n); return Out(rc, n); }, {0, 6}, {kSimError, 1}},
    {"EnableLowExp", WR, 0x400318, LE32({1}), None, Switch<&D::EnableLowExp, &D::IsEnableLowExp>, {0, 1}, {kSimError, 0}},
    // side capture and capture mode
    {"ConfigSideCaptureExpose", WR, 0x40030C, LE32({250}), None, [](D& d) { int rc = d.ConfigSideCaptureExpose(keLvExposeMode_Auto, 250); EQxLvExposeMode m = keLvExposeMode_Auto; uint32_t v = 9; d.GetSideCaptureExpose(m, v); return Out(rc, v + 1000 * m); }, {0, 250}, {kSimError, 0}},
    {"EnableSideCapture", WR, 0x400310, LE32({1}), None, [](D& d) { return Res{d.EnableSideCapture(1), 0}; }, kOk, kFail},
    {"IsEnableSideCapture", RD, 0x400310, None, LE32({0x101}), [](D& d) { uint8_t v = 7; int rc = d.IsEnableSideCapture(v); return Out(rc, v); }, {0, 1}, {kSimError, 7}},
    {"SetCaptureMode", WR, 0x120014, LE32({1}), None, [](D& d) { int rc = d.SetCaptureMode(EQxCaptureMode(1)); EQxCaptureMode m{}; d.GetCaptureMode(m); return Out(rc, m); }, {0, 1}, {kSimError, 2}},
    // trigger delay and time stamp
    {"SetTrigDelay", WR, 0x12001C, LE32({40}), None, [](D& d) { return Res{d.SetTrigDelay(40), 0}; }, kOk, kFail},
    {"GetTrigDelay", RD, 0x12001C, None, LE32({41}), Read<&D::GetTrigDelay>, {0, 41}, {kSimError, 1}},
    {"EnableTimeStamp", WR, 0x120024, LE32({1}), None, Switch<&D::EnableTimeStamp, &D::IsEnableTimeStamp>, {0, 1}, {kSimError, 0}},
    // anti-reflection (the strobe support query goes first)
    {"SetAntiReflectGainType", WR, 0x521040, LE32({2}), None, [](D& d) { return Res{d.SetAntiReflectGainType(EQxAntiReflectGainType(2)), 0}; }, kOk, kFail},
    {"GetAntiReflectGainType", RD, 0x521040, None, LE32({3}), [](D& d) { auto t = EQxAntiReflectGainType(1); int rc = d.GetAntiReflectGainType(t); return Out(rc, t); }, {0, 3}, {kSimError, 1}},
    {"SetAntiReflectCmpsDirType", WR, 0x521044, LE32({1}), None, [](D& d) { return Res{d.SetAntiReflectCmpsDirType(EQxAntiReflectCmpsDirType(1)), 0}; }, kOk, kFail},
    {"GetAntiReflectCmpsDirType", RD, 0x521044, None, LE32({2}), [](D& d) { auto t = EQxAntiReflectCmpsDirType(1); int rc = d.GetAntiReflectCmpsDirType(t); return Out(rc, t); }, {0, 2}, {kSimError, 1}},
    {"SetAntiReflectCmpsDot", WR, 0x521048, LE32({12}), None, [](D& d) { return Res{d.SetAntiReflectCmpsDot(12), 0}; }, kOk, kFail},
    {"GetAntiReflectCmpsDot", RD, 0x521048, None, LE32({13}), Read<&D::GetAntiReflectCmpsDot>, {0, 13}, {kSimError, 1}},
    {"EnableAntiReflectDebug", WR, 0x52104C, LE32({1}), None, [](D& d) { return Res{d.EnableAntiReflectDebug(1), 0}; }, kOk, kFail},
    {"IsEnableAntiReflectDebug", RD, 0x52104C, None, LE32({0x201}), [](D& d) { uint8_t v = 7; int rc = d.IsEnableAntiReflectDebug(v); return Out(rc, v); }, {0, 1}, {kSimError, 7}},
    // laser light through the laser light object (no swing motor here)
    {"TurnOnLaserLight", WR, 0x520014, LE32({0}), None, [](D& d) { return Res{d.TurnOnLaserLight(0), 0}; }, kOk, kFail},
    {"IsLaserLightOn", RD, 0x520014, None, LE32({1}), [](D& d) { int c = 1; bool on = d.IsLaserLightOn(c); return Out(c, on); }, {0, 1}, {kSimError, 0}},
    {"IsSupportLaserLightOnOffCtl", RD, 0x52000C, None, LE32({1}), [](D& d) { return Out(0, d.IsSupportLaserLightOnOffCtl()); }, {0, 1}, {0, 0}},
    {"IsSupportChangeLaserLightLevel", RD, 0x520010, None, LE32({1}), [](D& d) { return Out(0, d.IsSupportChangeLaserLightLevel()); }, {0, 1}, {0, 0}},
    {"GetLaserLightLevelRange", RD, 0x520008, None, LE32({0, 7}), [](D& d) { int c = 1; SQxLvRange r = d.GetLaserLightLevelRange(c); return Out(c, r.nMin * 100 + r.nMax); }, {0, 7}, {kSimError, 0}},
    {"SetLaserLightLevel", WR, 0x520004, LE32({2}), None, [](D& d) { return Res{d.SetLaserLightLevel(2), 0}; }, kOk, kFail},
    {"GetLaserLightLevel", RD, 0x520004, None, LE32({5}), [](D& d) { int c = 1; int v = d.GetLaserLightLevel(c); return Out(c, v); }, {0, 5}, {kSimError, 0}},
    // laser-line output, debug register, RS-485, contrast ratio
    {"SetOutputLaserInterval", WR, 0x100200, LE32({3}), None, [](D& d) { return Res{d.SetOutputLaserInterval(3), 0}; }, kOk, kFail},
    {"GetOutputLaserInterval", RD, 0x100200, None, LE32({4}), Read<&D::GetOutputLaserInterval>, {0, 4}, {kSimError, 1}},
    {"EnableOutputTearData", WR, 0x100204, LE32({1}), None, [](D& d) { return Res{d.EnableOutputTearData(1), 0}; }, kOk, kFail},
    {"IsEnableOutputTearData", RD, 0x100204, None, LE32({2}), [](D& d) { int c = 1; uint8_t v = d.IsEnableOutputTearData(&c); return Out(c, v); }, {0, 1}, {kSimError, 0}},
    {"WriteDebugRegister", WR, 0x120004, LE32({0x20, 5}), None, [](D& d) { return Res{d.WriteDebugRegister(0x20, 5), 0}; }, kOk, kFail},
    {"Enable485Signal", WR, 0x12000C, LE32({1}), None, [](D& d) { return Res{d.Enable485Signal(1), 0}; }, kOk, kFail},
    {"IsEnable485Signal", RD, 0x12000C, None, LE32({0x301}), [](D& d) { uint8_t v = 7; int rc = d.IsEnable485Signal(v); return Out(rc, v); }, {0, 1}, {kSimError, 7}},
    {"GetLaserContrastRatio", RD, 0x220054, None, LE32({7, 9}), [](D& d) { uint32_t v[2] = {1, 1}; int rc = d.GetLaserContrastRatio(v); return Out(rc, v[0] * 10 + v[1]); }, {0, 79}, {kSimError, 11}},
};
// clang-format on

class ExposureTest : public SettingsTest {
protected:
    // An opened sensor with capture modes, multi-rate HDR, low exposure and strobe support
    // (so that anti-reflection is allowed).
    std::unique_ptr<SimDevice> MakeLit(qxsim::SimConfig cfg = {}) {
        auto d = std::make_unique<SimDevice>(cfg, 1280, 1024, "127.122.");
        // The simulator is prepared just if it came up; otherwise the check of Open below reports
        // the problem.
        if (d->started) {
            // The registers and support words must exist before Open, because that is when the
            // device finds out what the sensor can do. Added later, they would leave the features
            // marked as unsupported.
            d->sim->DefineRegister(qxsim::kCaptureModeRegister);
            d->sim->DefineRegister(qxsim::kMulRateHDRRegister);
            d->sim->SetRegisterU32(kSupportLowExp, 1);
            d->sim->SetRegisterU32(kSupportStrobe, 1);
        }
        EXPECT_TRUE(d->Open()) << "simulated sensor did not open";
        return d;
    }
};

class ExposureWire : public ExposureTest, public ::testing::WithParamInterface<Row> {
protected:
    void Run(bool fail) {
        const Row& row = GetParam();
        auto s = MakeLit();
        ASSERT_TRUE(s->dev->IsOpen());
        if (!row.preset.empty()) {
            // The content is set after Open, so the opening sequence cannot overwrite it or pick
            // it up early.
            ASSERT_TRUE(s->sim->SetRegister(row.address, row.preset));
        }
        // The fault is tied to the command and address of the row. Requests that go first, such as
        // the strobe query or the first two writes of SetHDRConfig, still succeed, and the refusal
        // hits the request under test.
        if (fail) s->sim->SetFault(row.command, row.address, qxsim::Fault{qxsim::Fault::Error, kSimError, 0, 1, 1});
        s->sim->ClearLog();
        EXPECT_EQ(row.op(*s->dev), fail ? row.failed : row.ok);
        // The request of the row is the last one sent.
        auto log = s->Requests();
        // The fatal check protects the two lines below, since back() on an empty log is undefined.
        ASSERT_FALSE(log.empty());
        // Refused requests are logged too, so this holds in both runs. It also shows that nothing
        // is sent after the refusal. Earlier requests are not compared, as some operations ask for
        // support first.
        EXPECT_EQ(log.back().command, row.command);
        EXPECT_EQ(log.back().payload, Cat(LE32({row.address}), row.tail));
    }
};

TEST_P(ExposureWire, SensorAccepts) { Run(false); }
TEST_P(ExposureWire, SensorRefuses) { Run(true); }

INSTANTIATE_TEST_SUITE_P(Exposure, ExposureWire, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& i) { return std::string(i.param.name); });

// Setters and getters kept by the device alone: nothing goes over the wire.
TEST_F(ExposureTest, MembersAnswerWithoutTheSensor) {
    auto s = MakeLit();
    ASSERT_TRUE(s->dev->IsOpen());
    D& d = *s->dev;
    // Set to 9, which is not a valid flag, so that a query which returns 0 without writing its
    // output would fail the first comparison.
    uint8_t f = 9;
    EXPECT_EQ(d.IsSupportMulRate(f), 0);
    EXPECT_EQ(f, 1);  // the open sequence could write the HDR register
    EXPECT_EQ(d.IsSupportLowExp(f), 0);
    EXPECT_EQ(f, 1);
    EXPECT_EQ(d.IsSupportTrigDelay(f), 0);
    EXPECT_EQ(f, 1);
    EXPECT_EQ(d.IsSupportTimeStamp(f), 0);
    EXPECT_EQ(f, 1);
    // An unsupported feature is no error: the call returns 0 and the answer is in the flag alone.
    EXPECT_EQ(d.IsSupportSideCapture(f), 0);
    EXPECT_EQ(f, 0);  // the feature record does not offer it
    EXPECT_TRUE(d.IsSupportCaptureMode());
    EXPECT_FALSE(d.IsSupportHighFrequenceFallingEdge());
    SQxLvRange r{9, 9};
    // Levels run from 0 to 4, which is why the preset test below treats 4 as accepted and 5 as out
    // of range.
    EXPECT_EQ(d.GetDetectEnvLevelRange(EQxEnvType(1), r), 0);
    EXPECT_EQ(r.nMin, 0);
    EXPECT_EQ(r.nMax, 4);
    SQxEnvLevel lv{};
    EXPECT_EQ(d.GetConfigDetectEnvLevel(lv), 0);
    EXPECT_EQ(lv.eType, 0xFFFFFFFFu);  // nothing configured yet
    // The log is not cleared in this test, so this covers every call above, and it also relies on
    // the log being empty after opening.
    EXPECT_TRUE(s->Requests().empty());
}

// A preset writes exposure, both gains and algorithm register 0, then keeps
// the level in the sensor's store; out-of-range levels send nothing.
TEST_F(ExposureTest, EnvironmentPresets) {
    auto s = MakeLit();
    ASSERT_TRUE(s->dev->IsOpen());
    D& d = *s->dev;
    struct Case {
        uint32_t env, level;
        int rc;
    };
    // Environment 2 and level 5 lie just past the accepted values. 0xFFFFFFFF is -1 when read as
    // signed and would slip under an upper bound compared that way.
    for (const Case& c :
         {Case{0, 5, keErrorCode_InvalidParam}, Case{2, 0, keErrorCode_InvalidParam},
          Case{0xFFFFFFFF, 1, keErrorCode_InvalidParam}, Case{1, 0xFFFFFFFF, keErrorCode_InvalidParam}}) {
        s->sim->ClearLog();
        EXPECT_EQ(d.ConfigDetectEnvLevel(EQxEnvType(c.env), c.level), c.rc) << c.env << " " << c.level;
        EXPECT_TRUE(s->Requests().empty());
    }
    s->sim->ClearLog();
    // Uses the highest accepted level. The four registers must then read 80, 1, 1 and 3.
    ASSERT_EQ(d.ConfigDetectEnvLevel(EQxEnvType(1), 4), 0);
    EXPECT_EQ(s->sim->GetRegister(0x400018), LE32({80}));
    EXPECT_EQ(s->sim->GetRegister(0x40001C), LE32({1}));
    EXPECT_EQ(s->sim->GetRegister(0x400020), LE32({1}));
    EXPECT_EQ(s->sim->GetRegister(0x600004), LE32({3}));
    SQxEnvLevel lv{};
    d.GetConfigDetectEnvLevel(lv);
    EXPECT_EQ(lv.eType, 1u);
    EXPECT_EQ(lv.nLevel, 4u);
    IQxDeviceAppDataStore* store = nullptr;
    // The query hands out a reference that the test has to give back with Release once it has read
    // the entry.
    ASSERT_TRUE(d.QueryAppDataStore(&store));
    uint32_t kept[2] = {7, 7};
    // The entry is 8 bytes long, the environment type first and the level second. Starting from 7
    // shows that both words were really read.
    EXPECT_EQ(store->ReadAppParam(IQxDeviceAppDataStore::keDeviceAppDataParam_DetectEnvLevel, kept, 8), 0);
    store->Release();
    EXPECT_EQ(kept[0], 1u);
    EXPECT_EQ(kept[1], 4u);

    // A refused gain stops the preset before the level is kept.
    s->sim->SetFault(WR, 0x400020, qxsim::Fault{qxsim::Fault::Error, kSimError, 0, 1, 1});
    EXPECT_EQ(d.ConfigDetectEnvLevel(EQxEnvType(0), 2), kSimError);
    d.GetConfigDetectEnvLevel(lv);
    // The level is still 4 and not the requested 2, so a caller who reads it back sees the last
    // preset that went through completely.
    EXPECT_EQ(lv.nLevel, 4u);
    // The algorithm register comes after the gains, so it must keep the 3 of the earlier preset
    // when a gain is refused.
    EXPECT_EQ(s->sim->GetRegister(0x600004), LE32({3}));
}

TEST_F(ExposureTest, HDRCycleMustHoldItsParts) {
    auto s = MakeLit();
    ASSERT_TRUE(s->dev->IsOpen());
    D& d = *s->dev;
    s->sim->ClearLog();
    // For the parts 3 and 4 a cycle of 9 is too short and 10 is enough. Their plain sum is 7, so
    // the check asks for more than that sum.
    EXPECT_EQ(d.SetHDRConfig(9, 3, 4), keErrorCode_InvalidParam);
    // The two parts add up to 0x100000000, one more than the largest cycle. Added in 32 bits they
    // would give 0 and seem to fit.
    EXPECT_EQ(d.SetHDRConfig(0xFFFFFFFF, 0x80000000, 0x80000000), keErrorCode_InvalidParam);  // no wrap in 32 bits
    EXPECT_TRUE(s->Requests().empty());
    EXPECT_EQ(d.SetHDRConfig(10, 3, 4), 0);
    auto log = s->Requests();
    // A valid configuration is three separate writes in a fixed order: cycle, interval, then
    // number of low exposures. The table row for SetHDRConfig relies on the last one being
    // 0x400328.
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].payload, LE32({0x400324, 10}));
    EXPECT_EQ(log[1].payload, LE32({0x400320, 3}));
    EXPECT_EQ(log[2].payload, LE32({0x400328, 4}));
    uint32_t c = 0, r = 0, n = 0;
    EXPECT_EQ(d.GetHDRConfig(c, r, n), 0);
    // Packs the three outputs into one number: 10 * 10000 + 3 * 100 + 4 = 100304. A swapped pair
    // would change it.
    EXPECT_EQ(c * 10000 + r * 100 + n, 100304u);
}

TEST_F(ExposureTest, TimeStamp) {
    auto s = MakeLit();
    ASSERT_TRUE(s->dev->IsOpen());
    D& d = *s->dev;
    // The bytes are little-endian: 0x3039 is 12345. The caller is given 123, so the register value
    // is divided by 100 and the rest is dropped.
    s->sim->SetRegister(0x120028, {0x39, 0x30, 0, 0, 0, 0, 0, 0});  // 12345
    s->sim->ClearLog();
    uint64_t t = 7;
    EXPECT_EQ(d.GetTimeStamp(t), 0);  // disabled: 0 without a transfer
    EXPECT_EQ(t, 0u);
    EXPECT_TRUE(s->Requests().empty());
    ASSERT_EQ(d.EnableTimeStamp(1), 0);
    EXPECT_EQ(d.GetTimeStamp(t), 0);
    EXPECT_EQ(t, 123u);
    auto log = s->Requests();
    // Looks at the last entry because the write that enabled the time stamp is in the log as well.
    EXPECT_EQ(log.back().payload, LE32({0x120028}));
    s->sim->SetFault(RD, 0x120028, qxsim::Fault{qxsim::Fault::Error, kSimError, 0, 1, 1});
    t = 7;
    EXPECT_EQ(d.GetTimeStamp(t), kSimError);
    // A refused read leaves the output at 7, whereas the disabled case above sets it to 0. The two
    // differ both in result and in output.
    EXPECT_EQ(t, 7u);
}

// Without capture-mode support the mode is kept and nothing is sent.
TEST_F(ExposureTest, CaptureModeWithoutSupport) {
    // Built directly and not through MakeLit, because that helper defines the capture-mode
    // register and so turns the support on.
    SimDevice s({}, 1280, 1024, "127.122.");
    ASSERT_TRUE(s.Open());
    D& d = *s.dev;
    EXPECT_FALSE(d.IsSupportCaptureMode());
    // Success here does not mean that the sensor knows the mode, so a caller who needs that must
    // ask IsSupportCaptureMode first.
    EXPECT_EQ(d.SetCaptureMode(EQxCaptureMode(3)), 0);
    EXPECT_TRUE(s.Requests().empty());
    EQxCaptureMode m{};
    EXPECT_EQ(d.GetCaptureMode(m), 0);
    EXPECT_EQ(uint32_t(m), 3u);
}

// With neither an enabled swing motor nor strobe support every
// anti-reflection operation is refused before the sensor is asked for more.
TEST_F(ExposureTest, AntiReflectionNeedsSwingOrStrobe) {
    auto s = Make();  // strobe support reads 0
    ASSERT_TRUE(s->dev->IsOpen());
    D& d = *s->dev;
    s->sim->ClearLog();
    uint32_t v = 0;
    uint8_t f = 0;
    auto g = EQxAntiReflectGainType(0);
    auto t = EQxAntiReflectCmpsDirType(0);
    // The elements of a braced list are evaluated from left to right, so all eight calls have been
    // made before the first result is compared.
    for (int rc : {d.SetAntiReflectGainType(g), d.GetAntiReflectGainType(g), d.SetAntiReflectCmpsDirType(t),
                   d.GetAntiReflectCmpsDirType(t), d.SetAntiReflectCmpsDot(1), d.GetAntiReflectCmpsDot(v),
                   d.EnableAntiReflectDebug(1), d.IsEnableAntiReflectDebug(f)})
        EXPECT_EQ(rc, keErrorCode_NotSupported);
    // The first word of a request is the register address. Asking for strobe support is allowed,
    // but no anti-reflection register may be touched.
    for (const auto& e : s->Requests()) EXPECT_EQ(e.Word(0), kSupportStrobe);
}

// The colour processing switches and compression live in the sensor's store;
// a refused store write keeps the member.
TEST_F(ExposureTest, StoredSwitches) {
    auto s = MakeLit();
    ASSERT_TRUE(s->dev->IsOpen());
    D& d = *s->dev;
    using K = IQxDeviceAppDataStore;
    // Member pointers let the four switches run through the same steps; the key tells where the
    // store keeps each one.
    struct Case {
        int (D::*set)(uint8_t);
        int (D::*is)(uint8_t&);
        uint32_t key;
    };
    const Case cases[] = {{&D::EnableISPAWB, &D::IsEnableISPAWB, K::keDeviceAppDataParam_ISPAWB},
                          {&D::EnableISPCCM, &D::IsEnableISPCCM, K::keDeviceAppDataParam_ISPCCM},
                          {&D::EnableISPBeautify, &D::IsEnableISPBeautify, K::keDeviceAppDataParam_ISPBeautify},
                          {&D::EnableCompress, &D::IsEnableCompress, K::keDeviceAppDataParam_Compress}};
    IQxDeviceAppDataStore* store = nullptr;
    ASSERT_TRUE(d.QueryAppDataStore(&store));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        uint8_t before = 0;
        (d.*c.is)(before);
        // The new value is the opposite of the current one, whatever that is, so the change is
        // visible in the member as well as in the store.
        const uint8_t want = before ? 0 : 1;
        ASSERT_EQ((d.*c.set)(want), 0);
        uint8_t now = 9, kept = 9;
        (d.*c.is)(now);
        EXPECT_EQ(now, want);
        // Reads a single byte back through the store interface, so the member and the stored value
        // are checked independently of each other.
        EXPECT_EQ(store->ReadAppParam(K::EQxDeviceAppDataParam(c.key), &kept, 1), 0);
        EXPECT_EQ(kept, want);
        // The fault matches any command and address, so the test does not have to know which
        // requests a store write is made of.
        s->sim->SetFault(qxsim::kAnyCommand, qxsim::kAnyAddress, qxsim::Fault{qxsim::Fault::Error, kSimError, 0, 1, 8});
        // Tries to return to the old value. Any error will do, since this test is about the member
        // and not about the code.
        EXPECT_NE((d.*c.set)(before), 0);
        // Cleared within the loop, as a fault left over would break the successful write of the
        // next switch.
        s->sim->ClearFaults();
        (d.*c.is)(now);
        EXPECT_EQ(now, want);
    }
    store->Release();
}

}  // namespace
