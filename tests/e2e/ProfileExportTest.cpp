// User profiles through the public header against simulated sensors
// (127.181.0.0/16 belongs to these tests): slots saved, listed, restored and
// renamed; snapshots moved through files onto a second sensor; damaged
// records and files refused with nothing applied, on flash erased to 0xFF
// and to 0x00; a save cut at every write step; the raw blocks and the guards.
//
// A snapshot taken after a restore is compared with the snapshot that was
// restored: equal bytes mean every setting the record holds came back.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "E2EUtil.h"
#include "QxLvDetect.h"
#include "sim/QxSimFlashFaults.h"
#include "sim/QxSimMotor.h"
#include "sim/QxSimSensor.h"

namespace {

using Bytes = std::vector<uint8_t>;
// Slots lie 0x100000 apart from 0x480200, so slot 2 comes out at 0x680200. Tests that damage the
// record behind the library's back need this address.
constexpr uint32_t kSnapshotSlot2 = 0x480200 + 2 * 0x100000;  // application-data address of slot 2's snapshot
constexpr uint32_t kNameList = 0xE80200;
// Added to an application-data address when a test talks to the simulator directly. The name list
// becomes 0xC0E80200, which still fits the 32-bit address a fault is set on.
constexpr uint64_t kAppBias = 0xC0000000;  // storage address of application-data address 0 as the sensor sees it

// A file that can't be opened gives an empty vector, not an error, so a failed read shows up later
// as a difference in the comparison.
Bytes ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), {});
}
// Truncation matters because the damaged-file cases reuse one path: a short case must not keep the
// tail of a longer one. The stream closes on return, so the bytes are in the file before the
// library opens it.
void WriteFile(const std::string& path, const Bytes& b) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// The items of a snapshot by tag (read here from the layout: count at 46,
// items {tag, length, value} from 50).
std::map<uint32_t, Bytes> Items(const Bytes& b) {
    std::map<uint32_t, Bytes> out;
    // Without the 50 bytes of header there is no count to read. The empty map makes Diff report
    // "tags:" alone or list the other side's tags.
    if (b.size() < 50) return out;
    uint32_t count, pos = 50;
    // Copied with memcpy because the offsets are not multiples of four. A first item with a 4-byte
    // value has its tag at 50, length at 54 and value at 58, and the next item starts at 62.
    std::memcpy(&count, &b[46], 4);
    for (uint32_t i = 0; i < count && pos + 8 <= b.size(); ++i) {
        uint32_t tag, len;
        std::memcpy(&tag, &b[pos], 4);
        std::memcpy(&len, &b[pos + 4], 4);
        if (pos + 8 + len > b.size()) break;
        // A tag that occurs twice keeps its last value. Items read before the walk stops stay in
        // the map, so Diff can still name tags for a cut snapshot.
        out[tag] = Bytes(b.begin() + pos + 8, b.begin() + pos + 8 + len);
        pos += 8 + len;
    }
    return out;
}
// "" when both snapshots are equal, else the tags that differ.
std::string Diff(const Bytes& a, const Bytes& b) {
    // The whole byte strings decide equality; the items serve just to explain a mismatch. If the
    // difference lies outside the items, the result is "tags:" with nothing after it, which still
    // fails a comparison with "".
    if (a == b) return "";
    const auto x = Items(a), y = Items(b);
    std::string d = "tags:";
    // Tags that are missing from b or hold another value there are listed bare. The second loop
    // marks tags found in b alone with a plus, so "tags: 7 +9" means 7 changed or vanished and 9
    // was added.
    for (const auto& [tag, v] : x)
        if (!y.count(tag) || y.at(tag) != v) d += " " + std::to_string(tag);
    for (const auto& [tag, v] : y)
        if (!x.count(tag)) d += " +" + std::to_string(tag);
    return d;
}

// A set of settings the profile holds, distinct for each variant.
void ApplyVariant(void* h, int v) {
    // Variant 1 gives 1010 here, variant 2 gives 1020; the settings below shift with v too, so
    // snapshots of two variants differ in many tags. A failed ASSERT leaves this helper but not
    // the calling test.
    ASSERT_EQ(QxLv_ConfigEyeExpose(h, 0, uint32_t(1000 + 10 * v)), 0);
    ASSERT_EQ(QxLv_SetFrameRate(h, 100 + v), 0);
    ASSERT_EQ(QxLv_SetCameraGain(h, 1, 2 + v), 0);
    ASSERT_EQ(QxLv_SetStrobeTime(h, 30 + v), 0);
    ASSERT_EQ(QxLv_SetPwmFreq(h, 500 + v), 0);
    ASSERT_EQ(QxLv_SetDistVarth(h, 4 + v), 0);
    ASSERT_EQ(QxLv_SetSwingAngleSpeed(h, 20 + v), 0);
    ASSERT_EQ(QxLv_SetRGBExpose(h, uint32_t(300 + v)), 0);
    // Multiples of a quarter are exact in binary floating point: variants 1, 2 and 3 give 0.5,
    // 0.75 and 1.0, so no rounding can blur the comparison of snapshots.
    ASSERT_EQ(QxLv_SetLaserLineFixedStep(h, 0.25 * (v + 1)), 0);
    ASSERT_EQ(QxLv_SetLaserEncoderResolution(h, 1000 + v), 0);
}

