/*
 * Accepts IPv4 clients on one work thread and reads each on a thread of its own, passing what
 * arrives to the notify as cut frames or raw chunks. StartServer opens the socket and sets the run
 * event; _OnWorkLoop checks that event, reaps ended clients, accepts, and starts _OnClientRecvLoop
 * for clients the notify leaves to the server. m_mutex guards the client map, the broken set and
 * the protocol, while the listening socket, notify and framing flag are atomics. Running threads
 * are joined without m_mutex, because a receive loop takes it to report a broken connection.
 */
#include "link/QxTCPServer.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "kernel/QxClock.h"
#include "kernel/QxLogUtils.h"
#include "link/QxNetWorkUtils.h"

bool QxCreateTCPServer(IQxRandomMemBlockPool* pool, IQxTCPServer** out) {
    return CQxTCPServer::CreateInstance(pool, out);
}

bool CQxTCPServer::CreateInstance(IQxRandomMemBlockPool* pool, IQxTCPServer** out) {
    return QxHandOut(new (std::nothrow) CQxTCPServer(pool), out);
}

// The work thread goes first, so no client can be added while the map is taken apart, and the
// listening socket is closed only after the thread that polls it has ended.
CQxTCPServer::~CQxTCPServer() {
    if (m_pThread) {
        m_pThread->Stop();
        m_pThread->Wait(2000);
        m_pThread.reset();  // joins
    }
    std::map<int, _SQxClientInfo> clients;
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        clients.swap(m_clients);
    }
    for (auto& [fd, info] : clients) {
        info.pThread->Stop();
        info.pThread->Wait(2000);
        info.pThread.reset();  // joins
        // Tested after the join, so a failure reported during the shutdown counts too. m_broken
        // needs no lock here, since the threads that write it are gone.
        if (!m_broken.count(fd)) ::close(fd);
    }
    int fd = m_nListen.exchange(-1);
    if (fd >= 0) ::close(fd);
}

void CQxTCPServer::SetRecvProtocol(const SQxProtocolInfo& info) {
    if (!CQxFrameCutter::IsValidProtocol(info)) {
        QxLogUtils::PrintLog(1, "Receive Framing Refused: head %u length %u+%u", info.nHeadLen, info.nLenOffset,
                             info.nLenSize);
        return;
    }
    std::lock_guard<std::mutex> lk(m_mutex);
    m_protocol = info;
    // Set after m_protocol is stored: a receive loop that reads true then copies a complete
    // protocol under the mutex.
    m_bFramed.store(true);
}

int CQxTCPServer::StartServer(uint32_t port, IQxTCPServerNotify* notify) {
    std::lock_guard<std::mutex> lk(m_mutex);
    if (m_nListen.load() >= 0) return 0;
    // A larger number would wrap in the uint16_t cast below: 65616 would bind port 80. Port 0 is
    // let through, and the kernel then picks a free port.
    if (port > 0xFFFF) return -1;
    // Non-blocking, so accept4 returns at once when a client vanishes between the poll and the
    // accept.
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    int rcv = kRecvBufferBytes, one = 1;
    // Set before listen, because accepted sockets inherit the buffer size from the listening one.
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &rcv, sizeof(rcv));
    // Lets bind succeed while connections of an earlier run on this port are still in TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(uint16_t(port));
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || ::listen(fd, 10) != 0) {
        ::close(fd);
        return -1;
    }
    // The thread is made once and kept until the destructor; StopServer only resets the event it
    // checks.
    if (!m_pThread) {
        CQxRef<IQxThread> thread;
        if (!QxKernel::QxCreateEvent(m_pRunEvent.put(), true, false) || !QxKernel::QxCreateThread(thread.put()) ||
            !thread) {
            ::close(fd);
            m_pRunEvent.reset();
            return -1;
        }
        thread->Bind([this](IQxEvent* stop) { _OnWorkLoop(stop); }, "CQxTCPServer::_OnWorkLoop");
        if (!thread->Start()) {
            ::close(fd);
            return -1;
        }
        m_pThread = std::move(thread);
    }
    // The order matters: the notify is stored before the socket and the event is set last, so the
    // first pass let through by the event finds both.
    m_pNotify.store(notify);
    m_nListen.store(fd);
    m_pRunEvent->Set();
    return 0;
}

