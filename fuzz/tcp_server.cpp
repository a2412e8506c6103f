// Fuzzes the TCP server's receive loop: a client on loopback sends the input
// (in pieces) and closes; the server cuts it into frames of the chosen framing
// (or hands raw chunks on) and reports the end of the connection. Every byte
// handed to the notify is read.
//
// Input: byte 0 picks the framing, byte 1 the piece size, the rest is sent.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "FuzzCommon.h"
#include "kernel/QxLogUtils.h"
#include "link/QxTCPServer.h"

namespace {

class CNotify : public IQxTCPServerNotify {
public:
    std::mutex mu;
    std::condition_variable cv;
    int ended = 0;
    void OnReceiveData(int, IQxMemBlock* block) override {
        SQxLockMemory mem;
        if (!block || !block->LockMemory(mem)) return;
        qxfuzz::Touch(mem.data, mem.size);
        block->UnLockMemory();
    }
    bool OnAcceptClient(const char*) override { return true; }
    bool OnClientConnected(int, const char*) override { return false; }
    void OnSocketBroken(int socket, int) override {
        ::close(socket);  // the receive loop is done with it; the socket is ours to close
        std::lock_guard<std::mutex> lk(mu);
        ++ended;
        cv.notify_all();
    }
};

struct SServer {
    IQxTCPServer* framed[3] = {};
    uint16_t port[3] = {};
    CNotify notify;
};

SServer* MakeServers() {
    QxLogUtils::SetLogParam(0);
    auto* s = new SServer;
    auto* pool = new qxfuzz::CHeapPool;
    for (int i = 0; i < 3; ++i) {
        if (!QxCreateTCPServer(pool, &s->framed[i]) || !s->framed[i]) __builtin_trap();
        SQxProtocolInfo p;
        if (i == 1) QxMakeProtocolInfo(p, "QXEB", "QXEE", 4, 4, true, false);
        if (i == 2) QxMakeProtocolInfo(p, "cmds", "cmde", 16, 4, false, false);
        if (i != 0) s->framed[i]->SetRecvProtocol(p);
        if (s->framed[i]->StartServer(0, &s->notify) != 0) __builtin_trap();
        s->port[i] = uint16_t(static_cast<CQxTCPServer*>(s->framed[i])->GetPort());
    }
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static SServer* s = MakeServers();
    if (size < 2 || size > 1 << 20) return 0;
    const int which = data[0] % 3;
    const size_t piece = size_t(data[1]) * 64 + 1;
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return 0;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(s->port[which]);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int before;
    {
        std::lock_guard<std::mutex> lk(s->notify.mu);
        before = s->notify.ended;
    }
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) {
        ::close(fd);
        return 0;
    }
    for (size_t at = 2; at < size;) {
        size_t n = std::min(piece, size - at);
        ssize_t sent = ::send(fd, data + at, n, MSG_NOSIGNAL);
        if (sent <= 0) break;
        at += size_t(sent);
    }
    ::shutdown(fd, SHUT_WR);
    {
        // The server reports the end once it has read everything.
        std::unique_lock<std::mutex> lk(s->notify.mu);
        s->notify.cv.wait_for(lk, std::chrono::seconds(5), [&] { return s->notify.ended > before; });
    }
    ::close(fd);
    return 0;
}