// Fixture for tests with one or more simulated sensors. A test calls Open for each sensor, then
// Connect once, then uses the handles; Connect writes the device list from what Open collected, so
// a sensor opened after it would have no handle. Snapshot and Diff then judge the settings, and
// ClearLog with Writes judges whether a call touched the sensor.
class ProfileExport : public ::testing::Test {
protected:
    // One sensor with swing motor, colour camera and strobe support, and a
    // laser tool bound to its handle.
    struct SQxSensor {
        std::unique_ptr<qxsim::SimSensor> sim;
        // Stays null until Connect opens the device; TearDown uses that to skip sensors that were
        // not reached.
        void* handle = nullptr;
    };
    // Starts a simulator whose untouched flash reads as the given byte. The returned reference
    // survives later calls, because the vector holds pointers and the sensor itself does not move
    // when the vector grows.
    SQxSensor& Open(uint8_t erased = 0xFF) {
        m_sensors.push_back(std::make_unique<SQxSensor>());
        SQxSensor& s = *m_sensors.back();
        qxsim::SimConfig cfg;
        cfg.rate = 0;
        cfg.points = 16;
        cfg.erasedValue = erased;
        cfg.capabilityExtra = 0x2 | qxsim::kCapSwingMotor;
        // The new entry is already in the vector, so the last argument is 8 for the first sensor
        // and 9 for the second, which keeps two sensors of one test apart.
        s.sim = qxe2e::StartSimIn(181, cfg, 7 + uint32_t(m_sensors.size()));
        EXPECT_TRUE(s.sim);
        if (!s.sim) return s;
        s.sim->SetRegisterU32(0x521008, 1);  // strobe support
        // The address is read from the config after the start. It is pushed in step with
        // m_sensors, because Connect uses one index for both vectors.
        m_ips.push_back(cfg.ip);
        return s;
    }
    // Lists every opened simulator, starts the library and opens them all.
    void Connect() {
        FILE* f = fopen("DeviceList.ini", "w");
        ASSERT_NE(f, nullptr);
        // Two sensors give DeviceCount=2 followed by Device0 and Device1, numbered from zero. The
        // file is closed before the library starts, so the buffered text has reached it.
        fprintf(f, "[Global]\nDeviceCount=%zu\n", m_ips.size());
        for (size_t i = 0; i < m_ips.size(); ++i) fprintf(f, "Device%zu=%s\n", i, m_ips[i].c_str());
        fclose(f);
        SQxLvNubraInfo found[8]{};
        qxe2e::InitAndFind(int(m_ips.size()), found);
        // A fatal failure inside the helper returns just from the helper, so it has to be checked
        // here before the found entries are used.
        if (HasFatalFailure()) return;
        for (size_t i = 0; i < m_ips.size(); ++i) {
            for (size_t j = 0; j < m_sensors.size(); ++j) {
                // The search may report the sensors in another order than they were opened, so
                // entries are matched by address and not by position.
                if (m_ips[j] != found[i].szIP) continue;
                int err = 0;
                m_sensors[j]->handle = QxLv_OpenDevice(&found[i], nullptr, &err);
                ASSERT_NE(m_sensors[j]->handle, nullptr) << err;
                ASSERT_EQ(QxLv_BeginDetectLaser(m_sensors[j]->handle), 0);
            }
        }
    }
    // Handles are closed while their simulators still run, then the library is shut down, and the
    // simulators stop last; the close is expected to return 0, so it needs a sensor that answers.
    // Clearing both vectors lets a test call this itself, open new sensors, and have the framework
    // call it again with nothing left to do.
    void TearDown() override {
        for (auto& s : m_sensors) {
            if (!s->handle) continue;
            QxLv_EndDetectLaser(s->handle);
            EXPECT_EQ(QxLv_CloseDevice(s->handle), 0);
        }
        QxLv_Destroy();
        for (auto& s : m_sensors)
            if (s->sim) s->sim->Stop();
        m_sensors.clear();
        m_ips.clear();
    }
    std::string Path(const std::string& name) const { return m_dir.path + "/" + name; }
    // The sensor's settings now, as a snapshot file's bytes.
    Bytes Snapshot(void* h) {
        // The same file is overwritten on each call, so callers keep the returned bytes and not
        // the path.
        const std::string p = Path("now.prf");
        EXPECT_EQ(QxLv_SaveUserSettingToFile(h, p.c_str()), 0);
        return ReadFile(p);
    }
    // Writes to the sensor made by the library (register writes and storage writes).
    static size_t Writes(qxsim::SimSensor& sim) {
        // Counts what has been logged since the last ClearLog. Callers clear the log right before
        // the call under test, or the setup's own writes would be counted too.
        return sim.CountCommand(qxsim::cmd::WriteRegister) + sim.CountCommand(qxsim::cmd::WriteData) +
               sim.CountCommand(qxsim::cmd::SwingMotor);
    }
    // Waits until the sensor answers again after a cut connection.
    static bool WaitOnline(void* h) {
        char b[4];
        // Up to 400 tries with 25 ms between them, about 10 seconds plus the time of the reads. A
        // small read serves as the probe because it changes nothing on the sensor.
        for (int i = 0; i < 400; ++i) {
            if (QxLv_ReadDefaultData(h, b, 4) == 0) return true;
            usleep(25000);
        }
        return false;
    }
    std::string Name(void* h, int slot) {
        char names[10][64];
        // The filler makes an empty name something the library has to produce: an untouched buffer
        // would come back as 64 letters z and not as "".
        std::memset(names, 'z', sizeof names);
        EXPECT_EQ(QxLv_ReadProfileNameList(h, names), 0);
        // The length is bounded by the field, so a name without a terminator gives 64 characters
        // instead of running into the next slot's name.
        return std::string(names[slot], strnlen(names[slot], 64));
    }

