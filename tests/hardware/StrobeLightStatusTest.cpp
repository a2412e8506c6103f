// Laser light, status information and strobe objects of an opened sensor
// against the simulated sensor (loopback 127.27.0.0/16 belongs to these
// tests). The wire table is written from the sensor's register description:
// operation -> command, address, payload bytes behind the address, and what
// the caller sees when the sensor accepts and when it answers an error.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>

#include "ForwardingHardwareFactory.h"
#include "device/QxXilinxLumoDevice.h"
#include "hardware/QxXilinxHardwareLaserLight.h"
#include "hardware/QxXilinxHardwareObjects.h"
#include "hardware/QxXilinxHardwareStatusInfo.h"
#include "hardware/QxXilinxHardwareStrobeLaser.h"
#include "kernel/QxClock.h"
#include "kernel/QxMemBlock.h"
#include "sim/QxSimSensor.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Res = std::pair<int, int64_t>;  // result code, value seen by the caller
using K = IQxDeviceAppDataStore;

// The two commands Requests() lets through; the other entries in the simulator's log do not count
// as register traffic here.
constexpr uint32_t RD = qxsim::cmd::ReadRegister, WR = qxsim::cmd::WriteRegister;
// Differs from the codes -7, -8 and -9 of CMapStore, so a returned code tells whether the sensor
// or the store refused.
constexpr int kSimError = -5;

// Builds the bytes by shifting, so the result does not depend on the byte order of the host: 0x301
// becomes 01 03 00 00.
Bytes LE32(std::initializer_list<uint32_t> words) {
    Bytes b;
    for (uint32_t w : words)
        for (int i = 0; i < 4; ++i) b.push_back(uint8_t(w >> (8 * i)));
    return b;
}
// Takes the bit pattern of each float through memcpy, which avoids an aliasing cast, and lets LE32
// order the bytes: 1.0f is 0x3F800000 and becomes 00 00 80 3F.
Bytes F32s(std::initializer_list<float> v) {
    Bytes b;
    for (float f : v) {
        uint32_t w;
        std::memcpy(&w, &f, 4);
        Bytes x = LE32({w});
        b.insert(b.end(), x.begin(), x.end());
    }
    return b;
}
// Fills a fixed-width text field. The rest of the field stays zero; a text of width or more
// characters is cut and leaves no terminating zero. "PL 4.2" in 32 bytes is 6 characters and 26
// zeros.
Bytes Text(const char* t, size_t width) {
    Bytes b(width, 0);
    std::memcpy(b.data(), t, std::min(width, std::strlen(t)));
    return b;
}

std::string AddressFor(uint32_t n) {
    n = n % 65024 + 256;  // 127.27.1.0 .. 127.27.254.255
    return "127.27." + std::to_string((n >> 8) & 0xFF) + "." + std::to_string(n & 0xFF);
}
// Starts from the process id, so test processes running side by side begin at different addresses,
// 131 apart for neighbouring ids. Two ranges can still meet; SetUp then moves on to the next
// number. A wrap of the counter does no harm, because AddressFor reduces it anyway.
uint32_t NextAddressNumber() {
    static std::atomic<uint32_t> next{uint32_t(getpid()) * 131u};
    return next++;
}

// Real steady time plus a jump the test adds, so minute-long waits pass at once.
class CJumpClock : public IQxClockSource {
public:
    uint64_t NowUs() override {
        auto d = std::chrono::steady_clock::now() - m_start;
        return m_base + uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(d).count()) + m_jumpUs;
    }
    // Really sleeps and leaves the jump alone, so a waiting thread moves this clock on by the time
    // it actually slept.
    void SleepUs(uint64_t us) override { std::this_thread::sleep_for(std::chrono::microseconds(us)); }
    // Moves the clock forward without waiting. The argument is unsigned and is added, so the time
    // does not run backwards.
    void JumpSeconds(uint64_t s) { m_jumpUs += s * 1000000; }

private:
    // Read while the fixture is constructed, before SetUp installs this clock, so the value comes
    // from the source in force until then. The time goes on from there instead of starting at
    // zero.
    uint64_t m_base = QxClock::NowUs();
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
    // Atomic, so the test can add a jump while another thread reads the time.
    std::atomic<uint64_t> m_jumpUs{0};
};

// Application parameters in memory, with failures on demand.
class CMapStore : public IQxDeviceAppDataStore {
public:
    // Tests also fill this map directly, to have a record in place before an object is created on
    // the store.
    std::map<uint32_t, Bytes> records;
    // The two fail counters hold how many of the next calls are refused and count down by
    // themselves. The writes counter includes refused calls, so writes == 0 proves that the store
    // was not called for writing.
    int failWrites = 0, failReads = 0, writes = 0;
    int WriteAppParam(EQxDeviceAppDataParam key, const void* data, uint32_t length) override {
        ++writes;
        // The comma expression uses up one failure and returns -8. The old record stays as it was.
        if (failWrites > 0) return --failWrites, -8;
        auto p = static_cast<const uint8_t*>(data);
        records[key] = Bytes(p, p + length);
        return 0;
    }
    int ReadAppParam(EQxDeviceAppDataParam key, void* data, uint32_t length) override {
        if (failReads > 0) return --failReads, -7;
        auto it = records.find(key);
        // The length must match exactly. A missing record and one of another size give the same
        // -9, and the caller's buffer is not touched.
        if (it == records.end() || it->second.size() != length) return -9;
        std::memcpy(data, it->second.data(), length);
        return 0;
    }
    // Lets a test look at a record without going through ReadAppParam, so failReads is not used
    // up. A missing record or one of another size gives T{}, which is 0 for numbers. T must be
    // trivially copyable because of the memcpy.
    template <class T>
    T Get(uint32_t key) {
        T v{};
        // The count check comes first because operator[] would insert an empty record for a
        // missing key.
        if (records.count(key) && records[key].size() == sizeof(T)) std::memcpy(&v, records[key].data(), sizeof(T));
        return v;
    }
};

