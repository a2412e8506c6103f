// The UDP transfer on the loopback card.
#include <chrono>

#include "LinkTestUtil.h"
#include "common/QxTestWait.h"
#include "link/QxNetWorkUtils.h"
#include "link/QxUDPTransfer.h"

using namespace std::chrono;

namespace {

// Keeps the last datagram's details for the test, which reads them from another thread.
class CUdpNotify : public IQxUDPTransferNotify {
public:
    void OnReceiveMsg(const uint8_t*, int length, const SQxHostInfo& host, const SQxNetCardInfo& card,
                      SQxReplyMsg& reply) override {
        m_nLength = length;
        m_sender = host.szIP;
        m_card = card.szName;
        // The OR is 0 only if all three words are 0. The member starts at 1, so a callback that
        // never ran cannot pass.
        m_nReplyWords = reply.nWords[0] | reply.nWords[1] | reply.nWords[2];
        // Incremented last: a test that has seen the new count also sees the plain members written
        // before it.
        ++m_nCalls;
    }
    std::atomic<int> m_nCalls{0}, m_nLength{0};
    uint64_t m_nReplyWords = 1;
    std::string m_sender, m_card;
};

// Gives a zeroed record when no card has a 127 address.
SQxNetCardInfo Loopback() {
    std::vector<SQxNetCardInfo> cards;
    QxNetWorkUtils::QueryAllNetworkInfo(cards);
    for (auto& c : cards)
        if (c.byIP[0] == 127) return c;
    return {};
}

// Connecting works without options, but sending needs a remote port, and the options can be set
// only after DisConnect.
TEST(UdpTransfer, OptionsOnlyWhileClosedAndNoPortNoSend) {
    CQxRef<IQxUDPTransfer> t;
    ASSERT_TRUE(QxCreateUDPTransfer(IQxUDPTransfer::keUDPType_Broadcast, t.put()));
    CUdpNotify n;
    ASSERT_TRUE(t->Connect(&n));
    const uint8_t b[1] = {1};
    EXPECT_FALSE(t->SendData("127.0.0.1", b, 1));  // no remote port yet
    EXPECT_FALSE(t->SetOption(Loopback(), 6789, 0));
    EXPECT_TRUE(t->DisConnect());
    EXPECT_TRUE(t->SetOption(Loopback(), 6789, IQxUDPTransfer::kSendOnly));
    EXPECT_FALSE(t->SendData("not an address", b, 1));
}

TEST(UdpTransfer, DatagramsAreDeliveredCutTo1500Bytes) {
    // A peer on loopback learns the transfer's port from its first datagram.
    int peer = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    // The port stays 0, so bind picks a free one and getsockname reads it back for SetOption.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    inet_pton(AF_INET, "127.25.40.1", &a.sin_addr);
    ASSERT_EQ(::bind(peer, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t len = sizeof a;
    getsockname(peer, reinterpret_cast<sockaddr*>(&a), &len);
    CQxRef<IQxUDPTransfer> t;
    ASSERT_TRUE(QxCreateUDPTransfer(IQxUDPTransfer::keUDPType_Broadcast, t.put()));
    // Must precede Connect, since an open transfer refuses options.
    ASSERT_TRUE(t->SetOption(Loopback(), ntohs(a.sin_port), 0));
    CUdpNotify n;
    ASSERT_TRUE(t->Connect(&n));
    const uint8_t hello[5] = {'h', 'e', 'l', 'l', 'o'};
    ASSERT_TRUE(t->SendData("127.25.40.1", hello, 5));
    sockaddr_in from{};
    socklen_t fl = sizeof from;
    uint8_t buf[16];
    // Fills in the transfer's own address and port, the target of the datagrams sent back below.
    ASSERT_EQ(::recvfrom(peer, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &fl), 5);
    // One datagram of 2000 bytes must give one call with length 1500; the remaining 500 bytes must
    // not arrive as a second message.
    std::vector<uint8_t> big(2000, 0x77);
    ASSERT_EQ(::sendto(peer, big.data(), big.size(), 0, reinterpret_cast<sockaddr*>(&from), fl), 2000);
    qxtest::WaitUntil([&] { return n.m_nCalls != 0; }, 2000, 2);
    ASSERT_EQ(n.m_nCalls.load(), 1);
    EXPECT_EQ(n.m_nLength.load(), 1500);
    EXPECT_EQ(n.m_sender, "127.25.40.1");
    EXPECT_EQ(n.m_card, "lo");
    EXPECT_EQ(n.m_nReplyWords, 0u);
    t->ResetNetCardInfo();  // parks and reopens
    // Sent to the address learned before the reset, so it arrives only if the reopened transfer
    // has kept its local port.
    ASSERT_EQ(::sendto(peer, big.data(), 10, 0, reinterpret_cast<sockaddr*>(&from), fl), 10);
    qxtest::WaitUntil([&] { return n.m_nCalls >= 2; }, 2000, 2);
    EXPECT_EQ(n.m_nCalls.load(), 2);
    t->DisConnect();
    ::close(peer);
}

}  // namespace