    // Declared before the other members and so destroyed after them, which keeps the directory
    // until the sensors are gone.
    qxe2e::CQxWorkDir m_dir{"qxlv-profile"};
    std::vector<std::string> m_ips;
    std::vector<std::unique_ptr<SQxSensor>> m_sensors;
};

TEST_F(ProfileExport, SlotsSavedListedRestoredAndRenamed) {
    SQxSensor& a = Open();
    Connect();
    ASSERT_FALSE(HasFatalFailure());
    void* h = a.handle;
    // a sensor that never stored a list: ten empty names
    for (int i = 0; i < 10; ++i) EXPECT_EQ(Name(h, i), "") << i;

    ApplyVariant(h, 1);
    // The reference is taken from the live settings before they are saved, so it does not depend
    // on the slot code that it later checks.
    const Bytes one = Snapshot(h);
    ASSERT_EQ(QxLv_SaveUserSetting(h, 3, "one"), 0);
    ApplyVariant(h, 2);
    const Bytes two = Snapshot(h);
    // If both variants gave the same bytes, a restore that did nothing would pass the comparisons
    // below.
    ASSERT_NE(one, two);
    ASSERT_EQ(QxLv_SaveUserSetting(h, 5, "two"), 0);
    EXPECT_EQ(Name(h, 3), "one");
    EXPECT_EQ(Name(h, 5), "two");

    // Variant 2 is active at this point, so matching the first snapshot requires that the restore
    // really changed the sensor.
    ASSERT_EQ(QxLv_RestoreUserSettingFromName(h, "one"), 0);
    EXPECT_EQ(Diff(Snapshot(h), one), "");
    ASSERT_EQ(QxLv_RestoreUserSettingFromIndex(h, 5), 0);
    EXPECT_EQ(Diff(Snapshot(h), two), "");

    // renamed: slot 3 saved under another name keeps only that name
    ApplyVariant(h, 1);
    ASSERT_EQ(QxLv_SaveUserSetting(h, 3, "first"), 0);
    EXPECT_EQ(Name(h, 3), "first");
    EXPECT_EQ(QxLv_RestoreUserSettingFromName(h, "one"), keErrorCode_NameNotFound);
    // a name that already names slot 5 stays with slot 5; slot 7 gets no name
    ASSERT_EQ(QxLv_SaveUserSetting(h, 7, "two"), 0);
    // The save still returned 0, and slot 7 now holds variant 1. Restoring "two" from variant 3
    // must bring back variant 2, which shows that the lookup reached slot 5 and not slot 7.
    EXPECT_EQ(Name(h, 7), "");
    ApplyVariant(h, 3);
    ASSERT_EQ(QxLv_RestoreUserSettingFromName(h, "two"), 0);
    EXPECT_EQ(Diff(Snapshot(h), two), "");
    // a long name is kept to 63 characters and found by them
    const std::string longName(80, 'n');
    // The sensor still holds variant 2 from the restore above, so slot 9 stores that and the
    // comparison below is with the second snapshot. 63 characters and a terminator fill a 64-byte
    // name field.
    ASSERT_EQ(QxLv_SaveUserSetting(h, 9, longName.c_str()), 0);
    EXPECT_EQ(Name(h, 9), longName.substr(0, 63));
    ApplyVariant(h, 1);
    EXPECT_EQ(QxLv_RestoreUserSettingFromName(h, longName.substr(0, 63).c_str()), 0);
    EXPECT_EQ(Diff(Snapshot(h), two), "");

    // the default snapshot
    ApplyVariant(h, 2);
    ASSERT_EQ(QxLv_SaveDefaultSetting(h), 0);
    ApplyVariant(h, 1);
    ASSERT_EQ(QxLv_RestoreDefaultSetting(h), 0);
    EXPECT_EQ(Diff(Snapshot(h), two), "");

    // slot and name errors
    EXPECT_EQ(QxLv_SaveUserSetting(h, 10, "x"), keErrorCode_OutOfRange);
    EXPECT_EQ(QxLv_SaveUserSetting(h, -1, "x"), keErrorCode_OutOfRange);
    EXPECT_EQ(QxLv_RestoreUserSettingFromIndex(h, 10), keErrorCode_OutOfRange);
    EXPECT_EQ(QxLv_RestoreUserSettingFromName(h, "nobody"), keErrorCode_NameNotFound);
    int n = 0;
    EXPECT_EQ(QxLv_QueryUserProfileCount(h, &n), 0);
    EXPECT_EQ(n, 10);
    EXPECT_EQ(QxLv_QueryUserProfileMaxLength(h, &n), 0);
    // 0x80000 is 524288 bytes, the size at which the raw blocks are still accepted; one byte more
    // is refused both there and in a restored file.
    EXPECT_EQ(n, 0x80000);
}