// The real hardware factory, remembering the channel the device hands out.
class CCapturingFactory : public CForwardingHardwareFactory {
public:
    // Borrowed from the device and not released here. CloseDevice sets it back to null, because it
    // must not be used after the device is gone.
    IQxDeviceCmdChannel* channel = nullptr;
    bool CreateStrobeLaser(IQxDeviceCmdChannel* c, IQxDeviceAppDataStore* s, IQxHardwareStrobeLaser** o) override {
        channel = c;
        return real->CreateStrobeLaser(c, s, o);
    }
};

// One simulated sensor and an opened device on it with its three objects.
class LightsTest : public ::testing::Test {
protected:
    // The clock and the factory are installed before a device exists, so whatever OpenDevice
    // creates already uses them.
    void SetUp() override {
        QxClock::SetSource(&clock);
        QxDeviceServices::SetHardwareFactory(&factory);
        qxsim::SimConfig cfg;
        cfg.rate = 0;
        // An address may be taken, so up to 64 numbers are tried. A sensor that did not start is
        // dropped at once; after the loop a non-null sim therefore means a running one.
        for (int attempt = 0; attempt < 64; ++attempt) {
            cfg.ip = AddressFor(NextAddressNumber());
            sim = std::make_unique<qxsim::SimSensor>(cfg);
            if (sim->Start()) break;
            sim.reset();
        }
        ASSERT_TRUE(sim) << "no free loopback address";
        ASSERT_TRUE(QxCreateRandomMemPool(60.0, &pool));
    }
    void TearDown() override {
        // The device goes first, while the pool, the sensor and the clock it works with still
        // exist. GoogleTest calls TearDown even after a fatal failure in SetUp, hence the null
        // checks on pool and sim.
        CloseDevice();
        if (pool) pool->Release();
        if (sim) sim->Stop();
        // The factory and the clock are members of the fixture, so the global pointers to them
        // must be cleared before the fixture is destroyed.
        QxDeviceServices::SetHardwareFactory(nullptr);
        QxClock::SetSource(nullptr);
    }
    // Opens a device on the sensor (presets go in before) and takes its objects.
    void OpenDevice() {
        SQxLvEyeDeviceInfoEx info{};
        info.nSize = sizeof(info);
        info.eDeviceType = keDeviceType_Lumotrix;
        std::snprintf(info.szIP, sizeof(info.szIP), "%s", sim->Ip().c_str());
        std::snprintf(info.szEthIP, sizeof(info.szEthIP), "%s", sim->Ip().c_str());
        info.nWidth = 1280;
        info.nHeight = 1024;
        // The order is fixed: the device is created, then opened, and then asked for its three
        // objects. Presets and faults set before this point also act on the register reads made
        // during creation.
        ASSERT_TRUE(CQxXilinxLumoDevice::CreateInstance(nullptr, pool, &info, &dev));
        ASSERT_EQ(dev->Open(nullptr), 0);
        ASSERT_TRUE(dev->QueryHardwareLaserLight(&light));
        ASSERT_TRUE(dev->QueryHardwareStatusInfo(&status));
        ASSERT_TRUE(dev->QueryHardwareStrobeLaser(&strobe));
        ASSERT_TRUE(factory.channel);
        // Drops the requests made while opening, so a test counts just those it causes itself.
        sim->ClearLog();
    }
    // Gives back the three objects before the device is closed. Tests call this halfway through to
    // reopen on the same sensor, whose registers keep their content, and TearDown calls it again,
    // so it has to cope with a device that is already gone.
    void CloseDevice() {
        QxSafeRelease(&light);
        QxSafeRelease(&status);
        QxSafeRelease(&strobe);
        if (dev) dev->Close();
        QxSafeRelease(&dev);
        factory.channel = nullptr;
    }
    // Register requests of the host, in order.
    std::vector<qxsim::LogEntry> Requests() const {
        // Refused requests are included: the refusing run of the wire table expects to find its
        // one request here.
        std::vector<qxsim::LogEntry> out;
        for (auto& e : sim->Log())
            if (!e.udp && (e.command == RD || e.command == WR)) out.push_back(e);
        return out;
    }
    // Writes of one register, as their payload after the address.
    std::vector<Bytes> WritesOf(uint32_t address) const {
        // The first payload word is the register address, so the copy starts at byte 4. A call of
        // SetStrobeTime(1234) is logged with 8 payload bytes and yields D2 04 00 00.
        std::vector<Bytes> out;
        for (auto& e : Requests())
            if (e.command == WR && e.Word(0) == address) out.emplace_back(e.payload.begin() + 4, e.payload.end());
        return out;
    }
    // Makes the sensor answer the next matching request with kSimError. The tests rely on the
    // fault being used up by that one request: in PLVersionFailureReadsAgainNextTime the second
    // read succeeds.
    void Refuse(uint32_t command, uint32_t address) {
        sim->SetFault(command, address, qxsim::Fault{qxsim::Fault::Error, kSimError, 0, 1, 1});
    }
    // A strobe object of its own over the device's channel and the given store.
    IQxHardwareStrobeLaser* NewStrobe(IQxDeviceAppDataStore* store) {
        // The caller must release the object. It shares the sensor's registers with the device's
        // own strobe object but keeps its own delay and timing. Creating it causes register reads,
        // so tests that count requests clear the log afterwards.
        IQxHardwareStrobeLaser* s = nullptr;
        EXPECT_TRUE(CQxXilinxHardwareStrobeLaser::CreateInstance(factory.channel, store, &s));
        return s;
    }

