// The algorithm-register, laser-algorithm, laser-eye and debug exports
// through the public header on simulated sensors on loopback
// (127.163.0.0/16 belongs to this test): a wire table against the
// simulator's command log, accepting and refusing, written from the sensor's
// register description; the registers of one sensor moved to a second one as
// JSON text; and the guards and answers that send nothing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "E2EUtil.h"
#include "QxLvDetect.h"
#include "common/QxTestFiles.h"
#include "sim/QxSimSensor.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Res = std::pair<int, int64_t>;  // result code, value seen by the caller

// These are the command words the simulator's log is filtered by. With RD and WR the first payload
// word is a register address; with DBG it is a debug sub-command.
constexpr uint32_t RD = 1, WR = 2, DBG = 200;
// The code a simulated sensor is told to answer with when it refuses. The tests expect it to come
// back unchanged from the export, which tells a sensor's refusal from an error the library raises
// itself.
constexpr int kSimError = -5;

// Each word goes out lowest byte first, whatever the host's byte order: 0x800004 becomes 04 00 80
// 00.
Bytes LE32(std::initializer_list<uint32_t> words) {
    Bytes b;
    for (uint32_t w : words)
        for (int i = 0; i < 4; ++i) b.push_back(uint8_t(w >> (8 * i)));
    return b;
}
// Copies the values as they lie in memory, for payloads of floats and doubles. Five doubles give
// 40 bytes. The element type has to be named at the call, since Raw({1, 2}) would deduce int and
// give 4-byte integers.
template <class T>
Bytes Raw(std::initializer_list<T> values) {
    Bytes b;
    for (T v : values) {
        const uint8_t* p = reinterpret_cast<const uint8_t*>(&v);
        b.insert(b.end(), p, p + sizeof(T));
    }
    return b;
}
// The first argument is taken by value, so the table row or address word passed in is not changed
// by the append.
Bytes Cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
// Gives the register word of a float, for example 0x40400000 for 3.0f. Copying the bytes avoids
// reading a float through an integer pointer, which the language leaves undefined.
uint32_t Bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// The registers the sensors of this test list beyond the fixed 38 (indexes
// 38..): a longer name beginning with "FltrRgnTh" stands before it.
std::vector<qxsim::AutoReg> Listed() {
    // Each entry is name, type (1 integer, 2 float) and starting value. The position matters: the
    // first entry has index 38, and the wire table expects the value of index i at 0x800000 + 4 *
    // (i - 38), so GainK (43) is at 0x800014 and WinLen (44) at 0x800018. Inserting or moving an
    // entry shifts the addresses and indexes in kRows, and adding one also changes the expected
    // count of 45.
    return {{"FltrRgnThX", 1, 0},      {"FltrRgnTh", 1, 0},      {"PickRgnEna", 1, 0}, {"MLineMode", 1, 0},
            {"YDirSmoothingTh", 1, 0}, {"GainK", 2, Bits(1.5f)}, {"WinLen", 1, 7}};
}

// Sensors on addresses of this test; parallel processes skip taken ones.
std::unique_ptr<qxsim::SimSensor> StartSim(uint32_t& n) {
    qxsim::SimConfig cfg;
    cfg.rate = 0;
    // n is both input and output. On success it still names the address just taken, because the
    // return comes before the increment; the next call tries that address first and moves on when
    // Start fails.
    for (int attempt = 0; attempt < 200; ++attempt, n = (n + 1) % 60000) {
        cfg.ip = "127.163." + std::to_string(1 + n / 250) + "." + std::to_string(1 + n % 250);
        auto sim = std::make_unique<qxsim::SimSensor>(cfg);
        if (sim->Start()) {
            // The list is in place before the caller opens the device, so whatever the library
            // reads while opening already includes these registers.
            sim->SetAutoRegisters(Listed());
            return sim;
        }
    }
    // None of the 200 addresses tried could be started; Open turns the null into a test failure.
    return nullptr;
}

// Opens the sensors listed in "DeviceList.ini", in list order.
void OpenListed(const std::vector<std::string>& ips, std::vector<void*>& handles) {
    // The name is relative, so the file lands in the current directory. That is why Open checks
    // the work directory first.
    FILE* f = fopen("DeviceList.ini", "w");
    ASSERT_NE(f, nullptr);
    fprintf(f, "[Global]\nDeviceCount=%zu\n", ips.size());
    for (size_t i = 0; i < ips.size(); ++i) fprintf(f, "Device%zu=%s\n", i, ips[i].c_str());
    // The file has to be closed before the search below, otherwise its text may still sit in the
    // stream's buffer.
    fclose(f);
    SQxLvNubraInfo found[8]{};
    qxe2e::InitAndFind(int(ips.size()), found);
    // A fatal assertion inside a helper only leaves that helper. Without this check the loop would
    // go on with an unfilled result array.
    if (::testing::Test::HasFatalFailure()) return;
    // Walking the addresses and not the search results makes handles[i] belong to ips[i], whatever
    // order the search found the sensors in.
    for (const std::string& ip : ips) {
        void* h = nullptr;
        for (auto& info : found)
            if (ip == info.szIP) {
                int err = 0;
                h = QxLv_OpenDevice(&info, nullptr, &err);
                ASSERT_NE(h, nullptr) << err;
            }
        ASSERT_NE(h, nullptr) << ip << " not found";
        handles.push_back(h);
    }
}