TEST_F(ProfileExport, FileMovesTheSettingsToAnotherSensor) {
    SQxSensor& a = Open();
    SQxSensor& b = Open();
    Connect();
    ASSERT_FALSE(HasFatalFailure());
    ApplyVariant(a.handle, 4);
    // The two sensors start from different variants, so equality after the restore can come from
    // the file alone.
    ApplyVariant(b.handle, 1);
    const std::string file = Path("moved.prf");
    ASSERT_EQ(QxLv_SaveUserSettingToFile(a.handle, file.c_str()), 0);
    const Bytes stored = ReadFile(file);
    ASSERT_EQ(stored.size() % 512, 0u);
    ASSERT_EQ(QxLv_RestoreUserSettingFromFile(b.handle, file.c_str()), 0);
    EXPECT_EQ(Diff(Snapshot(b.handle), stored), "");

    // file errors
    EXPECT_EQ(QxLv_SaveUserSettingToFile(a.handle, Path("no/such/dir/x.prf").c_str()), keErrorCode_NameNotFound);
    // An empty path gives NullData for saving and restoring alike, but a null path gives
    // InvalidParam when saving and NullData when restoring.
    EXPECT_EQ(QxLv_SaveUserSettingToFile(a.handle, ""), keErrorCode_NullData);
    EXPECT_EQ(QxLv_SaveUserSettingToFile(a.handle, nullptr), keErrorCode_InvalidParam);
    EXPECT_EQ(QxLv_RestoreUserSettingFromFile(b.handle, Path("missing.prf").c_str()), keErrorCode_NameNotFound);
    EXPECT_EQ(QxLv_RestoreUserSettingFromFile(b.handle, ""), keErrorCode_NullData);
    EXPECT_EQ(QxLv_RestoreUserSettingFromFile(b.handle, nullptr), keErrorCode_NullData);

    // damaged files: refused, nothing written to the sensor
    struct Case {
        const char* what;
        Bytes bytes;
    };
    std::vector<Case> cases;
    // Returns a copy of the good file with one byte replaced, so the damage of one case does not
    // carry over into the next.
    auto at = [&](size_t i, uint8_t v) {
        Bytes x = stored;
        x[i] = v;
        return x;
    };
    cases.push_back({"opening marker", at(0, 'X')});
    cases.push_back({"version", at(38, 2)});
    // The length field starts at 42, so byte 44 counts in units of 65536: 0x7F there means at
    // least 8323072, far beyond the 0x80000 bytes of a slot.
    cases.push_back({"length", at(44, 0x7F)});
    cases.push_back({"item count", at(46, 0xFF)});
    cases.push_back({"first item's length", at(54, 0x33)});
    cases.push_back({"cut in the items", Bytes(stored.begin(), stored.begin() + 200)});
    cases.push_back({"empty", {}});
    cases.push_back({"erased 0xFF", Bytes(stored.size(), 0xFF)});
    cases.push_back({"erased 0x00", Bytes(stored.size(), 0x00)});
    Bytes large = stored;
    // One byte over the limit, with zeros added behind an otherwise unchanged record, so the size
    // is what has to cause the refusal.
    large.resize(0x80001, 0);
    cases.push_back({"larger than a slot", large});
    const Bytes before = Snapshot(b.handle);
    for (const auto& c : cases) {
        WriteFile(Path("bad.prf"), c.bytes);
        // Cleared per case, after the reference snapshot, so the count below covers this one
        // restore.
        b.sim->ClearLog();
        EXPECT_EQ(QxLv_RestoreUserSettingFromFile(b.handle, Path("bad.prf").c_str()), keErrorCode_BadRecord) << c.what;
        EXPECT_EQ(Writes(*b.sim), 0u) << c.what;
    }
    EXPECT_EQ(Diff(Snapshot(b.handle), before), "");
}