    CJumpClock clock;
    CCapturingFactory factory;
    std::unique_ptr<qxsim::SimSensor> sim;
    // This pointer and the four below are filled through out parameters and released by hand, so
    // they start as null for the checks in TearDown.
    IQxRandomMemBlockPool* pool = nullptr;
    CQxXilinxLumoDevice* dev = nullptr;
    IQxHardwareLaserLight* light = nullptr;
    IQxHardwareStatusInfo* status = nullptr;
    IQxHardwareStrobeLaser* strobe = nullptr;
};

// ---------------------------------------------------------------- wire table

struct Ctx {
    // The objects of the opened device, handed to the operation of a row as an argument because
    // the row's lambdas cannot capture them.
    IQxHardwareLaserLight* l;
    IQxHardwareStatusInfo* i;
    IQxHardwareStrobeLaser* s;
};

// One operation with the single request it must cause. In the refusing run, command and address
// also select the request to be refused.
struct WireRow {
    const char* name;
    uint32_t command;
    uint32_t address;
    Bytes tail;    // payload after the address word
    // Empty means that the register keeps what the simulator put there.
    Bytes preset;  // register content before the call
    // A plain function pointer, so the lambda of a row must be captureless. Getters start their
    // variables with a value that the sensor does not deliver, which shows whether a failure
    // touched them.
    Res (*op)(Ctx&);
    // Several values are folded into one number: the range 0..200 gives 0 * 1000 + 200 = 200, and
    // two untouched 9s give 9009.
    Res ok;      // the sensor accepts
    Res failed;  // the sensor answers kSimError
};

// These three must stand before kRows in this file. Objects of one file are initialised in the
// order of their definition, and the rows copy them.
const Bytes None;
const Res kOk{0, 0};
const Res kFail{kSimError, 0};

// Flag getters: the byte always written (0 after a failure) or only on success (7 stays).
#define FLAG_ALWAYS(op_, addr)                                                                                         \
    {                                                                                                                  \
#op_, RD, addr, None, LE32({0x301}), [](Ctx& c) { uint8_t v = 7; int rc = c.s->op_(v); return Res{rc, v}; }, {0, 1}, { \
            kSimError, 0                                                                                               \
        }                                                                                                              \
    }
// The preset 0x301 has bits above the low byte; the caller must see 1, its low byte. The start
// value 7 can come neither from the sensor nor from a reset to 0, so finding it afterwards proves
// that the variable was left alone.
#define FLAG_ON_SUCCESS(obj, op_, addr)                                                                                  \
    {                                                                                                                    \
#op_, RD, addr, None, LE32({0x301}), [](Ctx& c) { uint8_t v = 7; int rc = c.obj->op_(v); return Res{rc, v}; }, {0, 1}, { \
            kSimError, 7                                                                                                 \
        }                                                                                                                \
    }
// Flag setters: the byte zero-extended to 32 bits.
#define FLAG_SET(obj, op_, addr)                                                                         \
    {                                                                                                    \
#op_, WR, addr, LE32({0xFF}), None, [](Ctx & c) { return Res{c.obj->op_(0xFF), 0}; }, kOk, kFail \
    }
// All four bytes differ, so a wrong byte order or a cut value would show: 0x12345678 must go out
// as 78 56 34 12.
#define U32_SET(op_, addr)                                                                                          \
    {                                                                                                               \
#op_, WR, addr, LE32({0x12345678}), None, [](Ctx & c) { return Res{c.s->op_(0x12345678u), 0}; }, kOk, kFail \
    }
#define CHIP_INFO(kind, addr)                                                   \
    {                                                                           \
        "QueryChipInfo" #kind, RD, addr, None, F32s({1, 2, 3}),                 \
            [](Ctx& c) {                                                        \
                float a = 9, b = 9, d = 9;                                      \
                int rc = c.i->QueryChipInfo(keDevChipInfo_Kind##kind, a, b, d); \
                return Res{rc, int64_t(a + b + d)};                             \
            },                                                                  \
            {0, 6}, {                                                           \
            kSimError, 27                                                       \
        }                                                                       \
    }
// The top bit of 0xABCDEF01 is set, so the value must arrive as 2882400001; a detour through a
// signed 32-bit number would make it negative. After a failure the 9 stays.
#define U32_GET(op_, addr)                                                                                                            \
    {                                                                                                                                 \
#op_, RD, addr, None, LE32({0xABCDEF01}), [](Ctx& c) { uint32_t v = 9; int rc = c.s->op_(v); return Res{rc, v}; }, {0, 0xABCDEF01}, { \
            kSimError, 9                                                                                                              \
        }                                                                                                                             \
    }

