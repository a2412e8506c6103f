// Named parameter configurations through the public header, on two built-in
// sensors over simulated sensors (A with erased flash 0xFF, B with 0x00):
// a configuration moves from one sensor to the other through a file and
// reads back equal in every setting it holds; the name list keeps its order
// and slots; damaged records, lists and files change nothing; and a save cut
// at any write step leaves the old or the new configuration whole, or a
// clear refusal. Each test uses 127.191.<test>.2 and .3.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "E2EUtil.h"
#include "QxLvDetect.h"
#include "sim/QxSimFlashFaults.h"
#include "sim/QxSimSensor.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Application data as the simulated storage holds it (the sensor's window of
// the application-data address space), and the areas of the configurations.
constexpr uint64_t kApp = 0xC0000000;
constexpr uint64_t kDefault = kApp + 0x2020000, kList = kApp + 0x2120000, kListCopy = kApp + 0x2140000,
                   kSlots = kApp + 0x2200000, kSlotSize = 0x20000;
const char kMarker[] = "{8864A0D8-E6ED-4110-9BCF-CD3E6EC0C074}";
const char kListMarker[] = "{E89282F3-07B8-48D1-B638-0E998BDC97DB}";

int32_t I32(const Bytes& b, uint64_t at) {
    int32_t v = 0;
    if (at + 4 <= b.size()) std::memcpy(&v, &b[size_t(at)], 4);
    return v;
}
void PutI32(Bytes& b, uint64_t at, int32_t v) { std::memcpy(&b[size_t(at)], &v, 4); }

struct SItem {
    int32_t tag;
    Bytes value;
    bool operator==(const SItem&) const = default;
};
void PrintTo(const SItem& i, std::ostream* os) {
    *os << i.tag << ":";
    for (uint8_t b : i.value) *os << ' ' << std::hex << int(b) << std::dec;
}

// The items of a configuration record, read as its layout says; empty when
// the bytes are not one.
std::vector<SItem> Items(const Bytes& r) {
    std::vector<SItem> items;
    if (r.size() < 124 || std::memcmp(r.data(), kMarker, 38) != 0 || I32(r, 38) != 1) return {};
    const uint64_t end = 46 + uint64_t(uint32_t(I32(r, 42)));
    if (end + 78 > r.size()) return {};
    for (uint64_t at = 46; at + 8 <= end;) {
        const int32_t tag = I32(r, at), len = I32(r, at + 4);
        if (len < 0 || at + 8 + uint64_t(len) > end) return {};
        items.push_back({tag, Bytes(r.begin() + long(at + 8), r.begin() + long(at + 8 + len))});
        at += 8 + uint64_t(len);
    }
    return items;
}

const SItem* Find(const std::vector<SItem>& items, int32_t tag) {
    for (const SItem& i : items)
        if (i.tag == tag) return &i;
    return nullptr;
}

Bytes ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), {});
}
void WriteFile(const std::string& path, const Bytes& b) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// A name list record of the given entries {order, slot, name}.
struct SEntry {
    uint32_t order, slot;
    std::string name;
};
Bytes NameList(const std::vector<SEntry>& entries) {
    Bytes b(kListMarker, kListMarker + 38);
    const auto put = [&b](uint32_t v) {
        b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
    };
    put(1);
    put(uint32_t(4 + 328 * entries.size()));
    put(uint32_t(entries.size()));
    for (const SEntry& e : entries) {
        put(e.order), put(e.slot);
        Bytes text(320, 0);
        std::memcpy(text.data(), e.name.data(), std::min<size_t>(e.name.size(), 63));
        b.insert(b.end(), text.begin(), text.end());
    }
    b.insert(b.end(), kListMarker, kListMarker + 38);
    b.resize(b.size() - b.size() % 512 + 512, 0);
    return b;
}
// The entries of a stored name list (empty when it is none).
std::vector<SEntry> Entries(const Bytes& b) {
    std::vector<SEntry> out;
    if (b.size() < 88 || std::memcmp(b.data(), kListMarker, 38) != 0) return out;
    const int32_t n = I32(b, 46);
    for (int32_t i = 0; i < n && 50 + 328 * uint64_t(i + 1) <= b.size(); ++i) {
        const uint64_t at = 50 + 328 * uint64_t(i);
        out.push_back({uint32_t(I32(b, at)), uint32_t(I32(b, at + 4)),
                       std::string(reinterpret_cast<const char*>(&b[size_t(at + 8)]))});
    }
    return out;
}