TEST_F(ProfileExport, DamagedStorageIsRefusedWithNothingApplied) {
    for (uint8_t erased : {uint8_t(0xFF), uint8_t(0x00)}) {
        SCOPED_TRACE(int(erased));
        SQxSensor& a = Open(erased);
        Connect();
        ASSERT_FALSE(HasFatalFailure());
        void* h = a.handle;
        // never written: empty names, every snapshot refused
        for (int i = 0; i < 10; ++i) EXPECT_EQ(Name(h, i), "");
        a.sim->ClearLog();
        EXPECT_EQ(QxLv_RestoreUserSettingFromIndex(h, 2), keErrorCode_BadRecord);
        EXPECT_EQ(QxLv_RestoreDefaultSetting(h), keErrorCode_BadRecord);
        EXPECT_EQ(Writes(*a.sim), 0u);

        ApplyVariant(h, 1);
        ASSERT_EQ(QxLv_SaveUserSetting(h, 2, "kept"), 0);
        // Keeps the slot's storage as the library wrote it, so the record can be put back before
        // each kind of damage.
        const Bytes stored = a.sim->ReadStorage(kAppBias + kSnapshotSlot2, 0x80000);
        // The live settings now differ from the record in slot 2; a damaged record that was
        // applied even in part would show against this snapshot.
        ApplyVariant(h, 2);
        const Bytes now = Snapshot(h);
        // damage at the head, in the items, at the closing marker; a cleared record
        struct Case {
            const char* what;
            size_t at;
            Bytes bytes;
        } cases[] = {
            {"opening marker", 3, {0x00}},
            {"version", 38, {0, 0, 0, 0}},
            {"length negative", 42, {0xFF, 0xFF, 0xFF, 0xFF}},
            {"count", 46, {0x10, 0x27}},
            {"item length", 54, {0xFF, 0xFF, 0xFF, 0x7F}},
            {"closing marker", 200, Bytes(400, erased)},
            {"cleared", 0, Bytes(0x1000, erased)},
        };
        for (const auto& c : cases) {
            // The full record goes back first, so each case carries its own damage and no
            // leftovers. The patch bytes are little-endian: 0x10, 0x27 at 46 make the count
            // 0x2710, or 10000 items, and the item length becomes 0x7FFFFFFF, the largest signed
            // 32-bit value.
            a.sim->WriteStorage(kAppBias + kSnapshotSlot2, stored);
            a.sim->WriteStorage(kAppBias + kSnapshotSlot2 + c.at, c.bytes);
            a.sim->ClearLog();
            EXPECT_EQ(QxLv_RestoreUserSettingFromName(h, "kept"), keErrorCode_BadRecord) << c.what;
            EXPECT_EQ(Writes(*a.sim), 0u) << c.what;
        }
        EXPECT_EQ(Diff(Snapshot(h), now), "");
        // a damaged name list reads as empty
        a.sim->CorruptStorage(kAppBias + kNameList, 8);
        EXPECT_EQ(Name(h, 2), "");
        // Slot 2 is still cleared from the last case, yet the code is NameNotFound and not
        // BadRecord: the lookup in the list fails before the record matters.
        EXPECT_EQ(QxLv_RestoreUserSettingFromName(h, "kept"), keErrorCode_NameNotFound);
        // Called by hand so the next round opens a new sensor with the other erased value. It ends
        // the life of a and h, so nothing may use them after this.
        TearDown();
    }
}