// Holds the simulated sensors and their open handles, where m_handles[i] is the device of
// m_sims[i]. A test that closes its devices itself must also empty m_handles, or TearDown closes
// them a second time.
class AlgoDebugExports : public ::testing::Test {
protected:
    // A fatal failure in here does not stop the calling test, so each test checks the number of
    // handles before it uses one.
    void Open(size_t count) {
        ASSERT_FALSE(m_work.path.empty());
        // Processes with neighbouring ids start seven addresses apart, so tests running side by
        // side seldom try the same one. Process id 1234 gives n = 8638, which is 127.163.35.139.
        uint32_t n = (uint32_t(getpid()) * 7u) % 60000;
        std::vector<std::string> ips;
        for (size_t i = 0; i < count; ++i) {
            m_sims.push_back(StartSim(n));
            ASSERT_TRUE(m_sims.back());
            ips.push_back(m_sims.back()->Ip());
        }
        // The search runs only after the last sensor has started, since it has to find all of them
        // in one go.
        OpenListed(ips, m_handles);
    }
    // Devices are closed while the library is still up, and the sensors stop last so that they can
    // still answer during closing.
    void TearDown() override {
        for (void* h : m_handles) EXPECT_EQ(QxLv_CloseDevice(h), 0);
        QxLv_Destroy();
        for (auto& s : m_sims) s->Stop();
    }
    // Requests of one command (and first word) the host sent since the last ClearLog.
    static std::vector<qxsim::LogEntry> Sent(qxsim::SimSensor& sim, uint32_t command, uint32_t word) {
        // Returns copies, so the entries remain usable after the log is cleared. UDP entries are
        // left out; the first word is the register address or, for DBG, the sub-command.
        std::vector<qxsim::LogEntry> out;
        for (auto& e : sim.Log(command))
            if (!e.udp && e.Word(0) == word) out.push_back(e);
        return out;
    }

    // Declared first and therefore destroyed last, after the simulators.
    qxtest::CQxWorkDir m_work{"qxlv-algodebug"};
    std::vector<std::unique_ptr<qxsim::SimSensor>> m_sims;
    std::vector<void*> m_handles;
};

// ---------------------------------------------------------------- wire table

struct WireRow {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores and
    // must be unique in the table. A second row for the same export needs a suffix, as in
    // HasLaserEmitterOnCamera1.
    const char* name;
    uint32_t command;
    uint32_t address;  // or the debug sub-command
    // For a write this is the value. For reads from a list it is the entry asked for, counted from
    // the first listed register: index 39 is sent as 1 and index 43 as 5.
    Bytes tail;        // payload behind the address word
    // Empty leaves the register as the simulator has it. Rows that change one bit need a preset to
    // show that the other bits survive: EnableSupportSS on a register holding 2 must write 3.
    Bytes preset;      // register content before the call
    // A plain function pointer, so the lambdas cannot capture and each row carries its own
    // arguments. Switches are also called with values wider than a byte: 0x100 must be sent as 0,
    // and 0x101 and 0x201 as 1, so only the low byte counts.
    Res (*op)(void*);
    // Calls with several outputs fold them into one number. The three interrupt times 10, 20 and
    // 30 become 10 + 2000 + 300000 = 302010, and the register name check combines its last letter
    // with the terminator behind it.
    Res ok;      // when the sensor accepts
    // The second number fixes what the caller's variable holds after a refusal, which differs
    // between exports. GetScanDenoiseTh leaves the 9 it was given, while IsEnableGlobalDenoise
    // clears it to 0.
    Res failed;  // when the sensor answers kSimError
};

// The rows store the call's result in a variable before they come here. Written as Out(call(&v),
// v), the compiler could read v before the call has filled it, because the order of argument
// evaluation is not fixed.
template <class T>
Res Out(int rc, T v) {
    return {rc, int64_t(v)};
}
// These three objects must stay above kRows: objects of one source file are initialized in the
// order they are defined, and the table copies them.
const Bytes None;
const Res kOk{0, 0};
const Res kFail{kSimError, 0};
using H = void*;