// clang-format off
const WireRow kRows[] = {
    // laser light
    {"GetExtLaserLightRange", RD, 0x520008, None, LE32({0, 200}), [](Ctx& c) { int32_t lo = 9, hi = 9; int rc = c.l->GetExtLaserLightRange(lo, hi); return Res{rc, lo * 1000 + hi}; }, {0, 200}, {kSimError, 9009}},
    {"SetLaserLightLevelRaw", WR, 0x520004, LE32({2}), None, [](Ctx& c) { return Res{c.l->SetLaserLightLevel(0, 2), 0}; }, kOk, kFail},
    {"SetLaserLightLevelConverted", WR, 0x520004, LE32({0}), None, [](Ctx& c) { return Res{c.l->SetLaserLightLevel(1, 2), 0}; }, kOk, kFail},
    {"GetLaserLightLevelRaw", RD, 0x520004, None, LE32({2}), [](Ctx& c) { int32_t v = 9; int rc = c.l->GetLaserLightLevel(0, v); return Res{rc, v}; }, {0, 2}, {kSimError, 9}},
    {"GetLaserLightLevelConverted", RD, 0x520004, None, LE32({2}), [](Ctx& c) { int32_t v = 9; int rc = c.l->GetLaserLightLevel(1, v); return Res{rc, v}; }, {0, 0}, {kSimError, 9}},
    FLAG_SET(l, SetIsSupportTurnOffLaserLight, 0x52000C),
    FLAG_ON_SUCCESS(l, IsSupportTurnOffLaserLight, 0x52000C),
    FLAG_SET(l, SetIsSupportChangeLaserLightLevel, 0x520010),
    FLAG_ON_SUCCESS(l, IsSupportChangeLaserLightLevel, 0x520010),
    FLAG_SET(l, EnableLaserLight, 0x520014),
    {"IsEnableLaserLight", RD, 0x520014, None, LE32({0x201}), [](Ctx& c) { int e = 1; uint8_t v = c.l->IsEnableLaserLight(&e); return Res{e, v}; }, {0, 1}, {kSimError, 0}},
    // status information
    {"QueryChipInfo1", RD, 0x220000, None, F32s({1.5f, 2.5f, 3.5f}), [](Ctx& c) { float a = 9, b = 9, d = 9; int rc = c.i->QueryChipInfo(keDevChipInfo_Kind1, a, b, d); return Res{rc, int64_t(a * 2) * 100 + int64_t(b * 2) * 10 + int64_t(d * 2)}; }, {0, 357}, {kSimError, 1998}},
    CHIP_INFO(2, 0x220010),
    CHIP_INFO(3, 0x220020),
    CHIP_INFO(4, 0x220030),
    FLAG_SET(i, EnableChipInfo, 0x100098),
    {"QueryPLVersion", RD, 0x100094, None, Text("PL 4.2", 32), [](Ctx& c) { const char* t = c.i->QueryPLVersion(); return Res{t ? 0 : kSimError, t ? t[3] : 0}; }, {0, '4'}, {kSimError, 0}},
    // strobe laser
    FLAG_ALWAYS(IsSupportStrobeByPl, 0x521000),
    FLAG_SET(s, SetInstallStrobeDevice, 0x521004),
    FLAG_ALWAYS(IsInstallStrobeDevice, 0x521004),
    FLAG_ALWAYS(IsSupportStrobe, 0x521008),
    FLAG_SET(s, EnableStrobe, 0x521010),
    FLAG_ALWAYS(IsEnableStrobe, 0x521010),
    FLAG_SET(s, TurnOnStrobeLaser, 0x52100C),
    FLAG_ALWAYS(IsTurnOnStrobeLaser, 0x52100C),
    U32_SET(SetStrobeTime, 0x521014),
    U32_GET(GetStrobeTime, 0x521014),
    {"SetStrobeTimeOffset", WR, 0x521018, LE32({uint32_t(-25)}), None, [](Ctx& c) { return Res{c.s->SetStrobeTimeOffset(-25), 0}; }, kOk, kFail},
    {"GetStrobeTimeOffset", RD, 0x521018, None, LE32({uint32_t(-3)}), [](Ctx& c) { int32_t v = 9; int rc = c.s->GetStrobeTimeOffset(v); return Res{rc, v}; }, {0, -3}, {kSimError, 9}},
    // PWM
    FLAG_ALWAYS(IsSupportPwmByPl, 0x52101C),
    FLAG_SET(s, SetInstallPwmDevice, 0x521020),
    FLAG_ALWAYS(IsInstallPwmDevice, 0x521020),
    FLAG_ALWAYS(IsSupportPwmControl, 0x521024),
    U32_SET(SetPwmFreq, 0x521028),
    U32_GET(GetPwmFreq, 0x521028),
    U32_SET(SetPwmRatio, 0x52102C),
    U32_GET(GetPwmRatio, 0x52102C),
    // external light
    FLAG_ALWAYS(IsSupportExtLightByPl, 0x521030),
    FLAG_SET(s, SetInstallExtLightDevice, 0x521034),
    FLAG_ALWAYS(IsInstallExtLightDevice, 0x521034),
    FLAG_ALWAYS(IsSupportExtLight, 0x521038),
    FLAG_SET(s, EnableExtLight, 0x52103C),
    FLAG_ALWAYS(IsEnableExtLight, 0x52103C),
    FLAG_SET(s, EnableAutoControlExtLight, 0x100240),
    FLAG_ON_SUCCESS(s, IsEnableAutoControlExtLight, 0x100240),
    U32_SET(SetAutoControlWaitTime, 0x100244),
    U32_GET(GetAutoControlWaitTime, 0x100244),
    // channel 3
    FLAG_ALWAYS(IsSupportCh3ByPl, 0x521050),
    FLAG_SET(s, SetInstallCh3Device, 0x521054),
    FLAG_ON_SUCCESS(s, IsInstallCh3Device, 0x521054),
    FLAG_ALWAYS(IsSupportCh3, 0x521058),
    FLAG_SET(s, EnableCh3, 0x52105C),
    FLAG_ON_SUCCESS(s, IsEnableCh3, 0x52105C),
    {"SetCh3Freq", WR, 0x521060, LE32({50000}), None, [](Ctx& c) { return Res{c.s->SetCh3Freq(50000), 0}; }, kOk, kFail},
    U32_GET(GetCh3Freq, 0x521060),
    U32_SET(SetCh3Ratio, 0x521064),
    U32_GET(GetCh3Ratio, 0x521064),
};
// clang-format on