TEST_F(ProfileExport, SaveCutAtEveryWriteStepLeavesOldOrNewWhole) {
    // The library's clock 50 times faster: a cut connection comes back in
    // 60 ms instead of 3 s (the clock stays for this test's process).
    setenv("QXLV_TIME_SCALE", "50", 1);
    SQxSensor& a = Open();
    Connect();
    // The variable is set just around Open and Connect, so it has to be in place before the
    // library starts.
    unsetenv("QXLV_TIME_SCALE");
    ASSERT_FALSE(HasFatalFailure());
    void* h = a.handle;
    qxsim::SimModel& model = a.sim->Model();
    // the write steps of one save
    ApplyVariant(h, 1);
    // Reset after the variant is applied, so the count belongs to the save alone. Two records of
    // three transfers make six, and 24 steps are four for each transfer.
    qxsim::ResetFlashWriteSteps(model);
    ASSERT_EQ(QxLv_SaveUserSetting(h, 2, "old"), 0);
    const uint32_t steps = qxsim::FlashWriteSteps(model);
    ASSERT_GE(steps, 24u);  // snapshot and name list, three transfers each
    const std::pair<const char*, qxsim::FlashWriteFault::Action> actions[] = {
        {"refused", qxsim::FlashWriteFault::Refuse},
        {"cut before", qxsim::FlashWriteFault::CutBefore},
        {"cut after", qxsim::FlashWriteFault::CutAfter},
        {"torn", qxsim::FlashWriteFault::Torn},
    };
    int wholeOld = 0, wholeNew = 0, refused = 0;
    for (const auto& [what, action] : actions) {
        // The last round goes one past the counted steps: with 24 counted, it arms step 25. When
        // the save ends before the armed step, no fault fires and the checks under !fired demand
        // complete success.
        for (uint32_t step = 1; step <= steps + 1; ++step) {
            SCOPED_TRACE(std::string(what) + " at step " + std::to_string(step));
            ApplyVariant(h, 1);
            // An earlier round may have left the name list refused as a whole, which loses this
            // name too. Slot 3 is a witness: the save under test does not concern it, so its name
            // must survive or vanish together with slot 2's.
            if (Name(h, 3) != "other") {
                ASSERT_EQ(QxLv_SaveUserSetting(h, 3, "other"), 0);
            }
            // Puts slot 2 back to variant 1 under the old name before any fault is armed, so each
            // round starts from the same state.
            ASSERT_EQ(QxLv_SaveUserSetting(h, 2, "old"), 0);
            const Bytes old = Snapshot(h);
            ApplyVariant(h, 2);
            const Bytes fresh = Snapshot(h);
            qxsim::ArmFlashWriteFault(model, {action, step});
            const int rc = QxLv_SaveUserSetting(h, 2, "new");
            // Read before the fault is cleared. The return code is judged only when nothing fired,
            // because a fault late in the save can leave various results.
            const bool fired = qxsim::FlashWriteFaultFired(model);
            qxsim::ClearFlashWriteFault(model);
            // Two of the actions cut the connection, so the checks below must wait until reads
            // succeed again; otherwise they would fail for the wrong reason.
            ASSERT_TRUE(WaitOnline(h));
            // the name is the old or the new one, or the list is refused whole (no names)
            const std::string name = Name(h, 2);
            const std::string other = Name(h, 3);
            EXPECT_TRUE(((name == "old" || name == "new") && other == "other") || (name.empty() && other.empty()))
                << name << " / " << other;
            // the snapshot is the old or the new one whole, or refused with nothing applied
            ApplyVariant(h, 3);
            const Bytes before = Snapshot(h);
            a.sim->ClearLog();
            const int restored = QxLv_RestoreUserSettingFromIndex(h, 2);
            if (restored == 0) {
                const Bytes after = Snapshot(h);
                // Variant 3 was applied before the restore, so equality with either snapshot means
                // the record was applied whole. A mix of old and new settings matches neither and
                // fails.
                EXPECT_TRUE(after == old || after == fresh) << Diff(after, old) << " / " << Diff(after, fresh);
                wholeOld += after == old;
                wholeNew += after == fresh;
            } else {
                EXPECT_EQ(restored, keErrorCode_BadRecord);
                EXPECT_EQ(Writes(*a.sim), 0u);
                EXPECT_EQ(Diff(Snapshot(h), before), "");
                ++refused;
            }
            if (!fired) {
                EXPECT_EQ(rc, 0);
                EXPECT_EQ(name, "new");
                EXPECT_EQ(restored, 0);
            }
        }
    }
    // Each outcome must have occurred at least once; otherwise the faults did not land where the
    // loop intends and its checks would prove little.
    EXPECT_GT(wholeOld, 0);
    EXPECT_GT(wholeNew, 0);
    EXPECT_GT(refused, 0);
}