// clang-format off
const WireRow kRows[] = {
    // registers by name: exact name before a longer one that begins with it
    {"SetScanDenoiseTh", WR, 0x800004, LE32({255}), None, [](H h) { return Res{QxLv_SetScanDenoiseTh(h, 255), 0}; }, kOk, kFail},
    {"GetScanDenoiseTh", RD, 0x800004, None, LE32({17}), [](H h) { int v = 9; int rc = QxLv_GetScanDenoiseTh(h, &v); return Out(rc, v); }, {0, 17}, {kSimError, 9}},
    {"EnableGlobalDenoise", WR, 0x800008, LE32({0}), None, [](H h) { return Res{QxLv_EnableGlobalDenoise(h, 0x100), 0}; }, kOk, kFail},
    {"IsEnableGlobalDenoise", RD, 0x800008, None, LE32({7}), [](H h) { unsigned char v = 9; int rc = QxLv_IsEnableGlobalDenoise(h, &v); return Out(rc, v); }, {0, 1}, {kSimError, 0}},
    {"SetMLineMode", WR, 0x80000C, LE32({3}), None, [](H h) { return Res{QxLv_SetMLineMode(h, 3), 0}; }, kOk, kFail},
    {"GetMLineMode", RD, 0x80000C, None, LE32({2}), [](H h) { int v = 9; int rc = QxLv_GetMLineMode(h, &v); return Out(rc, v); }, {0, 2}, {kSimError, 9}},
    {"SetSmoothingTh", WR, 0x800010, LE32({0xFFFFFFFE}), None, [](H h) { return Res{QxLv_SetSmoothingTh(h, -2), 0}; }, kOk, kFail},
    {"GetSmoothingTh", RD, 0x800010, None, LE32({40}), [](H h) { int v = 9; int rc = QxLv_GetSmoothingTh(h, &v); return Out(rc, v); }, {0, 40}, {kSimError, 9}},
    // registers by index
    {"GetAutoRegCount", RD, 0x700064, None, None, [](H h) { int c = 1; int n = QxLv_GetAutoRegCount(h, &c); return Out(c, n); }, {0, 45}, {0, 38 /* a sensor that does not answer lists nothing */}},
    {"GetAutoRegName", RD, 0x700060, LE32({1}), None, [](H h) { char n[64]; std::memset(n, 'x', 64); int rc = QxLv_GetAutoRegName(h, 39, n); return Out(rc, n[8] * 1000 + n[9]); }, {0, 'h' * 1000}, {kSimError, 0 /* cleared */}},
    {"GetAutoRegType", RD, 0x700058, LE32({5}), None, [](H h) { int c = 1; int t = QxLv_GetAutoRegType(h, 43, &c); return Out(c, t); }, {0, 2}, {kSimError, 0}},
    {"GetAutoRegVal", RD, 0x800018, None, LE32({12}), [](H h) { unsigned char v[4] = {1, 1, 1, 1}; int rc = QxLv_GetAutoRegVal(h, 44, v); return Out(rc, v[0]); }, {0, 12}, {kSimError, 1}},
    {"SetAutoRegVal", WR, 0x800014, LE32({0x40400000}), None, [](H h) { float f = 3.0f; return Res{QxLv_SetAutoRegVal(h, 43, reinterpret_cast<unsigned char*>(&f), 4), 0}; }, kOk, kFail},
    // laser-algorithm settings
    {"EnableSupportSS", WR, 0x600004, LE32({3}), LE32({2}), [](H h) { return Res{QxLv_EnableSupportSS(h, 1), 0}; }, kOk, kFail},
    {"IsEnableSupportSS", RD, 0x600004, None, LE32({3}), [](H h) { int c = 1; int v = QxLv_IsEnableSupportSS(h, &c); return Out(c, v); }, {0, 1}, {kSimError, 0}},
    {"EnableSupportSingleReflect", WR, 0x600004, LE32({3}), LE32({1}), [](H h) { return Res{QxLv_EnableSupportSingleReflect(h, 1), 0}; }, kOk, kFail},
    {"SetDistVarth", WR, 0x600064, LE32({2}), None, [](H h) { return Res{QxLv_SetDistVarth(h, 2), 0}; }, kOk, kFail},
    {"GetDistVarth", RD, 0x600064, None, LE32({9}), [](H h) { int c = 1; int v = QxLv_GetDistVarth(h, &c); return Out(c, v); }, {0, 9}, {kSimError, 0}},
    {"SetMaxLineWidth", WR, 0x600020, LE32({3}), None, [](H h) { return Res{QxLv_SetMaxLineWidth(h, 3), 0}; }, kOk, kFail},
    {"SetSmoothingLL", WR, 0x60012C, LE32({5}), None, [](H h) { return Res{QxLv_SetSmoothingLL(h, 5), 0}; }, kOk, kFail},
    {"SetDetectObjectType", WR, 0x60014C, LE32({2}), None, [](H h) { return Res{QxLv_SetDetectObjectType(h, 2), 0}; }, kOk, kFail},
    {"GetDetectObjectType", RD, 0x60014C, None, LE32({3}), [](H h) { int c = 1; int v = QxLv_GetDetectObjectType(h, &c); return Out(c, v); }, {0, 3}, {kSimError, -1}},
    {"LaserEmitterOnCamera", WR, 0x600154, LE32({0}), None, [](H h) { return Res{QxLv_LaserEmitterOnCamera(h, 0x100), 0}; }, kOk, kFail},
    {"HasLaserEmitterOnCamera", RD, 0x600154, None, LE32({2}), [](H h) { int c = 1; int v = QxLv_HasLaserEmitterOnCamera(h, &c); return Out(c, v); }, {0, 0}, {kSimError, 0}},
    {"HasLaserEmitterOnCamera1", RD, 0x600154, None, LE32({1}), [](H h) { int c = 1; int v = QxLv_HasLaserEmitterOnCamera(h, &c); return Out(c, v); }, {0, 1}, {kSimError, 0}},
    {"UseStaticCalibParam", WR, 0x300404, LE32({1}), None, [](H h) { return Res{QxLv_UseStaticCalibParam(h, 1), 0}; }, kOk, kFail},
    {"UseSingleCameraCalibParam", WR, 0x300100, LE32({1}), None, [](H h) { return Res{QxLv_UseSingleCameraCalibParam(h, 0x101), 0}; }, kOk, kFail},
    {"IsUseSingleCameraCalibParam", RD, 0x300100, None, LE32({1}), [](H h) { int c = 1; int v = QxLv_IsUseSingleCameraCalibParam(h, &c); return Out(c, v); }, {0, 1}, {kSimError, 0}},
    {"EnableCompute3DSingleEye", WR, 0x30012C, LE32({0}), None, [](H h) { return Res{QxLv_EnableCompute3DSingleEye(h, 0), 0}; }, kOk, kFail},
    {"SetSingleCameraRefPlaneCalibParam", WR, 0x300104, Raw<double>({1, 2, 3, 4, 5}), None, [](H h) { double p[5] = {1, 2, 3, 4, 5}; return Res{QxLv_SetSingleCameraRefPlaneCalibParam(h, p), 0}; }, kOk, kFail},
    {"GetCompute3DSEParam", RD, 0x300130, None, Raw<float>({1, 2, 3, 4}), [](H h) { float p[4] = {}; int rc = QxLv_GetCompute3DSEParam(h, p); return Out(rc, p[3]); }, {0, 4}, {kSimError, 0}},
    // laser-eye settings: the switch reports the sensor's code; the debug interface's original-picture mode (0x10) is on from the start
    {"EnableAutoSwitchMode", WR, 0x10002C, LE32({0x12}), None, [](H h) { return Res{QxLv_EnableAutoSwitchMode(h, 1, 2), 0}; }, kOk, kFail},
    {"SwitchLumoImageDataMode", WR, 0x10002C, LE32({0x15}), None, [](H h) { return Res{QxLv_SwitchLumoImageDataMode(h, 1), 0}; }, kOk, kFail},
    // debug interface
    {"SetTestPatten", DBG, 18, LE32({2}), None, [](H h) { return Res{QxLv_SetTestPatten(h, 2), 0}; }, kOk, kFail},
    {"EnableFreeFrameRate", DBG, 10, LE32({136}), None, [](H h) { return Res{QxLv_EnableFreeFrameRate(h, 1), 0}; }, kOk, kFail},
    {"DisableFreeFrameRate", DBG, 10, LE32({138}), None, [](H h) { return Res{QxLv_EnableFreeFrameRate(h, 0), 0}; }, kOk, kFail},
    {"EnableCModeImage", DBG, 26, LE32({1}), None, [](H h) { return Res{QxLv_EnableCModeImage(h, 0x201), 0}; }, kOk, kFail},
    {"SetEthSendDataLength", WR, 0x700048, LE32({1024}), None, [](H h) { return Res{QxLv_SetEthSendDataLength(h, 1024), 0}; }, kOk, kFail},
    {"EnableSwingLog", WR, 0x720000, LE32({1}), None, [](H h) { return Res{QxLv_EnableSwingLog(h, 1), 0}; }, kOk, kFail},
    {"GetSwingInterruptInfo", RD, 0x50002C, None, LE32({10, 20, 30}), [](H h) { unsigned t[3] = {}; int rc = QxLv_GetSwingInterruptInfo(h, t); return Out(rc, t[0] + t[1] * 100 + t[2] * 10000); }, {0, 302010}, {kSimError, 0}},
    {"GetSwingLogCount", DBG, 34, None, None, [](H h) { return Out(0, QxLv_GetSwingLogCount(h)); }, {0, 3}, {0, 32 /* the interface's default */}},
    {"GetPSSwingLog", RD, 0x50003C, LE32({1}), None, [](H h) { char t[256]; std::memset(t, 'x', sizeof(t)); int rc = QxLv_GetPSSwingLog(h, 1, t); return Out(rc, t[6]); }, {0, 't'}, {kSimError, 'x'}},
    {"GetRTCStatus", RD, 0x700068, None, LE32({6}), [](H h) { int c = 1; int v = QxLv_GetRTCStatus(h, &c); return Out(c, v); }, {0, 6}, {kSimError, 0}},
};
// clang-format on

