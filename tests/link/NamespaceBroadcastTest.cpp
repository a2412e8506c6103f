// Discovery by real UDP broadcast and re-addressing, between two network
// namespaces joined by a veth pair that the test creates and removes.
// Needs root; skipped otherwise.
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <cstdlib>
#include <future>

#include "LinkTestUtil.h"
#include "common/QxTestNamespace.h"
#include "link/QxXilinxDeviceEnumrator.h"
#include "link/QxXilinxEyeEthConfig.h"

namespace {

using qxtest::CNamespacePair;

TEST(NamespaceBroadcast, FindsAndReaddressesASensorByBroadcast) {
    // Root alone is not enough: inside a user namespace "ip netns add" cannot
    // mount /run/netns, so try one first.
    if (!qxtest::CanCreateNamespaces()) GTEST_SKIP() << "needs root and ip(8) to create network namespaces";
    CNamespacePair ns;
    ASSERT_TRUE(ns.Ok()) << "could not create the namespaces";
    std::unique_ptr<qxsim::SimSensor> sim = ns.StartSensor();
    ASSERT_TRUE(sim);
    auto pool = MakePool();
    ns.In(ns.host, [&](bool entered) {
        EXPECT_TRUE(entered);
        CQxRef<CQxXilinxEyeDeviceEnumrator> e;
        CQxXilinxEyeDeviceEnumrator::CreateInstance(nullptr, pool.get(), e.put());
        e->SetSettingsSource([] { return CQxXilinxEyeDeviceEnumrator::SQxSearchSettings{}; });
        CLinkLog log;
        e->EnumEyeDevice(0x10);
        EXPECT_EQ(log.Count("BroadCast IP 255.255.255.255"), 1);  // bound to the card as root
        std::vector<SQxLvEyeDeviceInfoEx> found;
        e->GetAllDeviceInfo(found);
        EXPECT_EQ(found.size(), 1u);
        if (found.size() != 1) return 0;
        const SQxLvEyeDeviceInfoEx rec = found[0];
        EXPECT_STREQ(rec.szEthIP, "10.213.7.2");
        EXPECT_STREQ(rec.szHostIP, "10.213.7.1");
        EXPECT_EQ(std::string(rec.szDeviceID), sim->Identity().deviceId);
        EXPECT_EQ(std::string(rec.sNetCard.szName).rfind("qxva", 0), 0u);
        EXPECT_STREQ(rec.szEthMAC, "02:51:58:d5:07:02");
        // The reply added a neighbour entry, never a permanent one.
        EXPECT_TRUE(qxtest::Shell("ip neigh show 10.213.7.2 | grep -q 02:51:58:d5:07:02"));
        EXPECT_FALSE(qxtest::Shell("ip neigh show 10.213.7.2 | grep -q PERMANENT"));
        // Looking for it by key and address.
        SQxLvEyeDeviceInfoEx again{};
        EXPECT_TRUE(e->SearchDeviceInfo(rec.szKey, rec.szEthIP, again));
        EXPECT_STREQ(again.szKey, rec.szKey);

        CQxRef<CQxXilinxDeviceEthConfig> cfg;
        EXPECT_TRUE(CQxXilinxDeviceEthConfig::CreateInstance(pool.get(), cfg.put()));
        const uint8_t ip[4] = {10, 213, 7, 50}, mask[4] = {255, 255, 255, 0}, gw[4] = {10, 213, 7, 1};
        auto t0 = std::chrono::steady_clock::now();
        EXPECT_EQ(cfg->ConfigEthernetEye(rec, ip, mask, gw), 0);
        EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count(),
                  1000);
        qxsim::IpSettings now = sim->AddressSettings();
        EXPECT_EQ(std::memcmp(now.addr, ip, 4), 0);
        EXPECT_EQ(std::memcmp(now.gateway, gw, 4), 0);
        // The query answers with the report that precedes the confirmation.
        uint32_t type = 0;
        uint8_t qip[4] = {}, qmask[4] = {}, qgw[4] = {};
        EXPECT_EQ(cfg->QueryEthernetEyeInfo(rec, &type, qip, qmask, qgw), 0);
        EXPECT_EQ(std::memcmp(qip, ip, 4), 0);
        EXPECT_EQ(std::memcmp(qmask, mask, 4), 0);
        EXPECT_EQ(cfg->ChangeEthernetIPType(rec, 2), 0);
        EXPECT_EQ(sim->AddressSettings().type, 2u);
        // Refused before anything is sent.
        const uint8_t zero[4] = {0, 0, 0, 0};
        EXPECT_EQ(cfg->ConfigEthernetEye(rec, ip, zero, gw), keErrorCode_InvalidNetMask);
        // A sensor that stays silent: the exchange times out.
        sim->SetFault(qxsim::kUdpCommand | 1, qxsim::kAnyAddress, qxsim::Fault{});
        EXPECT_EQ(cfg->ChangeEthernetIPType(rec, 1), keErrorCode_NetTimeout);
        return 0;
    });
}

}  // namespace