TEST_F(ProfileExport, SaveReturnsTheNameListWritesCode) {
    SQxSensor& a = Open();
    Connect();
    ASSERT_FALSE(HasFatalFailure());
    void* h = a.handle;
    ApplyVariant(h, 1);
    ASSERT_EQ(QxLv_SaveUserSetting(h, 2, "old"), 0);
    ApplyVariant(h, 2);
    const Bytes fresh = Snapshot(h);
    // the sensor refuses every write of the name list
    qxsim::Fault refuse;
    refuse.action = qxsim::Fault::Error;
    refuse.code = -79990;
    a.sim->SetFault(qxsim::cmd::WriteData, uint32_t(kAppBias + kNameList), refuse);
    // The sensor's own code must come back unchanged, not replaced by one of the library's codes.
    EXPECT_EQ(QxLv_SaveUserSetting(h, 2, "new"), -79990);
    a.sim->ClearFaults();
    EXPECT_EQ(Name(h, 2), "old");
    ApplyVariant(h, 3);
    // The name list was refused but the snapshot was stored: slot 2 keeps the name "old" while its
    // settings are already variant 2. A failed save may therefore still have replaced the slot's
    // settings.
    ASSERT_EQ(QxLv_RestoreUserSettingFromIndex(h, 2), 0);
    EXPECT_EQ(Diff(Snapshot(h), fresh), "");
}

TEST_F(ProfileExport, RawBlocksAndTheirLimits) {
    SQxSensor& a = Open();
    Connect();
    ASSERT_FALSE(HasFatalFailure());
    void* h = a.handle;
    using WriteFn = int (*)(void*, const char*, int);
    using ReadFn = int (*)(void*, char*, int);
    // One row for each kind of raw block, so the same limits are checked on all four. The lambdas
    // fix the slot number to give slot 4 the same signature as the others, and nullCode is kept
    // per row because the codes for a null buffer differ.
    struct Block {
        const char* what;
        WriteFn write;
        ReadFn read;
        int nullCode;
    } blocks[] = {
        {"slot 4", [](void* x, const char* d, int n) { return QxLv_WriteUserProfile(x, 4, d, n); },
         [](void* x, char* d, int n) { return QxLv_ReadUserProfile(x, 4, d, n); }, keErrorCode_NullData},
        {"head", QxLv_WriteUseProfileHeadBlock, QxLv_ReadUseProfileHeadBlock, keErrorCode_NullData},
        {"default data", QxLv_WriteDefaultData, QxLv_ReadDefaultData, keErrorCode_NullBuffer},
        {"runtime data", QxLv_WriteRuntimeData, QxLv_ReadRuntimeData, keErrorCode_NullBuffer},
    };
    // One byte larger than the limit, so the calls with 0x80001 pass a length the buffers really
    // have.
    std::vector<char> data(0x80001), back(0x80001);
    // 13 is odd, so the pattern runs through all 256 byte values before it repeats; it starts 5,
    // 18, 31. Data that came back shifted by less than 256 bytes would not match.
    for (size_t i = 0; i < data.size(); ++i) data[i] = char(i * 13 + 5);
    for (const auto& b : blocks) {
        SCOPED_TRACE(b.what);
        EXPECT_EQ(b.write(h, data.data(), 0x80000), 0);
        EXPECT_EQ(b.read(h, back.data(), 0x80000), 0);
        EXPECT_EQ(std::memcmp(data.data(), back.data(), 0x80000), 0);
        EXPECT_EQ(b.write(h, data.data(), 0x80001), keErrorCode_OutOfRange);
        EXPECT_EQ(b.read(h, back.data(), 0x80001), keErrorCode_OutOfRange);
        EXPECT_EQ(b.write(h, data.data(), -1), keErrorCode_OutOfRange);
        EXPECT_EQ(b.write(h, nullptr, 16), b.nullCode);
        EXPECT_EQ(b.read(h, nullptr, 16), b.nullCode);
    }
    EXPECT_EQ(QxLv_WriteUserProfile(h, 10, data.data(), 4), keErrorCode_OutOfRange);
    EXPECT_EQ(QxLv_ReadUserProfile(h, -1, back.data(), 4), keErrorCode_OutOfRange);
    // the raw block of a slot and its snapshot do not disturb each other
    ApplyVariant(h, 1);
    const Bytes snap = Snapshot(h);
    ASSERT_EQ(QxLv_SaveUserSetting(h, 4, "raw"), 0);
    ASSERT_EQ(QxLv_WriteUserProfile(h, 4, data.data(), 0x80000), 0);
    ApplyVariant(h, 2);
    // The raw block was filled to its full 0x80000 bytes after the save, so any overlap with the
    // snapshot would have damaged it.
    ASSERT_EQ(QxLv_RestoreUserSettingFromIndex(h, 4), 0);
    EXPECT_EQ(Diff(Snapshot(h), snap), "");
}