SQxUserConfigInfo Info(const char* name, const char* description = "") {
    SQxUserConfigInfo info{};
    std::strncpy(info.szName, name, sizeof info.szName - 1);
    std::strncpy(info.szDescription, description, sizeof info.szDescription - 1);
    return info;
}

class ConfigurationTest : public ::testing::Test {
protected:
    void SetUp() override {
        static const std::vector<std::string> names = {
            "MovesToAnotherSensorThroughAFile",         "NameListOrderAndSlots",
            "DamagedRecordsAndFilesChangeNothing",      "Guards",
            "SaveCutAtEveryWriteStep/Refused",          "SaveCutAtEveryWriteStep/CutBeforeTheWrite",
            "SaveCutAtEveryWriteStep/CutAfterTheWrite", "SaveCutAtEveryWriteStep/Torn"};
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        size_t n = 0;
        while (n < names.size() && names[n] != name) ++n;
        for (int i = 0; i < 2; ++i) {
            qxsim::SimConfig cfg;
            cfg.ip = "127.191." + std::to_string(n) + "." + std::to_string(i + 2);
            cfg.rate = 0;
            cfg.erasedValue = i == 0 ? 0xFF : 0x00;
            m_sims.push_back(std::make_unique<qxsim::SimSensor>(cfg));
            ASSERT_TRUE(m_sims.back()->Start()) << cfg.ip;
            m_ips.push_back(cfg.ip);
        }
        FILE* f = fopen("DeviceList.ini", "w");
        ASSERT_NE(f, nullptr);
        fprintf(f, "[Global]\nDeviceCount=2\nDevice0=%s\nDevice1=%s\n", m_ips[0].c_str(), m_ips[1].c_str());
        fclose(f);
        int init = 0;
        ASSERT_EQ(QxLv_Init(&init), 0);
        for (int i = 0; i < 2; ++i) ASSERT_NO_FATAL_FAILURE(Open(i));
    }
    void TearDown() override {
        for (void* h : m_handles)
            if (h) {
                QxLv_EndDetectLaser(h);
                QxLv_CloseDevice(h);
            }
        QxLv_Destroy();
        for (auto& s : m_sims) s->Stop();
    }
    // Opens sensor i (again).
    void Open(int i) {
        m_handles.resize(2, nullptr);
        if (m_handles[size_t(i)]) QxLv_CloseDevice(m_handles[size_t(i)]);
        m_handles[size_t(i)] = nullptr;
        ASSERT_EQ(QxLv_ResearchDevice(QXLV_SEARCH_LUMOTRIX), 0);
        SQxLvNubraInfo found[8]{};
        int count = 8;
        ASSERT_EQ(QxLv_GetNubraDeviceInfo(found, &count), 0);
        for (int k = 0; k < count; ++k) {
            if (m_ips[size_t(i)] != found[k].szIP) continue;
            int err = 0;
            m_handles[size_t(i)] = QxLv_OpenDevice(&found[k], nullptr, &err);
            ASSERT_NE(m_handles[size_t(i)], nullptr) << err;
        }
        ASSERT_NE(m_handles[size_t(i)], nullptr) << m_ips[size_t(i)] << " not found";
    }
    void* H(int i) { return m_handles[size_t(i)]; }
    qxsim::SimSensor& Sim(int i) { return *m_sims[size_t(i)]; }
    // The sensor's settings as a configuration file saved now.
    Bytes Snapshot(int i) {
        const std::string path = "snapshot" + std::to_string(i) + ".cfg";
        EXPECT_EQ(QxLv_SaveUserConfigToFile(H(i), path.c_str(), nullptr, 0), 0);
        return ReadFile(path);
    }
    uint32_t Exposure(int i) {
        int mode = 0;
        uint32_t v = 0;
        EXPECT_EQ(QxLv_GetConfigEyeExpose(H(i), &mode, &v), 0);
        return v;
    }

