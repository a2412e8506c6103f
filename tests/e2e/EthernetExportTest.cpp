// The Ethernet configuration family through the public header against a
// simulated sensor (127.62.3.0/24 belongs to this file). The simulated
// sensors do not take filtered searches, so QxLv_ConfigEthernetInfoEx goes
// over the sensor's own TCP connection, which works on loopback.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>

#include "E2EUtil.h"
#include "QxLvDetect.h"
#include "sim/QxSimSensor.h"

namespace {

// Starts a simulator on a free address, lists it in DeviceList.ini and keeps what the search found
// in info. ip holds the same address as four bytes, for comparison with the binary fields.
class EthernetExport : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running.
        ASSERT_FALSE(work.path.empty());
        qxsim::SimConfig cfg;
        cfg.rate = 0;
        for (uint32_t n = uint32_t(getpid()) % 240; !sim; n = (n + 11) % 250) {
            cfg.ip = "127.62.3." + std::to_string(n + 1);
            sim = std::make_unique<qxsim::SimSensor>(cfg);
            if (!sim->Start()) sim.reset();
        }
        // Written only now because the loop above settles the address, and before the search,
        // which is to find the sensor through this list.
        FILE* f = fopen("DeviceList.ini", "w");
        ASSERT_NE(f, nullptr);
        fprintf(f, "[Global]\nDeviceCount=1\nDevice0=%s\n", cfg.ip.c_str());
        fclose(f);
        SQxLvNubraInfo found[8]{};
        qxe2e::InitAndFind(1, found);
        info = found[0];
        sscanf(cfg.ip.c_str(), "%hhu.%hhu.%hhu.%hhu", &ip[0], &ip[1], &ip[2], &ip[3]);
    }
    void TearDown() override {
        QxLv_Destroy();
        if (sim) sim->Stop();
    }

    qxtest::CQxWorkDir work{"qxlv-ethernet"};
    std::unique_ptr<qxsim::SimSensor> sim;
    SQxLvNubraInfo info{};
    uint8_t ip[4] = {};
};

TEST_F(EthernetExport, ConfigInfoOfTheSearch) {
    SQxLvEthernetConfigInfo cfg;
    // The fill pattern shows which fields the call writes: bySupportUDPFilter could not be 0 below
    // if it were left alone.
    memset(&cfg, 0x55, sizeof cfg);
    EXPECT_EQ(QxLv_GetEthernetEyeConfigInfo(&info, nullptr), keErrorCode_NullParam);
    EXPECT_EQ(QxLv_GetEthernetEyeConfigInfo(nullptr, &cfg), keErrorCode_NullParam);
    ASSERT_EQ(QxLv_GetEthernetEyeConfigInfo(&info, &cfg), 0);
    EXPECT_EQ(0, memcmp(cfg.byIP, ip, 4));
    uint8_t mac[6];
    ASSERT_EQ(sscanf(info.szMAC, "%hhx:%hhx:%hhx:%hhx:%hhx:%hhx", &mac[0], &mac[1], &mac[2], &mac[3], &mac[4], &mac[5]),
              6);
    EXPECT_EQ(0, memcmp(cfg.byMAC, mac, 6));
    EXPECT_EQ(cfg.bySupportUDPFilter, 0);
    SQxLvNubraInfo unknown = info;
    // Only the key differs from the record found, so the lookup must depend on it and not on the
    // address or MAC.
    snprintf(unknown.szKey, sizeof unknown.szKey, "no such key");
    EXPECT_NE(QxLv_GetEthernetEyeConfigInfo(&unknown, &cfg), 0);
}

