#include "link/QxTCPClient.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "QxLvDetect.h"
#include "kernel/QxClock.h"
#include "kernel/QxLogUtils.h"
#include "link/QxNetWorkUtils.h"

using QxNetWorkUtils::WaitSocket;

bool QxCreateTCPClient(IQxRandomMemBlockPool* pool, IQxTCPClient** out) {
    return CQxTCPClient::CreateInstance(pool, out);
}

CQxTCPClient::CQxTCPClient(IQxRandomMemBlockPool* pool) : m_pPool(CQxRef<IQxRandomMemBlockPool>::Share(pool)) {
    SQxProtocolInfo info;
    QxMakeProtocolInfo(info, "cmds", "cmde", 16, 4, false, false);
    m_cutter.SetProtocol(info);
    m_cutter.SetPool(m_pPool.get());
}

CQxTCPClient::~CQxTCPClient() { DisConnect(); }

bool CQxTCPClient::CreateInstance(IQxRandomMemBlockPool* pool, IQxTCPClient** out) {
    if (out) *out = nullptr;
    if (!pool) return false;
    return QxHandOut(new (std::nothrow) CQxTCPClient(pool), out);
}

void CQxTCPClient::SetRecvProtocol(const SQxProtocolInfo& info) {
    std::lock_guard<std::recursive_mutex> lk(m_mutex);
    if (m_nSocket.load() >= 0) return;  // the receive thread owns the cutter while connected
    m_cutter.SetProtocol(info);
}

void CQxTCPClient::SetMaxFrameLength(uint64_t bytes) {
    std::lock_guard<std::recursive_mutex> lk(m_mutex);
    if (m_nSocket.load() < 0) m_cutter.SetMaxFrameLength(bytes);
}

bool CQxTCPClient::Connect(const char* ip, uint32_t port, IQxTCPClientNotify* notify) {
    std::lock_guard<std::recursive_mutex> lk(m_mutex);
    if (m_nSocket.load() >= 0) return true;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(uint16_t(port));
    if (!ip || port > 0xFFFF || inet_pton(AF_INET, ip, &addr.sin_addr) != 1) {
        QxLogUtils::PrintLog(3, "_connet error\n");  // the caller reports the failed connect
        return false;
    }
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    int rcv = kRecvBufferBytes;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &rcv, sizeof(rcv));
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    QxLogUtils::PrintLog(3, "CONNETCT device ip : %s\n", ip);
    int ret = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    bool ok = ret == 0;
    if (!ok && errno == EINPROGRESS) {
        QxLogUtils::PrintLog(3, "[%d] connected fd = %d  nRet = %d errno : %d str : %s\n", 47, fd, ret, errno,
                             strerror(errno));
        if (WaitSocket(fd, POLLOUT, kConnectWaitMs) == 1) {
            int err = 0;
            socklen_t len = sizeof(err);
            if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0)
                ok = true;
            else
                QxLogUtils::PrintLog(3, "[%d] connected fd = %d  nRet = %d errno : %d\n", 79, fd, ret, err);
        }
    }
    if (!ok) {
        ::close(fd);
        QxLogUtils::PrintLog(3, "_connet error\n");  // the caller reports the failed connect
        return false;
    }
    // From here the receive thread waits inside recv itself, one call per
    // wake-up where a poll and a recv took two, in slices of kRecvSliceMs so
    // that a stop is seen quickly; sends never block (MSG_DONTWAIT).
    const int flags = fcntl(fd, F_GETFL);
    const uint64_t sliceUs = std::min<uint64_t>(QxClock::ScaledWaitUs(kRecvSliceMs), kRecvSliceMs * 1000ull);
    timeval slice{time_t(sliceUs / 1000000), suseconds_t(sliceUs % 1000000)};
    if (sliceUs == 0) slice.tv_usec = 1;  // 0 would wait for ever
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 ||
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &slice, sizeof(slice)) != 0) {
        ::close(fd);
        QxLogUtils::PrintLog(3, "_connet error\n");
        return false;
    }
    CQxRef<IQxThread> thread;
    if (!QxKernel::QxCreateThread(thread.put()) || !thread) {
        ::close(fd);
        return false;
    }
    m_cutter.Reset();
    m_pNotify = notify;
    m_bBrokenReported.store(false);
    m_nSocket.store(fd);
    thread->Bind([this](IQxEvent* stop) { _OnRecvProcLoop(stop); }, "CQxTCPClient::_OnRecvProcLoop");
    thread->SetLevel(4);
    if (!thread->Start()) {
        m_nSocket.store(-1);
        ::close(fd);
        return false;
    }
    m_pThread = std::move(thread);
    return true;
}

void CQxTCPClient::_ReportBroken() {
    if (!m_bBrokenReported.exchange(true) && m_pNotify) m_pNotify->OnSocketBroken(keNotifySocketFailed_Broken);
}

