// Address utilities as tables, and the card listing of this host.
#include "LinkTestUtil.h"
#include "link/QxNetWorkUtils.h"

namespace N = QxNetWorkUtils;

namespace {

// Each part is kept modulo 256, so 300 becomes 300 - 256 = 44, and absent parts become 0, even for
// empty text. A fifth part, a letter or a minus sign is refused.
TEST(NetworkUtils, IPTextToBytes) {
    struct SCase {
        const char* text;
        bool ok;
        uint8_t ip[4];
    } cases[] = {
        {"192.168.1.10", true, {192, 168, 1, 10}},
        {"192.168.1.300", true, {192, 168, 1, 44}},
        {"10.1", true, {10, 1, 0, 0}},
        {"", true, {0, 0, 0, 0}},
        {"1.2.3.4.5", false, {}},
        {"1.2.a.4", false, {}},
        {"1.2.3.-4", false, {}},
    };
    for (auto& c : cases) {
        // Filled with 9 so that a part the function leaves unwritten cannot pass for the expected
        // 0.
        uint8_t ip[4] = {9, 9, 9, 9};
        EXPECT_EQ(N::IPString2Byte(c.text, ip), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(std::memcmp(ip, c.ip, 4), 0) << c.text;
        }
    }
    uint8_t ip[4];
    EXPECT_FALSE(N::IPString2Byte(nullptr, ip));
    char text[16];
    const uint8_t b[4] = {255, 0, 10, 1};
    N::IPByte2String(b, text);
    EXPECT_STREQ(text, "255.0.10.1");
}

// Only six pairs of hex digits joined by colons are accepted, in either letter case. The way back
// writes lower case, so mixed-case text does not return unchanged.
TEST(NetworkUtils, MACTextToBytes) {
    struct SCase {
        const char* text;
        bool ok;
    } cases[] = {{"00:11:22:33:44:55", true},  {"aA:bB:cC:dD:eE:fF", true},  {"00:11:22:33:44:5", false},
                 {"00-11-22-33-44-55", false}, {"00:11:22:33:44:5g", false}, {"00:11:22:33:44:555", false}};
    for (auto& c : cases) {
        uint8_t mac[6];
        EXPECT_EQ(N::MACString2Byte(c.text, mac), c.ok) << c.text;
    }
    uint8_t mac[6];
    ASSERT_TRUE(N::MACString2Byte("aA:bB:cC:dD:eE:fF", mac));
    char text[18];
    N::MACByte2String(mac, text);
    EXPECT_STREQ(text, "aa:bb:cc:dd:ee:ff");
}

// The network address keeps the bits under the mask, 20 & 0 = 0 in the last byte. The broadcast
// address sets the bits outside it, 20 | 255 = 255.
TEST(NetworkUtils, NetworkAndBroadcastAddresses) {
    const uint8_t ip[4] = {192, 168, 1, 20}, mask[4] = {255, 255, 255, 0};
    uint8_t net[4], bc[4];
    N::CalcNetworkAddress(ip, mask, net);
    N::CalcBroadCastIP(ip, mask, bc);
    EXPECT_EQ(std::vector<uint8_t>(net, net + 4), (std::vector<uint8_t>{192, 168, 1, 0}));
    EXPECT_EQ(std::vector<uint8_t>(bc, bc + 4), (std::vector<uint8_t>{192, 168, 1, 255}));
}

TEST(NetworkUtils, AddressSettingsChecks) {
    struct SCase {
        uint8_t ip[4], mask[4], gw[4];
        int code;
    } cases[] = {
        {{192, 168, 1, 10}, {255, 255, 255, 0}, {192, 168, 1, 1}, 0},
        {{192, 168, 1, 10}, {0, 255, 255, 255}, {192, 168, 1, 1}, keErrorCode_InvalidNetMask},
        {{192, 168, 1, 10}, {0, 0, 0, 0}, {192, 168, 1, 1}, keErrorCode_InvalidNetMask},
        {{192, 168, 1, 0}, {255, 255, 255, 0}, {192, 168, 1, 1}, keErrorCode_InvalidIPAddress},
        {{192, 168, 1, 255}, {255, 255, 255, 0}, {192, 168, 1, 1}, keErrorCode_InvalidIPAddress},
        {{127, 0, 0, 1}, {255, 0, 0, 0}, {127, 0, 0, 2}, keErrorCode_InvalidIPAddress},
        {{192, 168, 1, 10}, {255, 255, 255, 0}, {192, 168, 1, 255}, keErrorCode_InvalidGateway},
        {{192, 168, 1, 10}, {255, 255, 255, 0}, {192, 168, 1, 0}, keErrorCode_InvalidGateway},
        {{192, 168, 1, 10}, {255, 255, 255, 0}, {255, 255, 255, 255}, keErrorCode_InvalidGateway},
    };
    for (auto& c : cases) {
        // Starts at 1, so the accepted case passes only if the function writes 0 itself.
        int code = 1;
        EXPECT_EQ(N::IsValidEthernetInfo(c.ip, c.mask, c.gw, &code), c.code == 0);
        EXPECT_EQ(code, c.code) << int(c.ip[3]) << " " << int(c.mask[0]) << " " << int(c.gw[3]);
    }
}

TEST(NetworkUtils, ListsTheLoopbackCard) {
    std::vector<SQxNetCardInfo> cards;
    ASSERT_TRUE(N::QueryAllNetworkInfo(cards));
    ASSERT_LE(cards.size(), 16u);
    bool lo = false;
    for (auto& c : cards)
        if (c.byIP[0] == 127 && c.byIP[3] == 1) {
            // The card is recognised by its address, so its name can be checked as a result. The
            // flag makes the test fail when no card matched and the checks in the loop never ran.
            lo = true;
            EXPECT_STREQ(c.szName, "lo");
            EXPECT_EQ(c.byMask[0], 255);
            EXPECT_GT(c.nIfIndex, 0u);
            EXPECT_EQ(c.nCheckValue, 0u);  // loopback has no link speed
        }
    EXPECT_TRUE(lo);
}

// The checksum bytes are zero while the sum is formed. Read low byte first, 0x0008 + 0x1234 =
// 0x123C, whose complement is 0xEDC3.
TEST(NetworkUtils, InternetChecksumOfAnEchoRequest) {
    uint8_t req[8] = {8, 0, 0, 0, 0x34, 0x12, 0, 0};
    uint16_t ck = N::InternetChecksum(req, 8);
    // Stored low byte first as C3 ED. Summing again gives 0x123C + 0xEDC3 = 0xFFFF, whose
    // complement is the 0 expected below.
    req[2] = uint8_t(ck), req[3] = uint8_t(ck >> 8);
    EXPECT_EQ(N::InternetChecksum(req, 8), 0);
}

}  // namespace