// Re-addressing over the sensor's own connection, once with the caller's
// device open (it stays open and usable) and once without.
TEST_F(EthernetExport, ReaddressedOverItsOwnConnection) {
    // The address itself is kept and only mask and gateway change, so the sensor stays reachable
    // under the address the open handle uses.
    const uint8_t mask[4] = {255, 255, 0, 0}, gateway[4] = {ip[0], ip[1], 0, 1};
    int err = 0;
    void* handle = QxLv_OpenDevice(&info, nullptr, &err);
    ASSERT_NE(handle, nullptr) << err;
    EXPECT_EQ(QxLv_ConfigEthernetInfoEx(&info, QXLV_ETHERNET_IP_STATIC, ip, mask, gateway), 0);
    qxsim::IpSettings now = sim->AddressSettings();
    EXPECT_EQ(0, memcmp(now.mask, mask, 4));
    EXPECT_EQ(0, memcmp(now.gateway, gateway, 4));
    int code = 1;
    // Serves as a probe of the handle: code starts at 1 and becomes 0 only if the call still
    // accepts the device.
    QxLv_IsCapturing(handle, &code);
    EXPECT_EQ(code, 0) << "the caller's device was closed";
    EXPECT_EQ(QxLv_CloseDevice(handle), 0);

    // Another address type: no ping, the type goes to the sensor.
    EXPECT_EQ(QxLv_ConfigEthernetInfoEx(&info, 2, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(sim->AddressSettings().type, 2u);
    // Null pointers are accepted for type 2 above, but a static configuration needs the address.
    EXPECT_EQ(QxLv_ConfigEthernetInfoEx(&info, QXLV_ETHERNET_IP_STATIC, nullptr, mask, gateway), keErrorCode_NullParam);
}

// A null device is reported as keErrorCode_NullHandle, a null argument beside a valid device as
// keErrorCode_NullParam.
TEST_F(EthernetExport, GuardsBindAndPlatformCheck) {
    const uint8_t mask[4] = {255, 0, 0, 0}, gateway[4] = {127, 0, 0, 1};
    EXPECT_EQ(QxLv_ConfigEthernetInfo(nullptr, ip, mask, gateway), keErrorCode_NullHandle);
    EXPECT_EQ(QxLv_ConfigEthernetInfo(&info, ip, nullptr, gateway), keErrorCode_NullParam);
    EXPECT_EQ(QxLv_ConfigEthernetEyeConfigInfo(&info, nullptr), keErrorCode_NullParam);
    EXPECT_EQ(QxLv_ChangeEthernetIPType(nullptr, 1), keErrorCode_NullHandle);
    EXPECT_EQ(QxLv_QueryEthernetInfo(nullptr, nullptr, nullptr, nullptr, nullptr), keErrorCode_NullHandle);
    EXPECT_EQ(QxLv_BindEthernetEye(&info), keErrorCode_NotSupported);
    EXPECT_EQ(QxLv_UnBindEthernetEye(&info), keErrorCode_NotSupported);

    EXPECT_EQ(QxLv_CheckPlatform(nullptr), keErrorCode_NullParam);
    SQxLvPlatformCheckResult r;
    // Filled with a pattern so that the zero counts and null pointers expected below must have
    // been written by the call.
    memset(&r, 0x77, sizeof r);
    const int ok = QxLv_CheckPlatform(&r);
    // The result is 1 exactly when no flag is set; a lone flag of 16 already gives 0.
    EXPECT_EQ(ok, r.nFlags == 0 ? 1 : 0);
    EXPECT_EQ(r.nFlags & ~uint32_t(2 | 4 | 8 | 16 | 32), 0u);
    EXPECT_EQ(r.nIPConflictCount, 0u);
    EXPECT_EQ(r.pIPConflict, nullptr);
    // A list pointer is null exactly when its count is 0, so a caller can test either.
    EXPECT_EQ(r.nSameMACCount == 0, r.pSameMAC == nullptr);
    EXPECT_EQ(r.nNetCardCount == 0, r.pNetCards == nullptr);
    // Flag 16 follows the effective user: set for root, clear for others. Run as root, the check
    // therefore returns 0.
    EXPECT_EQ((r.nFlags & 16) != 0, geteuid() == 0);
}

TEST(EthernetExportGuards, BeforeInit) {
    SQxLvNubraInfo i{};
    SQxLvEthernetConfigInfo c{};
    SQxLvPlatformCheckResult r{};
    EXPECT_EQ(QxLv_GetEthernetEyeConfigInfo(&i, &c), keErrorCode_NotInitialized);
    EXPECT_EQ(QxLv_ConfigEthernetInfoEx(&i, 2, nullptr, nullptr, nullptr), keErrorCode_NotInitialized);
    EXPECT_EQ(QxLv_CheckPlatform(&r), keErrorCode_NotInitialized);
    // The null device shows the order of the checks: the missing initialization is reported before
    // the argument is looked at.
    EXPECT_EQ(QxLv_BindEthernetEye(nullptr), keErrorCode_NotInitialized);
}

}  // namespace
