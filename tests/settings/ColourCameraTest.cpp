// The colour camera and the colour image settings of an opened sensor that
// carries a colour camera, against the simulator (127.147.0.0/16 belongs to
// these tests). The wire rows are written from the sensor's register
// description: operation -> command, address, payload bytes, and what the
// caller sees when the sensor accepts and when it answers with an error.
#include <cmath>

#include "device/QxFeatureRecord.h"
#include "hardware/QxXilinxRGBCamera.h"
#include "settings/SettingsFixture.h"
#include "sim/QxSimColour.h"

namespace {

using namespace qxsettings;
using Res = std::pair<int, int64_t>;  // result code, value seen by the caller

// What a row's operation works on. It only borrows both objects; ColourWire::Run() keeps them
// alive during the call.
struct Ctx {
    CQxXilinxLumoDevice& d;
    IQxRGBCamera& c;
};

// The commands a row can expect. RD and WR carry a register address as their first word. TRIG and
// CF carry a selector there instead, such as 2 for GenRGBSoftSignal and 5 for CalcMaxDx.
constexpr uint32_t RD = 1, WR = 2, TRIG = 16, CF = 207;
// The code the simulator is told to answer with. The camera and device methods must hand it to the
// caller unchanged.
constexpr int kSimError = -5;
constexpr uint32_t kCapColourCamera = 0x2;

// One operation and all that is known about it on the wire and at the caller. Each row runs twice
// on a fresh device, once accepted and once refused, and the request must be the same both times.
struct ColourRow {
    const char* name;
    uint32_t command;
    uint32_t address;  // the first payload word
    // Bytes after the first word, empty for a read. The R, G and B values travel in steps of
    // 1/256: 1.5 is sent as 1.5 x 256 = 384 and 0.5 as 128. On/off settings send 1 for any value
    // but 0, as the rows that pass 7 and 9 show.
    Bytes tail;
    // Some flags are preset with odd words such as 0x100, whose low byte is 0, and must still read
    // as 1. A getter has to test the whole word before narrowing it to uint8_t.
    Bytes preset;  // register content before the call
    // Makes the call and packs what the caller sees into one Res. A plain function pointer, so the
    // lambdas in the table cannot capture anything. Setters with a getter read the value back in
    // the same operation. CalcMaxDx has no result code, so its rows put 0 there; it sends the word
    // 1 for direction 0 and 0 for direction 1.
    Res (*op)(Ctx&);
    Res ok;
    // After an error the value shows what a caller is left with. Getters that return their value
    // give 0, while getters with an output parameter leave the caller's filler, such as 5 or 9. A
    // refused setter leaves the old setting: the right edge of the ROI stays at 640.
    Res failed;
};

Bytes F32(float f) { return Raw(&f, 4); }
// The cast drops any fraction, so rows with fractional values scale them first: 0.25 x 100 is kept
// as 25, where 0.25 alone would become 0.
template <class T>
Res Out(int rc, T v) {
    return {rc, int64_t(v)};
}
// Nine doubles, row by row, counting up from base. Each place has its own value, so a swapped row
// and column shows: in Matrix9(10) the element [2][1] is number 7 and holds 17.
Bytes Matrix9(double base) {
    double m[9];
    for (int i = 0; i < 9; ++i) m[i] = base + i;
    return Raw(m, sizeof(m));
}
Bytes Floats(std::initializer_list<float> v) {
    Bytes b;
    for (float f : v) b = Cat(b, F32(f));
    return b;
}

// Stands for no further payload, or for a register left as the simulator has it.
const Bytes None;
const Res kOk{0, 0};
const Res kFail{kSimError, 0};

// clang-format off
const ColourRow kRows[] = {
    // the camera's registers
    {"Enable", WR, 0x400068, LE32({1}), None, [](Ctx& x) { int rc = x.c.Enable(1); return Out(rc, x.c.IsEnable()); }, {0, 1}, {kSimError, 0}},
    {"SetRGBROI", WR, 0x40003C, LE32({64, 320, 32, 240}), None, [](Ctx& x) { int rc = x.c.SetRGBROI({64, 320, 32, 240}); SQxLvROIRect r{}; x.c.GetRGBROI(r); return Out(rc, r.nRight); }, {0, 320}, {kSimError, 640}},
    {"EnableAWB", WR, 0x400038, LE32({1}), None, [](Ctx& x) { return Res{x.c.EnableAWB(1), 0}; }, kOk, kFail},
    {"IsEnableAWB", RD, 0x400038, None, LE32({0x101}), [](Ctx& x) { int e = 1; uint8_t v = x.c.IsEnableAWB(&e); return Out(e, v); }, {0, 1}, {kSimError, 0}},
    {"SetRVal", WR, 0x40002C, LE32({384}), None, [](Ctx& x) { return Res{x.c.SetRVal(1.5f), 0}; }, kOk, kFail},
    {"GetRVal", RD, 0x40002C, None, LE32({384}), [](Ctx& x) { int e = 1; float v = x.c.GetRVal(&e); return Out(e, v * 10); }, {0, 15}, {kSimError, 0}},
    {"SetGVal", WR, 0x400030, LE32({128}), None, [](Ctx& x) { return Res{x.c.SetGVal(0.5f), 0}; }, kOk, kFail},
    {"GetGVal", RD, 0x400030, None, LE32({512}), [](Ctx& x) { int e = 1; float v = x.c.GetGVal(&e); return Out(e, v); }, {0, 2}, {kSimError, 0}},
    {"SetBVal", WR, 0x400034, LE32({640}), None, [](Ctx& x) { return Res{x.c.SetBVal(2.5f), 0}; }, kOk, kFail},
    {"GetBVal", RD, 0x400034, None, LE32({64}), [](Ctx& x) { int e = 1; float v = x.c.GetBVal(&e); return Out(e, v * 100); }, {0, 25}, {kSimError, 0}},
    {"SetRGBFrameRate", WR, 0x40004C, LE32({25}), None, [](Ctx& x) { return Res{x.c.SetRGBFrameRate(25), 0}; }, kOk, kFail},
    {"GetRGBFrameRate", RD, 0x40004C, None, LE32({15}), [](Ctx& x) { int e = 1; uint32_t v = x.c.GetRGBFrameRate(&e); return Out(e, v); }, {0, 15}, {kSimError, 0}},
    {"SetRGBExpose", WR, 0x400050, LE32({4000}), None, [](Ctx& x) { return Res{x.c.SetRGBExpose(4000), 0}; }, kOk, kFail},
    {"GetRGBExpose", RD, 0x400050, None, LE32({3000}), [](Ctx& x) { int e = 1; uint32_t v = x.c.GetRGBExpose(&e); return Out(e, v); }, {0, 3000}, {kSimError, 0}},
    {"RefreshRGBExpose", RD, 0x10012C, None, None, [](Ctx& x) { return Res{x.c.RefreshRGBExpose(), 0}; }, kOk, kFail},
    {"SetRGBGain", WR, 0x400054, LE32({3}), None, [](Ctx& x) { return Res{x.c.SetRGBGain(3), 0}; }, kOk, kFail},
    {"GetRGBGain", RD, 0x400054, None, LE32({4}), [](Ctx& x) { int e = 1; uint32_t v = x.c.GetRGBGain(&e); return Out(e, v); }, {0, 4}, {kSimError, 0}},
    {"SetRGBTriggerMode", WR, 0x400058, LE32({2}), None, [](Ctx& x) { return Res{x.c.SetRGBTriggerMode(2), 0}; }, kOk, kFail},
    {"GetRGBTriggerMode", RD, 0x400058, None, LE32({1}), [](Ctx& x) { int e = 1; uint32_t v = x.c.GetRGBTriggerMode(&e); return Out(e, v); }, {0, 1}, {kSimError, 0}},
    {"SetRGBTriggerCount", WR, 0x40005C, LE32({7}), None, [](Ctx& x) { return Res{x.c.SetRGBTriggerCount(7), 0}; }, kOk, kFail},
    {"GetRGBTriggerCount", RD, 0x40005C, None, LE32({9}), [](Ctx& x) { int e = 1; uint32_t v = x.c.GetRGBTriggerCount(&e); return Out(e, v); }, {0, 9}, {kSimError, 0}},
    {"GenRGBSoftSignal", TRIG, 2, None, None, [](Ctx& x) { return Res{x.c.GenRGBSoftSignal(), 0}; }, kOk, kFail},
    {"SetRGBDelaySnapShot", WR, 0x400064, LE32({5, 6}), None, [](Ctx& x) { const uint32_t v[2] = {5, 6}; return Res{x.c.SetRGBDelaySnapShot(v), 0}; }, kOk, kFail},
    {"GetRGBDelaySnapShot", RD, 0x400064, None, LE32({7, 8}), [](Ctx& x) { uint32_t v[2] = {1, 1}; int rc = x.c.GetRGBDelaySnapShot(v); return Out(rc, v[0] * 10 + v[1]); }, {0, 78}, {kSimError, 11}},
    {"EnableAutoExpose", WR, 0x4000C8, LE32({1}), None, [](Ctx& x) { return Res{x.c.EnableAutoExpose(1), 0}; }, kOk, kFail},
    {"IsEnableAutoExpose", RD, 0x4000C8, None, LE32({1}), [](Ctx& x) { int e = 1; uint8_t v = x.c.IsEnableAutoExpose(&e); return Out(e, v); }, {0, 1}, {kSimError, 0}},
    {"SetAutoExposeThres", WR, 0x4000CC, F32(0.75f), None, [](Ctx& x) { return Res{x.c.SetAutoExposeThres(0.75f), 0}; }, kOk, kFail},
    {"GetAutoExposeThres", RD, 0x4000CC, None, F32(0.25f), [](Ctx& x) { int e = 1; float v = x.c.GetAutoExposeThres(&e); return Out(e, v * 4); }, {0, 1}, {kSimError, 0}},
    {"SetAutoExposeAdjustTimeOut", WR, 0x4000D0, LE32({900}), None, [](Ctx& x) { return Res{x.c.SetAutoExposeAdjustTimeOut(900), 0}; }, kOk, kFail},
    {"GetAutoExposeAdjustTimeOut", RD, 0x4000D0, None, LE32({800}), [](Ctx& x) { int e = 1; uint32_t v = x.c.GetAutoExposeAdjustTimeOut(&e); return Out(e, v); }, {0, 800}, {kSimError, 0}},
    {"SetColorCortectMatrix", WR, 0x4000D4, Matrix9(1), None, [](Ctx& x) { double m[3][3]; for (int i = 0; i < 9; ++i) m[i / 3][i % 3] = 1 + i; return Res{x.c.SetColorCortectMatrix(m), 0}; }, kOk, kFail},
    {"GetColorCortectMatrix", RD, 0x4000D4, None, Matrix9(10), [](Ctx& x) { double m[3][3] = {}; int rc = x.c.GetColorCortectMatrix(m); return Out(rc, m[2][1]); }, {0, 17}, {kSimError, 0}},
    {"SwitchAWBAlgo", WR, 0x40011C, LE32({1}), None, [](Ctx& x) { return Res{x.c.SwitchAWBAlgo(1), 0}; }, kOk, kFail},
    {"EnableColorSync", WR, 0x10009C, LE32({1}), None, [](Ctx& x) { int rc = x.c.EnableColorSync(1); int e = 9; uint8_t v = x.c.IsEnableColorSync(&e); return Out(rc, v * 10 + e); }, {0, 10}, {kSimError, 0}},
    {"SetRGBASyncParamData", WR, 0x10011C, Cat(Floats({1.5f, 2, 3, 4, 5}), LE32({10})), None, [](Ctx& x) { const float p[2] = {2, 3}, q[2] = {4, 5}; return Res{x.c.SetRGBASyncParamData(1.5f, p, q, 10), 0}; }, kOk, kFail},
    {"GetRGBASyncParamData", RD, 0x10011C, None, Cat(Floats({6, 7, 8, 9, 10}), LE32({11})), [](Ctx& x) { float a = 1, p[2] = {1, 1}, q[2] = {1, 1}; uint32_t n = 1; int rc = x.c.GetRGBASyncParamData(a, p, q, n); return Out(rc, a + p[1] + q[1] + n); }, {0, 6 + 8 + 10 + 11}, {kSimError, 4}},
    {"SetGrayMode", WR, 0x400138, LE32({1}), None, [](Ctx& x) { int rc = x.c.SetGrayMode(1); return Out(rc, x.c.GetColorFormat()); }, {0, 7}, {kSimError, 10}},
    {"IsGrayMode", RD, 0x400138, None, LE32({0x201}), [](Ctx& x) { uint8_t v = 9; int rc = x.c.IsGrayMode(v); return Out(rc, v); }, {0, 1}, {kSimError, 9}},
    {"EnableHDR", WR, 0x400300, LE32({1}), None, [](Ctx& x) { int rc = x.c.EnableHDR(1); uint8_t v = 9; x.c.IsEnableHDR(v); return Out(rc, v); }, {0, 1}, {kSimError, 0}},
    {"SetHDRHighExpose", WR, 0x400304, LE32({30000}), None, [](Ctx& x) { return Res{x.c.SetHDRHighExpose(30000), 0}; }, kOk, kFail},
    {"GetHDRHighExpose", RD, 0x400304, None, LE32({25000}), [](Ctx& x) { int e = 1; uint32_t v = x.c.GetHDRHighExpose(&e); return Out(e, v); }, {0, 25000}, {kSimError, 0}},
    {"SetHDRLowExpose", WR, 0x400308, LE32({300}), None, [](Ctx& x) { return Res{x.c.SetHDRLowExpose(300), 0}; }, kOk, kFail},
    {"GetHDRLowExpose", RD, 0x400308, None, LE32({250}), [](Ctx& x) { int e = 1; uint32_t v = x.c.GetHDRLowExpose(&e); return Out(e, v); }, {0, 250}, {kSimError, 0}},
    {"CalcMaxDxDirection0", CF, 5, Cat(Floats({1, 2, 500}), Cat(LE32({1}), Floats({1}))), None, [](Ctx& x) { float v = x.c.CalcMaxDx({1, 2, 500}, 0, 1.0f); return Out(0, std::lround(v)); }, {0, 201 /* (320 + 1.6) px x 500 / 800 */}, {0, 0}},
    {"CalcMaxDxDirection1", CF, 5, Cat(Floats({1, 2, 500}), Cat(LE32({0}), Floats({2}))), None, [](Ctx& x) { float v = x.c.CalcMaxDx({1, 2, 500}, 1, 2.0f); return Out(0, std::lround(v)); }, {0, 398}, {0, 0}},
    // colour and stereo image settings of the device
    {"SetRgbImageRotate180", WR, 0x40015C, LE32({1}), None, [](Ctx& x) { return Res{x.d.SetRgbImageRotate180(7), 0}; }, kOk, kFail},
    {"IsRgbImageRotate180", RD, 0x40015C, None, LE32({4}), [](Ctx& x) { uint8_t v = 9; int rc = x.d.IsRgbImageRotate180(v); return Out(rc, v); }, {0, 1}, {kSimError, 9}},
    {"SetRGBImageRotateType", WR, 0x400160, LE32({2}), None, [](Ctx& x) { int rc = x.d.SetRGBImageRotateType(EQxImageRotateType(2)); EQxImageRotateType t{}; x.d.GetRGBImageRotateType(t); return Out(rc, t); }, {0, 2}, {kSimError, 0}},
    {"SetLRSensorType", WR, 0x400218, LE32({1}), None, [](Ctx& x) { return Res{x.d.SetLRSensorType(EQxLRSensorType(1)), 0}; }, kOk, kFail},
    {"GetLRSensorType", RD, 0x400218, None, LE32({1}), [](Ctx& x) { EQxLRSensorType t = EQxLRSensorType(5); int rc = x.d.GetLRSensorType(t); return Out(rc, t); }, {0, 1}, {kSimError, 5}},
    {"SetRGBOutputChannel", WR, 0x120010, LE32({3}), None, [](Ctx& x) { return Res{x.d.SetRGBOutputChannel(EQxRGBOutputChannelType(3)), 0}; }, kOk, kFail},
    {"GetRGBOutputChannel", RD, 0x120010, None, LE32({1}), [](Ctx& x) { EQxRGBOutputChannelType t = EQxRGBOutputChannelType(5); int rc = x.d.GetRGBOutputChannel(t); return Out(rc, t); }, {0, 1}, {kSimError, 5}},
    {"EnableTrans3DRGBImage", WR, 0x1000F8, LE32({1}), None, [](Ctx& x) { return Res{x.d.EnableTrans3DRGBImage(9), 0}; }, kOk, kFail},
    {"IsEnableTrans3DRGBImage", RD, 0x1000F8, None, LE32({0x100}), [](Ctx& x) { int e = 1; uint8_t v = x.d.IsEnableTrans3DRGBImage(&e); return Out(e, v); }, {0, 1}, {kSimError, 0}},
    {"SetSensorColorMapData", WR, 0x120008, Bytes(4096, 0x5A), None, [](Ctx& x) { Bytes m(4096, 0x5A); return Res{x.d.SetSensorColorMapData(m.data()), 0}; }, kOk, kFail},
    {"GetSensorColorMapData", RD, 0x120008, None, Bytes(4096, 0x33), [](Ctx& x) { Bytes m(4096, 1); int rc = x.d.GetSensorColorMapData(m.data()); return Out(rc, m[4095]); }, {0, 0x33}, {kSimError, 1}},
};
// clang-format on

// A sensor with a colour camera, opened, and its camera.
class ColourTest : public SettingsTest {
protected:
    // Opens a simulated sensor with a colour camera. The callback runs before Open(), the only
    // moment to place values that the device or the camera reads while it is being set up. It is
    // skipped if the simulator did not start.
    std::unique_ptr<SimDevice> MakeColour(std::function<void(qxsim::SimSensor&)> before = {}) {
        qxsim::SimConfig cfg;
        cfg.capabilityExtra = kCapColourCamera;
        auto d = std::make_unique<SimDevice>(cfg, 1280, 1024, "127.147.");
        if (before && d->started) before(*d->sim);
        // Only an EXPECT, since ASSERT cannot be used in a function that returns a value. The
        // device is returned even if it did not open.
        EXPECT_TRUE(d->Open()) << "simulated sensor did not open";
        return d;
    }
    // The CQxRef takes over the reference that the query hands out and releases it at the end of
    // the test. It may come back empty after a failure, so callers check it before use.
    static CQxRef<IQxRGBCamera> Camera(SimDevice& s) {
        CQxRef<IQxRGBCamera> c;
        EXPECT_TRUE(s.dev->QueryRGBCamera(c.put()) && c);
        return c;
    }
};

class ColourWire : public ColourTest, public ::testing::WithParamInterface<ColourRow> {
protected:
    void Run(bool fail) {
        const ColourRow& row = GetParam();
        auto s = MakeColour();
        // Declared after the device and so destroyed before it: the camera's reference is gone by
        // the time the device goes.
        CQxRef<IQxRGBCamera> cam = Camera(*s);
        ASSERT_TRUE(cam);
        // Written after the camera exists, so a getter passes only if it asks the sensor now and
        // does not answer with something read at creation.
        if (!row.preset.empty()) {
            ASSERT_TRUE(s->sim->SetRegister(row.address, row.preset));
        }
        if (fail) {
            // Only register commands can be matched by address. For the others the fault takes
            // whatever request of that command comes first.
            const bool reg = row.command == RD || row.command == WR;
            // The fault acts once. It hits the operation under test, and a getter that the row
            // calls afterwards meets a working sensor again.
            s->sim->SetFault(row.command, reg ? row.address : qxsim::kAnyAddress,
                             qxsim::Fault{qxsim::Fault::Error, kSimError, 0, 1, 1});
        }
        // Opening the device and creating the camera have sent requests of their own. Without
        // this, front() below would be one of those.
        s->sim->ClearLog();
        Ctx ctx{*s->dev, *cam.get()};
        EXPECT_EQ(row.op(ctx), fail ? row.failed : row.ok);
        auto log = s->Requests();
        ASSERT_FALSE(log.empty());
        // Only the first request is compared, because a row may go on to read the value back and
        // send more.
        EXPECT_EQ(log.front().command, row.command);
        EXPECT_EQ(log.front().payload, Cat(LE32({row.address}), row.tail));
    }
};

TEST_P(ColourWire, SensorAccepts) { Run(false); }
TEST_P(ColourWire, SensorRefuses) { Run(true); }
// The row's name becomes part of the test's name, so it has to be unique in the table and made of
// letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(Colour, ColourWire, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<ColourRow>& i) { return std::string(i.param.name); });

// What the camera reads at creation, and the kept values.
TEST_F(ColourTest, CreationReadsResolutionFormatAndStoredKeys) {
    // All of this must be in place before the sensor is opened, as the test checks what the camera
    // picked up without setting anything through it.
    auto s = MakeColour([](qxsim::SimSensor& sim) {
        sim.SetRegisterU32(qxsim::colour::Enable, 1);
        sim.SetRegisterU32(qxsim::colour::ColorSync, 1);
        sim.SetRegisterU32(qxsim::colour::Width, 800);
        sim.SetRegisterU32(qxsim::colour::ImageType, 0);
        sim.WriteAppParam(48, LE32({1}));
        // In the order left, right, top, bottom, so the 4 comes back as nBottom.
        sim.WriteAppParam(49, LE32({1, 2, 3, 4}));
        sim.WriteAppParam(54, LE32({7}));  // not a mode: read as 0
    });
    CQxRef<IQxRGBCamera> cam = Camera(*s);
    ASSERT_TRUE(cam);
    SQxVideoResolution res{};
    cam->GetResolution(res);
    EXPECT_EQ(res.nWidth, 800u);
    // Only the width was placed above; the height is the simulator's own.
    EXPECT_EQ(res.nHeight, 480u);
    // Image type 0 gives the format 5, by the table checked in ColourFormat below.
    EXPECT_EQ(cam->GetColorFormat(), 5u);
    EXPECT_EQ(cam->IsEnable(), 1);
    int code = 9;
    EXPECT_EQ(cam->IsEnableColorSync(&code), 1);
    EXPECT_EQ(code, 0);
    uint8_t hdr = 0;
    EXPECT_EQ(cam->IsSupportRGBHDR(hdr), 0);
    EXPECT_EQ(hdr, 1);
    SQxLvROIRect pool{};
    EXPECT_EQ(cam->GetConfigMoltenPoolROI(&pool), 0);
    EXPECT_EQ(pool.nBottom, 4);
    // Set to 9 so that the 0 below is known to be written by the call. A stored value outside the
    // modes reads as mode 0 with success, not as an error.
    code = 9;
    EXPECT_EQ(cam->GetRGBHDRImageMode(&code), 0);
    EXPECT_EQ(code, 0);
}

TEST(ColourFormat, OfTheSensorsColourImageType) {
    // Image type, format passed in, format expected. Types 0 to 4 decide alone, and the format
    // passed in differs from the result so that the two cannot be confused. For an unknown type
    // such as 9 the format passed in comes back, here 6.
    const uint32_t cases[][3] = {{0, 3, 5}, {1, 7, 3}, {2, 3, 4}, {3, 3, 6}, {4, 3, 10}, {9, 6, 6}};
    for (const auto& c : cases) EXPECT_EQ(CQxXilinxRGBCamera::FormatOfColorType(c[0], c[1]), c[2]) << c[0];
}

// The stored keys: HDR image mode 0..3 only; a failed store write keeps the mode.
TEST_F(ColourTest, StoredSettingsRoundTripAndRefuse) {
    auto s = MakeColour();
    CQxRef<IQxRGBCamera> cam = Camera(*s);
    ASSERT_TRUE(cam);
    // The highest mode there is. The values 4 and -1 below lie just outside on either side.
    EXPECT_EQ(cam->SetRGBHDRImageMode(EQxRGBHDROutImageMode(3)), 0);
    s->sim->ClearLog();
    // A mode out of range is answered with the code for a null parameter, and the check comes
    // before any request.
    EXPECT_EQ(cam->SetRGBHDRImageMode(EQxRGBHDROutImageMode(4)), keErrorCode_NullParam);
    EXPECT_EQ(cam->SetRGBHDRImageMode(EQxRGBHDROutImageMode(-1)), keErrorCode_NullParam);
    EXPECT_TRUE(s->Requests().empty());
    // The pointer for the result code may be null when the caller does not want it.
    EXPECT_EQ(cam->GetRGBHDRImageMode(nullptr), 3);
    // The store writes through the storage commands; a refused write keeps the mode.
    s->sim->SetFault(qxsim::cmd::WriteData, qxsim::kAnyAddress, qxsim::Fault{qxsim::Fault::Error, kSimError, 0, 1, -1});
    // Which error comes back is left open; what counts is that the kept mode is changed only after
    // the store has taken the new one.
    EXPECT_NE(cam->SetRGBHDRImageMode(EQxRGBHDROutImageMode(1)), 0);
    EXPECT_EQ(cam->GetRGBHDRImageMode(nullptr), 3);
    // The ROI below goes to the store as well, so the refusal of writes has to be lifted first.
    s->sim->ClearFaults();
    const SQxLvROIRect roi{5, 6, 7, 8};
    EXPECT_EQ(cam->ConfigMoltenPoolROI(&roi), 0);
    SQxLvROIRect back{};
    EXPECT_EQ(cam->GetConfigMoltenPoolROI(&back), 0);
    EXPECT_EQ(back.nBottom, 8);
}

// Enable, the colour ROI and colour sync are refused while the device detects;
// an invalid colour ROI is refused before anything is sent.
TEST_F(ColourTest, GuardedSettersSendNothing) {
    auto s = MakeColour();
    CQxRef<IQxRGBCamera> cam = Camera(*s);
    ASSERT_TRUE(cam);
    s->sim->ClearLog();
    // Left, right, top, bottom against an image of 640 x 480: right edge too far, no width,
    // negative left edge, bottom edge too far, and a width of 32, which lies inside the image but
    // is too small.
    const SQxLvROIRect bad[] = {
        {0, 641, 0, 480}, {10, 10, 0, 480}, {-1, 100, 0, 480}, {0, 100, 0, 481}, {0, 32, 0, 480}};
    for (const auto& r : bad) EXPECT_NE(cam->SetRGBROI(r), 0) << r.nLeft << " " << r.nRight;
    EXPECT_TRUE(s->Requests().empty());
    CCountingCallback cb;
    ASSERT_EQ(s->dev->BeginGetAutoDetect(0, &cb, nullptr), 0);
    // Starting the detection may send requests itself; from here on the log shows only what the
    // three setters send.
    s->sim->ClearLog();
    EXPECT_EQ(cam->Enable(1), keErrorCode_Busy);
    EXPECT_EQ(cam->EnableColorSync(1), keErrorCode_Busy);
    EXPECT_EQ(cam->SetRGBROI({0, 320, 0, 240}), keErrorCode_Busy);
    EXPECT_TRUE(s->Requests().empty());
    // Ended before the test returns, because the callback lives on this stack and the running
    // detection holds a pointer to it.
    EXPECT_EQ(s->dev->EndGetAutoDetect(), 0);
    // The refused Enable(1) must not have changed the state that the camera reports.
    EXPECT_EQ(cam->IsEnable(), 0);
}

// The sensor's projection of points into the colour image; an answer for
// another count gives nothing.
TEST_F(ColourTest, CalcRGBUVHandsOutTheSensorsAnswer) {
    auto s = MakeColour();
    CQxRef<IQxRGBCamera> cam = Camera(*s);
    ASSERT_TRUE(cam);
    const SQxLv3DPointF pts[2] = {{0, 0, 500}, {100, -50, 500}};
    // The answer is read as pairs of floats, u then v, in the order of the points. The caller does
    // not free it.
    const float* uv = static_cast<const float*>(cam->CalcRGBUV(pts, 2));
    ASSERT_NE(uv, nullptr);
    EXPECT_FLOAT_EQ(uv[0], 320.0f);
    EXPECT_FLOAT_EQ(uv[1], 240.0f);
    // The second point lies 100 / 500 x 800 = 160 right of the centre at 320, and 50 / 500 x 800 =
    // 80 above the centre at 240, which gives 480 and 160.
    EXPECT_FLOAT_EQ(uv[2], 480.0f);
    EXPECT_FLOAT_EQ(uv[3], 160.0f);
    auto log = s->sim->Log(qxsim::cmd::CommonFunction);
    ASSERT_FALSE(log.empty());
    // The request starts with the function number 4 and the count of points.
    EXPECT_EQ(log.back().Word(0), 4u);
    EXPECT_EQ(log.back().Word(1), 2u);
    s->sim->SetCommandHandler(qxsim::cmd::CommonFunction, [](const qxsim::TcpFrame&) {
        // Complete in itself, with three pairs after the count 3, but two points were asked for.
        return qxsim::Reply{0, LE32({3, 0, 0, 0, 0, 0, 0})};
    });
    EXPECT_EQ(cam->CalcRGBUV(pts, 2), nullptr);
    s->sim->SetCommandHandler(qxsim::cmd::CommonFunction, [](const qxsim::TcpFrame&) {
        // Two points need four floats after the count and only one word follows, so the length has
        // to be checked along with the count.
        return qxsim::Reply{0, LE32({2, 0})};  // the count, too few positions
    });
    EXPECT_EQ(cam->CalcRGBUV(pts, 2), nullptr);
    // No points and no array are both answered with null.
    EXPECT_EQ(cam->CalcRGBUV(pts, 0), nullptr);
    EXPECT_EQ(cam->CalcRGBUV(nullptr, 2), nullptr);
}

// Left/right sensor types: colour sensors give the formats 3 and 6; other
// types make the left monochrome and keep the right one.
TEST_F(ColourTest, LeftRightSensorTypesFollowTheFeatureRecord) {
    // The sensor starts with type 1, so the change to 0 further down is really a write by
    // SetCamFeatureData().
    auto s = MakeColour([](qxsim::SimSensor& sim) { sim.SetRegisterU32(qxsim::colour::LRSensorType, 1); });
    s->sim->ClearLog();
    // Flags 0: not colour sensors; the output channel is written 0 and then 3.
    ASSERT_EQ(s->dev->SetCamFeatureData(SQxFeatureData{0, 60}), 0);
    std::vector<uint32_t> channels;
    for (const auto& e : s->Requests())
        if (e.command == WR && e.Word(0) == 0x120010) channels.push_back(e.Word(1));
    // The order is part of the check: channel 0 first and 3 last, so 3 is what stays in the
    // register.
    EXPECT_EQ(channels, (std::vector<uint32_t>{0, 3}));
    SQxFeatureData f{};
    EXPECT_EQ(s->dev->GetCamFeatureData(&f), 0);
    EXPECT_EQ(f.nPupilDistance, 60);
    // The record is looked up in the sensor itself and decoded here, so the check does not rest on
    // what the device remembers. It always fills 255 bytes.
    const Bytes stored = s->sim->GetRegister(0x120018).value_or(Bytes());
    ASSERT_EQ(stored.size(), 255u);
    FeatureData rec{};
    EXPECT_EQ(QxFeatureRecord::DeserializeFeature(stored.data(), 255, rec), 0);
    EXPECT_EQ(rec.nPupilDistance, 60);
    EXPECT_EQ(s->sim->GetRegister(qxsim::colour::LRSensorType).value_or(Bytes()), LE32({0}));
    // Colour sensors again, with the fixed exposure of the feature.
    ASSERT_EQ(s->dev->SetCamFeatureData(SQxFeatureData{0x0018, 90}), 0);
    // Flags 0x0018 bring type 1 back, and the exposure register checked next gets the fixed 100.
    EXPECT_EQ(s->sim->GetRegister(qxsim::colour::LRSensorType).value_or(Bytes()), LE32({1}));
    EXPECT_EQ(s->sim->GetRegister(0x400018).value_or(Bytes()), LE32({100}));
    // A refused write changes nothing.
    s->sim->SetFault(WR, 0x120018, qxsim::Fault{qxsim::Fault::Error, kSimError, 0, 1, 1});
    // The pupil distance of 130 must not show up afterwards. The kept record is replaced only once
    // the sensor has accepted the write, so the getter still gives 90.
    EXPECT_EQ(s->dev->SetCamFeatureData(SQxFeatureData{0, 130}), kSimError);
    EXPECT_EQ(s->dev->GetCamFeatureData(&f), 0);
    EXPECT_EQ(f.nPupilDistance, 90);
}

// The colour exposure of the stereo images is kept even when the store fails;
// the rotation type answers -80000 when the sensor had none at open.
TEST_F(ColourTest, KeptSettings) {
    // Without the register the device learns no rotation type when it opens, and the getter goes
    // on refusing instead of reporting a default.
    auto s = MakeColour([](qxsim::SimSensor& sim) { sim.RemoveRegister(0x400160); });
    EQxImageRotateType t{};
    EXPECT_EQ(s->dev->GetRGBImageRotateType(t), keErrorCode_NotSupported);
    s->sim->SetFault(qxsim::cmd::WriteData, qxsim::kAnyAddress, qxsim::Fault{qxsim::Fault::Error, kSimError, 0, 1, -1});
    // The error tells that the store failed, not that the old value is still in use: the getter
    // below already returns 1234.
    EXPECT_NE(s->dev->SetLRRGBExpose(1234), 0);
    uint32_t e = 0;
    EXPECT_EQ(s->dev->GetLRRGBExpose(e), 0);
    EXPECT_EQ(e, 1234u);
    // A marker that is not null. When there is no surface the call returns false and leaves the
    // caller's pointer as it was, so only the return value may be trusted.
    IQxSurface* surface = reinterpret_cast<IQxSurface*>(0x1);
    EXPECT_FALSE(s->dev->GetLaserResultSurface(&surface));
    EXPECT_EQ(surface, reinterpret_cast<IQxSurface*>(0x1));
    uint8_t on = 0;
    EXPECT_EQ(s->dev->EnableRotateRGBImage(0), 0);
    EXPECT_EQ(s->dev->IsEnableRotateRGBImage(on), 0);
    EXPECT_EQ(on, 0);
}

// In calibration mode with colour synchronisation, setting the detect ROI
// places the colour camera's window: the sensor's colour window of the pair,
// aligned to 32, sized as the converted left window within the colour image;
// a sensor with both calibration flags (0x02 | 0x04) computes it in
// calibration coordinates and takes both forms (32 bytes).
TEST_F(ColourTest, ColourWindowFollowsTheDetectROIInCalibrationMode) {
    struct Case {
        uint32_t flags;
        const char* sub;  // the common functions asked
        size_t bytes;
    };
    // Flag 0x02 alone behaves like no flag at all. Only 0x02 and 0x04 together lead to the
    // functions 2 and 3 and to the longer write.
    for (const Case& c : {Case{0x0, "1", 16}, Case{0x06, "2 3", 32}, Case{0x02, "1", 16}}) {
        qxtest::CQxWorkDir work{"qxlv-colour-roi"};
        qxsim::SimConfig cfg;
        cfg.calibMap = true;
        cfg.capabilityExtra = kCapColourCamera | 0x100;  // and a calibration ROI
        SimDevice s(cfg, 2048, 2048, "127.147.");
        s.sim->SetCommonFunctionFlags(c.flags);
        ASSERT_TRUE(s.Open());
        CQxRef<IQxRGBCamera> cam = Camera(s);
        ASSERT_TRUE(cam);
        // The camera, colour sync and the calibration ROI must all be switched on before
        // SetDetectROI(), or the colour window is not expected to follow. The log is cleared after
        // them so that only the ROI's own requests are looked at.
        ASSERT_EQ(cam->Enable(1), 0);
        ASSERT_EQ(cam->EnableColorSync(1), 0);
        ASSERT_EQ(s.dev->EnableCalibROI(1), 0);
        s.sim->ClearLog();
        const SQxLvROIRect l{100, 420, 40, 300}, r{100, 420, 40, 300};
        ASSERT_EQ(s.dev->SetDetectROI(l, r), 0) << c.flags;
        // The left window the device really wrote, which may differ from the one asked for. If
        // nothing was written, zeros stand in, so that the copy below has enough bytes to read.
        const Bytes block = s.sim->GetRegister(0x40006C).value_or(Bytes(64, 0));
        SQxLvROIRect left{};
        std::memcpy(&left, block.data(), sizeof(left));
        // Only the size is taken from the converted window. The position comes from the ROI asked
        // for, rounded down to a multiple of 32: 100 becomes 96 and 40 becomes 32.
        const int32_t w = left.nRight - left.nLeft, h = left.nBottom - left.nTop;
        // The simulated sensor's colour window of a pair is its left window.
        SQxLvROIRect want[2] = {{96, 96 + w, 32, 32 + h}, l};
        // A window past the right edge is moved left and keeps its width. With a width of 600 it
        // would end at 96 + 600 = 696, so it moves by 56 to 40..640.
        if (want[0].nRight > 640)
            want[0] = {want[0].nLeft - (want[0].nRight - 640), 640, want[0].nTop, want[0].nBottom};
        // A window higher than the image cannot be moved into it and takes all 480 rows. A lower
        // one is moved up: 460 rows from 32 would end at 492, so the top goes to 20.
        if (h > 480)
            want[0].nTop = 0, want[0].nBottom = 480;
        else if (want[0].nBottom > 480)
            want[0].nTop -= want[0].nBottom - 480, want[0].nBottom = 480;
        // The window without the four address bytes in front; if it is written more than once, the
        // last write counts.
        Bytes written;
        std::string subs;
        for (const auto& e : s.Requests()) {
            if (e.command == WR && e.Word(0) == 0x40003C) written.assign(e.payload.begin() + 4, e.payload.end());
            if (e.command == CF) subs += (subs.empty() ? "" : " ") + std::to_string(e.Word(0));
        }
        // The text also fixes the order: function 2 has to be asked before function 3.
        EXPECT_EQ(subs, c.sub) << c.flags;
        ASSERT_EQ(written.size(), c.bytes) << c.flags;
        // With 16 bytes only the colour window is compared. With 32 the second rectangle follows
        // it, which is the left detect ROI just as the caller gave it.
        EXPECT_EQ(written, Raw(want, c.bytes)) << c.flags;
    }
}

}  // namespace
