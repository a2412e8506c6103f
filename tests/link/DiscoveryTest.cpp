// Discovery by the device list file against simulated sensors at 127.0.0.2
// and 127.0.0.3, and the handling of discovery replies.
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "LinkTestUtil.h"
#include "common/QxTestFiles.h"
#include "kernel/QxGlobalSetting.h"
#include "kernel/QxStringUtils.h"
#include "link/QxXilinxDeviceEnumrator.h"
#include "link/QxXilinxEyeInnerUtils.h"

using namespace std::chrono;

namespace {

using CTempDir = qxtest::CQxTempDir;

CQxRef<CQxXilinxEyeDeviceEnumrator> MakeEnum(IQxRandomMemBlockPool* pool) {
    CQxRef<CQxXilinxEyeDeviceEnumrator> e;
    CQxXilinxEyeDeviceEnumrator::CreateInstance(nullptr, pool, e.put());
    return e;
}

TEST(Discovery, DeviceListFileFindsSimulatedSensors) {
    auto sim2 = StartSim("127.0.0.2");
    auto sim3 = StartSim("127.0.0.3");
    ASSERT_TRUE(sim2 && sim3);
    CTempDir dir;
    // Entry 1 is missing: entries 0 and 2 are still queried.
    std::string path =
        dir.Write("DeviceList.ini", "; sensors\n[Global]\nDeviceCount=3\nDevice0=127.0.0.2\r\nDevice2=127.0.0.3\n");
    QxGlobalSetting::SetDeviceList(path.c_str());
    auto pool = MakePool();
    auto e = MakeEnum(pool.get());
    EXPECT_EQ(e->EnumEyeDevice(0x10), 0);
    QxGlobalSetting::Reset();
    std::vector<SQxLvEyeDeviceInfoEx> found;
    e->GetAllDeviceInfo(found);
    ASSERT_EQ(found.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        const auto& r = found[i];
        const auto& sim = i == 0 ? *sim2 : *sim3;
        qxsim::DeviceIdentity id = sim.Identity();
        SCOPED_TRACE(r.szEthIP);
        EXPECT_EQ(std::string(r.szEthIP), sim.Ip());
        EXPECT_EQ(std::string(r.szIP), sim.Ip());
        EXPECT_EQ(std::string(r.szDeviceID), id.deviceId);
        EXPECT_EQ(std::string(r.szModel), id.model);
        EXPECT_EQ(std::string(r.szVersion), id.version);
        EXPECT_EQ(r.nWidth, id.width);
        EXPECT_EQ(r.nHeight, id.height);
        EXPECT_EQ(r.nHardwareVersion, id.hardwareVersion);
        EXPECT_EQ(std::memcmp(r.bySerial, id.serial, 8), 0);
        EXPECT_EQ(r.bValid, 1);
        EXPECT_EQ(r.nSize, 1084u);
        EXPECT_EQ(r.eDeviceType, 4u);
        EXPECT_EQ(std::string(r.szKey).size(), 38u);
        EXPECT_STREQ(r.sNetCard.szName, "lo");
        EXPECT_STREQ(r.szHostIP, "127.0.0.1");
    }
    EXPECT_STRNE(found[0].szKey, found[1].szKey);
    // A second search keeps the keys; lookups by key.
    e->SetSettingsSource([&] { return CQxXilinxEyeDeviceEnumrator::SQxSearchSettings{path, {}}; });
    e->EnumEyeDevice(0x10);
    std::vector<SQxLvEyeDeviceInfoEx> again;
    e->GetAllDeviceInfo(again);
    ASSERT_EQ(again.size(), 2u);
    EXPECT_STREQ(again[0].szKey, found[0].szKey);
    SQxLvEyeDeviceInfoEx one{};
    EXPECT_EQ(e->QueryEyeDevice(found[1].szKey, one), 0);
    EXPECT_STREQ(one.szEthIP, "127.0.0.3");
    SQxLvEyeDeviceInfoEx untouched{};
    EXPECT_EQ(e->QueryEyeDevice("{nope}", untouched), keErrorCode_NotFound);
    EXPECT_EQ(untouched.nSize, 0u);
    EXPECT_EQ(e->GetAllDeviceInfo(nullptr, 0), 2);
    SQxLvEyeDeviceInfoEx arr[1]{};
    EXPECT_EQ(e->GetAllDeviceInfo(arr, 1), 2);
    EXPECT_STREQ(arr[0].szEthIP, "127.0.0.2");
    // The address list of the global setting is queried the same way.
    e->SetSettingsSource([] { return CQxXilinxEyeDeviceEnumrator::SQxSearchSettings{"", {"127.0.0.3"}}; });
    e->EnumEyeDevice(0x10);
    e->GetAllDeviceInfo(found);
    ASSERT_GE(found.size(), 1u);
    EXPECT_STREQ(found[0].szEthIP, "127.0.0.3");
    // Without the search flag the list is only cleared.
    e->EnumEyeDevice(0);
    EXPECT_EQ(e->GetAllDeviceInfo(nullptr, 0), 0);
}

TEST(Discovery, DeviceListFileTable) {
    CTempDir dir;
    struct SCase {
        const char* text;
        std::vector<std::string> ips;
    } cases[] = {
        {"DeviceCount=1\nDevice0=127.0.0.2\n", {}},  // no [Global]
        {"[Global]\nDevice0=127.0.0.2\n", {}},       // no count
        {"[Global]\nDeviceCount=2\nDevice1=127.0.0.5\nDevice0=127.0.0.4\n", {"127.0.0.4", "127.0.0.5"}},
        {"[Global]\nDeviceCount=2\nDevice0=../../x\nDevice1= 127.0.0.6 \n", {"127.0.0.6"}},  // no address: left out
        {"Device0=127.0.0.9\n[Global]\nDeviceCount=1\n", {}},  // entries before [Global] are not read
    };
    for (auto& c : cases) {
        std::string path = dir.Write("list.ini", c.text);
        EXPECT_EQ(CQxXilinxEyeDeviceEnumrator::ReadDeviceList(path.c_str()), c.ips) << c.text;
    }
    EXPECT_TRUE(CQxXilinxEyeDeviceEnumrator::ReadDeviceList("/nonexistent/DeviceList.ini").empty());
    // A list path without [Global] finds nothing and runs no discovery window.
    auto pool = MakePool();
    auto e = MakeEnum(pool.get());
    std::string path = dir.Write("empty.ini", "Device0=127.0.0.2\n");
    e->SetSettingsSource([&] { return CQxXilinxEyeDeviceEnumrator::SQxSearchSettings{path, {}}; });
    auto t0 = steady_clock::now();
    e->EnumEyeDevice(0x10);
    EXPECT_LT(duration_cast<milliseconds>(steady_clock::now() - t0).count(), 500);
    EXPECT_EQ(e->GetAllDeviceInfo(nullptr, 0), 0);
}

// A card whose network does not hold the sensors, so no ARP entry is tried.
SQxNetCardInfo OtherCard(uint32_t index) {
    SQxNetCardInfo c{};
    c.nIfIndex = index;
    _qxstrcpy(c.szName, sizeof(c.szName), "none0");
    const uint8_t ip[4] = {10, 0, 0, 1}, mask[4] = {255, 255, 255, 0};
    std::memcpy(c.byIP, ip, 4);
    std::memcpy(c.byMask, mask, 4);
    return c;
}

std::vector<uint8_t> Reply(const char* ip) {
    qxsim::DeviceIdentity id;
    qxsim::ParseIp(ip, id.ip);
    id.deviceId = std::string("ID-") + ip;
    qxsim::Bytes info = qxsim::BuildDeviceInfoPayload(id);
    return qxsim::BuildUdpReply(reinterpret_cast<const uint8_t*>(id.serial), 2, 0, info.data(), info.size(), true);
}

TEST(Discovery, RepliesAreCheckedAgainstTheirSender) {
    auto pool = MakePool();
    auto e = MakeEnum(pool.get());
    IQxUDPTransferNotify::SQxHostInfo host{};
    IQxUDPTransferNotify::SQxReplyMsg msg{};
    auto r = Reply("127.25.30.1");
    _qxstrcpy(host.szIP, sizeof(host.szIP), "127.25.30.9");  // claims another address
    CLinkLog log;
    e->OnReceiveMsg(r.data(), int(r.size()), host, OtherCard(1), msg);
    EXPECT_EQ(e->GetAllDeviceInfo(nullptr, 0), 0);
    EXPECT_EQ(log.Count("Ignored"), 1);
    // Truncated replies are refused, whatever length they claim.
    _qxstrcpy(host.szIP, sizeof(host.szIP), "127.25.30.1");
    for (size_t n : {0ul, 35ul, 36ul, 100ul, r.size() - 3}) e->OnReceiveMsg(r.data(), int(n), host, OtherCard(1), msg);
    EXPECT_EQ(e->GetAllDeviceInfo(nullptr, 0), 0);
    // The same sensor answering on two cards is listed once, with the first card.
    e->OnReceiveMsg(r.data(), int(r.size()), host, OtherCard(1), msg);
    e->OnReceiveMsg(r.data(), int(r.size()), host, OtherCard(2), msg);
    std::vector<SQxLvEyeDeviceInfoEx> found;
    e->GetAllDeviceInfo(found);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].sNetCard.nIfIndex, 1u);
    EXPECT_STREQ(found[0].szDeviceID, "ID-127.25.30.1");
}