class WireTable : public AlgoDebugExports, public ::testing::WithParamInterface<WireRow> {
protected:
    // Opens one sensor, makes the row's call once and compares the result and the bytes sent. With
    // fail set, the sensor accepts everything except the row's own request.
    void Run(bool fail) {
        const WireRow& row = GetParam();
        Open(1);
        ASSERT_EQ(m_handles.size(), 1u);
        qxsim::SimSensor& sim = *m_sims[0];
        if (!row.preset.empty()) {
            ASSERT_TRUE(sim.SetRegister(row.address, row.preset));
        }
        // For a debug row the address field is a sub-command and not a register, so its fault is
        // set for any address.
        const bool reg = row.command == RD || row.command == WR;
        if (fail) {
            qxsim::Fault f;
            f.action = qxsim::Fault::Error;
            f.code = kSimError;
            f.count = 1;
            sim.SetFault(row.command, reg ? row.address : qxsim::kAnyAddress, f);
        }
        // Cleared only after opening, so that requests made on the way here are not counted for
        // the call under test.
        sim.ClearLog();
        EXPECT_EQ(row.op(m_handles[0]), fail ? row.failed : row.ok);
        // Only requests with the row's command and first word are picked. Other traffic, such as a
        // read before a setter writes back a changed bit, does not count.
        const auto sent = Sent(sim, row.command, row.address);
        // Has to be fatal, because sent[0] is read below.
        ASSERT_FALSE(sent.empty()) << "nothing sent";
        // In the refusing run this also shows that the library does not repeat a refused request.
        EXPECT_EQ(sent.size(), 1u);
        // The whole payload is compared, so extra bytes fail as well. SetScanDenoiseTh with 255
        // must send 04 00 80 00 FF 00 00 00; a plain read sends the address word alone.
        EXPECT_EQ(sent[0].payload, Cat(LE32({row.address}), row.tail));
    }
};

