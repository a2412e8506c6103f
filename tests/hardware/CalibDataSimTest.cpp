// The calibration data of an opened sensor against the simulated sensor over
// loopback (127.77.0.0/16 belongs to this file): storage areas written to one
// sensor and read back from another, the calibration index, malformed and
// erased records, file-id storage and the calibration registers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "ForwardingHardwareFactory.h"
#include "common/QxTestDeviceInfo.h"
#include "device/QxDeviceTestFakes.h"
#include "device/QxXilinxLumoDevice.h"
#include "hardware/QxXilinxHardwareObjects.h"
#include "sim/QxSimSensor.h"

namespace {

using qxsim::Bytes;

// Gives each process five values of the third octet, so parallel runs rarely meet: pid 1234 gives
// 34 * 5 = 170, and net 3 makes 127.77.173.x. net must stay within 0..4, or it runs into the next
// process's group; the largest result is then 249, still a valid octet.
std::string Ip(int net, int host) {
    return "127.77." + std::to_string(int(getpid() % 50) * 5 + net) + "." + std::to_string(host);
}

// One simulated sensor and the opened device over it, with its calibration data.
struct SOpened {
    std::unique_ptr<qxsim::SimSensor> sim;
    CQxXilinxLumoDevice* dev = nullptr;
    IQxDeviceCalibDataOpera* calib = nullptr;
    // Releases in reverse order of creation: calibration data, device, then the simulator they
    // talk to. The checks cover an opening that stopped halfway.
    ~SOpened() {
        if (calib) calib->Release();
        if (dev) dev->Release();
        if (sim) sim->Stop();
    }
};

class CalibDataSim : public ::testing::Test {
protected:
    void SetUp() override {
        // The pool comes first because Reopen hands it to every device it creates.
        ASSERT_TRUE(QxCreateRandomMemPool(60.0, &pool));
        QxDeviceServices::SetHardwareFactory(QxGetXilinxHardwareFactory());
        blocks.Install();
    }
    void TearDown() override {
        // Must come first: destroying the entries releases the devices while the pool and the
        // factories are still in place. Left to the fixture's own destruction, they would go after
        // the pool.
        opened.clear();
        if (pool) pool->Release();
        QxDeviceServices::SetHardwareFactory(nullptr);
        qxtest::CTestBlockFactory::Uninstall();
    }
    // Opens a sensor on ip; the simulator is started once per address and kept.
    SOpened& Open(const std::string& ip, qxsim::SimConfig cfg = {}) {
        auto o = std::make_unique<SOpened>();
        // These three settings overwrite whatever the test put in cfg; its other fields pass
        // through.
        cfg.ip = ip;
        cfg.rate = 0;
        cfg.points = 16;
        o->sim = std::make_unique<qxsim::SimSensor>(cfg);
        EXPECT_TRUE(o->sim->Start());
        Reopen(*o);
        opened.push_back(std::move(o));
        // The reference stays valid when later calls grow the vector, since only the unique_ptr
        // moves and not the object. Tests rely on this when they hold two sensors at once.
        return *opened.back();
    }
    // Serves both the first opening, where both pointers are null, and a restart of the device.
    // The simulator keeps running, so what it stores survives and the new device has to read it
    // afresh.
    void Reopen(SOpened& o) {
        if (o.calib) o.calib->Release();
        if (o.dev) o.dev->Release();
        // Cleared before creation, so that a failed assertion below leaves no stale pointer for
        // the destructor to release a second time.
        o.calib = nullptr;
        o.dev = nullptr;
        SQxLvEyeDeviceInfoEx info = qxtest::LumotrixInfo(o.sim->Ip().c_str());
        ASSERT_TRUE(CQxXilinxLumoDevice::CreateInstance(nullptr, pool, &info, &o.dev));
        ASSERT_EQ(o.dev->Open(nullptr), 0);
        ASSERT_TRUE(o.dev->QueryCalibDataOpera(&o.calib));
        ASSERT_NE(o.calib, nullptr);
    }

