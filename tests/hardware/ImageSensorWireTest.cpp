// The image-sensor interface as it travels: operation -> command, address (or
// sub-command), payload, and how the reply is handled when the sensor accepts
// and when it refuses. The real sensor device and its image-sensor object
// against the simulated sensor (127.171.0.0/16); rows written from the wire
// description of the sensor.
#include <cstring>

#include "settings/SettingsFixture.h"

namespace {

using namespace qxsettings;
using Res = std::pair<int, int64_t>;  // result code, value seen by the caller

// Runs a table of image-sensor calls against a simulated sensor, once with the sensor accepting
// and once with it refusing. A row holds the call, the request it must put on the wire and the
// outcome in both cases. Run opens a device, prepares the register or the fault, clears the log,
// makes the call and compares both the caller's result and the single logged request. Clearing the
// log comes last before the call, since the setup must not count as traffic. A separate test
// covers replies of the wrong length and null arrays.
constexpr uint32_t RD = 1, WR = 2, DBG = 200;
constexpr uint32_t kNone = 0xFFFFFFFF;  // no address word: the tail is the whole payload
constexpr int kSimError = -5;
const char* const kNet = "127.171.";

// One call with its expected exchange. A register row (RD or WR) sends the address word first,
// then tail; a DBG row has kNone as address and carries its sub-command in tail.
struct Row {
    const char* name;
    uint32_t command;
    uint32_t address;
    // For SetOutOfPhaseArea the words 10 and 20 follow the address, so 12 bytes go out. For
    // ReopenSensor the payload is the word 19 alone.
    Bytes tail;
    // Left empty when the call reads no register or when the simulator's own content serves, as
    // for the two list calls.
    Bytes preset;  // register content before the call
    // A plain function pointer, so the lambdas in the table capture nothing. Where a call fills a
    // caller's variable, the lambda sets it beforehand, often to 9, so that an untouched variable
    // shows in the result.
    Res (*op)(IQxDeviceSensorInterface&);
    // Also pins down narrowing: the register value 0x1A7 must reach the caller of
    // GetSensorErrorStatus as 0xA7.
    Res ok;      // when the sensor accepts
    // Getters with an output argument must leave the caller's value alone, as in {kSimError, 9};
    // getters that return the value directly give 0, hence kFail.
    Res failed;  // when the sensor answers kSimError
};

// Widens to 64 bits so that signed and unsigned values compare alike. The list rows pack count and
// element into one number: six values with -3 first give 6 * 1000 - 3 = 5997.
template <class T>
Res Out(int rc, T v) {
    return {rc, int64_t(v)};
}
const Bytes None;
// Setters have no value to show, so their rows report 0 beside the code.
const Res kOk{0, 0};
const Res kFail{kSimError, 0};

// Copies up to `length` bytes of the detection data; the count and the last byte.
Res PhaseData(IQxDeviceSensorInterface& s, uint32_t length) {
    // Zeroed, so a refused call shows no stray byte. The capacity passed in must not exceed these
    // 128 bytes.
    unsigned char data[128] = {};
    int rc = s.GetAutoDetectPhaseData(data, length);
    // The call changes length to the count it copied. Capacity 100 with 64 bytes from 0xA0 on
    // gives 64 * 1000 + 0xDF; after a refusal length keeps the capacity, so 10 gives 10000.
    return Out(rc, length * 1000 + (length ? data[length - 1] : 0));
}

// clang-format off
const Row kRows[] = {
    {"ReopenSensor", DBG, kNone, LE32({19}), None, [](IQxDeviceSensorInterface& s) { return Res{s.ReopenSensor(), 0}; }, kOk, kFail},
    {"GetSensorPhaseValueLeft", RD, 0x210000, None, LE32({1, 2, 3, 4}), [](IQxDeviceSensorInterface& s) { uint32_t p[4] = {9, 9, 9, 9}; int rc = s.GetSensorPhaseValue(true, p); return Out(rc, p[3]); }, {0, 4}, {kSimError, 9}},
    {"GetSensorPhaseValueRight", RD, 0x210010, None, LE32({5, 6, 7, 8}), [](IQxDeviceSensorInterface& s) { uint32_t p[4] = {9, 9, 9, 9}; int rc = s.GetSensorPhaseValue(false, p); return Out(rc, p[0]); }, {0, 5}, {kSimError, 9}},
    {"GetSensorErrorStatus", RD, 0x220050, None, LE32({0x1A7}), [](IQxDeviceSensorInterface& s) { int e = 1; uint8_t v = s.GetSensorErrorStatus(&e); return Out(e, v); }, {0, 0xA7}, kFail},
    {"SetOutOfPhaseArea", WR, 0x400154, LE32({10, 20}), None, [](IQxDeviceSensorInterface& s) { return Res{s.SetOutOfPhaseArea({10, 20}), 0}; }, kOk, kFail},
    {"GetOutOfPhaseArea", RD, 0x400154, None, LE32({5, 6}), [](IQxDeviceSensorInterface& s) { SQxLvRangeU r{9, 9}; int rc = s.GetOutOfPhaseArea(r); return Out(rc, r.nMin * 100 + r.nMax); }, {0, 506}, {kSimError, 909}},
    {"EnableFixedPhase", WR, 0x400148, LE32({0x80}), None, [](IQxDeviceSensorInterface& s) { return Res{s.EnableFixedPhase(0x80), 0}; }, kOk, kFail},
    {"IsEnableFixedPhase", RD, 0x400148, None, LE32({0x102}), [](IQxDeviceSensorInterface& s) { uint8_t v = 7; int rc = s.IsEnableFixedPhase(v); return Out(rc, v); }, {0, 2}, {kSimError, 7}},
    {"SetSensorLenType", WR, 0x40014C, LE32({3}), None, [](IQxDeviceSensorInterface& s) { return Res{s.SetSensorLenType(EQxSensorLenType(3)), 0}; }, kOk, kFail},
    {"GetSensorLenType", RD, 0x40014C, None, LE32({4}), [](IQxDeviceSensorInterface& s) { EQxSensorLenType t = EQxSensorLenType(9); int rc = s.GetSensorLenType(t); return Out(rc, uint32_t(t)); }, {0, 4}, {kSimError, 9}},
    {"SetFixedPhase", WR, 0x400150, LE32({1, 2, 3, 4, 5, 6, 7, 8}), None, [](IQxDeviceSensorInterface& s) { const uint32_t p[8] = {1, 2, 3, 4, 5, 6, 7, 8}; return Res{s.SetFixedPhase(p), 0}; }, kOk, kFail},
    {"GetFixedPhase", RD, 0x400150, None, LE32({11, 12, 13, 14, 15, 16, 17, 18}), [](IQxDeviceSensorInterface& s) { uint32_t p[8]; std::fill(p, p + 8, 9u); int rc = s.GetFixedPhase(p); return Out(rc, p[7]); }, {0, 18}, {kSimError, 9}},
    // 64 bytes 0xA0.. come back: a capacity of 10 takes 10, one of 100 takes 64
    {"GetAutoDetectPhaseDataShort", DBG, kNone, LE32({35}), None, [](IQxDeviceSensorInterface& s) { return PhaseData(s, 10); }, {0, 10000 + 0xA9}, {kSimError, 10000}},
    {"GetAutoDetectPhaseDataLong", DBG, kNone, LE32({35}), None, [](IQxDeviceSensorInterface& s) { return PhaseData(s, 100); }, {0, 64000 + 0xDF}, {kSimError, 100000}},
    {"EnableAutoResetPhase", WR, 0x400200, LE32({1}), None, [](IQxDeviceSensorInterface& s) { return Res{s.EnableAutoResetPhase(1), 0}; }, kOk, kFail},
    {"IsEnableAutoResetPhase", RD, 0x400200, None, LE32({5}), [](IQxDeviceSensorInterface& s) { int e = 1; int32_t v = s.IsEnableAutoResetPhase(&e); return Out(e, v); }, {0, 5}, kFail},
    {"ResetPhase", RD, 0x400204, None, None, [](IQxDeviceSensorInterface& s) { return Res{s.ResetPhase(), 0}; }, kOk, kFail},
    {"SetAutoResetPhaseThreshold", WR, 0x400208, LE32({uint32_t(-5)}), None, [](IQxDeviceSensorInterface& s) { return Res{s.SetAutoResetPhaseThreshold(-5), 0}; }, kOk, kFail},
    {"GetAutoResetPhaseThreshold", RD, 0x400208, None, LE32({0x1FE}), [](IQxDeviceSensorInterface& s) { int e = 1; uint8_t v = s.GetAutoResetPhaseThreshold(&e); return Out(e, v); }, {0, 0xFE}, kFail},
    // lists: 24 bytes give six values (-3 first), 16 bytes four (103 last)
    {"GetAutoPhaseDeltaVal", RD, 0x40020C, None, None, [](IQxDeviceSensorInterface& s) { int32_t v[IQxDeviceSensorInterface::kiMaxPhaseValues] = {}; int e = 1; int32_t n = s.GetAutoPhaseDeltaVal(v, &e); return Out(e, n * 1000 + v[0]); }, {0, 5997}, kFail},
    {"GetErrorPhaseValue", RD, 0x400210, None, None, [](IQxDeviceSensorInterface& s) { int32_t v[IQxDeviceSensorInterface::kiMaxPhaseValues] = {}; int e = 1; int32_t n = s.GetErrorPhaseValue(v, &e); return Out(e, n * 1000 + v[3]); }, {0, 4103}, kFail},
};
// clang-format on

class ImageSensorTest : public SettingsTest {
protected:
    // EXPECT does not end the test and the device is returned even when opening failed, so Run
    // asserts IsOpen again before using it.
    std::unique_ptr<SimDevice> Open() {
        auto d = std::make_unique<SimDevice>(qxsim::SimConfig{}, 1280, 1024, kNet);
        EXPECT_TRUE(d->Open()) << "simulated sensor did not open";
        return d;
    }
};

class ImageSensorWire : public ImageSensorTest, public ::testing::WithParamInterface<Row> {
protected:
    void Run(bool fail) {
        const Row& row = GetParam();
        auto s = Open();
        ASSERT_TRUE(s->dev->IsOpen());
        CQxRef<IQxDeviceSensorInterface> sensor;
        ASSERT_TRUE(s->dev->QuerySensorInterface(sensor.put()));
        if (!row.preset.empty()) {
            // Set in the simulator itself, not through the device under test, so a read row does
            // not depend on the matching write working.
            ASSERT_TRUE(s->sim->SetRegister(row.address, row.preset));
        }
        if (fail) {
            // DBG requests carry no register address, so their fault has to match any address.
            const bool reg = row.command == RD || row.command == WR;
            s->sim->SetFault(row.command, reg ? row.address : qxsim::kAnyAddress,
                             qxsim::Fault{qxsim::Fault::Error, kSimError, 0, 1, 1});
        }
        s->sim->ClearLog();
        EXPECT_EQ(row.op(*sensor), fail ? row.failed : row.ok);
        auto log = s->Requests();
        // Exactly one request in both runs: a refused call must not be repeated or followed by
        // another command.
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].command, row.command);
        EXPECT_EQ(log[0].payload, row.address == kNone ? row.tail : Cat(LE32({row.address}), row.tail));
    }
};