class WireTable : public LightsTest, public ::testing::WithParamInterface<WireRow> {
protected:
    void Run(bool fail) {
        const WireRow& row = GetParam();
        // Preset before the device opens, so the objects meet this content already when they are
        // created.
        if (!row.preset.empty()) {
            ASSERT_TRUE(sim->SetRegister(row.address, row.preset));
        }
        OpenDevice();
        // Set only after opening. Creation itself reads some of the registers in the table, such
        // as the laser light range, and would use up the fault.
        if (fail) Refuse(row.command, row.address);
        Ctx ctx{light, status, strobe};
        EXPECT_EQ(row.op(ctx), fail ? row.failed : row.ok);
        auto log = Requests();
        // Also guards the access to log[0] below. A retry after a refused request, or a second
        // transfer for one operation, would fail here.
        ASSERT_EQ(log.size(), 1u) << "one request per operation";
        EXPECT_EQ(log[0].command, row.command);
        // A read carries just the address, a write the address and then the value.
        // SetStrobeTimeOffset(-25) must send 18 10 52 00 E7 FF FF FF.
        Bytes expected = LE32({row.address});
        expected.insert(expected.end(), row.tail.begin(), row.tail.end());
        EXPECT_EQ(log[0].payload, expected);
    }
};

// Each row runs twice, on a fresh sensor and device each time, once accepted and once refused.
TEST_P(WireTable, SensorAccepts) { Run(false); }
TEST_P(WireTable, SensorRefuses) { Run(true); }

// The row name becomes part of the test name, so it must be unique in the table and consist of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Lights, WireTable, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<WireRow>& i) { return std::string(i.param.name); });

// Written settings read back through the sensor's registers.
TEST_F(LightsTest, SettingsReadBack) {
    // Nothing is preset here, unlike in the getter rows: the values read are the ones the setters
    // sent before.
    OpenDevice();
    ASSERT_EQ(strobe->SetStrobeTime(1234), 0);
    ASSERT_EQ(strobe->SetPwmRatio(40), 0);
    ASSERT_EQ(strobe->EnableCh3(1), 0);
    uint32_t t = 0, r = 0;
    uint8_t on = 0;
    EXPECT_EQ(strobe->GetStrobeTime(t), 0);
    EXPECT_EQ(strobe->GetPwmRatio(r), 0);
    EXPECT_EQ(strobe->IsEnableCh3(on), 0);
    EXPECT_EQ(t, 1234u);
    EXPECT_EQ(r, 40u);
    EXPECT_EQ(on, 1);
}

// ---------------------------------------------------------------- laser light

// A range 1..3 is handed out as 0..2; the converted levels 0, 1, 2 are the
// register values 1, 0, 3, and register 0 reads as level 1.
TEST_F(LightsTest, LevelConversionWithRangeFromOne) {
    OpenDevice();
    // Changed after the device was opened, so the minimum 1 reaches the object through the range
    // read below. Without that read the conversion would go on with the minimum from creation.
    ASSERT_TRUE(sim->SetRegister(0x520008, LE32({1, 3})));
    int32_t lo = 9, hi = 9;
    ASSERT_EQ(light->GetExtLaserLightRange(lo, hi), 0);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 2);
    sim->ClearLog();
    // The expected values follow from adding the minimum and then exchanging 0 and 2: level 0
    // gives 1, level 1 gives 2 and so 0, level 2 gives 3.
    for (int32_t level : {0, 1, 2}) ASSERT_EQ(light->SetLaserLightLevel(1, level), 0);
    EXPECT_EQ(WritesOf(0x520004), (std::vector<Bytes>{LE32({1}), LE32({0}), LE32({3})}));
    // The way back: register 0 is exchanged for 2, and 2 minus the minimum 1 is level 1.
    ASSERT_TRUE(sim->SetRegister(0x520004, LE32({0})));
    int32_t level = 9;
    ASSERT_EQ(light->GetLaserLightLevel(1, level), 0);
    EXPECT_EQ(level, 1);
}

// The range minimum comes from creation: 1 read at open steers the
// conversion at once; a failed read at open leaves it 0.
TEST_F(LightsTest, RangeMinimumReadAtCreation) {
    ASSERT_TRUE(sim->SetRegister(0x520008, LE32({1, 3})));
    OpenDevice();
    // No range read comes before this, so the register value 1 (0 + 1) can only stem from the
    // minimum read while opening.
    ASSERT_EQ(light->SetLaserLightLevel(1, 0), 0);
    EXPECT_EQ(WritesOf(0x520004), std::vector<Bytes>{LE32({1})});
    CloseDevice();

    // Set before opening, so that it hits the range read at creation. The register still holds
    // 1..3; had that read succeeded, level 0 would be written as 1 again and not as 2.
    Refuse(RD, 0x520008);
    OpenDevice();
    ASSERT_EQ(light->SetLaserLightLevel(1, 0), 0);
    EXPECT_EQ(WritesOf(0x520004), std::vector<Bytes>{LE32({2})}) << "minimum 0: levels 0 and 2 swap only";
}

// A failed range read keeps the caller's values and the kept minimum.
TEST_F(LightsTest, FailedRangeReadKeepsMinimum) {
    ASSERT_TRUE(sim->SetRegister(0x520008, LE32({1, 3})));
    OpenDevice();
    // The register now disagrees with the kept minimum. Level 1 is written as 0 with the minimum 1
    // but as 1 with the minimum 0, so the write below shows which one is in use.
    ASSERT_TRUE(sim->SetRegister(0x520008, LE32({0, 3})));
    Refuse(RD, 0x520008);
    int32_t lo = 5, hi = 6;
    EXPECT_EQ(light->GetExtLaserLightRange(lo, hi), kSimError);
    EXPECT_EQ(lo * 10 + hi, 56);
    ASSERT_EQ(light->SetLaserLightLevel(1, 1), 0);
    EXPECT_EQ(WritesOf(0x520004), std::vector<Bytes>{LE32({0})});
}

