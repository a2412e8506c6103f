// Every regular setting as it travels: operation -> command, address (or
// first payload word), the payload bytes behind it, and how the reply is
// handled on success and when the sensor answers with an error. The rows are
// written from the wire description of the sensor, not from the code.
#include <cmath>

#include "device/QxSwingPanelPacker.h"
#include "kernel/QxVerifyUtils.h"
#include "settings/SettingsFixture.h"
#include "sim/QxSimSwingPanel.h"

namespace {

using namespace qxsettings;
using Res = std::pair<int, int64_t>;  // result code, value seen by the caller

// What a row's call may work on, filled in by Run for one freshly opened sensor. The context only
// borrows: Run holds the device and the simulator, and releases both interfaces after the call, so
// a row must neither release them nor keep them for later.
struct Ctx {
    CQxXilinxLumoDevice& d;
    IQxHardwareLaserAlgo* a;
    IQxDeviceDebugInterface* g;
    // Run sets this for every row, although only two use it. CheckWriteAccount clears the log
    // after adding an account, so that the check itself is the first logged request.
    // ReadSwingPanelParam stores a table for the sensor to answer with.
    qxsim::SimSensor* s = nullptr;  // for rows that prepare the sensor's state
};

// Command numbers as they are expected in the simulator's log. Only RD and WR rows name a register
// in their address field. DBG rows put the first payload word there, for example 7 for
// SetOutputLaserDataType, and rows with one of the other five commands use kNone. Run relies on
// this split when it chooses where to place a fault.
constexpr uint32_t RD = 1, WR = 2, NET = 12, TRIG = 16, PETA = 20, APETA = 21, PS = 22, DBG = 200;
// A row with this value must leave its preset empty, because Run would otherwise pass the value to
// SetRegister as a register address.
constexpr uint32_t kNone = 0xFFFFFFFF;  // no address word: the tail is the whole payload
// The error the simulator is told to answer with. Callers must get exactly this number back, so it
// differs from the 0 of success. Some rows expect 0 even on failure: IsEnableDenoise, GetIPType
// and GetSwingLogCount are called without an error output, and GetAutoRegCount falls back to 38
// registers where it counts 41 on success.
constexpr int kSimError = -5;

// One call and what it must put on the wire. Run uses each row twice, once with a sensor that
// accepts and once with a fault in place, and compares the first logged request in both runs. The
// rows are filled by position, so a new field belongs at the end and needs a default, as requests
// has; inserting one in the middle would shift the values of every row.
struct WireRow {
    // Also becomes the last part of the test's name, so it has to be unique in the table and may
    // hold only letters, digits and underscores. This is why variants of one call carry a suffix,
    // such as SetCameraGain1 and SetCameraGain2.
    const char* name;
    uint32_t command;
    // Serves three purposes in Run: it is the word put in front of the tail in the expected
    // payload, the register that receives the preset, and, for RD and WR, the place of the fault.
    // For GetAutoRegVal(40) it is 0x800008, while SetAutoRegVal(38) writes 0x800000, so these two
    // registers lie 4 bytes apart per index.
    uint32_t address;
    // The exact bytes after the address word, with nothing left over. Reads can have a tail too:
    // GetAutoRegType(38) sends the index 0 and GetAutoRegName(39) the index 1, because the sensor
    // counts its own registers from 0 while the caller's numbering starts them at 38.
    Bytes tail;
    Bytes preset;  // register content before the call
    // A plain function pointer, so the lambdas in the table cannot capture anything and have to
    // reach the sensor through Ctx. A call that reads should start its outputs at a value the
    // sensor does not deliver; otherwise an output that was not written would look like a correct
    // one.
    Res (*op)(Ctx&);
    // The second member is 0 for calls that only write. A few setters read a cached value back
    // instead: SetFrameRate(500) expects 500 from GetFrameRate, without a second request being
    // sent.
    Res ok;      // when the sensor accepts
    // Besides the code, this fixes what happens to the output. A getter that fills a reference
    // leaves the caller's value alone, as ReadCapability does with its 7, while one that returns
    // its value, such as GetSensorChipType, gives 0. QueryParamRange1 is different: it expects the
    // fallback range 1 to 10, written as 1 * 100000 + 10.
    Res failed;  // when the sensor answers kSimError
    // Compared only when the sensor accepts, since a call may stop after its first request has
    // failed. SetSmoothingDigiGain has 2 because it reads register 0x60012C before writing; the
    // row describes the read, and the write is covered by the count alone.
    size_t requests = 1;
};

// The four bytes of the float as they lie in memory, which on a little-endian host is the wire
// order. F32(1.5f) gives 00 00 C0 3F, the bytes the SetFineTune row spells out by hand.
Bytes F32(float f) { return Raw(&f, 4); }
// The same for the 8-byte values, such as the runtime and the low-power duration. Mixing it up
// with F32 changes the length of the payload, so the exact comparison in Run would fail.
Bytes F64(double d) { return Raw(&d, 8); }
// Counts upwards from first, so each position has its own value. Seq(14) ends with 14, and
// GetDateTime looks at just that last byte to show that the whole field arrived. Seq(8, 0x30)
// gives 0x30 to 0x37. Values wrap after 255 because of the cast.
Bytes Seq(size_t n, uint8_t first = 1) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = uint8_t(first + i);
    return b;
}
// A fixed-width text field: the characters followed by zeros up to width. Text("ID42", 16) is 4
// characters and 12 zeros. A text that fills the width gets no terminating zero. RenameDeviceName
// does not use this form; its row expects the name with a single zero behind it.
Bytes Text(const char* t, size_t width) {
    Bytes b(width, 0);
    // The smaller of the two lengths is copied, so a text longer than the field is cut instead of
    // being written past the end of b.
    std::memcpy(b.data(), t, std::min(width, std::strlen(t)));
    return b;
}
// The 128 bytes ClearCalibMatrix is expected to write: clearing the matrix means storing the
// identity in the same register that ResetCalibMatrix writes, 0x600088, and not zeros.
Bytes Identity() {
    // The ones stand at indices 0, 5, 10 and 15, the diagonal of a 4 x 4 matrix. It reads the same
    // by rows and by columns, so this matrix says nothing about the order of the elements; the
    // ResetCalibMatrix row does that.
    double m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    return Raw(m, sizeof(m));
}
// Sixteen different values, so a transposed or shifted matrix cannot pass. ResetCalibMatrix fills
// m[i / 4][i % 4] with 2 + i and expects Doubles16(2), which fixes the order on the wire as row by
// row. Doubles16(3) ends with 18, the value GetCalibMatrix must deliver in m[3][3].
Bytes Doubles16(double base) {
    double m[16];
    for (int i = 0; i < 16; ++i) m[i] = base + i;
    return Raw(m, sizeof(m));
}
// Brings results of any numeric or enum type into the one type the table compares. The conversion
// drops fractions, so calls that return a fractional number scale it first: a runtime of 3600.5 is
// doubled to 7201, and an interval of 1.25 is multiplied by 4 to give 5. Negative values keep
// their sign, as the -2 of GetCustomPlaneFlag shows.
template <class T>
Res Out(int rc, T v) {
    return {rc, int64_t(v)};
}