    qxtest::CQxWorkDir m_dir{"qxlv-configuration"};
    std::vector<std::unique_ptr<qxsim::SimSensor>> m_sims;
    std::vector<std::string> m_ips;
    std::vector<void*> m_handles;
};

TEST_F(ConfigurationTest, MovesToAnotherSensorThroughAFile) {
    // Registers the sensor lists by name: two the record keeps, one it does not know.
    Sim(0).SetAutoRegisters({{"MinStgTh", 1, 5}, {"LazerWMinTh", 1, 2}, {"NotARecordName", 1, 9}});
    Sim(1).SetAutoRegisters({{"MinStgTh", 1, 0}, {"LazerWMinTh", 1, 0}, {"NotARecordName", 1, 0}});
    for (int i = 0; i < 2; ++i) ASSERT_NO_FATAL_FAILURE(Open(i));  // the sensors list their registers at opening
    for (int i = 0; i < 2; ++i) ASSERT_EQ(QxLv_BeginDetectLaser(H(i)), 0);
    // Settings of sensor A and its laser tool that differ from sensor B's.
    void* a = H(0);
    ASSERT_EQ(QxLv_ConfigEyeExpose(a, 0, 777), 0);
    ASSERT_EQ(QxLv_SetCameraGain(a, 1, 9), 0);
    ASSERT_EQ(QxLv_SetCameraGain(a, 2, 11), 0);
    ASSERT_EQ(QxLv_SetFrameRate(a, 500), 0);
    ASSERT_EQ(QxLv_SetTriggerMode(a, 1), 0);
    ASSERT_EQ(QxLv_SetTriggerDivCoe(a, 3), 0);
    ASSERT_EQ(QxLv_IgnoreTriggerExtSignal(a, 1), 0);
    ASSERT_EQ(QxLv_ConfigLaserObjRunSpeedValue(a, 12.5), 0);

    Bytes extra(3000);  // caller data longer than an item's scratch of 1024 bytes
    for (size_t k = 0; k < extra.size(); ++k) extra[k] = uint8_t(k * 7);
    ASSERT_EQ(QxLv_SaveUserConfigToFile(a, "a.cfg", extra.data(), unsigned(extra.size())), 0);
    const Bytes fileA = ReadFile("a.cfg");
    const std::vector<SItem> itemsA = Items(fileA);
    ASSERT_FALSE(itemsA.empty());

    // The layout: stored length, section table, caller data, register items.
    EXPECT_EQ(fileA.size() % 512, 0u);
    const uint64_t end = 46 + uint64_t(I32(fileA, 42));
    EXPECT_GT(fileA.size(), end + 40 + 38);
    ASSERT_EQ(I32(fileA, end), 9);
    for (int s = 0; s < 9; ++s) EXPECT_EQ(I32(fileA, uint64_t(I32(fileA, end + 4 + 4 * uint64_t(s)))), s * 1000 + 1);
    EXPECT_EQ(std::memcmp(&fileA[size_t(end + 40)], kMarker, 38), 0);
    ASSERT_NE(Find(itemsA, 8002), nullptr);
    EXPECT_EQ(Find(itemsA, 8002)->value, extra);
    ASSERT_NE(Find(itemsA, 6003 + 38), nullptr);  // MinStgTh
    EXPECT_EQ(I32(Find(itemsA, 6003 + 38)->value, 0), 5);
    ASSERT_NE(Find(itemsA, 6003 + 39), nullptr);  // LazerWMinTh
    // Registers of other names are not kept: fewer items than registers.
    int32_t registers = 0;
    for (const SItem& i : itemsA) registers += i.tag > 6002 && i.tag < 7000;
    EXPECT_LT(registers, I32(Find(itemsA, 6002)->value, 0));
    EXPECT_EQ(I32(Find(itemsA, 2)->value, 0), 777);

    ASSERT_NE(Items(Snapshot(1)), itemsA);
    void* block = nullptr;
    unsigned length = 0;
    ASSERT_EQ(QxLv_RestoreUserConfigFromFile(H(1), "a.cfg", &block, &length), 0);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(Bytes(static_cast<uint8_t*>(block), static_cast<uint8_t*>(block) + length), extra);
    EXPECT_EQ(QxLv_ReleaseUserConfigExtData(&block), 0);
    EXPECT_EQ(block, nullptr);

    // Every setting the record holds reads back equal on the other sensor.
    const Bytes fileB = Snapshot(1);
    std::vector<SItem> itemsB = Items(fileB);
    ASSERT_EQ(itemsB.size(), itemsA.size());
    for (size_t k = 0; k < itemsA.size(); ++k) {
        if (itemsA[k].tag == 8002) continue;  // the caller data differ: none this time
        EXPECT_EQ(itemsB[k], itemsA[k]) << "tag " << itemsA[k].tag;
    }
    EXPECT_EQ(Exposure(1), 777u);
    double speed = 0;
    EXPECT_EQ(QxLv_GetLaserObjRunSpeedValue(H(1), &speed), 0);
    EXPECT_EQ(speed, 12.5);

    // The default configuration of the other sensor: saved and restored there.
    ASSERT_EQ(QxLv_SaveDefaultConfig(H(1), "dflt", 4), 0);
    ASSERT_EQ(QxLv_ConfigEyeExpose(H(1), 0, 300), 0);
    ASSERT_EQ(QxLv_RestoreDefaultConfig(H(1), &block, &length), 0);
    EXPECT_EQ(Exposure(1), 777u);
    EXPECT_EQ(Bytes(static_cast<uint8_t*>(block), static_cast<uint8_t*>(block) + length), (Bytes{'d', 'f', 'l', 't'}));
    QxLv_ReleaseUserConfigExtData(&block);
    // Caller data of length 0: an item of length 0, no block handed out.
    ASSERT_EQ(QxLv_SaveDefaultConfig(H(1), nullptr, 0), 0);
    block = &length;
    ASSERT_EQ(QxLv_RestoreDefaultConfig(H(1), &block, &length), 0);
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(length, 0u);
    // Neither default configuration touched the application-parameter backups behind 0x2000200.
    const Bytes backups = Sim(1).ReadStorage(kApp + 0x2000000, 0x20000);
    EXPECT_EQ(std::memcmp(backups.data(), kMarker, 38) == 0, false);
}