// Extreme values from the caller or the sensor do not overflow.
TEST_F(LightsTest, LevelConversionAtTheLimits) {
    // The sum and the difference must wrap around in 32 bits: INT32_MAX + 1 becomes INT32_MIN, and
    // back. Signed overflow would be undefined behaviour in C++, so the conversion may not rely on
    // it. Both functions are static and need no opened device.
    EXPECT_EQ(CQxXilinxHardwareLaserLight::LevelToRegister(INT32_MAX, 1), INT32_MIN);
    EXPECT_EQ(CQxXilinxHardwareLaserLight::RegisterToLevel(INT32_MIN, 1), INT32_MAX);
    // The levels -3..9 pass through the exchanged registers 0 and 2 for both minima. With minimum
    // 1, level -1 gives 0 and so 2; on the way back 2 becomes 0, and 0 - 1 is -1 again.
    for (int32_t level = -3; level < 10; ++level)
        for (int32_t min : {0, 1})
            EXPECT_EQ(CQxXilinxHardwareLaserLight::RegisterToLevel(
                          CQxXilinxHardwareLaserLight::LevelToRegister(level, min), min),
                      level);
}

// ---------------------------------------------------------------- status information

TEST_F(LightsTest, PLVersionReadOnceAndKept) {
    OpenDevice();
    const char* t = status->QueryPLVersion();
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t, "QxSim PL 1.0");
    // The sensor now has another text, so a second read would be noticed by its content as well as
    // by the request count.
    ASSERT_TRUE(sim->SetRegister(0x100094, Text("changed", 32)));
    EXPECT_STREQ(status->QueryPLVersion(), "QxSim PL 1.0");
    EXPECT_EQ(Requests().size(), 1u) << "the kept text needs no transfer";
}

// All 32 bytes filled: the text ends after them.
TEST_F(LightsTest, PLVersionFillingTheField) {
    // The sensor sends no zero byte here, so the object must add the end of the text itself, in a
    // 33rd byte.
    ASSERT_TRUE(sim->SetRegister(0x100094, Bytes(32, 'V')));
    OpenDevice();
    const char* t = status->QueryPLVersion();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(std::string(t), std::string(32, 'V'));
}

TEST_F(LightsTest, PLVersionFailureReadsAgainNextTime) {
    OpenDevice();
    // Hits the first query only. A failure must not be kept as the answer, so the second query
    // sends a new request, which makes two in all.
    Refuse(RD, 0x100094);
    EXPECT_EQ(status->QueryPLVersion(), nullptr);
    const char* t = status->QueryPLVersion();
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t, "QxSim PL 1.0");
    EXPECT_EQ(Requests().size(), 2u);
}

// Kinds outside 1..4 are refused without a transfer and leave the values.
TEST_F(LightsTest, ChipInfoKinds) {
    OpenDevice();
    // Both neighbours of the valid range, a negative number and the largest one. In the wire table
    // the address grows by 0x10 per kind (kind 3 is at 0x220020), so an unchecked kind would read
    // some other register.
    for (int32_t kind : {0, 5, -1, 0x7FFFFFFF}) {
        float a = 9, b = 9, c = 9;
        EXPECT_EQ(status->QueryChipInfo(EQxDevChipInfo(kind), a, b, c), keErrorCode_NotSupported) << kind;
        EXPECT_EQ(a + b + c, 27.0f);
    }
    EXPECT_TRUE(Requests().empty());
    float a = 0, b = 0, c = 0;
    // Nothing is preset, so these are the simulator's own values for kind 3. Three different
    // numbers show that the order is kept.
    ASSERT_EQ(status->QueryChipInfo(keDevChipInfo_Kind3, a, b, c), 0);
    EXPECT_FLOAT_EQ(a, 3.25f);
    EXPECT_FLOAT_EQ(b, 30.5f);
    EXPECT_FLOAT_EQ(c, 300.75f);
}

TEST_F(LightsTest, StatusInfoNeedsChannelAndDevice) {
    OpenDevice();
    // The start value 1 is not a real object and is not dereferenced. It shows that a refused
    // creation sets the out pointer to null instead of leaving it as it was.
    IQxHardwareStatusInfo* s = reinterpret_cast<IQxHardwareStatusInfo*>(1);
    EXPECT_FALSE(CQxXilinxHardwareStatusInfo::CreateInstance(factory.channel, nullptr, &s));
    EXPECT_EQ(s, nullptr);
    s = reinterpret_cast<IQxHardwareStatusInfo*>(1);
    EXPECT_FALSE(CQxXilinxHardwareStatusInfo::CreateInstance(nullptr, dev, &s));
    EXPECT_EQ(s, nullptr);
}

// ---------------------------------------------------------------- strobe

TEST_F(LightsTest, Ch3FrequencyRange) {
    OpenDevice();
    // Both limits, 10 and 50000, are allowed, and their outer neighbours are refused. The refused
    // values cause no write, so exactly two writes are found at the end.
    struct {
        uint32_t freq;
        int rc;
    } cases[] = {{9, keErrorCode_InvalidParam},
                 {10, 0},
                 {50000, 0},
                 {50001, keErrorCode_InvalidParam},
                 {0, keErrorCode_InvalidParam},
                 {0xFFFFFFFF, keErrorCode_InvalidParam}};
    for (auto& c : cases) {
        EXPECT_EQ(strobe->SetCh3Freq(c.freq), c.rc) << c.freq;
    }
    EXPECT_EQ(WritesOf(0x521060), (std::vector<Bytes>{LE32({10}), LE32({50000})}));
}