// The swing-panel table of one record {12.5, {0, -1, 0.5, 300}} with the
// value 2.0, packed as the record register holds it.
Bytes PanelTable() {
    // Built by hand and not with the packer, so the WriteSwingPanelParam row compares the packer's
    // output with an independent layout. The word goes out low byte first, as 51 53 50 4C. The 1
    // at byte 4 is the version, the field SwingPanelTest changes to get a table refused.
    Bytes b = Cat(LE32({0x4C505351}), Bytes{1, 0, 20, 0});
    // The record count at bytes 8 to 11.
    b = Cat(b, LE32({1}));
    // The value 2.0 belongs to the header at bytes 12 to 15; the other five floats are the record,
    // angle first and then the plane. After this loop b holds 12 + 6 * 4 = 36 bytes.
    for (float f : {2.0f, 12.5f, 0.0f, -1.0f, 0.5f, 300.0f}) b = Cat(b, F32(f));
    // Has to be computed before the tail is appended, since it covers the 36 bytes so far and not
    // itself.
    const uint16_t crc = QxVerifyUtils::CalcCRC16(b.data(), b.size());
    // The checksum is followed by its complement: 0x1234 would be stored with 0xEDCB. The operator
    // ~ works on an int, so the cast is needed to get back to 16 bits inside the braces.
    const uint16_t tail[2] = {crc, uint16_t(~crc)};
    // With the 4-byte tail the table is 40 bytes long, the size of a table with one record.
    return Cat(b, Raw(tail, 4));
}
// Places a table in the simulator without sending a request. The ReadSwingPanelParam row calls
// this from inside its operation, after Run has cleared the log, so a store that went through the
// device would become the first logged request and the row would fail.
void StorePanel(qxsim::SimSensor& s, const Bytes& table) {
    // Held until the function returns, so the record and its written flag change together for
    // whoever else takes this lock.
    auto lk = s.Model().Lock();
    auto& st = s.Model().State<qxsim::SwingPanelState>();
    st.record = table;
    st.written = true;
}

// As a tail it means that nothing follows the address word; as a preset it makes Run leave the
// register as the simulator has it. It stands before kRows because objects in one source file are
// initialised in the order of their definition, and the rows copy it.
const Bytes None;
// For calls that deliver no value, so the second member is just the 0 their lambdas return.
const Res kOk{0, 0};
// The counterpart for the run with the fault: the sensor's own code comes back unchanged, and not
// translated into a general error.
const Res kFail{kSimError, 0};