TEST_P(ImageSensorWire, SensorAccepts) { Run(false); }
TEST_P(ImageSensorWire, SensorRefuses) { Run(true); }

// The row name becomes part of the test name, so it has to be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(ImageSensor, ImageSensorWire, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& i) { return std::string(i.param.name); });

// A list reply longer than the caller's array may hold is refused whole; a
// register reply of another length than the register's is refused too.
TEST_F(ImageSensorTest, OversizedRepliesAreRefused) {
    auto s = Open();
    CQxRef<IQxDeviceSensorInterface> sensor;
    ASSERT_TRUE(s->dev->QuerySensorInterface(sensor.put()));
    // Added to the normal 24-byte reply, this gives 1048 bytes, or 262 values for an array of 256.
    const uint32_t extra = 4 * IQxDeviceSensorInterface::kiMaxPhaseValues;  // 24 + 1024 bytes
    s->sim->SetFault(RD, 0x40020C, qxsim::Fault{qxsim::Fault::WrongLength, 0, 0, int32_t(extra), 1});
    int32_t v[IQxDeviceSensorInterface::kiMaxPhaseValues];
    std::fill(v, v + IQxDeviceSensorInterface::kiMaxPhaseValues, 77);
    int e = 0;
    // The returned count is 0 and the reason comes through the error argument. The 77 still in the
    // array shows that nothing was copied, not even the part that would have fitted.
    EXPECT_EQ(sensor->GetAutoPhaseDeltaVal(v, &e), 0);
    EXPECT_EQ(e, keErrorCode_ResponseLengthMismatch);
    EXPECT_EQ(v[0], 77);

    // Four bytes too many for the eight-word register: 36 instead of 32.
    s->sim->SetFault(RD, 0x400150, qxsim::Fault{qxsim::Fault::WrongLength, 0, 0, 4, 1});
    uint32_t p[8] = {};
    EXPECT_EQ(sensor->GetFixedPhase(p), keErrorCode_ResponseLengthMismatch);
    EXPECT_EQ(p[0], 0u);
    // Null arrays are refused before anything is sent.
    s->sim->ClearLog();
    // A capacity above zero, so the refusal can only come from the null pointer.
    uint32_t length = 4;
    EXPECT_EQ(sensor->GetAutoDetectPhaseData(nullptr, length), keErrorCode_NullParam);
    EXPECT_EQ(sensor->SetFixedPhase(nullptr), keErrorCode_NullParam);
    EXPECT_TRUE(s->Requests().empty());
}

}  // namespace