    IQxRandomMemBlockPool* pool = nullptr;
    qxtest::CTestBlockFactory blocks;
    std::vector<std::unique_ptr<SOpened>> opened;
};

Bytes Pattern(size_t n, uint8_t seed) {
    Bytes b(n);
    // The i >> 8 term keeps 256-byte pages apart. Since 7 * 256 is 0 in a byte, the pattern would
    // otherwise repeat on every page; with it, byte 0 is seed and byte 256 is seed + 1, so swapped
    // pages show up. It repeats only after 65536 bytes, beyond the largest area here.
    for (size_t i = 0; i < n; ++i) b[i] = uint8_t(seed + i * 7 + (i >> 8));
    return b;
}

// Every storage area: written to sensor A, read from A, written to sensor B,
// read back from B byte-exact; by address and by file id.
TEST_F(CalibDataSim, AreasTravelFromOneSensorToAnother) {
    using Write = int (*)(IQxDeviceCalibDataOpera*, const Bytes&);
    using Read = int (*)(IQxDeviceCalibDataOpera*, Bytes&);
    // Function pointers suffice because the lambdas below capture nothing; the calibration object
    // is an argument, so one entry serves both sensors.
    struct SArea {
        const char* name;
        size_t size;
        Write write;
        Read read;
    };
    // Sizes are part of the test: 1007 is the longest record accepted, and the description calls
    // take no length, so its buffers must hold the full 256 bytes.
    const SArea areas[] = {
        {"first map", 5000,
         [](IQxDeviceCalibDataOpera* c, const Bytes& b) { return c->WriteMap(true, b.data(), uint32_t(b.size())); },
         [](IQxDeviceCalibDataOpera* c, Bytes& b) { return c->ReadMap(true, b.data(), uint32_t(b.size())); }},
        {"second map", 40000,
         [](IQxDeviceCalibDataOpera* c, const Bytes& b) { return c->WriteMap(false, b.data(), uint32_t(b.size())); },
         [](IQxDeviceCalibDataOpera* c, Bytes& b) { return c->ReadMap(false, b.data(), uint32_t(b.size())); }},
        {"C-map", 3000,
         [](IQxDeviceCalibDataOpera* c, const Bytes& b) { return c->WriteCMap(false, b.data(), uint32_t(b.size())); },
         [](IQxDeviceCalibDataOpera* c, Bytes& b) { return c->ReadCMap(false, b.data(), uint32_t(b.size())); }},
        {"colour map", 2000,
         [](IQxDeviceCalibDataOpera* c, const Bytes& b) { return c->WriteRGBMap(b.data(), uint32_t(b.size())); },
         [](IQxDeviceCalibDataOpera* c, Bytes& b) { return c->ReadRGBMap(b.data(), uint32_t(b.size())); }},
        {"sparse map 1", 1000,
         [](IQxDeviceCalibDataOpera* c, const Bytes& b) {
             return c->WriteSparseMapData(1, false, b.data(), uint32_t(b.size()));
         },
         [](IQxDeviceCalibDataOpera* c, Bytes& b) {
             return c->ReadSparseMapData(1, false, b.data(), uint32_t(b.size()));
         }},
        {"record", 1007,
         [](IQxDeviceCalibDataOpera* c, const Bytes& b) { return c->WriteCalibData(b.data(), uint32_t(b.size())); },
         [](IQxDeviceCalibDataOpera* c, Bytes& b) { return c->ReadCalibData(b.data(), uint32_t(b.size())); }},
        {"description", 256,
         [](IQxDeviceCalibDataOpera* c, const Bytes& b) {
             return c->WriteMapDesc(reinterpret_cast<const char*>(b.data()));
         },
         [](IQxDeviceCalibDataOpera* c, Bytes& b) { return c->ReadMapDesc(reinterpret_cast<char*>(b.data())); }},
    };
    // The flag is OR-ed into the capabilities below and selects the storage scheme.
    for (uint32_t fileId : {0u, 0x08000000u}) {
        SCOPED_TRACE(fileId ? "by file id" : "by address");
        qxsim::SimConfig cfg;
        cfg.capabilityExtra = 0x00010000 | 0x00800000 | fileId;  // C-maps, sparse maps
        // Each pass needs its own addresses, because the sensors of the first pass run until
        // TearDown. It also means that the second pass starts on storage nobody has written.
        SOpened& a = Open(Ip(0, fileId ? 3 : 1), cfg);
        SOpened& b = Open(Ip(0, fileId ? 4 : 2), cfg);
        // Each area gets its own seed, so data read from the wrong area doesn't match. The
        // description is seventh and gets seed 7, which makes its last byte 7 + 255 * 7 = 1792, or
        // 0 in a byte: a terminated string of 255 characters. Reordering the areas changes that.
        uint8_t seed = 1;
        for (const SArea& area : areas) {
            SCOPED_TRACE(area.name);
            const Bytes data = Pattern(area.size, seed++);
            ASSERT_EQ(area.write(a.calib, data), 0);
            Bytes fromA(area.size, 0);
            ASSERT_EQ(area.read(a.calib, fromA), 0);
            // Sensor B is given what came back from A, not the original, so the final comparison
            // covers all four transfers.
            ASSERT_EQ(area.write(b.calib, fromA), 0);
            Bytes fromB(area.size, 0);
            ASSERT_EQ(area.read(b.calib, fromB), 0);
            EXPECT_EQ(fromB, data);
        }
        // The index says map, record and description were written, and the
        // next open reads it back.
        Reopen(b);
        EXPECT_TRUE(b.calib->IsDownloadMap());
        Bytes desc(256);
        EXPECT_EQ(b.calib->ReadMapDesc(reinterpret_cast<char*>(desc.data())), 0);
        const Bytes index = b.sim->ReadStorage(0x1FEFFFFF, 20);
        // The flags word 7 has its low three bits set; a record alone would give 2.
        const uint8_t expected[20] = {'Q', 'X', 'D', 'B', 8, 0, 0, 0, 1, 0, 0, 0, 7, 0, 0, 0, 'Q', 'X', 'D', 'E'};
        EXPECT_EQ(0, std::memcmp(index.data(), expected, 20));
    }
}

// File-id storage: the second map of project type 3 goes to file id 9 with
// the write prefix 1 under command 208.
TEST_F(CalibDataSim, FileIdStorageOfProjectType3) {
    qxsim::SimConfig cfg;
    cfg.capabilityExtra = 0x08000000;
    cfg.projectType = 3;
    SOpened& s = Open(Ip(1, 1), cfg);
    // Drops the traffic of opening the device, so a match below can only come from this write.
    s.sim->ClearLog();
    const Bytes map = Pattern(100, 9);
    ASSERT_EQ(s.calib->WriteMap(false, map.data(), 100), 0);
    // Hides the fixture's list of the same name within this test.
    bool opened = false;
    for (const auto& e : s.sim->Log(qxsim::cmd::DataStorage))
        if (e.Word(0) == 1 && e.Word(1) == 9 && e.Word(2) == 1 && e.Word(3) == 100) opened = true;
    // The log shows how the file was addressed; the storage check after it shows that the bytes
    // arrived there.
    EXPECT_TRUE(opened);
    EXPECT_EQ(s.sim->ReadStorage(qxsim::FileIdAddress(9, 0), 100), map);
}

// A fresh sensor (erased flash of either value) holds no index, no record and
// no description; a record with a bad marker, a length beyond its area or a
// short reply is refused and the caller's buffer stays as it was.
TEST_F(CalibDataSim, ErasedAndMalformedRecordsAreRefused) {
    for (uint8_t erased : {uint8_t(0xFF), uint8_t(0x00)}) {
        SCOPED_TRACE(int(erased));
        qxsim::SimConfig cfg;
        cfg.erasedValue = erased;
        SOpened& s = Open(Ip(2, erased ? 1 : 2), cfg);
        EXPECT_FALSE(s.calib->IsDownloadMap());
        uint8_t buf[8];
        // 0xA5 is neither erased value, so a refused read that still copied flash contents would
        // be noticed.
        std::memset(buf, 0xA5, sizeof buf);
        EXPECT_EQ(s.calib->ReadCalibData(buf, 8), -1);
        char desc[256];
        s.sim->ClearLog();
        EXPECT_EQ(s.calib->ReadMapDesc(desc), keErrorCode_NoMapDesc);
        // Without the index flag the call is refused before any read command is sent.
        EXPECT_TRUE(s.sim->Log(qxsim::cmd::ReadData).empty());

        // These bytes run 3, 10, 17 up to 52, so none equals the 0xA5 filler that the cases below
        // look for.
        const Bytes good = Pattern(8, 3);
        ASSERT_EQ(s.calib->WriteCalibData(good.data(), 8), 0);
        struct SCase {
            const char* name;
            std::function<void()> spoil;
        };
        // Each case breaks one part of a record with 8 data bytes: start marker at 0, length at 4,
        // version at 8, data from 12, end marker at 12 + 8 = 20. With another data length the end
        // marker moves, and the offset has to follow.
        const SCase cases[] = {
            {"start marker", [&] { s.sim->CorruptStorage(0x5000000, 1); }},
            {"end marker", [&] { s.sim->CorruptStorage(0x5000000 + 20, 1); }},
            {"length 5000",
             [&] {
                 s.sim->WriteStorage(0x5000004, {0x88, 0x13, 0, 0});
             }},
            {"version",
             [&] {
                 s.sim->WriteStorage(0x5000008, {2, 0, 0, 0});
             }},
            {"short reply",
             [&] {
                 qxsim::Fault f;
                 f.action = qxsim::Fault::WrongLength;
                 f.lengthDelta = -1;
                 // The fault spoils only the reply to a read at the record's address; the stored
                 // record stays intact.
                 s.sim->SetFault(qxsim::cmd::ReadData, 0x5000000, f);
             }},
        };
        for (const SCase& c : cases) {
            SCOPED_TRACE(c.name);
            // Restores a valid record first. Without this, every case after the first could be
            // refused because of earlier damage and would prove nothing.
            ASSERT_EQ(s.calib->WriteCalibData(good.data(), 8), 0);
            c.spoil();
            std::memset(buf, 0xA5, sizeof buf);
            EXPECT_NE(s.calib->ReadCalibData(buf, 8), 0);
            for (uint8_t v : buf) EXPECT_EQ(v, 0xA5);
            // Keeps the short-reply fault from reaching the index reads that follow the loop.
            s.sim->ClearFaults();
        }
        // A corrupted index leaves the index empty at the next open.
        ASSERT_EQ(s.calib->WriteMap(true, good.data(), 8), 0);
        EXPECT_TRUE(s.calib->IsDownloadMap());
        // Offset 16 is the first byte of the closing QXDE, after four 4-byte fields. The flags at
        // offset 12 stay untouched, so it is the marker check that must reject the index.
        s.sim->CorruptStorage(0x1FEFFFFF + 12 + 4, 1);
        Reopen(s);
        EXPECT_FALSE(s.calib->IsDownloadMap());
    }
}

// Limits and guards: record sizes, map sizes, sensors without C-maps or
// sparse maps, and the register values round trip.
TEST_F(CalibDataSim, LimitsGuardsAndRegisterValues) {
    // The default configuration leaves out the C-map and sparse-map capability bits, which the
    // refusals below depend on.
    SOpened& s = Open(Ip(3, 1));
    // 10485761 bytes, one more than 1280 * 1024 * 8.
    const Bytes big(1280 * 1024 * 8 + 1, 1);
    s.sim->ClearLog();
    EXPECT_EQ(s.calib->WriteCalibData(big.data(), 1008), -1);
    EXPECT_EQ(s.calib->WriteMap(true, big.data(), uint32_t(big.size())), keErrorCode_ResponseLengthMismatch);
    EXPECT_EQ(s.calib->WriteCMap(true, big.data(), 8), keErrorCode_NotSupported);
    // The null buffer is deliberate: the refusal has to come before the buffer is used.
    EXPECT_EQ(s.calib->ReadCMap(true, nullptr, 8), keErrorCode_NotSupported);
    EXPECT_FALSE(s.calib->IsSupportSparseMapData());
    EXPECT_EQ(s.calib->WriteSparseMapData(0, true, big.data(), 8), keErrorCode_NotSupported);
    // Covers every call since ClearLog: each one was turned down before any data went to the
    // sensor.
    EXPECT_EQ(s.sim->CountCommand(qxsim::cmd::WriteData), 0u);

    const float cam[4] = {1000, 320, 1000, 240};
    // Three rows of four: an identity rotation with the translation 5, 6, 7 in the last column.
    const float rt[12] = {1, 0, 0, 5, 0, 1, 0, 6, 0, 0, 1, 7};
    const float tu[3] = {0.5f, 1.5f, 2.5f};
    const double fy[2] = {-5, 5}, fz[2] = {100, 900};
    EXPECT_EQ(s.calib->SetRGBCalibCamInfo(cam), 0);
    EXPECT_EQ(s.calib->SetRGBCalibRTMatrixData(rt), 0);
    EXPECT_EQ(s.calib->WriteRGBTuTvTk(tu), 0);
    EXPECT_EQ(s.calib->SetLaserFilterYData(fy), 0);
    EXPECT_EQ(s.calib->SetLaserFilterZData(fz), 0);
    EXPECT_EQ(s.calib->WriteRGBParallaxOffset(-12), 0);
    // Reading starts only after all values are written, so a register block that overlaps another
    // would show up as a mismatch.
    float cam2[4], rt2[12], tu2[3];
    double fy2[2], fz2[2];
    EXPECT_EQ(s.calib->GetRGBCalibCamInfo(cam2), 0);
    EXPECT_EQ(s.calib->GetRGBCalibRTMatrixData(rt2), 0);
    EXPECT_EQ(s.calib->ReadRGBTuTvTk(tu2), 0);
    EXPECT_EQ(s.calib->GetLaserFilterYData(fy2), 0);
    EXPECT_EQ(s.calib->GetLaserFilterZData(fz2), 0);
    EXPECT_EQ(0, std::memcmp(cam, cam2, sizeof cam));
    EXPECT_EQ(0, std::memcmp(rt, rt2, sizeof rt));
    EXPECT_EQ(0, std::memcmp(tu, tu2, sizeof tu));
    EXPECT_EQ(0, std::memcmp(fy, fy2, sizeof fy));
    EXPECT_EQ(0, std::memcmp(fz, fz2, sizeof fz));
    // The offset itself is the return value and may be negative, so success is reported
    // separately. Starting at 1 proves that the call sets it to 0.
    int code = 1;
    EXPECT_EQ(s.calib->ReadRGBParallaxOffset(&code), -12);
    EXPECT_EQ(code, 0);
    uint8_t reg[8];
    EXPECT_EQ(s.calib->GetSparseMapReg(1, reg, 8), 0);
    // The first byte isn't the index passed in: 1 gives 1, but 0 gives 2.
    EXPECT_EQ(reg[0], 1);
    EXPECT_EQ(s.calib->GetSparseMapReg(0, reg, 8), 0);
    EXPECT_EQ(reg[0], 2);
}

}  // namespace