// A listed address whose sensor announces another address is refused: the
// entry would open the announced host, which nobody listed.
TEST(Discovery, DeviceListEntryAnnouncingAnotherAddressIsRefused) {
    struct SCase {
        const char* announced;  // "" for its own address
        size_t found;
    };
    for (const SCase& c : {SCase{"", 1}, SCase{"127.88.1.99", 0}}) {
        SCOPED_TRACE(c.announced);
        qxsim::SimConfig cfg;
        cfg.ip = "127.88.1.1";
        cfg.rate = 0;
        cfg.announcedIp = c.announced;
        qxsim::SimSensor sim(cfg);
        ASSERT_TRUE(sim.Start());
        CTempDir dir;
        std::string path = dir.Write("DeviceList.ini", "[Global]\nDeviceCount=1\nDevice0=127.88.1.1\n");
        auto pool = MakePool();
        auto e = MakeEnum(pool.get());
        e->SetSettingsSource([&] { return CQxXilinxEyeDeviceEnumrator::SQxSearchSettings{path, {}}; });
        CLinkLog log;
        EXPECT_EQ(e->EnumEyeDevice(0x10), 0);
        std::vector<SQxLvEyeDeviceInfoEx> found;
        e->GetAllDeviceInfo(found);
        ASSERT_EQ(found.size(), c.found);
        if (c.found) {
            EXPECT_STREQ(found[0].szEthIP, "127.88.1.1");
        }
        EXPECT_EQ(log.Count("Announces 127.88.1.99, Refused"), c.found ? 0 : 1);
    }
}