// Uses no fixture, since it needs no sensor and must make its first calls before the library is
// started. The same null handle gives NotInitialized before QxLv_Init and NullHandle after it.
TEST(ProfileExportGuards, CodesBeforeTheDevice) {
    char names[10][64];
    int n = 0;
    char buf[4] = {};
    // before QxLv_Init
    EXPECT_EQ(QxLv_ReadProfileNameList(nullptr, names), keErrorCode_NotInitialized);
    EXPECT_EQ(QxLv_SaveUserSetting(nullptr, 0, "x"), keErrorCode_NotInitialized);
    EXPECT_EQ(QxLv_QueryUserProfileCount(nullptr, &n), keErrorCode_NotInitialized);
    qxe2e::CQxWorkDir dir{"qxlv-profile-guards"};
    int init = 0;
    ASSERT_EQ(QxLv_Init(&init), 0);
    struct Case {
        const char* what;
        int code;
        int expect;
    } cases[] = {
        {"names", QxLv_ReadProfileNameList(nullptr, names), keErrorCode_NullHandle},
        {"save", QxLv_SaveUserSetting(nullptr, 0, "x"), keErrorCode_NullHandle},
        {"save to file", QxLv_SaveUserSettingToFile(nullptr, "x"), keErrorCode_NullHandle},
        {"restore index", QxLv_RestoreUserSettingFromIndex(nullptr, 0), keErrorCode_NullHandle},
        {"restore name", QxLv_RestoreUserSettingFromName(nullptr, "x"), keErrorCode_NullHandle},
        {"restore file", QxLv_RestoreUserSettingFromFile(nullptr, "x"), keErrorCode_NullHandle},
        {"restore default", QxLv_RestoreDefaultSetting(nullptr), keErrorCode_NullHandle},
        {"save default", QxLv_SaveDefaultSetting(nullptr), keErrorCode_NullHandle},
        {"write default", QxLv_WriteDefaultData(nullptr, buf, 4), keErrorCode_NullHandle},
        {"read default", QxLv_ReadDefaultData(nullptr, buf, 4), keErrorCode_NullHandle},
        {"write runtime", QxLv_WriteRuntimeData(nullptr, buf, 4), keErrorCode_NullHandle},
        {"read runtime", QxLv_ReadRuntimeData(nullptr, buf, 4), keErrorCode_NullHandle},
        {"count", QxLv_QueryUserProfileCount(nullptr, &n), keErrorCode_NullHandle},
        {"max length", QxLv_QueryUserProfileMaxLength(nullptr, &n), keErrorCode_NullHandle},
        {"read raw", QxLv_ReadUserProfile(nullptr, 0, buf, 4), keErrorCode_NullHandle},
        {"write raw", QxLv_WriteUserProfile(nullptr, 0, buf, 4), keErrorCode_NullHandle},
        {"write head", QxLv_WriteUseProfileHeadBlock(nullptr, buf, 4), keErrorCode_NullHandle},
        {"read head", QxLv_ReadUseProfileHeadBlock(nullptr, buf, 4), keErrorCode_NullHandle},
        {"stale handle", QxLv_SaveDefaultSetting(reinterpret_cast<void*>(0x1234)), keErrorCode_NullHandle},
    };
    // The calls already ran, in order, while the table was being filled, so the library was
    // initialised for each of them. The last row passes a pointer that no open returned and
    // expects the same code as for null.
    for (const auto& c : cases) EXPECT_EQ(c.code, c.expect) << c.what;
    QxLv_Destroy();
}

TEST_F(ProfileExport, OwnArgumentChecksComeBeforeTheDevice) {
    SQxSensor& a = Open();
    Connect();
    ASSERT_FALSE(HasFatalFailure());
    void* h = a.handle;
    a.sim->ClearLog();
    EXPECT_EQ(QxLv_ReadProfileNameList(h, nullptr), keErrorCode_InvalidParam);
    EXPECT_EQ(QxLv_SaveUserSetting(h, 0, nullptr), keErrorCode_InvalidParam);
    EXPECT_EQ(QxLv_SaveUserSettingToFile(h, nullptr), keErrorCode_InvalidParam);
    EXPECT_EQ(QxLv_RestoreUserSettingFromName(h, nullptr), keErrorCode_InvalidParam);
    EXPECT_EQ(QxLv_QueryUserProfileCount(h, nullptr), keErrorCode_InvalidParam);
    EXPECT_EQ(QxLv_QueryUserProfileMaxLength(h, nullptr), keErrorCode_InvalidParam);
    // Storage reads are counted along with the writes, so a bad argument must be turned away
    // before the library asks the sensor for data.
    EXPECT_EQ(a.sim->CountCommand(qxsim::cmd::ReadData) + Writes(*a.sim), 0u);
    // the names are cleared before the list is read
    char names[10][64];
    std::memset(names, 'q', sizeof names);
    ASSERT_EQ(QxLv_ReadProfileNameList(h, names), 0);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(names[i][0], 0);
    // The very last byte of the last name shows that the clearing covers the whole 640-byte array
    // and not just the first character of each name.
    EXPECT_EQ(names[9][63], 0);
}

}  // namespace