TEST_P(WireTable, SensorAccepts) { Run(false); }
TEST_P(WireTable, SensorRefuses) { Run(true); }

INSTANTIATE_TEST_SUITE_P(AlgoDebug, WireTable, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<WireRow>& i) { return std::string(i.param.name); });

// ---------------------------------------------------------------- JSON text

// A request naming every register of a sensor and the three dedicated keys.
std::string RequestOfAll(void* h) {
    // The zeros are only placeholders: the answer carries the sensor's current values under the
    // same keys. Starting with the dedicated keys lets the loop put a comma before every register
    // name.
    std::string request = "{\"SupportSSPT\": 0, \"DistVarTh\": 0, \"MultiMatch\": 0";
    const int count = QxLv_GetAutoRegCount(h, nullptr);
    for (int i = 0; i < count; ++i) {
        char name[QXLV_AUTO_REG_NAME_SIZE];
        EXPECT_EQ(QxLv_GetAutoRegName(h, i, name), 0);
        request += std::string(", \"") + name + "\": 0";
    }
    return request + "}";
}
// Asks twice, first for the size and then for the text. The first call reports the room needed
// including the terminator; the second sets length to the text alone, so the final resize cuts the
// terminator off.
std::string ReadAll(void* h, const std::string& request) {
    unsigned length = 0;
    EXPECT_EQ(QxLv_GetAlgoParam(h, request.c_str(), nullptr, &length), keErrorCode_BufferTooSmall);
    std::string text(length, '\0');
    EXPECT_EQ(QxLv_GetAlgoParam(h, request.c_str(), text.data(), &length), 0);
    text.resize(length);
    return text;
}
std::vector<Bytes> RegisterBytes(void* h) {
    std::vector<Bytes> regs;
    for (int i = 0, n = QxLv_GetAutoRegCount(h, nullptr); i < n; ++i) {
        // The filler makes bytes that a read did not write stand out from a register that holds 0.
        Bytes b(4, 0xEE);
        EXPECT_EQ(QxLv_GetAutoRegVal(h, i, b.data()), 0) << i;
        regs.push_back(b);
    }
    return regs;
}

// Fills one sensor with distinct values, reads them as text and writes that text to a second
// sensor. Text and raw bytes are both compared, because the text also covers the dedicated keys
// while the bytes show that no float lost precision on its way through decimal digits.
TEST_F(AlgoDebugExports, JsonTextMovesTheRegistersOfOneSensorToAnother) {
    Open(2);
    ASSERT_EQ(m_handles.size(), 2u);
    void* a = m_handles[0];
    void* b = m_handles[1];
    // distinct values on the first sensor: integers (negative too) and floats
    for (int i = 0, n = QxLv_GetAutoRegCount(a, nullptr); i < n; ++i) {
        // The formula gives 0 for index 0, so that register gets 3 instead. The following indexes
        // rise from 993 at 1 towards 30448 at 44 without repeating, so a value that lands in the
        // wrong register is noticed.
        int32_t v = i == 0 ? 3 : 1000 * i - 7 * i * i;
        if (QxLv_GetAutoRegType(a, i, nullptr) == 2) {
            const float f = 0.1f * float(i) - 3.0f;
            // The setter takes four raw bytes for either type, so the float's bits travel in the
            // integer variable. GainK, index 43, gets about 1.3.
            std::memcpy(&v, &f, 4);
        }
        ASSERT_EQ(QxLv_SetAutoRegVal(a, i, reinterpret_cast<unsigned char*>(&v), 4), 0) << i;
    }
    const std::string request = RequestOfAll(a);
    const std::string text = ReadAll(a, request);
    ASSERT_NE(text.find("\"GainK\" : "), std::string::npos) << text;
    // The sensors must differ before the copy, otherwise the comparison at the end would hold even
    // if nothing had been written.
    ASSERT_NE(RegisterBytes(a), RegisterBytes(b));

    EXPECT_EQ(QxLv_SetAlgoParam(b, text.c_str()), 0);
    EXPECT_EQ(ReadAll(b, request), text);
    EXPECT_EQ(RegisterBytes(b), RegisterBytes(a));
}