// The key table and one search's list stay bounded however many device ids
// answer; a device seen again keeps its key, the one seen longest ago is
// forgotten first.
TEST(Discovery, KeyTableAndFoundListAreBounded) {
    auto pool = MakePool();
    auto e = MakeEnum(pool.get());
    IQxUDPTransferNotify::SQxHostInfo host{};
    IQxUDPTransferNotify::SQxReplyMsg msg{};
    auto answer = [&](uint32_t n) {
        char ip[16];
        std::snprintf(ip, sizeof ip, "127.88.%u.%u", 2 + n / 250, 1 + n % 250);
        _qxstrcpy(host.szIP, sizeof(host.szIP), ip);
        auto r = Reply(ip);
        e->OnReceiveMsg(r.data(), int(r.size()), host, OtherCard(1), msg);
        return std::string(ip);
    };
    auto keyOf = [&](const std::string& ip) {
        std::vector<SQxLvEyeDeviceInfoEx> found;
        e->GetAllDeviceInfo(found);
        for (auto& r : found)
            if (ip == r.szEthIP) return std::string(r.szKey);
        return std::string();
    };
    CLinkLog log;
    const std::string first = answer(0), second = answer(1);
    const std::string firstKey = keyOf(first), secondKey = keyOf(second);
    ASSERT_FALSE(firstKey.empty());
    const uint32_t cap = uint32_t(CQxXilinxEyeDeviceEnumrator::kMaxKeys);
    for (uint32_t n = 2; n < cap + 10; ++n) {
        if (n % 100 == 0) answer(1);  // the second device keeps answering
        answer(n);
    }
    EXPECT_EQ(e->GetAllDeviceInfo(nullptr, 0), int(cap));
    EXPECT_EQ(log.Count("Refusing More"), 1);
    e->EnumEyeDevice(0);  // a new search
    answer(0);
    answer(1);
    EXPECT_NE(keyOf(first), firstKey);
    EXPECT_EQ(keyOf(second), secondKey);
}

}  // namespace