// Only pauses accepting: the listening socket and the receive threads of connected clients carry
// on. The null check covers a stop before the first start.
int CQxTCPServer::StopServer() {
    if (m_pRunEvent) m_pRunEvent->Reset();
    return 0;
}

// Asks the kernel instead of keeping the requested number; 0 means not listening or a failed
// query.
uint32_t CQxTCPServer::GetPort() {
    sockaddr_in addr{};
    socklen_t len = sizeof(addr);
    int fd = m_nListen.load();
    if (fd < 0 || getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return 0;
    return ntohs(addr.sin_port);
}

// Counts map entries, so an ended client is included until _ReapClients removes it, and clients
// served by the user are not.
int CQxTCPServer::QueryClientCount() {
    std::lock_guard<std::mutex> lk(m_mutex);
    return int(m_clients.size());
}

// Joins the receive threads of clients whose connection has ended.
void CQxTCPServer::_ReapClients() {
    std::vector<CQxRef<IQxThread>> done;
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        for (auto it = m_clients.begin(); it != m_clients.end();) {
            // Runs on the work thread, which also adds and starts the clients, so an entry whose
            // thread has not been started yet is never seen here.
            if (!it->second.pThread->IsRunning()) {
                done.push_back(std::move(it->second.pThread));
                m_broken.erase(it->first);
                it = m_clients.erase(it);
            } else {
                ++it;
            }
        }
    }
    done.clear();  // joins, outside the lock
}

void CQxTCPServer::_OnWorkLoop(IQxEvent* stop) {
    while (!stop->Wait(1)) {
        if (!m_pRunEvent->Wait(1)) continue;
        _ReapClients();
        const int listenFd = m_nListen.load();
        // The wait is bounded so that a stop, a pause and ended clients are noticed even when
        // nobody connects.
        if (listenFd < 0 || QxNetWorkUtils::WaitSocket(listenFd, POLLIN, 100) != 1) continue;
        if (!m_pRunEvent->Wait(0)) continue;  // stopped while waiting: leave the client in the backlog
        sockaddr_in from{};
        socklen_t len = sizeof(from);
        int fd = ::accept4(listenFd, reinterpret_cast<sockaddr*>(&from), &len, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) continue;
        // Room for the longest dotted IPv4 text: 15 characters and the terminator.
        char ip[16] = {};
        inet_ntop(AF_INET, &from.sin_addr, ip, sizeof(ip));
        IQxTCPServerNotify* notify = m_pNotify.load();
        if (!notify || !notify->OnAcceptClient(ip)) {
            std::printf("Drop IP %s \r\n", ip);
            ::close(fd);
            continue;
        }
        // No map entry, thread or close follows for such a client, and it does not count towards
        // kMaxClients.
        if (notify->OnClientConnected(fd, ip)) continue;  // served by the user
        if (QueryClientCount() >= int(kMaxClients)) {
            QxLogUtils::PrintLog(2, "Client %s Refused: %u Clients", ip, kMaxClients);
            ::close(fd);
            continue;
        }
        CQxRef<IQxThread> thread;
        if (!QxKernel::QxCreateThread(thread.put()) || !thread) {
            ::close(fd);
            break;
        }
        thread->Bind([this, fd](IQxEvent* s) { _OnClientRecvLoop(fd, s); }, "CQxTCPServer::_OnClientRecvLoop");
        thread->SetLevel(2);
        CQxRef<IQxThread> previous;  // an ended client whose socket number came back
        {
            std::lock_guard<std::mutex> lk(m_mutex);
            auto it = m_clients.find(fd);
            // The user may close a broken socket, and the kernel may give its number to this
            // accept before the old entry is reaped. Moving the thread out keeps the assignment
            // below from joining it under the lock.
            if (it != m_clients.end()) previous = std::move(it->second.pThread);
            m_clients[fd] = {fd, thread};
            // A stale mark would keep the destructor from closing the new socket.
            m_broken.erase(fd);
        }
        previous.reset();  // joins, outside the lock
        // Started only once the entry exists, so a reply sent from the first notification finds
        // the client in the map.
        thread->Start();
    }
}

