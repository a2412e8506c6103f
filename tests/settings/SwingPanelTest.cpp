// The swing-panel table of the laser algorithm against the simulator's
// record register: a table written packed comes back record for record; an
// erased (0xFF or 0x00), foreign, other-version, cut or damaged record is
// refused and hands out nothing.
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "device/QxSwingPanelPacker.h"
#include "hardware/QxXilinxHardwareLaserAlgo.h"
#include "kernel/QxVerifyUtils.h"
#include "settings/SettingsFixture.h"
#include "sim/QxSimSwingPanel.h"

namespace {

using namespace qxsettings;
namespace P = QxSwingPanelPacker;

// Each record's angle and two of its plane values depend on the index, so a lost or swapped record
// shows up in a byte comparison. Record 2, for example, is {11.0, {0.02, -1, 0.25, 402}}.
std::vector<SQxPanelCalibData> Table(uint32_t n) {
    std::vector<SQxPanelCalibData> t(n);
    for (uint32_t i = 0; i < n; ++i)
        t[i] = {10.0f + 0.5f * float(i), {0.01f * float(i), -1.0f, 0.25f, 400.0f + float(i)}};
    return t;
}
// Packs in two calls: with a null buffer Package only reports the size it needs, then it fills a
// buffer of that size. Three records take 16 + 3 * 20 + 4 = 80 bytes.
std::vector<uint8_t> Packed(const std::vector<SQxPanelCalibData>& t, float value) {
    uint32_t size = 0;
    EXPECT_EQ(P::Package(t.data(), uint32_t(t.size()), value, nullptr, size), 0);
    std::vector<uint8_t> b(size);
    EXPECT_EQ(P::Package(t.data(), uint32_t(t.size()), value, b.data(), size), 0);
    return b;
}

class SwingPanel : public SettingsTest {
protected:
    // The destructor body runs before the members are destroyed, so the interface is released
    // while the simulated device still exists.
    struct Sensor {
        std::unique_ptr<SimDevice> s;
        IQxHardwareLaserAlgo* algo = nullptr;
        ~Sensor() { QxSafeRelease(&algo); }
    };
    // ASSERT macros need a void function, so a failed query is only recorded here; the tests check
    // algo themselves before they use it.
    std::unique_ptr<Sensor> Open(uint8_t erased = 0xFF) {
        qxsim::SimConfig cfg;
        cfg.erasedValue = erased;
        auto x = std::make_unique<Sensor>();
        x->s = Make(cfg);
        EXPECT_TRUE(x->s->dev->QueryHardwareLaserAlgo(&x->algo));
        return x;
    }
    // Writes straight into the simulator's state under its lock. That way a test can store bytes
    // WriteSwingPanelParam would refuse to send, and no request is logged.
    static void Store(Sensor& x, const std::vector<uint8_t>& bytes) {
        auto lk = x.s->sim->Model().Lock();
        auto& st = x.s->sim->Model().State<qxsim::SwingPanelState>();
        st.record.assign(bytes.begin(), bytes.end());
        st.written = true;
    }
};

TEST_F(SwingPanel, WrittenTableComesBack) {
    auto x = Open();
    ASSERT_TRUE(x->algo);
    const auto t = Table(7);
    ASSERT_EQ(x->algo->WriteSwingPanelParam(t.data(), 7, 2.5f), 0);
    // Taken before the read below, so that only the write is counted.
    const auto log = x->s->Requests();
    ASSERT_EQ(log.size(), 1u);  // one write of the packed table
    EXPECT_EQ(log[0].command, qxsim::cmd::WriteRegister);
    // Register address, table header, seven records of 20 bytes and the checksum tail: 164 bytes.
    EXPECT_EQ(log[0].payload.size(), 4u + 16 + 7 * 20 + 4);
    uint32_t count = 0;
    float value = 0;
    int err = 1;
    const SQxPanelCalibData* back = x->algo->ReadSwingPanelParam(count, &err, value);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(err, 0);
    ASSERT_EQ(count, 7u);
    EXPECT_EQ(value, 2.5f);
    EXPECT_EQ(std::memcmp(back, t.data(), 7 * sizeof(SQxPanelCalibData)), 0);
}

// A sensor's record that does not hold a table: nothing is handed out, the
// code says why, and a table read before stays as it was.
TEST_F(SwingPanel, DegenerateStoredRecordsRefused) {
    const auto good = Packed(Table(3), 1.0f);
    auto with = [&](size_t at, uint8_t v) {
        auto b = good;
        b[at] = v;
        return b;
    };
    auto other = good;
    // The checksum no longer fits either, yet ParseFailed is expected, so the version has to be
    // judged before the checksum.
    other[4] = 2;  // another version
    auto longer = good;
    longer.push_back(0);
    auto countBig = good;
    // 268,435,456 records of 20 bytes would need 5,368,709,120 bytes, which does not fit in 32
    // bits; the size check must hold for such a count too.
    const uint32_t huge = 0x10000000u;
    std::memcpy(countBig.data() + 8, &huge, 4);
    auto empty = Packed(Table(1), 1.0f);
    // Zeroes the count at bytes 8 to 11. Length and checksum no longer match it, but EmptyData is
    // expected, so a zero count is decided before both.
    std::memset(empty.data() + 8, 0, 4);
    // a record that is not finite, with its checksum right
    auto notFinite = good;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Byte 48: 16 of header, 20 for the first record, then 12 into the second, which is its
    // fPlane[2].
    std::memcpy(notFinite.data() + 16 + 20 + 12, &nan, 4);
    // Recomputed over everything but the 4-byte tail. Without this the record would be refused as
    // ChecksumMismatch and the check for finite values would not be reached.
    const uint16_t crc = QxVerifyUtils::CalcCRC16(notFinite.data(), notFinite.size() - 4);
    const uint16_t tail[2] = {crc, uint16_t(~crc)};
    std::memcpy(notFinite.data() + notFinite.size() - 4, tail, 4);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int code;
    } cases[] = {
        {"erased 0xFF", std::vector<uint8_t>(64, 0xFF), keErrorCode_ParseFailed},
        {"cleared 0x00", std::vector<uint8_t>(64, 0x00), keErrorCode_ParseFailed},
        {"erased table length", std::vector<uint8_t>(good.size(), 0xFF), keErrorCode_ParseFailed},
        {"short", std::vector<uint8_t>(good.begin(), good.begin() + 10), keErrorCode_ParseFailed},
        {"cut", std::vector<uint8_t>(good.begin(), good.end() - 1), keErrorCode_ParseFailed},
        {"longer", longer, keErrorCode_ParseFailed},
        {"other version", other, keErrorCode_ParseFailed},
        {"count past the bytes", countBig, keErrorCode_ParseFailed},
        {"no records", empty, keErrorCode_EmptyData},
        {"damaged record", with(20, uint8_t(good[20] ^ 1)), keErrorCode_ChecksumMismatch},
        {"record not finite", notFinite, keErrorCode_ParseFailed},
        {"damaged checksum", with(good.size() - 1, uint8_t(good.back() ^ 1)), keErrorCode_ChecksumMismatch},
    };
    for (uint8_t erased : {uint8_t(0xFF), uint8_t(0x00)}) {
        auto x = Open(erased);
        ASSERT_TRUE(x->algo);
        // never written: the erased record
        uint32_t count = 99;
        float value = 9;
        int err = 0;
        EXPECT_EQ(x->algo->ReadSwingPanelParam(count, &err, value), nullptr);
        EXPECT_EQ(err, keErrorCode_ParseFailed);
        EXPECT_EQ(count, 99u);
        Store(*x, good);
        const SQxPanelCalibData* first = x->algo->ReadSwingPanelParam(count, &err, value);
        ASSERT_NE(first, nullptr);
        const SQxPanelCalibData kept = first[0];
        // All cases run on the same interface, so the table behind first has to survive every
        // refused read. The value 99 shows that count is not touched on failure.
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            Store(*x, c.bytes);
            count = 99;
            err = 0;
            EXPECT_EQ(x->algo->ReadSwingPanelParam(count, &err, value), nullptr);
            EXPECT_EQ(err, c.code);
            EXPECT_EQ(count, 99u);
            EXPECT_EQ(std::memcmp(&first[0], &kept, sizeof kept), 0);
        }
    }
}