// clang-format off
const WireRow kRows[] = {
    // storage-free identity and status registers
    {"WriteCapability", WR, 0x710000, LE32({0x12345678}), None, [](Ctx& c) { return Res{c.d.WriteCapability(0x12345678), 0}; }, kOk, kFail},
    {"ReadCapability", RD, 0x710000, None, LE32({0xCAFE}), [](Ctx& c) { uint32_t v = 7; int rc = c.d.ReadCapability(v); return Out(rc, v); }, {0, 0xCAFE}, {kSimError, 7}},
    {"GetRuntime", RD, 0x700024, None, F64(3600.5), [](Ctx& c) { int e = 1; double v = c.d.GetRuntime(&e); return Out(e, v * 2); }, {0, 7201}, {kSimError, 0}},
    {"GetSensorChipType", RD, 0x70002C, None, LE32({5}), [](Ctx& c) { int e = 1; uint32_t v = c.d.GetSensorChipType(&e); return Out(e, v); }, {0, 5}, {kSimError, 0}},
    {"GetDateTime", RD, 0x700034, None, Seq(14), [](Ctx& c) { SQxDateTime t; std::memset(&t, 0xEE, sizeof(t)); int rc = c.d.GetDateTime(t); return Out(rc, t.bytes[13]); }, {0, 14}, {kSimError, 0xEE}},
    {"SetDateTime", WR, 0x730000, Seq(14, 20), None, [](Ctx& c) { SQxDateTime t; for (int i = 0; i < 14; ++i) t.bytes[i] = uint8_t(20 + i); return Res{c.d.SetDateTime(t), 0}; }, kOk, kFail},
    {"GetPLVersion", RD, 0x100094, None, Text("PL 2.5", 32), [](Ctx& c) { char b[32]; std::memset(b, 'x', 32); int rc = c.d.GetPLVersion(b); return Out(rc, b[3]); }, {0, '2'}, {kSimError, 'x'}},
    {"QueryPetaLinuxVer", RD, 0x700030, None, Text("Linux 7", 16), [](Ctx& c) { char b[16]; std::memset(b, 'x', 16); int rc = c.d.QueryPetaLinuxVer(b); return Out(rc, b[6]); }, {0, '7'}, {kSimError, 'x'}},
    {"WriteSerialNum", WR, 0x100004, Seq(8, 0x30), None, [](Ctx& c) { Bytes s = Seq(8, 0x30); return Res{c.d.WriteSerialNum(s.data()), 0}; }, kOk, kFail},
    {"WriteDeviceID", WR, 0x100030, Text("ID42", 16), None, [](Ctx& c) { return Res{c.d.WriteDeviceID("ID42"), 0}; }, kOk, kFail},
    {"RenameDeviceName", WR, 0x1000B4, Bytes{'a', 'b', 0}, None, [](Ctx& c) { return Res{c.d.RenameDeviceName("ab"), 0}; }, kOk, kFail},
    // exposure, gain, frame rate, ranges
    {"SetExpose", WR, 0x400018, LE32({500}), None, [](Ctx& c) { return Res{c.d.SetExpose(keLvExposeMode_Manual, 500), 0}; }, kOk, kFail, 2 /* then the strobe support query */},
    {"GetExpose", RD, 0x400018, None, LE32({700}), [](Ctx& c) { EQxLvExposeMode m = keLvExposeMode_Auto; uint32_t v = 9; int rc = c.d.GetExpose(m, v); return Out(rc, v + 1000000 * m); }, {0, 700}, {kSimError, 9}},
    {"SetCameraGain1", WR, 0x40001C, LE32({33}), None, [](Ctx& c) { return Res{c.d.SetCameraGain(1, 33), 0}; }, kOk, kFail},
    {"SetCameraGain2", WR, 0x400020, LE32({44}), None, [](Ctx& c) { return Res{c.d.SetCameraGain(2, 44), 0}; }, kOk, kFail},
    {"GetCameraGain2", RD, 0x400020, None, LE32({0x10029}), [](Ctx& c) { uint16_t g = 3; int rc = c.d.GetCameraGain(2, g); return Out(rc, g); }, {0, 0x29}, {kSimError, 3}},
    {"SetFrameRate", WR, 0x400014, Bytes{0xF4, 0x01, 0, 0, 0x01, 0, 0, 0}, None, [](Ctx& c) { int rc = c.d.SetFrameRate(500); uint16_t r = 0; c.d.GetFrameRate(r); return Out(rc, r); }, {0, 500}, {kSimError, 1000 /* cache keeps the open-time rate */}},
    {"GetRunningFPS", RD, 0x710010, None, None, [](Ctx& c) { int e = 1; int v = c.d.GetRunningFPS(&e); return Out(e, v); }, {0, 1000}, {kSimError, 0}},
    {"SetLimitFPS", WR, 0x710014, LE32({300}), None, [](Ctx& c) { return Res{c.d.SetLimitFPS(300), 0}; }, kOk, kFail},
    {"GetLimitFPS", RD, 0x710014, None, LE32({250}), [](Ctx& c) { int e = 1; int v = c.d.GetLimitFPS(&e); return Out(e, v); }, {0, 250}, {kSimError, 0}},
    {"QueryParamRange1", RD, 0x710028, None, LE32({2, 0}), [](Ctx& c) { uint32_t lo = 0, hi = 0; int rc = c.d.QueryParamRange(EQxDeviceParamType(1), lo, hi); return Out(rc, lo * 100000 + hi); }, {0, 200010}, {kSimError, 100010 /* 1 .. fallback */}},
    {"QueryParamRange6", RD, 0x70000C, None, LE32({3, 4000}), [](Ctx& c) { uint32_t lo = 9, hi = 9; int rc = c.d.QueryParamRange(EQxDeviceParamType(6), lo, hi); return Out(rc, lo * 100000 + hi); }, {0, 304000}, {kSimError, 900009}},
    {"QueryParamRange4", RD, 0x520008, None, LE32({5, 77}), [](Ctx& c) { uint32_t lo = 9, hi = 9; int rc = c.d.QueryParamRange(EQxDeviceParamType(4), lo, hi); return Out(rc, lo * 100000 + hi); }, {0, 500077}, {kSimError, 900009}},
    // switches and modes
    {"EnableOriPoint", WR, 0x600108, LE32({1}), None, [](Ctx& c) { return Res{c.d.EnableOriPoint(1), 0}; }, kOk, kFail},
    {"IsOnlyResult", RD, 0x220040, None, LE32({2}), [](Ctx& c) { int e = 1; uint8_t v = c.d.IsOnlyResult(&e); return Out(e, v); }, {0, 1}, {kSimError, 0}},
    {"EnableLowPowerMode", WR, 0x1000A0, LE32({1}), None, [](Ctx& c) { return Res{c.d.EnableLowPowerMode(1), 0}; }, kOk, kFail},
    {"IsEnableLowPowerMode", RD, 0x1000A0, None, LE32({0x1FF}), [](Ctx& c) { uint8_t v = 7; int rc = c.d.IsEnableLowPowerMode(v); return Out(rc, v); }, {0, 0xFF}, {kSimError, 7}},
    {"EnterLowPowerDuration", WR, 0x1000A4, F64(2.5), None, [](Ctx& c) { return Res{c.d.EnterLowPowerDuration(2.5), 0}; }, kOk, kFail},
    {"GetLowPowerIntervalDurataion", RD, 0x1000A4, None, F64(1.25), [](Ctx& c) { double v = 3; int rc = c.d.GetLowPowerIntervalDurataion(v); return Out(rc, v * 4); }, {0, 5}, {kSimError, 12}},
    {"SetLowPowerLevel", WR, 0x100210, LE32({0xFFFFFFFD}), None, [](Ctx& c) { return Res{c.d.SetLowPowerLevel(-3), 0}; }, kOk, kFail},
    {"GetLowPowerLevel", RD, 0x100210, None, LE32({6}), [](Ctx& c) { int v = 1; int rc = c.d.GetLowPowerLevel(v); return Out(rc, v); }, {0, 6}, {kSimError, 1}},
    {"EnableGaussModeEx", WR, 0x100054, LE32({0, 1}), None, [](Ctx& c) { return Res{c.d.EnableGaussModeEx(1, 0), 0}; }, kOk, kFail},
    {"IsEnableGaussModeEx", RD, 0x100054, None, LE32({0x4}), [](Ctx& c) { uint8_t a = 7, b = 7; int rc = c.d.IsEnableGaussModeEx(&a, &b); return Out(rc, a * 10 + b); }, {0, 10}, {kSimError, 77}},
    {"EnableDenoise", WR, 0x100054, LE32({1}), None, [](Ctx& c) { return Res{c.d.EnableDenoise(1), 0}; }, kOk, kFail},
    {"IsEnableDenoise", RD, 0x100054, None, LE32({3}), [](Ctx& c) { return Out(0, c.d.IsEnableDenoise()); }, {0, 1}, {0, 0}},
    {"SwapLRSensor", WR, 0x400128, LE32({5}), None, [](Ctx& c) { return Res{c.d.SwapLRSensor(5), 0}; }, kOk, kFail},
    {"IsSwapLRSensor", RD, 0x400128, None, LE32({1}), [](Ctx& c) { int e = 1; uint8_t v = c.d.IsSwapLRSensor(&e); return Out(e, v); }, {0, 1}, {kSimError, 0}},
    {"VerticalFlipLRSensor", WR, 0x400132, LE32({1}), None, [](Ctx& c) { return Res{c.d.VerticalFlipLRSensor(1), 0}; }, kOk, kFail},
    {"IsVerticalFlipLRSensor", RD, 0x400132, None, LE32({1}), [](Ctx& c) { int e = 1; uint8_t v = c.d.IsVerticalFlipLRSensor(&e); return Out(e, v); }, {0, 1}, {kSimError, 0}},
    {"EnableAccelerator", WR, 0x100028, LE32({1}), None, [](Ctx& c) { return Res{c.d.EnableAccelerator(1), 0}; }, kOk, kFail},
    {"EnableDynamicROI", WR, 0x100020, LE32({1}), None, [](Ctx& c) { return Res{c.d.EnableDynamicROI(1), 0}; }, kOk, kFail},
    {"IsEnableDynamicROI", RD, 0x100020, None, LE32({0x102}), [](Ctx& c) { int e = 1; uint8_t v = c.d.IsEnableDynamicROI(&e); return Out(e, v); }, {0, 2}, {kSimError, 0}},
    {"SetPostFrameNum", WR, 0x100100, LE32({9}), None, [](Ctx& c) { return Res{c.d.SetPostFrameNum(9), 0}; }, kOk, kFail},
    {"GetPostFrameNum", RD, 0x100100, None, LE32({8}), [](Ctx& c) { uint32_t v = 1; int rc = c.d.GetPostFrameNum(v); return Out(rc, v); }, {0, 8}, {kSimError, 1}},
    {"SetFineTune", WR, 0x100104, Bytes{0, 0, 0xC0, 0x3F}, None, [](Ctx& c) { return Res{c.d.SetFineTune(1.5f), 0}; }, kOk, kFail},
    {"GetFineTune", RD, 0x100104, None, F32(0.25f), [](Ctx& c) { float v = 2; int rc = c.d.GetFineTune(v); return Out(rc, v * 4); }, {0, 1}, {kSimError, 8}},
    {"SetSpeedMode", WR, 0x100108, LE32({3}), None, [](Ctx& c) { return Res{c.d.SetSpeedMode(3), 0}; }, kOk, kFail},
    {"GetSpeedMode", RD, 0x100108, None, LE32({4}), [](Ctx& c) { uint32_t v = 1; int rc = c.d.GetSpeedMode(v); return Out(rc, v); }, {0, 4}, {kSimError, 1}},
    {"SetSpeedCoe", WR, 0x10010C, F32(2.0f), None, [](Ctx& c) { return Res{c.d.SetSpeedCoe(2.0f), 0}; }, kOk, kFail},
    {"GetSpeedCoe", RD, 0x10010C, None, F32(3.0f), [](Ctx& c) { float v = 1; int rc = c.d.GetSpeedCoe(v); return Out(rc, v); }, {0, 3}, {kSimError, 1}},
    {"SetRGBMaxSearchRng", WR, 0x100114, LE32({12}), None, [](Ctx& c) { return Res{c.d.SetRGBMaxSearchRng(12), 0}; }, kOk, kFail},
    {"SetRGBDOffsetDistance", WR, 0x100118, F32(-4.0f), None, [](Ctx& c) { return Res{c.d.SetRGBDOffsetDistance(-4.0f), 0}; }, kOk, kFail},
    {"GetRGBDOffsetDistance", RD, 0x100118, None, F32(6.0f), [](Ctx& c) { float v = 1; int rc = c.d.GetRGBDOffsetDistance(v); return Out(rc, v); }, {0, 6}, {kSimError, 1}},
    {"EnableOutputLaserLine", WR, 0x1000AC, LE32({1}), None, [](Ctx& c) { return Res{c.d.EnableOutputLaserLine(1), 0}; }, kOk, kFail},
    {"IsEnableOutputLaserLine", RD, 0x1000AC, None, LE32({1}), [](Ctx& c) { int e = 1; uint8_t v = c.d.IsEnableOutputLaserLine(&e); return Out(e, v); }, {0, 1}, {kSimError, 0}},
    {"EnableOutputCoalData", WR, 0x1000B0, LE32({1}), None, [](Ctx& c) { return Res{c.d.EnableOutputCoalData(1), 0}; }, kOk, kFail},
    {"IsEnableOutputCoalData", RD, 0x1000B0, None, LE32({1}), [](Ctx& c) { int e = 1; uint8_t v = c.d.IsEnableOutputCoalData(&e); return Out(e, v); }, {0, 1}, {kSimError, 0}},
    {"QueryStreamStatus", RD, 0x200018, None, None, [](Ctx& c) { int e = 1; uint8_t v = c.d.QueryStreamStatus(&e); return Out(e, v); }, {0, 0}, {kSimError, 0}},
    {"SetGraySource", WR, 0x1000DC, LE32({2}), None, [](Ctx& c) { return Res{c.d.SetGraySource(EQxGrayValueSource(2)), 0}; }, kOk, kFail},
    {"GetGraySource", RD, 0x1000DC, None, LE32({3}), [](Ctx& c) { EQxGrayValueSource s = EQxGrayValueSource(1); int rc = c.d.GetGraySource(s); return Out(rc, s); }, {0, 3}, {kSimError, 1}},
    {"GetEncoderStatus", RD, 0x1000E0, None, LE32({1, 20, 300}), [](Ctx& c) { uint32_t v[3] = {0, 0, 0}; int rc = c.d.GetEncoderStatus(v); return Out(rc, v[0] + v[1] + v[2]); }, {0, 321}, {kSimError, 0}},
    {"ResetEncoder", WR, 0x100220, None, None, [](Ctx& c) { return Res{c.d.ResetEncoder(), 0}; }, kOk, kFail},
    {"RotateMap", WR, 0x3000D8, LE32({1}), None, [](Ctx& c) { return Res{c.d.RotateMap(1), 0}; }, kOk, kFail},
    {"IsRotateMap", RD, 0x3000D8, None, LE32({1}), [](Ctx& c) { uint32_t e = 1; uint8_t v = c.d.IsRotateMap(&e); return Out(int(e), v); }, {0, 1}, {kSimError, 0}},
    {"SetQMatrix", WR, 0x300000, Doubles16(0.5), None, [](Ctx& c) { double q[16]; for (int i = 0; i < 16; ++i) q[i] = 0.5 + i; int rc = c.d.SetQMatrix(q); c.d.GetQMatrix(q); return Out(rc, q[15] * 2); }, {0, 31}, {kSimError, 0 /* cache unchanged: the sim's Q matrix ends with 0 */}},
    {"SetParallaxOffset", WR, 0x300080, LE32({21}), None, [](Ctx& c) { return Res{c.d.SetParallaxOffset(21), 0}; }, kOk, kFail},
    {"GetParallaxOffset", RD, 0x300080, None, LE32({17}), [](Ctx& c) { int e = 1; int v = c.d.GetParallaxOffset(&e); return Out(e, v); }, {0, 17}, {kSimError, 0}},
    {"ResetCalibMatrix", WR, 0x600088, Doubles16(2), None, [](Ctx& c) { double m[4][4]; for (int i = 0; i < 16; ++i) m[i / 4][i % 4] = 2 + i; return Res{c.d.ResetCalibMatrix(m), 0}; }, kOk, kFail},
    {"ClearCalibMatrix", WR, 0x600088, Identity(), None, [](Ctx& c) { return Res{c.d.ClearCalibMatrix(), 0}; }, kOk, kFail},
    {"GetCalibMatrix", RD, 0x600088, None, Doubles16(3), [](Ctx& c) { double m[4][4] = {}; int rc = c.d.GetCalibMatrix(m); return Out(rc, m[3][3]); }, {0, 18}, {kSimError, 0}},
    {"SwitchImageDataMode", WR, 0x10002C, LE32({5}), None, [](Ctx& c) { c.g->EnableOriPicMode(0); return Res{c.d.SwitchImageDataMode(keLvEyeDataWorkMode_LaserAndImage), 0}; }, kOk, kFail},
    // trigger
    {"SetTriggerMode", WR, 0x10001C, LE32({10}), None, [](Ctx& c) { return Res{c.d.SetTriggerMode(10), 0}; }, kOk, kFail},
    {"GetTriggerMode", RD, 0x10001C, None, LE32({2}), [](Ctx& c) { uint32_t v = 1; int rc = c.d.GetTriggerMode(v); return Out(rc, v); }, {0, 2}, {kSimError, 1}},
    {"Trigger", TRIG, kNone, None, None, [](Ctx& c) { return Res{c.d.Trigger(), 0}; }, kOk, kFail},
    {"SetTriggerDelay3", WR, 0x400120, LE32({500}), None, [](Ctx& c) { return Res{c.d.SetTriggerDelay(3, 500), 0}; }, kOk, kFail},
    {"SetTriggerDelay9", WR, 0x400124, LE32({7}), None, [](Ctx& c) { return Res{c.d.SetTriggerDelay(9, 7), 0}; }, kOk, kFail},
    {"GetTriggerDelay2", RD, 0x400120, None, LE32({40}), [](Ctx& c) { uint32_t v = 1; int rc = c.d.GetTriggerDelay(2, v); return Out(rc, v); }, {0, 40}, {kSimError, 1}},
    {"TriggerPolar", WR, 0x100050, LE32({1}), None, [](Ctx& c) { return Res{c.d.TriggerPolar(7), 0}; }, kOk, kFail},
    {"GetTriggerPolarTwo", RD, 0x100050, None, LE32({2}), [](Ctx& c) { int e = 1; bool v = c.d.GetTriggerPolar(&e); return Out(e, v); }, {0, 0}, {kSimError, 0}},
    {"GetTriggerPolarOne", RD, 0x100050, None, LE32({1}), [](Ctx& c) { int e = 1; bool v = c.d.GetTriggerPolar(&e); return Out(e, v); }, {0, 1}, {kSimError, 0}},
    {"SetTriggerDivCoe", WR, 0x100064, LE32({4}), None, [](Ctx& c) { return Res{c.d.SetTriggerDivCoe(4), 0}; }, kOk, kFail},
    {"GetTriggerDivCoe", RD, 0x100064, None, LE32({6}), [](Ctx& c) { uint32_t v = 1; int rc = c.d.GetTriggerDivCoe(v); return Out(rc, v); }, {0, 6}, {kSimError, 1}},
    {"IgnoreExtSignal", WR, 0x100068, LE32({1}), None, [](Ctx& c) { return Res{c.d.IgnoreExtSignal(3), 0}; }, kOk, kFail},
    {"IsIgnoreExtSignal", RD, 0x100068, None, LE32({5}), [](Ctx& c) { int e = 1; uint32_t v = c.d.IsIgnoreExtSignal(&e); return Out(e, v); }, {0, 5}, {kSimError, 0}},
    {"EnableHwExtEn", WR, 0x10006C, LE32({0}), None, [](Ctx& c) { return Res{c.d.EnableHwExtEn(0), 0}; }, kOk, kFail},
    {"IsEnableHwExtEn", RD, 0x10006C, None, LE32({1}), [](Ctx& c) { int e = 1; uint32_t v = c.d.IsEnableHwExtEn(&e); return Out(e, v); }, {0, 1}, {kSimError, 0}},
    {"GenSoftExtEn", WR, 0x100070, LE32({1}), None, [](Ctx& c) { return Res{c.d.GenSoftExtEn(2), 0}; }, kOk, kFail},
    {"SwapTriggerSignal", WR, 0x100074, LE32({1}), None, [](Ctx& c) { return Res{c.d.SwapTriggerSignal(1), 0}; }, kOk, kFail},
    {"IsSwapTriggerSignal", RD, 0x100074, None, LE32({1}), [](Ctx& c) { int e = 1; uint32_t v = c.d.IsSwapTriggerSignal(&e); return Out(e, v); }, {0, 1}, {kSimError, 0}},
    {"SetEnInPointSignal", WR, 0x1000D8, LE32({3}), None, [](Ctx& c) { return Res{c.d.SetEnInPointSignal(3), 0}; }, kOk, kFail},
    {"GetEnInPointSignal", RD, 0x1000D8, None, LE32({2}), [](Ctx& c) { uint32_t v = 1; int rc = c.d.GetEnInPointSignal(v); return Out(rc, v); }, {0, 2}, {kSimError, 1}},
    // network settings of the open sensor
    {"ConfigIP", NET, kNone, Bytes{0x07, 0x00, 0x01, 0x00, 0x00, 0x00, 0xC0, 0xA8, 0x01, 0x14, 0xFF, 0xFF, 0xFF, 0x00, 0xC0, 0xA8, 0x01, 0x01}, None,
     [](Ctx& c) { const uint8_t ip[4] = {192, 168, 1, 20}, m[4] = {255, 255, 255, 0}, g[4] = {192, 168, 1, 1}; int rc = c.d.ConfigIP(ip, m, g); return Out(rc, uint8_t(c.d.GetDeviceInfo()->szEthIP[1])); }, {0, '9'}, {kSimError, '2' /* 127.21... kept */}},
    {"ConfigMAC", NET, kNone, Bytes{0x02, 0x00, 1, 2, 3, 4, 5, 6}, None, [](Ctx& c) { const uint8_t mac[6] = {1, 2, 3, 4, 5, 6}; return Res{c.d.ConfigMAC(mac), 0}; }, kOk, kFail},
    {"WriteMACAddress", NET, kNone, Bytes{0x02, 0x00, 1, 2, 3, 4, 5, 6}, None, [](Ctx& c) { const uint8_t mac[6] = {1, 2, 3, 4, 5, 6}; return Res{c.d.WriteMACAddress(mac), 0}; }, kOk, kFail},
    {"ConfigIPType", NET, kNone, Bytes{0x05, 0x00, 0x02, 0x00, 0x00, 0x00}, None, [](Ctx& c) { return Res{c.d.ConfigIPType(EQxLvEthernetEyeIPType(2)), 0}; }, kOk, kFail},
    {"QueryIPConfig", NET, kNone, Bytes{0x08, 0x00, 0x00, 0x00}, None, [](Ctx& c) { uint8_t a[4] = {}, m[4] = {9, 9, 9, 9}, g[4] = {}; int rc = c.d.QueryIPConfig(a, m, g); return Out(rc, m[0]); }, {0, 255}, {kSimError, 9}},
    {"GetIPType", NET, kNone, Bytes{0x08, 0x00, 0x00, 0x00}, None, [](Ctx& c) { return Out(0, c.d.GetIPType()); }, {0, 1}, {0, 0}},
    // raw channels
    {"ActivePSChannel", PS, kNone, Bytes{2, 0, 0, 0, 1, 0, 0, 0}, None, [](Ctx& c) { return Res{c.d.ActivePSChannel(1), 0}; }, kOk, kFail},
    {"ActivePetaLinux", APETA, kNone, LE32({1}), None, [](Ctx& c) { return Res{c.d.ActivePetaLinux(1), 0}; }, kOk, kFail},
    {"SendDataToPeta", PETA, kNone, Bytes{'a', 'b', 'c'}, None, [](Ctx& c) { return Res{c.d.SendDataToPeta(reinterpret_cast<const unsigned char*>("abc"), 3), 0}; }, kOk, kFail},
    {"SendEyeCmdRead", RD, 0x70002C, None, LE32({6}), [](Ctx& c) { const uint32_t a = 0x70002C; uint8_t r[8] = {}; int rc = c.d.SendEyeCmd(1, reinterpret_cast<const uint8_t*>(&a), 4, r, 8); return Out(rc, r[0]); }, {0, 6}, {kSimError, 0}},
    // laser-algorithm registers
    {"SetLinePDMinGap", WR, 0x600010, LE32({4}), None, [](Ctx& c) { return Res{c.a->SetLinePDMinGap(4), 0}; }, kOk, kFail},
    {"GetLinePDMinGap", RD, 0x600010, None, LE32({4}), [](Ctx& c) { int e = 1; uint32_t v = c.a->GetLinePDMinGap(&e); return Out(e, v); }, {0, 4}, {kSimError, 0}},
    {"SetLaserParam", WR, 0x600010, LE32({6}), None, [](Ctx& c) { return Res{c.d.SetLaserParam(6), 0}; }, kOk, kFail},
    {"SetDistVarth", WR, 0x600064, LE32({2}), None, [](Ctx& c) { return Res{c.a->SetDistVarth(2), 0}; }, kOk, kFail},
    {"SetMaxLineWidth", WR, 0x600020, LE32({3}), None, [](Ctx& c) { return Res{c.a->SetMaxLineWidth(3), 0}; }, kOk, kFail},
    {"SetCalibParallaxOffset", WR, 0x600060, LE32({8}), None, [](Ctx& c) { return Res{c.a->SetCalibParallaxOffset(8), 0}; }, kOk, kFail},
    {"SetSmoothingWinSize", WR, 0x60012C, LE32({5}), None, [](Ctx& c) { return Res{c.a->SetSmoothingWinSize(5), 0}; }, kOk, kFail},
    {"SetSmoothingDigiGain", RD, 0x60012C, None, LE32({3}), [](Ctx& c) { return Res{c.a->SetSmoothingDigiGain(2), 0}; }, kOk, kFail, 2 /* then the write */},
    {"SetPlaneFlag", WR, 0x60013C, LE32({1}), None, [](Ctx& c) { return Res{c.a->SetPlaneFlag(1), 0}; }, kOk, kFail},
    {"SetCompute3DSmoothing", WR, 0x600140, LE32({1}), None, [](Ctx& c) { return Res{c.a->SetCompute3DSmoothing(1), 0}; }, kOk, kFail},
    {"SetDynamicCalibParamMode", WR, 0x600144, LE32({2}), None, [](Ctx& c) { return Res{c.a->SetDynamicCalibParamMode(2), 0}; }, kOk, kFail},
    {"SetStaticCalibParamMode", WR, 0x600150, LE32({3}), None, [](Ctx& c) { return Res{c.a->SetStaticCalibParamMode(3), 0}; }, kOk, kFail},
    {"SetPresetProfile", WR, 0x60014C, LE32({2}), None, [](Ctx& c) { return Res{c.a->SetPresetProfile(EQxLaserObjectDetectPresetProfile(2)), 0}; }, kOk, kFail},
    {"GetPresetProfile", RD, 0x60014C, None, LE32({3}), [](Ctx& c) { auto p = EQxLaserObjectDetectPresetProfile(9); int rc = c.a->GetPresetProfile(p); return Out(rc, p); }, {0, 3}, {kSimError, 9}},
    {"SetCustomPlaneFlag", WR, 0x600154, LE32({0xFFFFFFFF}), None, [](Ctx& c) { return Res{c.a->SetCustomPlaneFlag(-1), 0}; }, kOk, kFail},
    {"GetCustomPlaneFlag", RD, 0x600154, None, LE32({0xFFFFFFFE}), [](Ctx& c) { int e = 1; int32_t v = c.a->GetCustomPlaneFlag(&e); return Out(e, v); }, {0, -2}, {kSimError, 0}},
    {"SetAutoPlaneFlag", WR, 0x600158, LE32({1}), None, [](Ctx& c) { return Res{c.a->SetAutoPlaneFlag(1), 0}; }, kOk, kFail},
    {"UseStaticCalibParam", WR, 0x300404, LE32({1}), None, [](Ctx& c) { return Res{c.a->UseStaticCalibParam(1), 0}; }, kOk, kFail},
    {"UseDynamicCalibParam", WR, 0x300100, LE32({1}), None, [](Ctx& c) { return Res{c.a->UseDynamicCalibParam(1), 0}; }, kOk, kFail},
    {"EnableCompute3DSingleEye", WR, 0x30012C, LE32({0}), None, [](Ctx& c) { return Res{c.a->EnableCompute3DSingleEye(0), 0}; }, kOk, kFail},
    {"IsEnableSupportSS", RD, 0x600004, None, LE32({3}), [](Ctx& c) { int e = 1; uint32_t v = c.a->IsEnableSupportSS(&e); return Out(e, v); }, {0, 1}, {kSimError, 0}},
    {"SetRefPlaneCalibParam", WR, 0x300104, Cat(Cat(F64(1), F64(2)), Cat(Cat(F64(3), F64(4)), F64(5))), None, [](Ctx& c) { double p[5] = {1, 2, 3, 4, 5}; return Res{c.a->SetRefPlaneCalibParam(p), 0}; }, kOk, kFail},
    {"GetCompute3DSEParam", RD, 0x300130, None, Cat(Cat(F32(1), F32(2)), Cat(F32(3), F32(4))), [](Ctx& c) { float p[4] = {}; int rc = c.a->GetCompute3DSEParam(p); return Out(rc, p[3]); }, {0, 4}, {kSimError, 0}},
    {"GetAutoRegCount", RD, 0x700064, None, None, [](Ctx& c) { int e = 1; int32_t n = c.a->GetAutoRegCount(&e); return Out(e, n); }, {0, 41}, {0, 38}},
    {"GetAutoRegType", RD, 0x700058, LE32({0}), None, [](Ctx& c) { int e = 1; uint32_t t = c.a->GetAutoRegType(38, &e); return Out(e, t); }, {0, 2}, {kSimError, 0}},
    {"GetAutoRegName", RD, 0x700060, LE32({1}), None, [](Ctx& c) { char n[64]; std::memset(n, 'x', 64); int rc = c.a->GetAutoRegName(39, n); return Out(rc, n[4]); }, {0, 'W'}, {kSimError, 'x'}},
    {"GetAutoRegVal", RD, 0x800008, None, LE32({12}), [](Ctx& c) { uint8_t v[4] = {1, 1, 1, 1}; int rc = c.a->GetAutoRegVal(40, v); return Out(rc, v[0]); }, {0, 12}, {kSimError, 1}},
    {"SetAutoRegVal", WR, 0x800000, LE32({0x40400000}), None, [](Ctx& c) { float f = 3.0f; return Res{c.a->SetAutoRegVal(38, reinterpret_cast<uint8_t*>(&f), 4), 0}; }, kOk, kFail},
    // debug interface
    {"SetOutputLaserDataType", DBG, 7, LE32({9}), None, [](Ctx& c) { return Res{c.g->SetOutputLaserDataType(9), 0}; }, kOk, kFail},
    {"ClearProgramInfo", DBG, 8, None, None, [](Ctx& c) { return Res{c.g->ClearProgramInfo(), 0}; }, kOk, kFail},
    {"SetAlgoMask", DBG, 9, LE32({0xF0}), None, [](Ctx& c) { return Res{c.g->SetAlgoMask(0xF0), 0}; }, kOk, kFail},
    {"SetDebugCap", DBG, 10, LE32({3}), None, [](Ctx& c) { SQxDebugCapParam p{3, {7, 7, 7}}; return Res{c.g->SetDebugCap(p), 0}; }, kOk, kFail},
    {"ToggleLight", DBG, 14, None, None, [](Ctx& c) { return Res{c.g->ToggleLight(), 0}; }, kOk, kFail},
    {"SetTestPatten", DBG, 18, LE32({2}), None, [](Ctx& c) { return Res{c.g->SetTestPatten(2), 0}; }, kOk, kFail},
    {"EnablePrintLog", DBG, 25, LE32({1}), None, [](Ctx& c) { return Res{c.g->EnablePrintLog(1), 0}; }, kOk, kFail},
    {"EnableShowCModeImage", DBG, 26, LE32({1}), None, [](Ctx& c) { return Res{c.g->EnableShowCModeImage(1), 0}; }, kOk, kFail},
    {"EnableOutputTestData", DBG, 29, LE32({1}), None, [](Ctx& c) { return Res{c.g->EnableOutputTestData(1), 0}; }, kOk, kFail},
    {"GetSwingCalibROI", DBG, 30, None, None, [](Ctx& c) { SQxLvROIRect a{}, b{}; a.nRight = 3; int rc = c.g->GetSwingCalibROI(&a, &b); return Out(rc, a.nRight); }, {0, 1280}, {kSimError, 3}},
    {"GetDebugAddr", DBG, 32, LE32({5}), None, [](Ctx& c) { uint32_t a = 1; int rc = c.g->GetDebugAddr(5, &a); return Out(rc, a); }, {0, 0x10000005}, {kSimError, 1}},
    {"GetSwingLogCount", DBG, 34, None, None, [](Ctx& c) { return Out(0, c.g->GetSwingLogCount()); }, {0, 3}, {0, 32}},
    {"GetCurrentCalibParam", DBG, 38, None, None, [](Ctx& c) { int e = 1; int32_t v = c.g->GetCurrentCalibParam(&e); return Out(e, v); }, {0, 0}, {kSimError, 0}},
    {"GetTestSwingTime", DBG, 39, None, None, [](Ctx& c) { double t[10] = {}; int rc = c.g->GetTestSwingTime(t); return Out(rc, t[9]); }, {0, 10}, {kSimError, 0}},
    {"SetEthSendDataLength", WR, 0x700048, LE32({1400}), None, [](Ctx& c) { return Res{c.g->SetEthSendDataLength(1400), 0}; }, kOk, kFail},
    {"EnableSwingLog", WR, 0x720000, LE32({1}), None, [](Ctx& c) { return Res{c.g->EnableSwingLog(1), 0}; }, kOk, kFail},
    {"SetSwingAngleResolution", WR, 0x500040, LE32({2}), None, [](Ctx& c) { return Res{c.g->SetSwingAngleResolution(2), 0}; }, kOk, kFail},
    {"GetSwingAngleResolution", RD, 0x500040, None, LE32({0x102}), [](Ctx& c) { int e = 1; uint8_t v = c.g->GetSwingAngleResolution(&e); return Out(e, v); }, {0, 2}, {kSimError, 0}},
    {"GetInterruptTimes", RD, 0x50002C, None, None, [](Ctx& c) { uint32_t t[3] = {}; int rc = c.g->GetInterruptTimes(t); return Out(rc, t[0] + t[1] + t[2]); }, {0, 66}, {kSimError, 0}},
    {"ClearInterruptTime", WR, 0x500030, None, None, [](Ctx& c) { return Res{c.g->ClearInterruptTime(), 0}; }, kOk, kFail},
    {"QueryRTCStatus", RD, 0x700068, None, None, [](Ctx& c) { int e = 1; int32_t v = c.g->QueryRTCStatus(&e); return Out(e, v); }, {0, 1}, {kSimError, 0}},
    {"GetSwingLog", RD, 0x50003C, LE32({1}), None, [](Ctx& c) { char t[256]; std::memset(t, 'x', sizeof(t)); int rc = c.g->GetSwingLog(1, t); return Out(rc, t[6]); }, {0, 't'}, {kSimError, 'x'}},
    // further switches, stream control and checks
    {"SetOutputLaserInterval", WR, 0x100200, LE32({3}), None, [](Ctx& c) { return Res{c.d.SetOutputLaserInterval(3), 0}; }, kOk, kFail},
    {"GetOutputLaserInterval", RD, 0x100200, None, LE32({4}), [](Ctx& c) { uint32_t v = 9; int rc = c.d.GetOutputLaserInterval(v); return Out(rc, v); }, {0, 4}, {kSimError, 9}},
    {"EnableOutputTearData", WR, 0x100204, LE32({1}), None, [](Ctx& c) { return Res{c.d.EnableOutputTearData(1), 0}; }, kOk, kFail},
    {"IsEnableOutputTearData", RD, 0x100204, None, LE32({0x100}), [](Ctx& c) { int e = 1; uint8_t v = c.d.IsEnableOutputTearData(&e); return Out(e, v); }, {0, 1}, {kSimError, 0}},
    {"DisableStream", WR, 0x110000, LE32({1}), None, [](Ctx& c) { return Res{c.d.DisableStream(1), 0}; }, kOk, kFail},
    {"IsDisableStream", RD, 0x110000, None, LE32({2}), [](Ctx& c) { int e = 1; uint8_t v = c.d.IsDisableStream(&e); return Out(e, v); }, {0, 1}, {kSimError, 0}},
    {"EnableReSync", WR, 0x100208, LE32({1}), None, [](Ctx& c) { return Res{c.d.EnableReSync(1), 0}; }, kOk, kFail},
    {"ReSyncSample", WR, 0x10020C, LE32({0}), None, [](Ctx& c) { return Res{c.d.ReSyncSample(0), 0}; }, kOk, kFail},
    {"SetPupilDistance", WR, 0x100224, LE32({65}), None, [](Ctx& c) { return Res{c.d.SetPupilDistance(65), 0}; }, kOk, kFail},
    {"GetPupilDistance", RD, 0x100224, None, LE32({63}), [](Ctx& c) { uint32_t v = 9; int rc = c.d.GetPupilDistance(v); return Out(rc, v); }, {0, 63}, {kSimError, 9}},
    {"EnableQuickMode", WR, 0x100228, LE32({1}), None, [](Ctx& c) { return Res{c.d.EnableQuickMode(1), 0}; }, kOk, kFail},
    {"IsEnableQuickMode", RD, 0x100228, None, LE32({0x201}), [](Ctx& c) { uint8_t v = 7; int rc = c.d.IsEnableQuickMode(v); return Out(rc, v); }, {0, 1}, {kSimError, 7}},
    {"SetModbusBaudRate", WR, 0x120000, LE32({115200}), None, [](Ctx& c) { return Res{c.d.SetModbusBaudRate(115200), 0}; }, kOk, kFail},
    {"GetModbusBaudRate", RD, 0x120000, None, LE32({19200}), [](Ctx& c) { uint32_t v = 9; int rc = c.d.GetModbusBaudRate(v); return Out(rc, v); }, {0, 19200}, {kSimError, 9}},
    {"WriteDebugRegister", WR, 0x120004, LE32({0x20, 5}), None, [](Ctx& c) { return Res{c.d.WriteDebugRegister(0x20, 5), 0}; }, kOk, kFail},
    {"Enable485Signal", WR, 0x12000C, LE32({1}), None, [](Ctx& c) { return Res{c.d.Enable485Signal(1), 0}; }, kOk, kFail},
    {"IsEnable485Signal", RD, 0x12000C, None, LE32({0x101}), [](Ctx& c) { uint8_t v = 7; int rc = c.d.IsEnable485Signal(v); return Out(rc, v); }, {0, 1}, {kSimError, 7}},
    {"GetLaserContrastRatio", RD, 0x220054, None, LE32({30, 40}), [](Ctx& c) { uint32_t v[2] = {1, 1}; int rc = c.d.GetLaserContrastRatio(v); return Out(rc, v[0] * 100 + v[1]); }, {0, 3040}, {kSimError, 101}},
    {"AddWriteAccount", WR, 0x740010, Bytes{'u', 's', 'r'}, None, [](Ctx& c) { return Res{c.d.AddWriteAccount(reinterpret_cast<const unsigned char*>("usr"), 3), 0}; }, kOk, kFail},
    {"CheckWriteAccount", WR, 0x740018, Bytes{'u', 's', 'r'}, None, [](Ctx& c) { c.d.AddWriteAccount(reinterpret_cast<const unsigned char*>("usr"), 3); c.s->ClearLog(); return Res{c.d.CheckWriteAccount(reinterpret_cast<const unsigned char*>("usr"), 3), 0}; }, kOk, kFail},
    {"CheckWriteAccountUnknown", WR, 0x740018, Bytes{'x'}, None, [](Ctx& c) { return Res{c.d.CheckWriteAccount(reinterpret_cast<const unsigned char*>("x"), 1), 0}; }, {qxsim::kSimBadRequest, 0}, kFail},
    {"ClearWriteAccount", WR, 0x740014, None, None, [](Ctx& c) { return Res{c.d.ClearWriteAccount(), 0}; }, kOk, kFail},
    {"CheckNetworkSpeed", RD, 0x710018, None, None, [](Ctx& c) { uint32_t v[2] = {77, 7}; int rc = c.d.CheckNetworkSpeed(v); return Out(rc, v[0] * 10000 + v[1]); }, {0, 770000 + 1000 /* the card of the record is not listed */}, {kSimError, 770007}},
    // sensor output, stream and status; the swing-panel table
    {"EnableTrans3DRGBImage", WR, 0x1000F8, LE32({1}), None, [](Ctx& c) { return Res{c.d.EnableTrans3DRGBImage(1), 0}; }, kOk, kFail},
    {"IsEnableTrans3DRGBImage", RD, 0x1000F8, None, LE32({1}), [](Ctx& c) { int e = 1; uint8_t v = c.d.IsEnableTrans3DRGBImage(&e); return Out(e, v); }, {0, 1}, {kSimError, 0}},
    {"SetRgbImageRotate180", WR, 0x40015C, LE32({1}), None, [](Ctx& c) { return Res{c.d.SetRgbImageRotate180(1), 0}; }, kOk, kFail},
    {"IsRgbImageRotate180", RD, 0x40015C, None, LE32({1}), [](Ctx& c) { uint8_t v = 7; int rc = c.d.IsRgbImageRotate180(v); return Out(rc, v); }, {0, 1}, {kSimError, 7}},
    {"WriteSwingPanelParam", WR, 0x300400, PanelTable(), None, [](Ctx& c) { const SQxPanelCalibData r{12.5f, {0.0f, -1.0f, 0.5f, 300.0f}}; return Res{c.a->WriteSwingPanelParam(&r, 1, 2.0f), 0}; }, kOk, kFail},
    {"ReadSwingPanelParam", RD, 0x300400, None, None, [](Ctx& c) { StorePanel(*c.s, PanelTable()); uint32_t n = 99; float v = 9; int e = 1; const SQxPanelCalibData* r = c.a->ReadSwingPanelParam(n, &e, v); return Out(e, n * 1000 + int64_t(v) + (r ? int64_t(r->fPlane[3]) * 10 : 0)); }, {0, 1000 + 2 + 3000}, {kSimError, 99009}},
};
// clang-format on