// Exposure x frame rate / 10000, limited to 100, stored under key 39 and
// handed out; without a store nothing is read and the ratio is 0.
TEST_F(LightsTest, StrobeTimeRatio) {
    OpenDevice();
    CMapStore store;
    IQxHardwareStrobeLaser* s = NewStrobe(&store);
    // 1000 x 500 / 10000 is 50, and 123 x 100 / 10000 is 1.23; 100000 x 500 / 10000 would be 5000
    // and is limited to 100. In the last row the product is 2^32, which a 32-bit multiplication
    // would turn into 0, and the ratio would be 0 instead of 100.
    struct {
        uint32_t exposure, fps;
        float ratio;
    } cases[] = {{1000, 500, 50.0f},
                 {100000, 500, 100.0f},
                 {0, 500, 0.0f},
                 {123, 100, 1.23f},
                 {0x80000000u, 2, 100.0f} /* product beyond 32 bits */};
    for (auto& c : cases) {
        ASSERT_TRUE(sim->SetRegister(0x400018, LE32({c.exposure})));
        ASSERT_TRUE(sim->SetRegister(0x400014, LE32({c.fps})));
        // Set to -1, which is no possible ratio, so a value left unset shows up.
        float r = -1;
        EXPECT_EQ(s->GetStrobeTimeRatio(r), 0);
        EXPECT_FLOAT_EQ(r, c.ratio) << c.exposure << " x " << c.fps;
        EXPECT_FLOAT_EQ(store.Get<float>(K::keDeviceAppDataParam_StrobeTimeRatio), c.ratio);
    }
    // A refused store write is the result; the caller still gets the ratio.
    store.failWrites = 1;
    // The registers still hold the last case, so the ratio is 100 again although the store refuses
    // it.
    float r = -1;
    EXPECT_EQ(s->GetStrobeTimeRatio(r), -8);
    EXPECT_FLOAT_EQ(r, 100.0f);
    // A failed register read counts as 0.
    Refuse(RD, 0x400018);
    // The exposure counts as 0, and so does the product. The result is 0 because it reports the
    // store write, which succeeds again, and not the failed read.
    EXPECT_EQ(s->GetStrobeTimeRatio(r), 0);
    EXPECT_FLOAT_EQ(r, 0.0f);
    s->Release();

    IQxHardwareStrobeLaser* bare = NewStrobe(nullptr);
    // Creation reads registers, so the log is emptied before checking that neither call causes a
    // request.
    sim->ClearLog();
    r = -1;
    EXPECT_EQ(bare->GetStrobeTimeRatio(r), 0);
    EXPECT_EQ(r, 0.0f);
    EXPECT_EQ(bare->SetStrobeTimeRatio(42.0f), 0);
    EXPECT_TRUE(Requests().empty());
    bare->Release();
}

TEST_F(LightsTest, SetStrobeTimeRatioGoesToTheStore) {
    OpenDevice();
    CMapStore store;
    IQxHardwareStrobeLaser* s = NewStrobe(&store);
    sim->ClearLog();
    EXPECT_EQ(s->SetStrobeTimeRatio(12.5f), 0);
    EXPECT_FLOAT_EQ(store.Get<float>(K::keDeviceAppDataParam_StrobeTimeRatio), 12.5f);
    store.failWrites = 1;
    EXPECT_EQ(s->SetStrobeTimeRatio(13.0f), -8);
    // Setting the ratio is a matter of the store alone, whether the store accepts or refuses.
    EXPECT_TRUE(Requests().empty());
    s->Release();
}

// The delay comes from key 51 at creation (1 when it cannot be read or is 0).
TEST_F(LightsTest, TurnOffDelayAtCreation) {
    OpenDevice();
    // A readable 7 is used. A failing read, a missing record and a stored 0 each lead to the delay
    // 1.
    struct {
        Bytes stored;
        int failReads;
        uint32_t delay;
    } cases[] = {{LE32({7}), 0, 7}, {LE32({7}), 1, 1}, {{}, 0, 1}, {LE32({0}), 0, 1}};
    for (auto& c : cases) {
        CMapStore store;
        // An empty entry puts no record into the store, so the read fails with -9.
        if (!c.stored.empty()) store.records[K::keDeviceAppDataParam_AutoTurnOffStrobeTime] = c.stored;
        store.failReads = c.failReads;
        IQxHardwareStrobeLaser* s = NewStrobe(&store);
        uint32_t m = 99;
        EXPECT_EQ(s->GetAutoTurnOffStrobeLaserTime(m), 0);
        EXPECT_EQ(m, c.delay);
        s->Release();
    }
}

TEST_F(LightsTest, SetTurnOffDelay) {
    OpenDevice();
    CMapStore store;
    IQxHardwareStrobeLaser* s = NewStrobe(&store);
    sim->ClearLog();
    // 0 is refused before the store is asked, as the write counter shows.
    EXPECT_EQ(s->SetAutoTurnOffStrobeLaserTime(0), keErrorCode_InvalidParam);
    EXPECT_EQ(store.writes, 0);
    ASSERT_EQ(s->SetAutoTurnOffStrobeLaserTime(3), 0);
    EXPECT_EQ(store.Get<uint32_t>(K::keDeviceAppDataParam_AutoTurnOffStrobeTime), 3u);
    store.failWrites = 1;
    // The store comes first and the kept delay follows only on success, so object and store both
    // stay at 3.
    EXPECT_EQ(s->SetAutoTurnOffStrobeLaserTime(5), -8);
    uint32_t m = 0;
    EXPECT_EQ(s->GetAutoTurnOffStrobeLaserTime(m), 0);
    EXPECT_EQ(m, 3u) << "a failed store write keeps the old delay";
    EXPECT_TRUE(Requests().empty()) << "the delay never reaches a register";
    s->Release();
}