// What is not packed: nothing is sent.
TEST_F(SwingPanel, WriteRefusesWhatCannotBePacked) {
    auto x = Open();
    ASSERT_TRUE(x->algo);
    auto bad = Table(2);
    bad[0].fAngle = std::numeric_limits<float>::infinity();
    // Holds a single record, so in the "too many" case the count must be refused before any record
    // is read, or the call would run past the end.
    const auto t = Table(1);
    struct Case {
        const char* name;
        const SQxPanelCalibData* records;
        uint32_t count;
        float value;
    } cases[] = {
        {"null", nullptr, 1, 0.0f},
        {"none", t.data(), 0, 0.0f},
        {"too many", t.data(), P::kSwingPanelMaxRecords + 1, 0.0f},
        {"value not finite", t.data(), 1, std::numeric_limits<float>::quiet_NaN()},
        {"record not finite", bad.data(), 2, 0.0f},
    };
    x->s->sim->ClearLog();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(x->algo->WriteSwingPanelParam(c.records, c.count, c.value), keErrorCode_InvalidParam);
    }
    EXPECT_TRUE(x->s->Requests().empty());
    // the largest table fits the record register
    const auto most = Table(P::kSwingPanelMaxRecords);
    // The limit itself is allowed; one more was refused above.
    ASSERT_EQ(x->algo->WriteSwingPanelParam(most.data(), P::kSwingPanelMaxRecords, 0.0f), 0);
    uint32_t count = 0;
    float value = 1;
    int err = 1;
    ASSERT_NE(x->algo->ReadSwingPanelParam(count, &err, value), nullptr);
    EXPECT_EQ(count, P::kSwingPanelMaxRecords);
}

}  // namespace
