/*
 * Moves messages between sockets and the model. An accept thread gives each TCP connection its own
 * reader thread, which cuts the byte stream into frames, logs each one, looks up a fault, asks the
 * model for a reply and sends it; one more thread does the same for UDP datagrams. Start opens the
 * sockets before it starts the threads, and Stop joins the threads before it closes the
 * descriptors they poll. The loops wake at least every 200 ms to look at their stop flags.
 */
#include "sim/QxSimServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

namespace qxsim {

// One TCP connection: its reader thread, and sends serialised by its own lock.
class SimServer::Conn : public SimPeer {
public:
    uint32_t Id() const override { return id; }
    bool Alive() const override { return alive; }
    // Gathers the parts into one message and repeats until the kernel has taken every byte.
    // Callers must pass at most eight parts, the size of the iovec array. False means the
    // connection failed or was closed, possibly with part of the message already sent.
    bool Send(const SendPart* parts, size_t n, bool more) override {
        iovec iov[8];
        n = std::min<size_t>(n, 8);
        size_t left = 0;
        for (size_t i = 0; i < n; ++i) {
            iov[i] = {const_cast<uint8_t*>(parts[i].data), parts[i].size};
            left += parts[i].size;
        }
        // Held for the whole message, so a reply from the reader thread and a push from another
        // thread cannot interleave their bytes.
        std::lock_guard<std::mutex> lk(sendMu);
        size_t first = 0;
        while (left > 0 && alive) {
            msghdr m{};
            m.msg_iov = iov + first;
            m.msg_iovlen = n - first;
            // MSG_NOSIGNAL turns a vanished peer into an error return instead of a SIGPIPE that
            // would end the process. MSG_MORE lets the kernel hold back a partial segment until
            // the next send.
            const ssize_t w = sendmsg(fd, &m, MSG_NOSIGNAL | (more ? MSG_MORE : 0));
            if (w <= 0) return false;
            left -= size_t(w);
            // Steps past what was written. With parts of 40 and 100 bytes and w = 60, the first
            // part is used up, done becomes 20, and the second part resumes at byte 20 with 80
            // left.
            size_t done = size_t(w);
            while (first < n && done >= iov[first].iov_len) done -= iov[first++].iov_len;
            if (first < n) {
                iov[first].iov_base = static_cast<uint8_t*>(iov[first].iov_base) + done;
                iov[first].iov_len -= done;
            }
        }
        return left == 0;
    }
    // Ends the connection; a send blocked on a full socket returns.
    void Close() override {
        alive = false;
        // Only shuts down: closing here would free the descriptor number for reuse while the
        // reader or a sender may still be using it. Release closes it.
        shutdown(fd, SHUT_RDWR);
    }
    // After the reader has ended.
    void Release() {
        // Must run on a thread other than the reader, since it joins it. Taking sendMu afterwards
        // waits for a send in progress before the descriptor goes.
        if (thread.joinable()) thread.join();
        std::lock_guard<std::mutex> g(sendMu);
        if (fd >= 0) close(fd);
        fd = -1;
    }