TEST_F(ConfigurationTest, NameListOrderAndSlots) {
    void* a = H(0);
    SQxUserConfigInfo infos[200];
    std::memset(infos, 0x55, sizeof infos);
    int count = -1;
    ASSERT_EQ(QxLv_ReadConfigNameList(a, infos, &count), 0);
    EXPECT_EQ(count, 0);  // a sensor that never stored a list
    EXPECT_EQ(infos[199].szName[0], 0);
    const auto names = [&] {
        std::vector<std::string> out;
        int n = 0;
        EXPECT_EQ(QxLv_ReadConfigNameList(a, infos, &n), 0);
        for (int i = 0; i < n; ++i) out.push_back(infos[i].szName);
        return out;
    };
    for (const char* n : {"A", "B", "C"}) ASSERT_EQ(QxLv_SaveUserConfig(a, Info(n, "first"), nullptr, 0), 0);
    ASSERT_EQ(QxLv_SaveUserConfig(a, Info("B", "second"), nullptr, 0), 0);  // same place, new description
    EXPECT_EQ(names(), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_STREQ(infos[1].szDescription, "second");
    ASSERT_EQ(QxLv_RemoveUserConfigFromName(a, "B"), 0);
    EXPECT_EQ(QxLv_RemoveUserConfigFromName(a, "B"), keErrorCode_NameNotFound);
    ASSERT_EQ(QxLv_SaveUserConfig(a, Info("D"), nullptr, 0), 0);
    EXPECT_EQ(names(), (std::vector<std::string>{"A", "C", "D"}));
    // D took B's slot, the lowest free one; the stored list and its copy agree.
    const std::vector<SEntry> stored = Entries(Sim(0).ReadStorage(kList, 4096));
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[2].name, "D");
    EXPECT_EQ(stored[2].slot, 1u);
    EXPECT_EQ(stored[2].order, 2u);
    EXPECT_EQ(Sim(0).ReadStorage(kList, 4096), Sim(0).ReadStorage(kListCopy, 4096));

    // Restoring by name applies that configuration.
    ASSERT_EQ(QxLv_ConfigEyeExpose(a, 0, 640), 0);
    ASSERT_EQ(QxLv_SaveUserConfig(a, Info("E"), nullptr, 0), 0);
    ASSERT_EQ(QxLv_ConfigEyeExpose(a, 0, 320), 0);
    ASSERT_EQ(QxLv_RestoreUserConfigFromName(a, "E", nullptr, nullptr), 0);
    EXPECT_EQ(Exposure(0), 640u);
    EXPECT_EQ(QxLv_RestoreUserConfigFromName(a, "nobody", nullptr, nullptr), keErrorCode_NameNotFound);

    ASSERT_EQ(QxLv_RemoveAllUserConfig(a), 0);
    EXPECT_TRUE(names().empty());
    ASSERT_EQ(QxLv_SaveUserConfig(a, Info("F"), nullptr, 0), 0);
    const std::vector<SEntry> fresh = Entries(Sim(0).ReadStorage(kList, 4096));
    ASSERT_EQ(fresh.size(), 1u);
    EXPECT_EQ(fresh[0].slot, 0u);
    EXPECT_EQ(fresh[0].order, 0u);

    // 200 names stored: a new one finds no slot and the list stays.
    std::vector<SEntry> full;
    for (uint32_t i = 0; i < 200; ++i) full.push_back({i, 199 - i, "cfg" + std::to_string(i)});
    Sim(0).WriteStorage(kList, NameList(full));
    EXPECT_EQ(QxLv_SaveUserConfig(a, Info("one more"), nullptr, 0), keErrorCode_NoFreeConfigSlot);
    EXPECT_EQ(names().size(), 200u);
    EXPECT_STREQ(infos[7].szName, "cfg7");
    EXPECT_EQ(QxLv_SaveUserConfig(a, Info("cfg7", "again"), nullptr, 0), 0);  // a stored name keeps its slot
    for (const SEntry& e : Entries(Sim(0).ReadStorage(kList, 0x11000)))
        if (e.name == "cfg7") {
            EXPECT_EQ(e.slot, 192u);
        }
}

