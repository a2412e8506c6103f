/*
 * Sends datagrams to one remote port through a socket set up for one network card and, unless it
 * is send-only, passes each non-empty datagram received to the notify. The calls run SetOption,
 * Connect, SendData, DisConnect. Two events steer the receive loop: m_pGate lets it run, and
 * m_pParked is its report that it is outside a pass. m_mutex serialises opening and closing, while
 * the loop reads the socket and notify as atomics.
 */
#include "link/QxUDPTransfer.h"

#include <arpa/inet.h>
#include <errno.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <new>

#include "kernel/QxClock.h"
#include "kernel/QxLogUtils.h"
#include "link/QxNetWorkUtils.h"

bool QxCreateUDPTransfer(uint32_t type, IQxUDPTransfer** out, bool flag) {
    return CQxUDPTransfer::CreateInstance(type, flag, out);
}

bool CQxUDPTransfer::CreateInstance(uint32_t type, bool flag, IQxUDPTransfer** out) {
    return QxHandOut(new (std::nothrow) CQxUDPTransfer(type, flag), out, [&](CQxUDPTransfer* t) { return t->_Init(); });
}

bool CQxUDPTransfer::_Init() {
    return QxKernel::QxCreateEvent(m_pGate.put(), true, false) && QxKernel::QxCreateEvent(m_pParked.put(), true, true);
}

CQxUDPTransfer::~CQxUDPTransfer() { DisConnect(); }

bool CQxUDPTransfer::SetOption(const SQxNetCardInfo& card, uint32_t remotePort, uint32_t recvSwitch) {
    std::lock_guard<std::mutex> lk(m_mutex);
    if (m_nSocket.load() >= 0) return false;
    m_card = card;
    // Ends the name whatever the caller passed, since it is later read as a string.
    m_card.szName[sizeof(m_card.szName) - 1] = 0;
    m_nRemotePort = remotePort;
    m_nRecvSwitch = recvSwitch;
    return true;
}

bool CQxUDPTransfer::Connect(IQxUDPTransferNotify* notify) {
    std::lock_guard<std::mutex> lk(m_mutex);
    if (m_nSocket.load() >= 0) return true;
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    int one = 1;
    // Linux refuses sends to a broadcast address without this option, so a failure here is fatal,
    // unlike one of the options below.
    if (m_eType == keUDPType_Broadcast && setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof(one)) != 0) {
        ::close(fd);
        return false;
    }
    int rcv = 128 * 1024 * 1024;
    // The kernel caps the size at its own limit without an error, so the socket may get less than
    // asked.
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &rcv, sizeof(rcv));
    const bool receive = m_nRecvSwitch != kSendOnly;
    if (receive) {
        char name[40] = {};
        std::memcpy(name, m_card.szName, strnlen(m_card.szName, sizeof(name) - 1));
        // Once bound to the device, the socket receives from this card alone and its broadcasts
        // leave through it. m_bBound lets the caller choose the target address accordingly.
        if (name[0] && setsockopt(fd, SOL_SOCKET, SO_BINDTODEVICE, name, socklen_t(strlen(name) + 1)) == 0) {
            QxLogUtils::PrintLog(3, "Bind NetCard %s \r\n", name);
            m_bBound.store(true);
        }  // refused without the privilege: the socket stays unbound
    }
    m_nSocket.store(fd);
    m_pNotify.store(notify);
    if (receive) {
        CQxRef<IQxThread> thread;
        if (QxKernel::QxCreateThread(thread.put()) && thread) {
            thread->Bind([this](IQxEvent* stop) { _OnRecvLoop(stop); }, "CQxUDPTransfer::_OnRecvLoop");
            if (thread->Start()) m_pThread = std::move(thread);
        }
        // Opened last: the socket and the notify are already stored when the loop makes its first
        // pass.
        m_pGate->Set();
    }
    return true;
}

