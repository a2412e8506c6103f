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
    if (!m_pStage)
        m_pStage.reset(
            static_cast<uint8_t*>(::operator new[](kStageBytes, std::align_val_t(kStageAlign), std::nothrow)));
    if (!m_pStage) QxLogUtils::PrintLog(1, "No Memory For The Receive Buffer");
    if (!m_pStage || !QxKernel::QxCreateThread(thread.put()) || !thread) {
        ::close(fd);
        return false;
    }
    m_cutter.Reset();
    m_bReadEnded.store(false);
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
thread_local const CQxTCPClient* t_receivingClient = nullptr;  // the receive thread's client
thread_local const CQxTCPClient* t_readingClient = nullptr;    // the client this thread reads for now
}  // namespace

bool CQxTCPClient::IsReceiveThread() const { return t_readingClient == this; }
bool QxTCPClientOnReceiveThread() { return t_readingClient != nullptr; }

void CQxTCPClient::_Notify(IQxMemBlock* frame, bool atReadEnd) {
    if (!m_pNotify) return;
    // Only the receive thread, reading itself, may lend its reading here.
    const bool receiver = t_receivingClient == this && t_readingClient == this && !m_bLent.load();
    m_bFrameAtReadEnd = atReadEnd;
    m_pNotify->OnReceiveData(frame);
    if (receiver && m_bLent.load()) {
        // The receive thread lent its reading for the notification: it reads
        // again once the reader of the moment has ended its read.
        m_pReaderLock->lock();
        m_bLent.store(false);
        t_readingClient = this;
    }
    m_bFrameAtReadEnd = false;
}

bool CQxTCPClient::LendReader() {
    if (t_receivingClient != this || t_readingClient != this || !m_pReaderLock || !m_bFrameAtReadEnd ||
        m_bLent.load() || m_cutter.IsMidFrame())
        return false;
    m_bFrameAtReadEnd = false;
    t_readingClient = nullptr;
    m_bLent.store(true);
    m_pReaderLock->unlock();
    return true;
}

int CQxTCPClient::_ReadOnce(int fd, int flags) {
    const bool lose = m_bLoseData.load();
    const bool midBefore = m_cutter.IsMidFrame();
    uint32_t room = 0;
    uint8_t* body = m_cutter.WritePtr(room);
    const bool direct = !lose && m_cutter.InBody();
    uint32_t guessRoom = 0;
    uint8_t* guess = lose || direct ? nullptr : m_cutter.GuessPtr(guessRoom);
    uint8_t* dst = direct ? body : guess ? guess : m_pStage.get();
    const uint32_t want = direct ? room : guess ? guessRoom : uint32_t(kStageBytes);
    ssize_t n = ::recv(fd, dst, want, flags);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return 0;  // a slice ended
    if (n <= 0) {
        if (n < 0) QxLogUtils::PrintLog(1, "Broken RecvLength %d", int(n));
        m_bReadEnded.store(true);
        _ReportBroken();  // n == 0: the peer has closed
        return -1;
    }
    if (lose) {
        m_cutter.Reset();  // delivery resumes at the next head found
        return 1;
    }
    // A frame that is the whole read, or whose body the read completed,
    // ended exactly at the read's end: nothing of a later frame is held.
    auto deliver = [&](IQxMemBlock* frame) {
        SQxLockMemory mem;
        bool whole = false;
        if (!midBefore && frame->LockMemory(mem)) {
            whole = uint64_t(mem.size) == uint64_t(n);
            frame->UnLockMemory();
        }
        _Notify(frame, whole);
    };
    if (direct) {
        CQxRef<IQxMemBlock> frame;
        if (m_cutter.Commit(uint32_t(n), frame.put()) == CQxFrameCutter::keCutResult_Frame && frame)
            _Notify(frame.get(), true);
    } else if (guess) {
        m_cutter.CommitGuess(uint32_t(n), deliver);
    } else {
        m_cutter.Feed(m_pStage.get(), uint64_t(n), deliver);
    }
    return 1;
}

void CQxTCPClient::_OnRecvProcLoop(IQxEvent* stop) {
    t_receivingClient = this;
    const int fd = m_nSocket.load();
    // One read takes whatever has arrived, up to the receive buffer, and the
    // cutter takes every frame in it; a read of a drained socket waits for
    // the next bytes (a slice at most). The rest of a frame body is read
    // straight into its block, and so is the next frame of a stream of
    // frames of one length (the cutter's guess): the reads then keep to the
    // frames' bounds and a pushed line never goes through the buffer.
    std::unique_lock<std::mutex> reader(m_readMutex);
    m_pReaderLock = &reader;
    t_readingClient = this;
    bool stopped = false;
    for (;;) {
        if (stop->Wait(0)) {
            stopped = true;
            break;
        }
        if (m_bReadEnded.load() || _ReadOnce(fd, 0) < 0) break;
    }
    m_cutter.Reset();
    m_pReaderLock = nullptr;
    t_readingClient = nullptr;
    reader.unlock();
    QxLogUtils::PrintLog(3, "Exit TCP Recv");
    if (stopped) QxLogUtils::PrintLog(4, "Exit TCP Recv Thread");
}

int CQxTCPClient::PumpReceive(uint32_t waitUs) {
    if (!m_bLent.load() || t_readingClient == this) return 0;
    std::unique_lock<std::mutex> reader(m_readMutex, std::try_to_lock);
    if (!reader.owns_lock() || !m_bLent.load()) return 0;
    const int fd = m_nSocket.load();
    if (fd < 0 || m_bReadEnded.load()) return -1;
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, int((waitUs + 999) / 1000));
    if (ready <= 0) return 0;
    const CQxTCPClient* previous = t_readingClient;
    t_readingClient = this;
    const int rc = _ReadOnce(fd, MSG_DONTWAIT);
    t_readingClient = previous;
    return rc;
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
    if (t_receivingClient == this) {
        // From inside a notification of its own receive thread (which now
        // delivers lines): the thread cannot wait for itself. It stops after
        // the notification, and the connection ends on the reaper, which
        // holds the client until its thread has gone.
        std::lock_guard<std::recursive_mutex> lk(m_mutex);
        if (m_nSocket.load() < 0 || !m_pThread) return;
        m_pThread->Stop();
        QxKernel::RunOffLibraryThread([self = CQxRef<IQxTCPClient>::Share(this)] { self->DisConnect(); });
        return;
    }
    std::lock_guard<std::recursive_mutex> lk(m_mutex);
    int fd = m_nSocket.load();
    if (fd < 0) return;
    if (m_pThread) {
        m_pThread->Stop();
        m_pThread->Wait(2000);
        m_pThread.reset();  // release always joins
    }
    std::lock_guard<std::mutex> reader(m_readMutex);  // a lent reading has ended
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