TEST_F(ConfigurationTest, DamagedRecordsAndFilesChangeNothing) {
    // Storage never written, erased as 0xFF (A) or 0x00 (B): no default, an empty list.
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        void* block = &i;
        unsigned n = 7;
        EXPECT_EQ(QxLv_RestoreDefaultConfig(H(i), &block, &n), keErrorCode_BadRecord);
        EXPECT_EQ(block, nullptr);
        EXPECT_EQ(n, 0u);
        SQxUserConfigInfo infos[200];
        int count = -1;
        EXPECT_EQ(QxLv_ReadConfigNameList(H(i), infos, &count), 0);
        EXPECT_EQ(count, 0);
    }
    void* a = H(0);
    ASSERT_EQ(QxLv_SaveDefaultConfig(a, "keep", 4), 0);
    const Bytes good = Sim(0).ReadStorage(kDefault, kSlotSize);
    const std::vector<SItem> items = Items(good);
    ASSERT_FALSE(items.empty());
    const uint64_t end = 46 + uint64_t(I32(good, 42));
    struct SDamage {
        const char* name;
        std::function<void(Bytes&)> damage;
    };
    const SDamage damages[] = {
        {"erased 0xFF", [](Bytes& b) { std::fill(b.begin(), b.end(), 0xFF); }},
        {"erased 0x00", [](Bytes& b) { std::fill(b.begin(), b.end(), 0x00); }},
        {"marker", [](Bytes& b) { b[5] ^= 1; }},
        {"version 0", [](Bytes& b) { PutI32(b, 38, 0); }},
        {"version 2", [](Bytes& b) { PutI32(b, 38, 2); }},
        {"negative body length", [](Bytes& b) { PutI32(b, 42, -8); }},
        {"body past the slot", [](Bytes& b) { PutI32(b, 42, 0x20000); }},
        {"negative item length", [](Bytes& b) { PutI32(b, 46 + 8 + 4, -1); }},
        {"item past the body", [&](Bytes& b) { PutI32(b, 46 + 8 + 4, int32_t(end)); }},
        {"closing marker", [&](Bytes& b) { b[size_t(end + 40 + 37)] ^= 0x80; }},
        {"negative section count", [&](Bytes& b) { PutI32(b, end, -1); }},
        {"section table past the end", [&](Bytes& b) { PutI32(b, end, 0x7FFFFFFF); }},
        {"cleared second half", [&](Bytes& b) { std::fill(b.begin() + long(end / 2), b.end(), 0); }},
    };
    ASSERT_EQ(QxLv_ConfigEyeExpose(a, 0, 123), 0);
    const Bytes before = Snapshot(0);
    for (const SDamage& d : damages) {
        SCOPED_TRACE(d.name);
        Bytes bad = good;
        d.damage(bad);
        Sim(0).WriteStorage(kDefault, bad);
        void* block = nullptr;
        unsigned n = 0;
        EXPECT_EQ(QxLv_RestoreDefaultConfig(a, &block, &n), keErrorCode_BadRecord);
        EXPECT_EQ(block, nullptr);
        EXPECT_EQ(Snapshot(0), before);  // not one setting applied
    }
    // The same record whole is applied.
    Sim(0).WriteStorage(kDefault, good);
    ASSERT_EQ(QxLv_RestoreDefaultConfig(a, nullptr, nullptr), 0);
    EXPECT_NE(Exposure(0), 123u);

    // Files: damaged, too long, missing, empty path, missing directory.
    ASSERT_EQ(QxLv_ConfigEyeExpose(a, 0, 123), 0);
    ASSERT_EQ(QxLv_SaveUserConfigToFile(a, "good.cfg", nullptr, 0), 0);
    const Bytes file = ReadFile("good.cfg");
    ASSERT_FALSE(file.empty());
    Bytes bad = file;
    PutI32(bad, 46 + 8 + 4, -1);
    WriteFile("bad.cfg", bad);
    Bytes huge = file;
    huge.resize(0x20001, 0);
    WriteFile("huge.cfg", huge);
    Bytes cut(file.begin(), file.begin() + long(file.size() / 2));
    WriteFile("cut.cfg", cut);
    const Bytes snapshot = Snapshot(0);
    for (const char* path : {"bad.cfg", "huge.cfg", "cut.cfg"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(QxLv_RestoreUserConfigFromFile(a, path, nullptr, nullptr), keErrorCode_BadRecord);
        EXPECT_EQ(Snapshot(0), snapshot);
    }
    EXPECT_EQ(QxLv_RestoreUserConfigFromFile(a, "missing.cfg", nullptr, nullptr), keErrorCode_NameNotFound);
    EXPECT_EQ(QxLv_RestoreUserConfigFromFile(a, "", nullptr, nullptr), keErrorCode_NullData);
    EXPECT_EQ(QxLv_SaveUserConfigToFile(a, "", nullptr, 0), keErrorCode_NullData);
    EXPECT_NE(QxLv_SaveUserConfigToFile(a, "no/such/dir/x.cfg", nullptr, 0), 0);

    // A damaged name list is read from its copy; with both damaged the list is empty.
    for (const char* n : {"one", "two"}) ASSERT_EQ(QxLv_SaveUserConfig(a, Info(n), nullptr, 0), 0);
    Sim(0).CorruptStorage(kList + 2, 4);  // its marker
    SQxUserConfigInfo infos[200];
    int count = 0;
    ASSERT_EQ(QxLv_ReadConfigNameList(a, infos, &count), 0);
    EXPECT_EQ(count, 2);
    std::vector<SEntry> dup = {{0, 3, "x"}, {0, 4, "y"}};  // two entries of one order: refused whole
    Sim(0).WriteStorage(kListCopy, NameList(dup));
    ASSERT_EQ(QxLv_ReadConfigNameList(a, infos, &count), 0);
    EXPECT_EQ(count, 0);
    // A slot whose record was damaged is refused by name too.
    Sim(0).WriteStorage(kList, NameList({{0, 0, "one"}}));
    Sim(0).CorruptStorage(kSlots + 100, 8);
    EXPECT_EQ(QxLv_RestoreUserConfigFromName(a, "one", nullptr, nullptr), keErrorCode_BadRecord);

    // Neither copy of the list can be read: it reads as empty, but a save or a removal refuses with the
    // read's code instead of storing a list without the names the sensor holds.
    const Bytes list = Sim(0).ReadStorage(kList, 4096);
    for (uint64_t at : {kList, kListCopy})
        Sim(0).SetFault(qxsim::cmd::ReadData, uint32_t(at), qxsim::Fault{qxsim::Fault::Error, -1});
    ASSERT_EQ(QxLv_ReadConfigNameList(a, infos, &count), 0);
    EXPECT_EQ(count, 0);
    EXPECT_NE(QxLv_SaveUserConfig(a, Info("lost"), nullptr, 0), 0);
    EXPECT_NE(QxLv_RemoveUserConfigFromName(a, "one"), 0);
    Sim(0).ClearFaults();
    EXPECT_EQ(Sim(0).ReadStorage(kList, 4096), list);
}