class WireTable : public SettingsTest, public ::testing::WithParamInterface<WireRow> {
protected:
    // Runs one row on a simulated sensor of its own, so neither register contents nor cached
    // settings carry over between rows. The order matters: open, preset the register, place the
    // fault, clear the log, make the call, then compare. It returns void because the ASSERT macros
    // leave the function with a plain return.
    void Run(bool fail) {
        const WireRow& row = GetParam();
        auto s = Make();
        // Checked first because the interfaces and the row's call all need an open device.
        ASSERT_TRUE(s->dev->IsOpen());
        IQxHardwareLaserAlgo* algo = nullptr;
        IQxDeviceDebugInterface* dbg = nullptr;
        // Each query hands out a reference that has to be given back; the Release calls at the end
        // of this function do so.
        ASSERT_TRUE(s->dev->QueryHardwareLaserAlgo(&algo));
        ASSERT_TRUE(s->dev->QueryDebugInterface(&dbg));
        // The preset comes after opening, so it cannot change what the device took from the sensor
        // at that time, such as the frame rate of 1000 that SetFrameRate expects on failure. Rows
        // without a preset rely on the simulator's own answer: GetRunningFPS expects 1000 without
        // setting anything.
        if (!row.preset.empty()) {
            ASSERT_TRUE(s->sim->SetRegister(row.address, row.preset));
        }
        if (fail) {
            // A register fault is tied to the row's address, so other requests of the same call
            // still succeed. CheckWriteAccount needs that: it first adds an account through
            // 0x740010, and only the check at 0x740018 may fail. For the other commands the
            // address field holds no register, so the fault applies to any address.
            const bool reg = row.command == RD || row.command == WR;
            s->sim->SetFault(row.command, reg ? row.address : qxsim::kAnyAddress,
                             qxsim::Fault{qxsim::Fault::Error, kSimError, 0, 1, 1});
        }
        // Removes what was logged up to this point, so that log.front() below is the first request
        // of the row's own call.
        s->sim->ClearLog();
        Ctx ctx{*s->dev, algo, dbg, s->sim.get()};
        Res got = row.op(ctx);
        // Code and value are compared together. EXPECT lets the function go on, so a wrong result
        // does not hide what was sent, and both interfaces are still released.
        EXPECT_EQ(got, fail ? row.failed : row.ok);

        auto log = s->Requests();
        // A call answered from a cache, or refused before sending, would leave the log empty. Such
        // a row must fail here, because front() on an empty log is undefined behaviour.
        ASSERT_FALSE(log.empty());
        // On failure the count is left open, since the error may end a call of several requests
        // early. SetExpose sends 2 when the sensor accepts: the write of the exposure and then the
        // query for strobe support.
        if (!fail) {
            EXPECT_EQ(log.size(), row.requests);
        }
        // Only the first request is compared in detail. The reference stays valid because log is a
        // local object that lives until the end of the function.
        const qxsim::LogEntry& e = log.front();
        EXPECT_EQ(e.command, row.command);
        // The address goes in front as a little-endian word. For SetExpose with 500 the payload is
        // 18 00 40 00 F4 01 00 00; for Trigger, which has kNone and an empty tail, it is empty.
        Bytes expected = row.address == kNone ? row.tail : Cat(LE32({row.address}), row.tail);
        // Compares length and content, so extra padding or a missing byte fails as well. It
        // applies in both runs: a request the sensor refuses must look the same as one it accepts.
        EXPECT_EQ(e.payload, expected);
        // Both interfaces are released while s still exists; the simulated device goes away only
        // when the function returns.
        algo->Release();
        dbg->Release();
    }
};

// Without a fault the row has to match in full: result, first request and number of requests.
TEST_P(WireTable, SensorAccepts) { Run(false); }
// The same rows with the fault in place. They show that the sensor's error reaches the caller and
// that a cached setting is kept when its write fails: after a refused ConfigIP the device info
// still shows the old address.
TEST_P(WireTable, SensorRefuses) { Run(true); }

// Every row yields one test for each TEST_P, named after the row, so a single one can be picked
// with a filter such as Settings/WireTable.SensorRefuses/SetExpose. A new row in kRows is enough
// to add both tests; nothing has to be registered here.
INSTANTIATE_TEST_SUITE_P(Settings, WireTable, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<WireRow>& i) { return std::string(i.param.name); });

}  // namespace