    int fd = -1;
    uint32_t id = 0;
    std::mutex sendMu;
    std::thread thread;
    // Goes from true to false once and never back; after that Send writes nothing.
    std::atomic<bool> alive{true};
};

SimServer::SimServer(SimModel& model, SimStream& stream, const SimConfig& cfg)
    : m_model(model), m_stream(stream), m_ip(cfg.ip), m_udpBroadcast(cfg.udpBroadcast) {}

SimServer::~SimServer() { Stop(); }

// Calling it while running changes nothing and returns true. On failure the sockets opened so far
// are closed again, so a later call can retry.
bool SimServer::Start() {
    if (m_running) return true;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    if (inet_pton(AF_INET, m_ip.c_str(), &a.sin_addr) != 1) return false;
    const int one = 1;
    m_listenFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    a.sin_port = htons(kTcpPort);
    if (m_listenFd < 0 || bind(m_listenFd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        listen(m_listenFd, 16) != 0) {
        if (m_listenFd >= 0) close(m_listenFd);
        m_listenFd = -1;
        return false;
    }
    m_udpFd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    setsockopt(m_udpFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    setsockopt(m_udpFd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
    a.sin_port = htons(kUdpPort);
    if (m_udpFd < 0 || bind(m_udpFd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(m_listenFd);
        if (m_udpFd >= 0) close(m_udpFd);
        m_listenFd = m_udpFd = -1;
        return false;
    }
    // A socket bound to one address does not receive datagrams sent to the broadcast address, so a
    // second one listens on all addresses. If it cannot bind, Start still succeeds and the
    // descriptor stays -1.
    if (m_udpBroadcast) {
        m_udpAnyFd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        setsockopt(m_udpAnyFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in any{};
        any.sin_family = AF_INET;
        any.sin_port = htons(kUdpPort);
        any.sin_addr.s_addr = htonl(INADDR_ANY);
        if (bind(m_udpAnyFd, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0) {
            close(m_udpAnyFd);
            m_udpAnyFd = -1;
        }
    }
    // Nobody reads this counter, so a single write in Stop keeps it readable and wakes both the
    // accept and the UDP loop.
    m_wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // The stop flag and the start time must be set before the threads exist, because the loops
    // test the one and Record subtracts the other.
    m_stop = false;
    m_startNs = SteadyNowNs();
    m_running = true;
    m_acceptThread = std::thread([this] { AcceptLoop(); });
    m_udpThread = std::thread([this] { UdpLoop(); });
    return true;
}

void SimServer::Stop() {
    if (!m_running) return;
    m_stop = true;
    const uint64_t one = 1;
    if (write(m_wakeFd, &one, sizeof one) < 0) {
    }
    // Joined before the list is taken, so no connection can be added after the swap.
    if (m_acceptThread.joinable()) m_acceptThread.join();
    std::vector<std::shared_ptr<Conn>> conns;
    {
        std::lock_guard<std::mutex> lk(m_connMu);
        conns.swap(m_conns);
    }
    // All connections are shut down before any is joined, so the readers wind down together and a
    // blocked send returns.
    for (auto& c : conns) c->Close();
    if (m_udpThread.joinable()) m_udpThread.join();
    for (auto& c : conns) c->Release();
    for (int* fd : {&m_listenFd, &m_udpFd, &m_udpAnyFd, &m_wakeFd}) {
        if (*fd >= 0) close(*fd);
        *fd = -1;
    }
    m_running = false;
}

void SimServer::AcceptLoop() {
    while (!m_stop) {
        pollfd p[2] = {{m_listenFd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
        // A timeout or a wake-up alone leads back to the test of m_stop.
        if (poll(p, 2, 200) <= 0 || !(p[0].revents & POLLIN)) continue;
        const int fd = accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        const int one = 1, buf = 8 << 20;
        // Small replies go out at once instead of waiting for earlier data to be acknowledged.
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &buf, sizeof buf);
        auto c = std::make_shared<Conn>();
        c->fd = fd;
        std::lock_guard<std::mutex> lk(m_connMu);
        // Reap connections whose reader has ended.
        for (auto it = m_conns.begin(); it != m_conns.end();) {
            // Dead connections stay in the list until the next accept or Stop, which is why other
            // code tests alive as well.
            if (!(*it)->alive) {
                (*it)->Release();
                it = m_conns.erase(it);
            } else {
                ++it;
            }
        }
        c->id = m_nextConnId++;
        m_conns.push_back(c);
        // The lambda's shared_ptr keeps the Conn alive for as long as its reader runs.
        c->thread = std::thread([this, c] { ReaderLoop(c); });
    }
}

void SimServer::ReaderLoop(std::shared_ptr<Conn> c) {
    FrameCutter cutter;
    std::vector<uint8_t> buf(64 * 1024);
    while (!m_stop && c->alive) {
        pollfd p{c->fd, POLLIN, 0};
        const int r = poll(&p, 1, 200);
        if (r <= 0) continue;
        const ssize_t n = recv(c->fd, buf.data(), buf.size(), 0);
        if (n <= 0) break;
        cutter.Feed(buf.data(), size_t(n));
        TcpFrame f;
        FrameCutter::Result res;
        // One recv may complete several frames or none, so frames are drawn until the cutter has
        // no more; the cutter lives as long as the connection to carry a partial frame over.
        while ((res = cutter.Next(f)) == FrameCutter::Result::Frame) {
            HandleRequest(c, f);
            // A CloseSocket fault closes the connection inside HandleRequest; frames already
            // received behind it are dropped.
            if (!c->alive) break;
        }
        if (res == FrameCutter::Result::Bad) break;  // a sensor drops a peer that breaks framing
    }
    // Marks the connection dead however the loop ended, so that Connections stops counting it and
    // the accept loop can reap it.
    c->Close();
}

void SimServer::DropConnections() {
    std::lock_guard<std::mutex> lk(m_connMu);
    for (auto& c : m_conns) c->Close();
}

size_t SimServer::Connections() const {
    std::lock_guard<std::mutex> lk(m_connMu);
    return size_t(std::count_if(m_conns.begin(), m_conns.end(), [](const auto& c) { return bool(c->alive); }));
}

bool SimServer::Push(uint32_t command, const Bytes& payload) {
    std::shared_ptr<SimPeer> peer = m_stream.Peer();
    if (!peer || !peer->Alive()) {
        peer.reset();
        std::lock_guard<std::mutex> lk(m_connMu);
        // Accepted connections are appended, so searching from the back finds the newest live one.
        for (auto it = m_conns.rbegin(); it != m_conns.rend(); ++it) {
            if ((*it)->alive) {
                peer = *it;
                break;
            }
        }
    }
    if (!peer) return false;
    const Bytes f = BuildTcpFrame(FrameType::Push, command, 0, payload.data(), payload.size());
    const SendPart part{f.data(), f.size()};
    return peer->Send(&part, 1, false);
}

void SimServer::Record(uint32_t conn, bool udp, uint32_t type, uint32_t command, uint32_t seq, const uint8_t* p,
                       size_t n) {
    LogEntry e;
    e.timeUs = (SteadyNowNs() - m_startNs) / 1000;
    e.connection = conn, e.udp = udp, e.type = type, e.command = command, e.sequence = seq;
    e.payload.assign(p, p + n);
    {
        std::lock_guard<std::mutex> lk(m_logMu);
        // Bounds the log: at 100000 entries the oldest 50000 go, so counts taken from it can drop.
        if (m_log.size() >= 100000) m_log.erase(m_log.begin(), m_log.begin() + 50000);
        m_log.push_back(std::move(e));
    }
    m_logCv.notify_all();
}

// Tries the exact address, then the whole command, then every request; kAnyCommand matches only
// together with kAnyAddress. Each call uses up skip or count, so call it once per request.
bool SimServer::TakeFault(uint32_t command, uint32_t address, Fault& out) {
    std::lock_guard<std::mutex> lk(m_faultMu);
    const std::pair<uint32_t, uint32_t> keys[3] = {
        {command, address}, {command, kAnyAddress}, {kAnyCommand, kAnyAddress}};
    for (const auto& key : keys) {
        auto it = m_faults.find(key);
        if (it == m_faults.end()) continue;
        // A fault still skipping lets the request through without trying the wider keys.
        if (it->second.skip > 0) {
            --it->second.skip;
            return false;
        }
        out = it->second;
        // With skip 1 and count 2, the first request passes, the next two are faulted and the
        // entry is erased. A count of -1 is never decremented.
        if (it->second.count > 0 && --it->second.count == 0) m_faults.erase(it);
        return true;
    }
    return false;
}

void SimServer::HandleRequest(const std::shared_ptr<Conn>& c, const TcpFrame& f) {
    Record(c->id, false, f.type, f.command, f.sequence, f.payload.data(), f.payload.size());
    if (f.type != uint32_t(FrameType::Request) || m_silent) return;  // pushes from the host need no answer

    // Fault lookup: register and data commands match by address too.
    uint32_t address = kAnyAddress;
    const Bytes& p = f.payload;
    if ((f.command == cmd::ReadRegister || f.command == cmd::WriteRegister || f.command == cmd::WriteData ||
         f.command == cmd::ReadData) &&
        p.size() >= 4) {
        address = LoadU32(p.data());
    } else if (f.command == cmd::DataStorage && p.size() >= 8) {
        // The first word is the sub-command, so the file id that serves as address is the second.
        address = LoadU32(p.data() + 4);
    }
    Fault fault;
    const bool faulted = TakeFault(f.command, address, fault);
    if (faulted && fault.action == Fault::CloseSocket) {
        c->Close();
        return;
    }
    Reply reply;
    // The model is not asked, so the request has no effect; the reply carries the code and no
    // data.
    if (faulted && fault.action == Fault::Error) {
        reply.result = fault.code;
    } else {
        Request req;
        static_cast<TcpFrame&>(req) = f;
        req.connection = c->id;
        req.peer = c;
        reply = m_model.Handle(req);
    }
    // Tested after the model has run, so the request takes effect although the host hears nothing.
    if (faulted && fault.action == Fault::NoReply) return;
    // Sleeps on this connection's reader, so its later requests wait too while other connections
    // go on.
    if (faulted && fault.action == Fault::Delay) std::this_thread::sleep_for(std::chrono::milliseconds(fault.delayMs));
    if (faulted && fault.action == Fault::WrongLength) {
        // Four data bytes with a delta of 1 become five, the last zero; with a delta of -10 the
        // length stops at 0.
        const int64_t len = std::max<int64_t>(0, int64_t(reply.data.size()) + fault.lengthDelta);
        reply.data.resize(size_t(len), 0);
    }
    const Bytes out = BuildResponse(f.command, f.sequence, reply.result, reply.data.data(), reply.data.size());
    const SendPart part{out.data(), out.size()};
    c->Send(&part, 1, false);
    // Called after the send, so whatever the stream starts here follows the reply on the wire.
    m_stream.AfterReply(c);
}

void SimServer::UdpLoop() {
    uint8_t buf[2048];
    while (!m_stop) {
        // poll ignores a negative descriptor and reports no events for it, so a missing broadcast
        // socket needs no special case.
        pollfd p[3] = {{m_udpFd, POLLIN, 0}, {m_udpAnyFd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
        if (poll(p, 3, 200) <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (p[i].fd < 0 || !(p[i].revents & POLLIN)) continue;
            sockaddr_in from{};
            socklen_t fl = sizeof from;
            const ssize_t n = recvfrom(p[i].fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &fl);
            // Replies leave through m_udpFd even when the request came in on the broadcast socket,
            // so their source is the sensor's own address.
            if (n > 0) HandleUdp(m_udpFd, buf, size_t(n), &from, fl);
        }
    }
}

void SimServer::HandleUdp(int fd, const uint8_t* p, size_t n, const void* from, unsigned fromLen) {
    UdpRequest req;
    if (!ParseUdpRequest(p, n, req)) return;
    Record(0, true, req.command, req.innerCommand, req.sequence, req.payload.data(), req.payload.size());
    if (m_silent) return;
    {
        std::lock_guard<std::mutex> lk(m_faultMu);
        // Only the presence of the entry counts: action, skip and count are not looked at, so it
        // lasts until cleared.
        if (m_faults.count({kUdpCommand | req.command, kAnyAddress})) return;  // silent on UDP
    }
    for (const Bytes& r : m_model.HandleUdp(req))
        sendto(fd, r.data(), r.size(), 0, static_cast<const sockaddr*>(from), socklen_t(fromLen));
}

void SimServer::SetFault(uint32_t command, uint32_t address, const Fault& fault) {
    std::lock_guard<std::mutex> lk(m_faultMu);
    // Replaces an earlier fault on the same key, along with what was left of its skip and count.
    m_faults[{command, address}] = fault;
}

void SimServer::ClearFault(uint32_t command, uint32_t address) {
    std::lock_guard<std::mutex> lk(m_faultMu);
    m_faults.erase({command, address});
}

void SimServer::ClearFaults() {
    std::lock_guard<std::mutex> lk(m_faultMu);
    m_faults.clear();
}

std::vector<LogEntry> SimServer::Log() const {
    std::lock_guard<std::mutex> lk(m_logMu);
    return m_log;
}

std::vector<LogEntry> SimServer::Log(uint32_t command) const {
    std::lock_guard<std::mutex> lk(m_logMu);
    std::vector<LogEntry> out;
    // UDP entries are left out because their command field holds an inner command, which could
    // equal a TCP command number.
    for (const auto& e : m_log)
        if (!e.udp && e.command == command) out.push_back(e);
    return out;
}

void SimServer::ClearLog() {
    std::lock_guard<std::mutex> lk(m_logMu);
    m_log.clear();
}

// Log lock held.
size_t SimServer::CountLocked(uint32_t command) const {
    return size_t(
        std::count_if(m_log.begin(), m_log.end(), [&](const LogEntry& e) { return !e.udp && e.command == command; }));
}

size_t SimServer::CountCommand(uint32_t command) const {
    std::lock_guard<std::mutex> lk(m_logMu);
    return CountLocked(command);
}

bool SimServer::WaitForCommand(uint32_t command, size_t count, uint32_t timeoutMs) const {
    std::unique_lock<std::mutex> lk(m_logMu);
    // Counts entries already in the log, so a command that arrived before the call satisfies it at
    // once; call ClearLog first to wait for new ones only.
    return m_logCv.wait_for(lk, std::chrono::milliseconds(timeoutMs), [&] { return CountLocked(command) >= count; });
}

}  // namespace qxsim