// A save cut at each of its write steps in turn, one fault kind per test.
class ConfigurationCutTest : public ConfigurationTest,
                             public ::testing::WithParamInterface<qxsim::FlashWriteFault::Action> {};

TEST_P(ConfigurationCutTest, SaveCutAtEveryWriteStep) {
    // The old configuration "X": exposure 100 and caller data "old"; the new one: 200 and "new data".
    void* a = H(0);
    ASSERT_EQ(QxLv_ConfigEyeExpose(a, 0, 100), 0);
    ASSERT_EQ(QxLv_SaveUserConfig(a, Info("X", "old"), "old", 3), 0);
    const Bytes oldSlot = Sim(0).ReadStorage(kSlots, kSlotSize), oldList = Sim(0).ReadStorage(kList, 4096),
                oldCopy = Sim(0).ReadStorage(kListCopy, 4096);
    ASSERT_EQ(QxLv_ConfigEyeExpose(a, 0, 200), 0);
    qxsim::ResetFlashWriteSteps(Sim(0).Model());
    ASSERT_EQ(QxLv_SaveUserConfig(a, Info("X", "new"), "new data", 8), 0);
    const uint32_t steps = qxsim::FlashWriteSteps(Sim(0).Model());
    ASSERT_GE(steps, 9u);  // three writes of the record, then the list and its copy

    using F = qxsim::FlashWriteFault;
    const F::Action action = GetParam();
    for (uint32_t step = 1; step <= steps; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        Sim(0).WriteStorage(kSlots, oldSlot);
        Sim(0).WriteStorage(kList, oldList);
        Sim(0).WriteStorage(kListCopy, oldCopy);
        ASSERT_EQ(QxLv_ConfigEyeExpose(H(0), 0, 200), 0);
        qxsim::ArmFlashWriteFault(Sim(0).Model(), {action, step});
        const int saved = QxLv_SaveUserConfig(H(0), Info("X", "new"), "new data", 8);
        EXPECT_TRUE(qxsim::FlashWriteFaultFired(Sim(0).Model()));
        if (action != F::Refuse) {
            ASSERT_NO_FATAL_FAILURE(Open(0));  // the connection was cut
        }
        void* block = nullptr;
        unsigned n = 0;
        const int restored = QxLv_RestoreUserConfigFromName(H(0), "X", &block, &n);
        const std::string extra = block ? std::string(static_cast<const char*>(block), n) : std::string();
        QxLv_ReleaseUserConfigExtData(&block);
        const uint32_t exposure = Exposure(0);
        if (restored == 0) {
            // One configuration whole: its settings with its own caller data.
            EXPECT_TRUE((exposure == 100 && extra == "old") || (exposure == 200 && extra == "new data"))
                << exposure << " " << extra;
            if (saved == 0) {
                EXPECT_EQ(extra, "new data");  // a save that reported success kept the new one
            }
        } else {
            EXPECT_EQ(restored, keErrorCode_BadRecord);
            EXPECT_EQ(exposure, 200u);  // refused: nothing applied over the live settings
            EXPECT_TRUE(extra.empty());
        }
    }
}