// The delay survives a reopen through the sensor's application parameters.
TEST_F(LightsTest, TurnOffDelayStoredOnTheSensor) {
    OpenDevice();
    ASSERT_EQ(strobe->SetAutoTurnOffStrobeLaserTime(4), 0);
    CloseDevice();
    // The new strobe object has no memory of the old one, so the 4 can only come from what the
    // sensor stored.
    OpenDevice();
    uint32_t m = 0;
    EXPECT_EQ(strobe->GetAutoTurnOffStrobeLaserTime(m), 0);
    EXPECT_EQ(m, 4u);
}

// Delay 2 minutes: the switch-off goes out at the first pass at or after
// t + 2 min, and again 2 minutes later while nobody switches the strobe on.
TEST_F(LightsTest, AutomaticSwitchOffRepeatsEveryDelay) {
    OpenDevice();
    CMapStore store;
    // Must be in the store before NewStrobe, because the delay is read at creation.
    store.records[K::keDeviceAppDataParam_AutoTurnOffStrobeTime] = LE32({2});
    IQxHardwareStrobeLaser* s = NewStrobe(&store);
    ASSERT_EQ(s->TurnOnStrobeLaser(1), 0);
    sim->ClearLog();
    const Bytes off = LE32({0});
    // Moves the clock, runs one pass and returns the number of strobe switch writes since the log
    // was last cleared. The count adds up, so an unchanged number means that this pass sent
    // nothing.
    auto passAfter = [&](uint64_t seconds) {
        clock.JumpSeconds(seconds);
        s->CheckTask();
        return WritesOf(0x52100C).size();
    };
    // One second short of the delay, which leaves room for the real time the test itself takes,
    // since the clock keeps running between the jumps.
    EXPECT_EQ(passAfter(119), 0u);
    EXPECT_EQ(passAfter(1), 1u);  // t + 2 min
    EXPECT_EQ(passAfter(0), 1u);  // the same minute: nothing more
    EXPECT_EQ(passAfter(119), 1u);
    EXPECT_EQ(passAfter(1), 2u);  // t + 4 min
    EXPECT_EQ(WritesOf(0x52100C), (std::vector<Bytes>{off, off}));
    EXPECT_EQ(sim->GetRegister(0x52100C), off);

    // Switching on restarts the timing; switching off stops it.
    ASSERT_EQ(s->TurnOnStrobeLaser(1), 0);
    // Removes the switch-on write, which goes to the same register and would be counted by
    // passAfter.
    sim->ClearLog();
    EXPECT_EQ(passAfter(90), 0u);
    EXPECT_EQ(passAfter(30), 1u);
    ASSERT_EQ(s->TurnOnStrobeLaser(0), 0);
    sim->ClearLog();
    // An hour is 30 delays, so a timing that was still running would show.
    EXPECT_EQ(passAfter(3600), 0u);
    s->Release();
}

// A strobe found on at creation is timed from then; a refused switch-on
// does not start the timing.
TEST_F(LightsTest, TimingStartsAtCreationOrOnlyOnSuccess) {
    OpenDevice();
    CMapStore store;
    ASSERT_TRUE(sim->SetRegister(0x52100C, LE32({1})));
    IQxHardwareStrobeLaser* on = NewStrobe(&store);
    // Back to off before the second object is created, so the two differ in what they found: the
    // first is timed, the second is not.
    ASSERT_TRUE(sim->SetRegister(0x52100C, LE32({0})));
    IQxHardwareStrobeLaser* off = NewStrobe(&store);
    Refuse(WR, 0x52100C);
    EXPECT_EQ(off->TurnOnStrobeLaser(1), kSimError);
    // The refused switch-on is in the log too and would be taken for a switch-off attempt.
    sim->ClearLog();
    // The store is empty, so both objects use the delay 1, and 60 seconds are enough.
    clock.JumpSeconds(60);
    // This object goes first because both write to the same register and the log does not tell
    // them apart. Nothing may be written before the other object has its pass.
    off->CheckTask();
    EXPECT_TRUE(WritesOf(0x52100C).empty());
    on->CheckTask();
    EXPECT_EQ(WritesOf(0x52100C), std::vector<Bytes>{LE32({0})});
    on->Release();
    off->Release();
}

// The device's check task drives the strobe object it handed out.
TEST_F(LightsTest, DeviceCheckTaskSwitchesOff) {
    OpenDevice();
    ASSERT_EQ(strobe->SetAutoTurnOffStrobeLaserTime(1), 0);
    ASSERT_EQ(strobe->TurnOnStrobeLaser(1), 0);
    sim->ClearLog();
    dev->OnCheckTask();
    // Looks at the strobe register alone, as the device's check task may send other requests as
    // well.
    EXPECT_TRUE(WritesOf(0x52100C).empty());
    // One second past the delay of 1 minute. This time the device calls the strobe object, not the
    // test.
    clock.JumpSeconds(61);
    dev->OnCheckTask();
    EXPECT_EQ(WritesOf(0x52100C), std::vector<Bytes>{LE32({0})});
}

TEST_F(LightsTest, CreationNeedsAChannel) {
    // No device is opened, so the refusal comes from the missing channel. As in
    // StatusInfoNeedsChannelAndDevice, the start value 1 shows that the out pointer is set to
    // null.
    IQxHardwareStrobeLaser* s = reinterpret_cast<IQxHardwareStrobeLaser*>(1);
    EXPECT_FALSE(CQxXilinxHardwareStrobeLaser::CreateInstance(nullptr, nullptr, &s));
    EXPECT_EQ(s, nullptr);
    IQxHardwareLaserLight* l = reinterpret_cast<IQxHardwareLaserLight*>(1);
    EXPECT_FALSE(CQxXilinxHardwareLaserLight::CreateInstance(nullptr, &l));
    EXPECT_EQ(l, nullptr);
}

}  // namespace