// Reads one client until a stop or a failure. The notify, framing mode and protocol are taken once
// at the start, so later changes reach only clients accepted afterwards. Each loop has its own
// cutter, which keeps partial frames of different clients apart.
void CQxTCPServer::_OnClientRecvLoop(int fd, IQxEvent* stop) {
    IQxTCPServerNotify* notify = m_pNotify.load();
    const bool framed = m_bFramed.load();
    CQxFrameCutter cutter;
    if (framed) {
        std::lock_guard<std::mutex> lk(m_mutex);
        cutter.SetProtocol(m_protocol);
        cutter.SetPool(m_pPool.get());
    }
    // Marks the socket before telling the notify. The notify is called without the lock, which is
    // not recursive, so it may call QueryClientCount or SendData from there.
    auto broken = [&](const char* text, int value) {
        QxLogUtils::PrintLog(1, text, value);
        {
            std::lock_guard<std::mutex> lk(m_mutex);
            m_broken.insert(fd);
        }
        if (notify) notify->OnSocketBroken(fd, 1);
    };
    while (!stop->Wait(0)) {
        int r = QxNetWorkUtils::WaitSocket(fd, POLLIN, 1000);
        if (r < 0) return broken("Broken Recv Select %d", errno);
        if (r == 0) {
            // Silence for a whole wait inside a frame ends the connection, while between frames a
            // client may stay idle for any time.
            if (cutter.IsMidFrame()) return broken("Get Error Failed", 0);
            QxClock::SleepMs(1);
            continue;
        }
        int waiting = 0;
        // A readable socket with zero bytes waiting is how an orderly close by the peer shows.
        if (ioctl(fd, FIONREAD, &waiting) < 0 || waiting <= 0) return broken("Broken Read Cnt %d", 0);
        if (!framed) {
            CQxRef<IQxMemBlock> block;
            SQxLockMemory mem;
            if (!QxCreateCustomMemBlock(uint32_t(waiting), block.put()) || !block || !block->LockMemory(mem))
                return broken("Broken RecvLength %d", -1);
            ssize_t n = ::recv(fd, mem.data, size_t(waiting), 0);
            block->UnLockMemory();
            if (n <= 0) return broken("Broken RecvLength %d", int(n));
            if (n < waiting) {  // deliver exactly the bytes read
                CQxRef<IQxMemBlock> part;
                if (QxCreateCustomMemBlock(uint32_t(n), part.put()) && part) {
                    SQxLockMemory pm;
                    if (part->LockMemory(pm)) {
                        std::memcpy(pm.data, mem.data, size_t(n));
                        part->UnLockMemory();
                    }
                    block = std::move(part);
                }
            }
            if (notify) notify->OnReceiveData(fd, block.get());
            continue;
        }
        uint32_t room = 0;
        uint8_t* dst = cutter.WritePtr(room);
        // Reads no more than the cutter has room for: with room 100 and 3000 bytes waiting, 100
        // are read and the rest stays in the kernel for the next passes.
        ssize_t n = ::recv(fd, dst, room < uint32_t(waiting) ? room : uint32_t(waiting), 0);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (n <= 0) return broken("Broken RecvLength %d", int(n));
        CQxRef<IQxMemBlock> frame;
        if (cutter.Commit(uint32_t(n), frame.put()) == CQxFrameCutter::keCutResult_Frame && notify)
            notify->OnReceiveData(fd, frame.get());
    }
}

// Returns 1 when SendAll reports success and 0 otherwise. The lock covers only the lookup, so a
// slow peer does not hold up accepting or the other clients.
int CQxTCPServer::SendData(int socket, const unsigned char* data, int length) {
    if (length <= 0) return 0;
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        if (!m_clients.count(socket)) return 0;
    }
    if (QxNetWorkUtils::SendAll(socket, data, uint32_t(length)) == 0) return 1;
    if (auto* notify = m_pNotify.load()) notify->OnSocketBroken(socket, 1);
    return 0;
}

int CQxTCPServer::SendData(int socket, IQxMemBlock* block) {
    SQxLockMemory mem;
    if (!block || !block->LockMemory(mem)) return 0;
    // A larger size would not fit the int length of the other overload, so it is refused with 0.
    int ret = mem.size > 0x7FFFFFFF ? 0 : SendData(socket, mem.data, int(mem.size));
    block->UnLockMemory();
    return ret;
}