TEST_F(AlgoDebugExports, JsonTextWithOneBadValueWritesNothing) {
    Open(1);
    ASSERT_EQ(m_handles.size(), 1u);
    void* h = m_handles[0];
    qxsim::SimSensor& sim = *m_sims[0];
    // Each text holding an object also has a good WinLen, which must not be written either. The
    // numbers lie just outside their types: 3e9 and -3e9 exceed a signed 32-bit integer, and 1e39
    // exceeds the largest float, about 3.4e38.
    const char* bad[] = {
        R"({"WinLen": 3, "PlaneFlag": "x"})",   // text
        R"({"WinLen": 3, "PlaneFlag": true})",  // boolean
        R"({"WinLen": 3, "PlaneFlag": [1]})",   // array
        R"({"WinLen": 3, "PlaneFlag": null})",  // null
        R"({"WinLen": 3, "PlaneFlag": 3e9})",   // beyond an integer register
        R"({"WinLen": 3, "DistVarTh": -3e9})",  // beyond a dedicated setting
        R"({"WinLen": 3, "GainK": 1e39})",      // beyond a float register
        R"({"WinLen": 3, "Unknown": "x"})",     // also for a name that is no register
        R"({"WinLen": 3, )",                    // does not parse
        R"({"WinLen": 3} {"PlaneFlag": 1})",    // text behind the object
        R"([{"WinLen": 3}])",                   // not an object
        "",
    };
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        // Cleared per text, so that a write is blamed on the text that caused it.
        sim.ClearLog();
        EXPECT_EQ(QxLv_SetAlgoParam(h, text), keErrorCode_InvalidParam);
        EXPECT_EQ(sim.CountCommand(WR), 0u);
    }
    EXPECT_EQ(QxLv_SetAlgoParam(h, nullptr), keErrorCode_InvalidParam);
    // The text does not parse either, so this also fixes the order: the handle is checked before
    // the text.
    EXPECT_EQ(QxLv_SetAlgoParam(nullptr, "{"), keErrorCode_NullHandle);

    // good values: truncated toward zero for integers, rounded for floats, names that are no register skipped
    sim.ClearLog();
    EXPECT_EQ(QxLv_SetAlgoParam(h, R"({"DistVarTh": 12.7, "GainK": 2, "Nothing": 5, "WinLen": -4.9 /* note */})"), 0);
    // at() throws when nothing was sent, which fails the test where an index operator would read
    // past the end.
    EXPECT_EQ(Sent(sim, WR, 0x600064).at(0).payload, LE32({0x600064, 12}));
    EXPECT_EQ(Sent(sim, WR, 0x800014).at(0).payload, LE32({0x800014, Bits(2.0f)}));
    // Truncation turns -4.9 into -4, sent as 0xFFFFFFFC; rounding down would have given -5.
    EXPECT_EQ(Sent(sim, WR, 0x800018).at(0).payload, LE32({0x800018, uint32_t(-4)}));
    // One write each for DistVarTh, GainK and WinLen, and none for the unknown name.
    EXPECT_EQ(sim.CountCommand(WR), 3u);
    // the first refused write stops the walk ("DistVarTh" sorts before "WinLen")
    qxsim::Fault f;
    f.action = qxsim::Fault::Error;
    f.code = kSimError;
    f.count = 1;
    sim.SetFault(WR, 0x600064, f);
    sim.ClearLog();
    EXPECT_EQ(QxLv_SetAlgoParam(h, R"({"WinLen": 1, "DistVarTh": 1})"), kSimError);
    // The text names WinLen first, so a walk in text order would have sent two writes before it
    // stopped.
    EXPECT_EQ(sim.CountCommand(WR), 1u);
}

TEST_F(AlgoDebugExports, JsonOutputSizes) {
    Open(1);
    ASSERT_EQ(m_handles.size(), 1u);
    void* h = m_handles[0];
    char out[256];
    // The length goes both ways: the caller passes the buffer's size and gets back the number of
    // characters without the terminator. It must therefore be set again before the next call.
    unsigned length = sizeof(out);
    EXPECT_EQ(QxLv_GetAlgoParam(h, "{}", out, &length), 0);
    EXPECT_EQ(std::string(out), "{}\n");
    EXPECT_EQ(length, 3u);
    const char* request = R"({"WinLen": 0, "Nothing": 0})";
    length = sizeof(out);
    ASSERT_EQ(QxLv_GetAlgoParam(h, request, out, &length), 0);
    EXPECT_EQ(std::string(out), "{\n   \"WinLen\" : 7\n}\n");
    const unsigned text = length;
    // The text has 20 characters, so a buffer of 20 is one short and the call must report 21.
    length = text;  // no room for the terminator
    // Overwrites the previous answer, so that the check on out[0] shows a buffer that is too small
    // is left untouched.
    std::memset(out, 'x', sizeof(out));
    EXPECT_EQ(QxLv_GetAlgoParam(h, request, out, &length), keErrorCode_BufferTooSmall);
    EXPECT_EQ(length, text + 1);
    EXPECT_EQ(out[0], 'x');
    EXPECT_EQ(QxLv_GetAlgoParam(h, request, out, nullptr), keErrorCode_NullParam);
    // A null buffer is a question for the size only when the length passed in is 0, as ReadAll
    // does. With any room claimed it is an error.
    length = 4;
    EXPECT_EQ(QxLv_GetAlgoParam(h, request, nullptr, &length), keErrorCode_NullParam);
    EXPECT_EQ(QxLv_GetAlgoParam(h, "{", out, &length), keErrorCode_InvalidParam);
}