void CQxUDPTransfer::_OnRecvLoop(IQxEvent* stop) {
    uint8_t buf[kMaxDatagram];
    while (!stop->Wait(0)) {
        // A closed gate parks the loop: it reports so and keeps checking for a stop.
        if (!m_pGate->Wait(2)) {
            m_pParked->Set();
            continue;
        }
        m_pParked->Reset();
        const int fd = m_nSocket.load();
        if (fd < 0) continue;
        pollfd p{fd, POLLIN, 0};
        // A short wait, so a closed gate or a stop is noticed without any traffic.
        int r = ::poll(&p, 1, 1);
        if (r < 0 && errno != EINTR) break;
        if (r <= 0) continue;
        sockaddr_in from{};
        socklen_t fl = sizeof(from);
        std::memset(buf, 0, sizeof(buf));
        // A datagram longer than kMaxDatagram is cut to that length, and the kernel discards the
        // rest.
        ssize_t n = ::recvfrom(fd, buf, sizeof(buf), 0, reinterpret_cast<sockaddr*>(&from), &fl);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (n < 0) break;
        IQxUDPTransferNotify* notify = m_pNotify.load();
        // An empty datagram is valid in UDP and does not mean an end of connection, so it is just
        // skipped.
        if (n == 0 || !notify) continue;
        IQxUDPTransferNotify::SQxHostInfo host{};
        inet_ntop(AF_INET, &from.sin_addr, host.szIP, sizeof(host.szIP));
        host.nPort = from.sin_port;
        IQxUDPTransferNotify::SQxReplyMsg reply{};
        notify->OnReceiveMsg(buf, int(n), host, m_card, reply);
    }
    // Also reported when the loop ends, so that nobody goes on waiting for it.
    m_pParked->Set();
}

// Must not be called from the notify: the loop cannot park before the notification returns, so the
// wait would never end.
void CQxUDPTransfer::ResetNetCardInfo() {
    m_pGate->Reset();
    if (m_pThread && m_pThread->IsRunning()) {
        m_pParked->Reset();  // wait for a fresh parked report, made between passes
        // IsRunning is tested on each round because a poll or receive error ends the loop by
        // itself.
        while (m_pThread->IsRunning() && !m_pParked->Wait(10)) {
        }
    }
    if (m_nSocket.load() >= 0 && m_nRecvSwitch != kSendOnly) m_pGate->Set();
}

// Takes the address as four bytes in network order. A remote port of 0 counts as not set and is
// refused.
bool CQxUDPTransfer::_SendTo(const uint8_t ip[4], const uint8_t* data, uint32_t length) {
    const int fd = m_nSocket.load();
    if (fd < 0 || m_nRemotePort == 0 || m_nRemotePort > 0xFFFF || (length && !data)) return false;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(uint16_t(m_nRemotePort));
    std::memcpy(&to.sin_addr, ip, 4);
    uint32_t sent = 0;
    // The test comes last so that a length of 0 still sends one empty datagram.
    do {
        ssize_t n =
            ::sendto(fd, data + sent, length - sent, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&to), sizeof(to));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        sent += uint32_t(n);
    } while (sent < length);
    return true;
}

bool CQxUDPTransfer::SendData(const uint8_t* data, uint32_t length) {
    uint8_t bc[4];
    QxNetWorkUtils::CalcBroadCastIP(m_card.byIP, m_card.byMask, bc);
    return _SendTo(bc, data, length);
}

bool CQxUDPTransfer::SendData(const char* ip, const uint8_t* data, uint32_t length) {
    in_addr a{};
    // Takes dotted IPv4 text only; host names are not looked up.
    if (!ip || inet_pton(AF_INET, ip, &a) != 1) return false;
    return _SendTo(reinterpret_cast<const uint8_t*>(&a), data, length);
}

// The thread is joined before the socket is closed, or the loop could poll a number the kernel has
// already given to another file. The join runs without m_mutex. A second call finds no thread and
// no socket and still returns true.
bool CQxUDPTransfer::DisConnect() {
    m_pGate->Reset();
    CQxRef<IQxThread> thread;
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        thread = std::move(m_pThread);
    }
    if (thread) {
        thread->Stop();
        thread->Wait(2000);
        thread.reset();  // joins
    }
    std::lock_guard<std::mutex> lk(m_mutex);
    int fd = m_nSocket.exchange(-1);
    if (fd >= 0) ::close(fd);
    m_pParked->Set();
    m_pNotify.store(nullptr);
    m_bBound.store(false);
    return true;
}