namespace {
thread_local const CQxTCPClient* t_receivingClient = nullptr;
}

bool CQxTCPClient::IsReceiveThread() const { return t_receivingClient == this; }
bool QxTCPClientOnReceiveThread() { return t_receivingClient != nullptr; }

void CQxTCPClient::_OnRecvProcLoop(IQxEvent* stop) {
    t_receivingClient = this;
    const int fd = m_nSocket.load();
    // One read takes whatever has arrived, up to the receive buffer, and the
    // cutter takes every frame in it; a read of a drained socket waits for
    // the next bytes (a slice at most). The rest of a frame body is read
    // straight into its block, and so is the next frame of a stream of
    // frames of one length (the cutter's guess): the reads then keep to the
    // frames' bounds and a pushed line never goes through the buffer.
    std::unique_ptr<uint8_t[], SQxStageDelete> stage(
        static_cast<uint8_t*>(::operator new[](kStageBytes, std::align_val_t(kStageAlign), std::nothrow)));
    if (!stage) {
        QxLogUtils::PrintLog(1, "No Memory For The Receive Buffer");
        _ReportBroken();
        return;
    }
    auto deliver = [this](IQxMemBlock* frame) {
        if (m_pNotify) m_pNotify->OnReceiveData(frame);
    };
    bool stopped = false;
    for (;;) {
        if (stop->Wait(0)) {
            stopped = true;
            break;
        }
        const bool lose = m_bLoseData.load();
        uint32_t room = 0;
        uint8_t* body = m_cutter.WritePtr(room);
        const bool direct = !lose && m_cutter.InBody();
        uint32_t guessRoom = 0;
        uint8_t* guess = lose || direct ? nullptr : m_cutter.GuessPtr(guessRoom);
        uint8_t* dst = direct ? body : guess ? guess : stage.get();
        const uint32_t want = direct ? room : guess ? guessRoom : uint32_t(kStageBytes);
        ssize_t n = ::recv(fd, dst, want, 0);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;  // a slice ended
        if (n == 0) {
            _ReportBroken();  // the peer has closed
            break;
        }
        if (n < 0) {
            QxLogUtils::PrintLog(1, "Broken RecvLength %d", int(n));
            _ReportBroken();
            break;
        }
        if (lose) {
            m_cutter.Reset();  // delivery resumes at the next head found
            continue;
        }
        if (direct) {
            CQxRef<IQxMemBlock> frame;
            if (m_cutter.Commit(uint32_t(n), frame.put()) == CQxFrameCutter::keCutResult_Frame) deliver(frame.get());
        } else if (guess) {
            m_cutter.CommitGuess(uint32_t(n), deliver);
        } else {
            m_cutter.Feed(stage.get(), uint64_t(n), deliver);
        }
    }
    m_cutter.Reset();
    QxLogUtils::PrintLog(3, "Exit TCP Recv");
    if (stopped) QxLogUtils::PrintLog(4, "Exit TCP Recv Thread");
}

bool CQxTCPClient::SendData(const uint8_t* data, uint32_t length) {
    int fd = m_nSocket.load();
    if (fd < 0) return false;
    if (!data || length == 0) return true;
    if (QxNetWorkUtils::SendAll(fd, data, length) == 0) return true;
    _ReportBroken();
    return false;
}

bool CQxTCPClient::SendData(IQxMemBlock* block) {
    if (!block || m_nSocket.load() < 0) return false;
    CQxRef<IQxMemBlock> hold = CQxRef<IQxMemBlock>::Share(block);
    SQxLockMemory mem;
    if (!block->LockMemory(mem)) return false;
    bool ok = SendData(mem.data, mem.size);
    block->UnLockMemory();
    return ok;
}

void CQxTCPClient::DisConnect() {
    std::lock_guard<std::recursive_mutex> lk(m_mutex);
    int fd = m_nSocket.load();
    if (fd < 0) return;
    if (m_pThread) {
        m_pThread->Stop();
        m_pThread->Wait(2000);
        m_pThread.reset();  // release always joins
    }
    m_nSocket.store(-1);
    ::close(fd);
}

bool CQxTCPClient::IsConnect() { return m_nSocket.load() >= 0; }

const char* CQxTCPClient::GetLocalAddr() {
    std::lock_guard<std::recursive_mutex> lk(m_mutex);
    int fd = m_nSocket.load();
    sockaddr_in local{};
    socklen_t len = sizeof(local);
    if (fd < 0 || getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) != 0) return nullptr;
    if (!inet_ntop(AF_INET, &local.sin_addr, m_szLocalAddr, sizeof(m_szLocalAddr))) return nullptr;
    return m_szLocalAddr;
}