std::string FaultName(const ::testing::TestParamInfo<qxsim::FlashWriteFault::Action>& info) {
    static const char* const names[] = {"Refused", "CutBeforeTheWrite", "CutAfterTheWrite", "Torn"};
    return names[int(info.param)];
}
INSTANTIATE_TEST_SUITE_P(Faults, ConfigurationCutTest,
                         ::testing::Values(qxsim::FlashWriteFault::Refuse, qxsim::FlashWriteFault::CutBefore,
                                           qxsim::FlashWriteFault::CutAfter, qxsim::FlashWriteFault::Torn),
                         FaultName);

TEST_F(ConfigurationTest, Guards) {
    void* a = H(0);
    SQxUserConfigInfo infos[200];
    int count = 0;
    void* block = nullptr;
    unsigned n = 0;
    struct SCase {
        const char* name;
        std::function<int()> call;
        int code;
    };
    const SCase cases[] = {
        {"empty name", [&] { return QxLv_SaveUserConfig(a, Info(""), nullptr, 0); }, keErrorCode_InvalidParam},
        {"null infos", [&] { return QxLv_ReadConfigNameList(a, nullptr, &count); }, keErrorCode_InvalidParam},
        {"null path", [&] { return QxLv_SaveUserConfigToFile(a, nullptr, nullptr, 0); }, keErrorCode_InvalidParam},
        {"null restore path", [&] { return QxLv_RestoreUserConfigFromFile(a, nullptr, &block, &n); },
         keErrorCode_InvalidParam},
        {"null name", [&] { return QxLv_RestoreUserConfigFromName(a, nullptr, &block, &n); }, keErrorCode_InvalidParam},
        {"empty remove", [&] { return QxLv_RemoveUserConfigFromName(a, ""); }, keErrorCode_InvalidParam},
        {"null handle", [&] { return QxLv_ReadConfigNameList(nullptr, infos, &count); }, keErrorCode_NullHandle},
        {"null handle default", [&] { return QxLv_SaveDefaultConfig(nullptr, nullptr, 0); }, keErrorCode_NullHandle},
        {"release null", [&] { return QxLv_ReleaseUserConfigExtData(nullptr); }, 0},
        {"release a null block", [&] { return QxLv_ReleaseUserConfigExtData(&block); }, 0},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(), c.code);
    }
    // Caller data beyond the free space of a record; the stored list is untouched.
    Bytes big(0x20000);
    EXPECT_EQ(QxLv_SaveUserConfig(a, Info("big"), big.data(), unsigned(big.size())), keErrorCode_InvalidParam);
    EXPECT_EQ(QxLv_SaveDefaultConfig(a, big.data(), unsigned(big.size())), keErrorCode_InvalidParam);
    ASSERT_EQ(QxLv_ReadConfigNameList(a, infos, &count), 0);
    EXPECT_EQ(count, 0);
    // The largest caller data that fit are stored and come back whole.
    const std::vector<SItem> items = Items(Snapshot(0));
    uint64_t used = 46 + 40 + 38 + 1;
    for (const SItem& i : items) used += 8 + i.value.size();
    const size_t most = size_t(0x20000 - used);
    const Bytes data(most + 1, 0xA5);  // one byte more than fits
    ASSERT_EQ(QxLv_SaveDefaultConfig(a, data.data(), unsigned(most)), 0);
    ASSERT_EQ(QxLv_RestoreDefaultConfig(a, &block, &n), 0);
    EXPECT_EQ(n, most);
    QxLv_ReleaseUserConfigExtData(&block);
    EXPECT_EQ(QxLv_SaveDefaultConfig(a, data.data(), unsigned(most + 1)), keErrorCode_InvalidParam);
    // Another device kind and no library.
    QxLv_CloseDevice(a);
    m_handles[0] = nullptr;
    EXPECT_EQ(QxLv_ReadConfigNameList(a, infos, &count), keErrorCode_NullHandle);
    for (void* h : m_handles)
        if (h) QxLv_CloseDevice(h);
    m_handles.clear();
    QxLv_Destroy();
    EXPECT_EQ(QxLv_ReleaseUserConfigExtData(&block), keErrorCode_NotInitialized);
    EXPECT_EQ(QxLv_SaveDefaultConfig(a, nullptr, 0), keErrorCode_NotInitialized);
}

}  // namespace