// ---------------------------------------------------------------- answers without traffic, guards

int OnLine(EQxResultDataType, SQxLaserLineData*, void*) { return 0; }

TEST_F(AlgoDebugExports, LocalSettingsAndGuards) {
    Open(1);
    ASSERT_EQ(m_handles.size(), 1u);
    void* h = m_handles[0];
    // A value no call is expected to report, so the first check of code proves that the call wrote
    // it.
    int code = 12345;
    // settings kept by the library
    EXPECT_EQ(QxLv_EnterDebugMode(h, 1), 0);
    EXPECT_EQ(QxLv_IsEnterDebugMode(h, &code), 1);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(QxLv_EnableAutoRotateSwingToStopAngle(h, 0), 0);
    EXPECT_EQ(QxLv_IsEnableAutoRotateSwingToStopAngle(h, &code), 0);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(QxLv_EnableSwingDebugMode(h, 1), 0);
    QxLv_EnableLumoSwitchModeWhenDetect(h, 1);
    EXPECT_EQ(QxLv_IsEnableLumoSwitchModeWhenDetect(h, &code), 0);
    EXPECT_EQ(QxLv_SwitchLumoImageDataMode(h, 2), 0);
    EXPECT_EQ(QxLv_QueryCurDataMode(h), 0);  // the switch alone keeps the work mode
    EXPECT_EQ(QxLv_EnableAutoSwitchMode(h, 1, 2), 0);
    EXPECT_EQ(QxLv_GetLumoImageDataMode(h, &code), 2);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(QxLv_IsSupportStaticCalibParam(h, &code), 0);
    EXPECT_EQ(code, 0);
    // plug-in settings: the built-in sensor has none
    EXPECT_EQ(QxLv_SetDeviceTriggerN(h, 1, 2), keErrorCode_NotSupported);
    EXPECT_EQ(QxLv_EnableHeartBeat(h, 1, 1, 3000, 3), keErrorCode_NotSupported);
    EXPECT_EQ(QxLv_EnableCheckTriggerStatus(h, 1), keErrorCode_NotSupported);
    EXPECT_EQ(QxLv_EnableStreamListener(h, 1, 5), keErrorCode_NotSupported);
    // argument checks
    EXPECT_EQ(QxLv_SetScanDenoiseTh(h, 256), keErrorCode_InvalidParam);
    EXPECT_EQ(QxLv_SetScanDenoiseTh(h, -1), keErrorCode_InvalidParam);
    unsigned char v4[4] = {};
    // Registers are four bytes wide and any other length is refused; here 8 would reach past the
    // end of v4.
    EXPECT_EQ(QxLv_SetAutoRegVal(h, 38, v4, 8), keErrorCode_InvalidParam);
    EXPECT_EQ(QxLv_SetAutoRegVal(h, 38, nullptr, 4), keErrorCode_NullParam);
    EXPECT_EQ(QxLv_GetAutoRegName(h, 0, nullptr), keErrorCode_NullParam);
    EXPECT_EQ(QxLv_GetAutoRegVal(h, 0, nullptr), keErrorCode_NullParam);
    EXPECT_EQ(QxLv_GetAutoRegType(h, 3, &code), 1);
    EXPECT_EQ(QxLv_GetSingleCameraRefPlaneCalibParam(h, nullptr), keErrorCode_NullParam);
    EXPECT_EQ(QxLv_GetSwingInterruptInfo(h, nullptr), keErrorCode_NullParam);
    // a name the sensor does not list
    m_sims[0]->SetAutoRegisters({{"WinLen", 1, 7}});
    // The sensor's list was replaced after the device had been opened, so a register list kept
    // from opening would still find MLineMode. The 77 shows that the failed read leaves an integer
    // output alone.
    int mode = 77;
    EXPECT_EQ(QxLv_GetMLineMode(h, &mode), keErrorCode_NotSupported);
    EXPECT_EQ(mode, 77);
    EXPECT_EQ(QxLv_SetMLineMode(h, 1), keErrorCode_NotSupported);
    unsigned char flag = 9;
    EXPECT_EQ(QxLv_IsEnableGlobalDenoise(h, &flag), keErrorCode_NotSupported);
    // The on/off getter behaves differently from the integer one above: it clears its output even
    // when the register does not exist.
    EXPECT_EQ(flag, 0);

    // guards: a null handle
    struct Guard {
        const char* name;
        std::function<Res()> call;
        // The expected pair is code and value, and the codes are not uniform. Depending on the
        // export, a null handle gives NullHandle, NotSupported or a plain 1, so a new row has to
        // follow its own export.
        Res expected;
    } guards[] = {
        {"GetAutoRegCount",
         [] {
             // The code variable starts at 1 in these rows, so where {1, 0} is expected, an export
             // that does not touch the code passes too.
             int c = 1;
             // Without a handle the returned count is itself the error code, so callers have to
             // look at the code before they use it as a count.
             int n = QxLv_GetAutoRegCount(nullptr, &c);
             return Out(c, n);
         },
         {keErrorCode_NullHandle, keErrorCode_NullHandle}},
        {"GetDetectObjectType",
         [] {
             int c = 1;
             // No type is reported as -1, the same as for a refused read in the wire table; 0 is
             // what the other getters return.
             int v = QxLv_GetDetectObjectType(nullptr, &c);
             return Out(c, v);
         },
         {keErrorCode_NullHandle, -1}},
        {"IsUseSingleCameraCalibParam",
         [] {
             int c = 1;
             int v = QxLv_IsUseSingleCameraCalibParam(nullptr, &c);
             return Out(c, v);
         },
         {1, 0}},
        {"IsEnableCompute3DSingleEye",
         [] {
             int c = 1;
             int v = QxLv_IsEnableCompute3DSingleEye(nullptr, &c);
             return Out(c, v);
         },
         {1, 0}},
        {"EnableHeartBeat",
         [] {
             return Res{QxLv_EnableHeartBeat(nullptr, 1, 1, 1, 1), 0};
         },
         {keErrorCode_NullHandle, 0}},
        {"EnableAutoSwitchMode",
         [] {
             return Res{QxLv_EnableAutoSwitchMode(nullptr, 1, 1), 0};
         },
         {keErrorCode_NullHandle, 0}},
        {"EnterDebugMode",
         [] {
             return Res{QxLv_EnterDebugMode(nullptr, 1), 0};
         },
         {keErrorCode_NotSupported, 0}},
        {"IsEnterDebugMode",
         [] {
             int c = 1;
             int v = QxLv_IsEnterDebugMode(nullptr, &c);
             return Out(c, v);
         },
         {keErrorCode_NotSupported, 0}},
        {"GetRTCStatus",
         [] {
             int c = 1;
             int v = QxLv_GetRTCStatus(nullptr, &c);
             return Out(c, v);
         },
         {keErrorCode_NotSupported, 0}},
        {"GetSwingLogCount", [] { return Out(0, QxLv_GetSwingLogCount(nullptr)); }, {0, 0}},
        {"EnableFreeFrameRate",
         [] {
             return Res{QxLv_EnableFreeFrameRate(nullptr, 1), 0};
         },
         {keErrorCode_NullHandle, 0}},
        {"SetTestPatten",
         [] {
             return Res{QxLv_SetTestPatten(nullptr, 1), 0};
         },
         {keErrorCode_NotSupported, 0}},
        {"EnableSwingDebugMode",
         [] {
             return Res{QxLv_EnableSwingDebugMode(nullptr, 1), 0};
         },
         {keErrorCode_NotSupported, 0}},
        {"SetAlgoParam",
         [] {
             return Res{QxLv_SetAlgoParam(nullptr, "{}"), 0};
         },
         {keErrorCode_NullHandle, 0}},
        {"QueryCurDataMode", [] { return Out(0, QxLv_QueryCurDataMode(nullptr)); }, {0, 0}},
    };
    for (const Guard& g : guards) EXPECT_EQ(g.call(), g.expected) << g.name;
    // before QxLv_Init: the library check, or none
    for (void* handle : m_handles) EXPECT_EQ(QxLv_CloseDevice(handle), 0);
    // Keeps TearDown from closing the devices again. From here on h is only an old pointer value,
    // passed to see how each export answers once the library is down.
    m_handles.clear();
    QxLv_Destroy();
    // The value 300 is refused for its range although the library is down, while 3 gets as far as
    // the library check: arguments come first in this export.
    EXPECT_EQ(QxLv_SetScanDenoiseTh(h, 300), keErrorCode_InvalidParam);
    EXPECT_EQ(QxLv_SetScanDenoiseTh(h, 3), keErrorCode_NotInitialized);
    // Here the order is the other way round, since text that does not parse still gives
    // NotInitialized.
    EXPECT_EQ(QxLv_SetAlgoParam(h, "{"), keErrorCode_NotInitialized);
    // This export reports a missing library as a null handle, although the pointer passed is not
    // null.
    EXPECT_EQ(QxLv_EnableAutoSwitchMode(h, 1, 1), keErrorCode_NullHandle);
    EXPECT_EQ(QxLv_EnterDebugMode(h, 1), keErrorCode_NotSupported);
    EXPECT_EQ(QxLv_EnableFreeFrameRate(h, 1), keErrorCode_NotInitialized);
}

// The refusal has to end with the capture: the same call gives Busy while detection runs and
// succeeds after it has been stopped and released.
TEST_F(AlgoDebugExports, FreeFrameRateIsRefusedWhileCapturing) {
    Open(1);
    ASSERT_EQ(m_handles.size(), 1u);
    void* h = m_handles[0];
    ASSERT_EQ(QxLv_BeginDetectLaser(h), 0);
    ASSERT_EQ(QxLv_StartAutoDetectEx(h, keResultDataType_PointF, 0, OnLine, nullptr), 0);
    EXPECT_EQ(QxLv_EnableFreeFrameRate(h, 1), keErrorCode_Busy);
    EXPECT_EQ(QxLv_StopAutoDetect(h), 0);
    QxLv_EndDetectLaser(h);
    EXPECT_EQ(QxLv_EnableFreeFrameRate(h, 1), 0);
    // Confirms on the sensor's side that the accepted call arrived: sub-command 10 now holds 136,
    // the value the wire table expects for switching on.
    EXPECT_EQ(m_sims[0]->DebugValue(10), 136u);
}

}  // namespace
