// A sensor found by a real broadcast search and re-addressed through the
// public header, between two network namespaces the test creates (see
// common/QxTestNamespace.h). Needs root; skipped otherwise.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "QxLvDetect.h"
#include "common/QxTestFiles.h"
#include "common/QxTestNamespace.h"
#include "sim/QxSimSensor.h"

namespace {

// The simulator runs on one side of the pair and the library calls on the other, so search and
// re-addressing cross a real link instead of loopback.
TEST(EthernetNamespace, SensorFoundByBroadcastIsReaddressed) {
    if (!qxtest::CanCreateNamespaces()) GTEST_SKIP() << "needs root and ip(8) to create network namespaces";
    qxtest::CNamespacePair ns;
    ASSERT_TRUE(ns.Ok()) << "could not create the namespaces";
    std::unique_ptr<qxsim::SimSensor> sim = ns.StartSensor();
    ASSERT_TRUE(sim);
    qxtest::CQxWorkDir work{"qxlv-ethns"};  // no DeviceList.ini: the search broadcasts
    // The checks inside are EXPECT only: ASSERT needs a function returning void, and leaving early
    // would skip QxLv_Destroy.
    ns.In(ns.host, [&](bool entered) {
        EXPECT_TRUE(entered);
        int init = 0;
        EXPECT_EQ(QxLv_Init(&init), 0);
        EXPECT_EQ(QxLv_ResearchDevice(QXLV_SEARCH_LUMOTRIX), 0);
        SQxLvNubraInfo found[4]{};
        // Capacity of found on the way in, number of sensors on the way out.
        int count = 4;
        EXPECT_EQ(QxLv_GetNubraDeviceInfo(found, &count), 0);
        EXPECT_EQ(count, 1);
        // Guards found[0], which is an empty record if the search found nothing.
        if (count == 1) {
            const uint8_t ip[4] = {10, 213, 7, 50}, mask[4] = {255, 255, 255, 0}, gw[4] = {10, 213, 7, 1};
            EXPECT_EQ(QxLv_ConfigEthernetInfo(&found[0], ip, mask, gw), 0);
            qxsim::IpSettings now = sim->AddressSettings();
            EXPECT_EQ(std::memcmp(now.addr, ip, 4), 0);
            EXPECT_EQ(std::memcmp(now.gateway, gw, 4), 0);
            uint32_t type = 0;
            uint8_t qip[4] = {}, qmask[4] = {}, qgw[4] = {};
            // Reads the settings back through the library, after the simulator's own state was
            // checked directly.
            EXPECT_EQ(QxLv_QueryEthernetInfo(&found[0], &type, qip, qmask, qgw), 0);
            EXPECT_EQ(std::memcmp(qip, ip, 4), 0);
            EXPECT_EQ(std::memcmp(qmask, mask, 4), 0);
            EXPECT_EQ(QxLv_ChangeEthernetIPType(&found[0], 2), 0);
            EXPECT_EQ(sim->AddressSettings().type, 2u);
        }
        // Shuts the library down inside the namespace in which it was initialized.
        QxLv_Destroy();
        return 0;
    });
}

}  // namespace
