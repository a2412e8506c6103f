// The TCP server accepting framed and raw connections on loopback.
#include <chrono>

#include "LinkTestUtil.h"
#include "common/QxTestWait.h"
#include "kernel/QxClock.h"
#include "link/QxTCPServer.h"

using namespace std::chrono;

namespace {

// Records what the server reports. The callbacks come from the server's threads while the test
// reads the results, hence the mutex around the blocks and the atomics for the rest.
class CServerNotify : public IQxTCPServerNotify {
public:
    void OnReceiveData(int, IQxMemBlock* block) override {
        SQxLockMemory mem;
        ASSERT_TRUE(block->LockMemory(mem));
        std::lock_guard<std::mutex> lk(m_mutex);
        // The bytes are copied while the block is locked, so the test can compare them after the
        // block has been unlocked.
        m_blocks.emplace_back(mem.data, mem.data + mem.size);
        block->UnLockMemory();
    }
    bool OnAcceptClient(const char*) override { return accept; }
    bool OnClientConnected(int socket, const char*) override {
        m_nLastSocket = socket;
        return false;
    }
    // Adds up the reasons instead of counting calls: a total of 1 checks the reason, and another
    // break with a positive reason would change it.
    void OnSocketBroken(int, int reason) override { m_nBroken += reason; }
    size_t Count() {
        std::lock_guard<std::mutex> lk(m_mutex);
        return m_blocks.size();
    }
    // Waits for at least n blocks. Tests then index m_blocks without the lock, which requires that
    // no further message is on its way.
    bool Wait(size_t n, int ms = 2000) {
        return qxtest::WaitUntil([&] { return Count() >= n; }, ms, 2);
    }
    std::mutex m_mutex;
    std::vector<std::vector<uint8_t>> m_blocks;
    std::atomic<bool> accept{true};
    std::atomic<int> m_nLastSocket{-1};
    std::atomic<int> m_nBroken{0};
};

// Success means only that the kernel completed the connection; the server may not have accepted it
// yet. The caller closes the descriptor, and -1 reports failure.
int ConnectTo(uint32_t port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The pieces must not add up to more than the size of b. The pause makes it likely that the server
// reads each piece separately.
void SendPieces(int fd, const std::vector<uint8_t>& b, std::vector<size_t> pieces) {
    size_t pos = 0;
    for (size_t p : pieces) {
        ::send(fd, b.data() + pos, p, MSG_NOSIGNAL);
        pos += p;
        std::this_thread::sleep_for(milliseconds(20));
    }
}

class TcpServer : public ::testing::Test {
protected:
    void Start(bool framed) {
        ASSERT_TRUE(QxCreateTCPServer(pool.get(), server.put()));
        if (framed) {
            SQxProtocolInfo p;
            // The length word sits at byte 4, is 4 bytes wide and counts the whole frame, as Frame
            // writes it.
            QxMakeProtocolInfo(p, "QXEB", "QXEE", 4, 4, true, false);
            server->SetRecvProtocol(p);
        }
        ASSERT_EQ(server->StartServer(0, &notify), 0);
        EXPECT_EQ(server->StartServer(0, &notify), 0);  // second start opens nothing
        // Port 0 leaves the choice to the system, so the real port is known only after the start.
        port = static_cast<CQxTCPServer*>(server.get())->GetPort();
        ASSERT_NE(port, 0u);
    }
    // Members are destroyed in reverse order, so the server goes before the notify object it calls
    // and the pool it was given. Keep it declared after both.
    CQxRef<IQxRandomMemBlockPool> pool = MakePool();
    CServerNotify notify;
    CQxRef<IQxTCPServer> server;
    uint32_t port = 0;
};

TEST_F(TcpServer, FramedMessageInPiecesIsDeliveredOnce) {
    Start(true);
    int fd = ConnectTo(port);
    ASSERT_GE(fd, 0);
    auto msg = Frame(1, 2, 3, std::vector<uint8_t>(16, 0x44));
    ASSERT_EQ(msg.size(), 40u);
    std::vector<uint8_t> two = {'n', 'o', 'i'};  // garbage before the head is skipped
    two.insert(two.end(), msg.begin(), msg.end());
    // The first piece ends inside the head: three garbage bytes and QXE. The next 30 bytes
    // complete the head and the last 7 the frame, 43 = 3 + 40 in all.
    SendPieces(fd, two, {3 + 3, 30, 7});
    ASSERT_TRUE(notify.Wait(1));
    EXPECT_EQ(notify.m_blocks[0], msg);
    EXPECT_EQ(server->QueryClientCount(), 1);
    // The server can answer this client.
    EXPECT_EQ(server->SendData(notify.m_nLastSocket, msg.data(), int(msg.size())), 1);
    uint8_t back[40];
    EXPECT_EQ(::recv(fd, back, sizeof back, MSG_WAITALL), 40);
    EXPECT_EQ(server->SendData(notify.m_nLastSocket, msg.data(), 0), 0);
    EXPECT_EQ(server->SendData(12345, msg.data(), 4), 0);  // not a client of the server
    ::close(fd);
    // The server notices the close on its own thread, so the test has to wait for the callback.
    qxtest::WaitUntil([&] { return notify.m_nBroken != 0; }, 2000, 5);
    EXPECT_EQ(notify.m_nBroken.load(), 1);
}

// Here the length word, at byte 16, counts only the payload. A server given no protocol passes on
// the bytes as they were read.
TEST_F(TcpServer, PayloadLengthModeAndRawMode) {
    ASSERT_TRUE(QxCreateTCPServer(pool.get(), server.put()));
    SQxProtocolInfo p;
    QxMakeProtocolInfo(p, "cmds", "cmde", 16, 4, false, false);
    server->SetRecvProtocol(p);
    ASSERT_EQ(server->StartServer(0, &notify), 0);
    port = static_cast<CQxTCPServer*>(server.get())->GetPort();
    int fd = ConnectTo(port);
    std::vector<uint8_t> msg = {'c', 'm', 'd', 's'};
    msg.resize(16, 0);
    // Payload length 10 makes a message of 16 + 4 + 10 + 4 = 34 bytes, the last 4 being the tail.
    auto l = U32Bytes(10);
    msg.insert(msg.end(), l.begin(), l.end());
    msg.resize(34, 0x55);
    SendPieces(fd, msg, {34});
    ASSERT_TRUE(notify.Wait(1));
    EXPECT_EQ(notify.m_blocks[0].size(), 34u);
    ::close(fd);

    CServerNotify raw;
    CQxRef<IQxTCPServer> rawServer;
    ASSERT_TRUE(QxCreateTCPServer(pool.get(), rawServer.put()));
    ASSERT_EQ(rawServer->StartServer(0, &raw), 0);
    fd = ConnectTo(static_cast<CQxTCPServer*>(rawServer.get())->GetPort());
    SendPieces(fd, {1, 2, 3, 4, 5}, {5});
    ASSERT_TRUE(raw.Wait(1));
    EXPECT_EQ(raw.m_blocks[0], (std::vector<uint8_t>{1, 2, 3, 4, 5}));
    ::close(fd);
}

TEST_F(TcpServer, RejectedClientIsClosed) {
    Start(true);
    // Set before connecting, because the server asks as soon as it takes the connection.
    notify.accept = false;
    int fd = ConnectTo(port);
    ASSERT_GE(fd, 0);
    uint8_t b;
    EXPECT_EQ(::recv(fd, &b, 1, 0), 0);  // closed by the server
    EXPECT_EQ(notify.m_nLastSocket.load(), -1);
    EXPECT_EQ(server->QueryClientCount(), 0);
    ::close(fd);
}

TEST_F(TcpServer, SilentClientMidMessageIsDropped) {
    // The clock and scale must be in place before the server's threads start. They speed up the
    // server's timeout so that the 3 second wait below is enough.
    CQxScaledClock clock(10);
    QxClock::SetSource(&clock);
    QxClock::SetTimeScale(10);
    Start(true);
    CLinkLog log;
    int fd = ConnectTo(port);
    auto msg = Frame(1, 2, 3, std::vector<uint8_t>(16, 0));
    // Ten of 40 bytes: the head and the length have arrived, so the server is left waiting for the
    // rest.
    SendPieces(fd, msg, {10});
    qxtest::WaitUntil([&] { return notify.m_nBroken != 0; }, 3000, 5);
    EXPECT_EQ(notify.m_nBroken.load(), 1);
    EXPECT_EQ(log.Count("Get Error Failed"), 1);
    EXPECT_EQ(notify.Count(), 0u);
    ::close(fd);
    // The server's threads read the clock (the client's thread still does
    // while it ends): they end before the clock goes.
    server = CQxRef<IQxTCPServer>();
    // The clock is shared by all tests in the process, and the local object ends with this one, so
    // the default source and scale are put back.
    QxClock::SetSource(nullptr);
    QxClock::SetTimeScale(1);
}

// StopServer ends accepting but leaves the server running. Releasing the last reference must end
// its threads within a second, even with connections pending.
TEST_F(TcpServer, ReleaseEndsTheThreadsWhileClientsStayConnected) {
    Start(false);
    server->StopServer();
    EXPECT_TRUE(server->IsRunning());
    int fds[3];
    for (int& fd : fds) fd = ConnectTo(port);  // queued in the backlog, never accepted
    auto t0 = steady_clock::now();
    server = CQxRef<IQxTCPServer>();
    EXPECT_LT(duration_cast<milliseconds>(steady_clock::now() - t0).count(), 1000);
    for (int fd : fds) ::close(fd);
}

}  // namespace
