/*
 * Carries commands to a sensor over one TCP connection and allows one outstanding request at a
 * time. A request runs under m_sendMutex: it waits until the previous command is finished, builds
 * the frame, records what answer it expects, sends, and then waits or hands back a signal. The
 * frames that come in enter at OnReceiveData, which passes pushed data to the registered callback
 * and uses a matching response to complete the pending command. The pending command is guarded by
 * m_cmdMutex and its status goes from Idle to Waiting to Done and back to Idle, while
 * m_clientMutex guards the client pointer for callers that do not send. A broken socket ends the
 * pending command and leaves the transfer offline until ReConnect succeeds.
 */
#include "link/QxXilinxDeviceTCPTransfer.h"

#include <chrono>
#include <cstring>
#include <new>

#include "kernel/QxClock.h"
#include "kernel/QxLogUtils.h"
#include "kernel/QxStringUtils.h"
#include "kernel/QxWindowMemBlock.h"
#include "link/QxNetWorkUtils.h"

namespace {
constexpr uint32_t kRecvClockMs = 3000;
constexpr uint32_t kPushWaitMs = 3000;
constexpr uint32_t kLentReadSliceUs = 1000;  // one read of a waiter while the receive thread delivers
}  // namespace

CQxXilinxDeviceTCPTransfer::CQxXilinxDeviceTCPTransfer(IQxRandomMemBlockPool* pool,
                                                       const SQxTransferMemHelpers* helpers)
    : m_pPool(QxShare(pool)) {
    if (helpers) m_helpers = *helpers;
}

// The client is disconnected before anything else goes, because OnReceiveData and OnSocketBroken
// use the clocks, the signal and the stored reply.
CQxXilinxDeviceTCPTransfer::~CQxXilinxDeviceTCPTransfer() {
    if (m_pClient) m_pClient->DisConnect();
    m_pClient.reset();
    m_pRecvPool.reset();
    m_pPool.reset();
    m_pCmdClock.reset();
    m_pRecvClock.reset();
    m_pSignal.reset();
    m_pReply.reset();
}

// The object counts as created only when _Init returns 0, that is, when the connection stands. out
// is cleared first, so a refused null pool or ip leaves null there.
bool CQxXilinxDeviceTCPTransfer::CreateInstance(IQxRandomMemBlockPool* pool, const char* ip, uint32_t port,
                                                CQxXilinxDeviceTCPTransfer** out,
                                                const SQxTransferMemHelpers* helpers) {
    if (out) *out = nullptr;
    if (!pool || !ip) return false;
    return QxHandOut(new (std::nothrow) CQxXilinxDeviceTCPTransfer(pool, helpers), out,
                     [&](CQxXilinxDeviceTCPTransfer* t) { return t->_Init(ip, port) == 0; });
}

// Both callers connect only after this returns, so the receive protocol is in place before the
// first byte can arrive.
bool CQxXilinxDeviceTCPTransfer::_CreateClient(IQxRandomMemBlockPool* recvPool, IQxTCPClient** out) {
    if (!QxCreateTCPClient(recvPool, out) || !*out) {
        QxLogUtils::PrintLog(1, "Create TCP Client Failed");
        return false;
    }
    SQxProtocolInfo info;
    QxMakeProtocolInfo(info, "QXEB", "QXEE", 4, 4, true, false);
    (*out)->SetRecvProtocol(info);
    return true;
}

// Returns 0 once connected, otherwise an error code. A pause of kRetrySleepMs follows each failed
// try, including the last, so a sensor that does not answer blocks the caller for at least
// kConnectTries pauses.
int CQxXilinxDeviceTCPTransfer::_Init(const char* ip, uint32_t port) {
    if (!QxCreateAlarmClock(m_pCmdClock.put()) || !QxCreateAlarmClock(m_pRecvClock.put()))
        return keErrorCode_AllocFailed;
    _qxstrcpy(m_szIP, sizeof(m_szIP), ip);
    m_szIP[sizeof(m_szIP) - 1] = 0;
    m_nPort = port;
    // The separate receive pool is optional: without the helper, or when it yields none, received
    // frames come from the common pool.
    if (m_helpers.pfnCreateRecvPool) m_helpers.pfnCreateRecvPool(m_pPool.get(), m_pRecvPool.put());
    CQxRef<IQxTCPClient> client;
    if (!_CreateClient(m_pRecvPool ? m_pRecvPool.get() : m_pPool.get(), client.put()))
        return keErrorCode_CreateClientFailed;
    for (uint32_t i = 0; i < kConnectTries; ++i) {
        if (client->Connect(m_szIP, port, this)) {
            // The client is published only after it has connected, so GetLocalAddr and _Client see
            // either no client or one whose Connect succeeded.
            std::lock_guard<std::mutex> lk(m_clientMutex);
            m_pClient = std::move(client);
            m_pRecvClock->Arm(kRecvClockMs);
            return 0;
        }
        // Each try is information; the one error line comes when all have failed.
        QxLogUtils::PrintLog(3, "TCP Connect[%d] %s:%d Failed", int(i), m_szIP, int(port));
        QxSleep(kRetrySleepMs);
    }
    QxLogUtils::PrintLog(1, "Sensor %s: no answer on TCP port %d (%d connect tries in %d s)", m_szIP, int(port),
                         int(kConnectTries), int(kConnectTries * kRetrySleepMs / 1000));
    return keErrorCode_ConnectFailed;
}

// Runs fn with m_sendMutex held and notes which thread holds it. OnSocketBroken compares that id
// to recognise a break raised from inside fn, and then only marks it as pending. The offline
// notice goes out after the lock is released, because a callback that sends again would lock
// m_sendMutex a second time on the same thread.
template <class Fn>
int CQxXilinxDeviceTCPTransfer::_Locked(Fn fn) {
    int ret;
    {
        std::lock_guard<std::mutex> lk(m_sendMutex);
        m_sendThread.store(std::this_thread::get_id());
        ret = fn();
        m_sendThread.store(std::thread::id());
    }
    _DeliverPendingBroken();
    return ret;
}

void CQxXilinxDeviceTCPTransfer::_DeliverPendingBroken() {
    // The exchange reads and clears the mark in one step, so one break is reported by one thread
    // even when several leave _Locked together.
    if (!m_bBrokenPending.exchange(false)) return;
    if (auto* cb = m_pCallback.load()) cb->OnNotifyDeviceWorkStatus(keDeviceWorkStatus_Offline);
}

// Waits, with m_sendMutex held, until the previous command no longer occupies the channel. This
// matters after a request with a signal: SendData has returned, yet the status stays Waiting until
// the response comes. Done is accepted like Idle, since no thread collects the result of such a
// request. The caller's own timeout gives keErrorCode_CommandTimeout, whereas a previous command
// whose time has run out is dropped and the new one may go ahead.
int CQxXilinxDeviceTCPTransfer::_WaitSendData(uint32_t timeoutMs) {
    const uint64_t start = QxClock::NowMs();
    for (;;) {
        uint32_t st = m_eStatus.load();
        if (st == keCmdExeStatus_Idle || st == keCmdExeStatus_Done) return 0;
        if (uint32_t(QxClock::NowMs() - start) > timeoutMs) {
            QxLogUtils::PrintLog(1, "Sensor %s: Wait Pre Command Lock TimeOut", m_szIP);
            return keErrorCode_CommandTimeout;
        }
        {
            std::lock_guard<std::mutex> lk(m_cmdMutex);
            // Every parsed frame restarts the command clock while a command waits, so a steady
            // stream of pushed data could keep it from expiring. The cap counts from the moment of
            // sending and ignores restarts. The product is formed in 64 bits so that a large
            // timeout cannot wrap.
            uint64_t cap = uint64_t(m_nPendingTimeoutMs) * kMaxRestartFactor;
            if (m_pCmdClock->IsTimeOut() || QxClock::NowMs() - m_nPendingSinceMs > cap) {
                m_pCmdClock->Stop();
                m_eStatus.store(keCmdExeStatus_Idle);
                return 0;
            }
        }
        QxClock::SleepMs(1);
    }
}

// On success the block is still locked and the caller must unlock it after sending; on failure
// nothing stays locked. PackageCommand runs twice, first without a buffer to learn the size, then
// to write the frame.
int CQxXilinxDeviceTCPTransfer::_BuildFrame(uint32_t type, uint32_t command, uint32_t sequence, const void* payload,
                                            uint32_t length, CQxRef<IQxMemBlock>& block, SQxLockMemory& mem) {
    SQxEthernetProtocolData head{type, command, sequence, static_cast<uint8_t*>(const_cast<void*>(payload)), length};
    uint32_t size = 0;
    QxXilinxEyeInnerUtils::PackageCommand(head, nullptr, &size);
    if (!m_pPool->QueryBlock(size, block.put()) || !block) return keErrorCode_AllocFailed;
    // A block of another size is refused, as the send takes its length from mem.size and would
    // transmit the wrong number of bytes.
    if (!block->LockMemory(mem) || mem.size != size || !mem.data) {
        if (mem.data) block->UnLockMemory();
        block.reset();
        return keErrorCode_AllocFailed;
    }
    QxXilinxEyeInnerUtils::PackageCommand(head, mem.data, &size);
    return 0;
}

bool CQxXilinxDeviceTCPTransfer::_SendLocked(const SQxLockMemory& mem) {
    IQxTCPClient* client = m_pClient.get();  // replaced only under the send lock
    return client && client->SendData(mem.data, mem.size);
}

// Without signal the call blocks until the response, an error or the timeout. With signal it
// returns right after sending, the signal reports the end, and reply stays null. A nonzero result
// is either a local error code or the code the sensor put into its response.
int CQxXilinxDeviceTCPTransfer::SendData(uint32_t command, const void* payload, uint32_t length, IQxMemBlock** reply,
                                         uint32_t timeoutMs, IQxSignal** signal) {
    if (reply) *reply = nullptr;
    if (signal) *signal = nullptr;
    if (length && !payload) return keErrorCode_NullParam;
    // The sum is formed in 64 bits because a length near 0xFFFFFFFF plus the frame overhead would
    // wrap to a small number in 32 bits and pass the check.
    if (uint64_t(length) + QxXilinxEyeInnerUtils::kTcpFrameOverhead > 0xFFFFFFFFull) return keErrorCode_InvalidParam;
    if (QxTCPClientOnReceiveThread()) {
        // From a notification: another request holding the channel waits for
        // a reply that only the caller's thread can read.
        std::unique_lock<std::mutex> lk(m_sendMutex, std::try_to_lock);
        if (!lk.owns_lock()) return keErrorCode_Busy;
        return _SendData(command, payload, length, reply, timeoutMs, signal);
    }
    return _Locked([&] { return _SendData(command, payload, length, reply, timeoutMs, signal); });
}

int CQxXilinxDeviceTCPTransfer::_SendData(uint32_t command, const void* payload, uint32_t length, IQxMemBlock** reply,
                                          uint32_t timeoutMs, IQxSignal** signal) {
    // Asked from a notification on the receive thread (a status callback),
    // a reply could only be read by this very thread, which would wait for
    // itself: a request that reads is refused at once, any other is sent
    // unconfirmed (its reply is then ignored).
    const bool fromReceiver = m_pClient && m_pClient->IsReceiveThread();
    int ret = fromReceiver ? 0 : _WaitSendData(timeoutMs);
    if (ret) return ret;
    // The client is null between the two halves of ReConnect and after one that failed.
    if (m_bOffline.load() || !m_pClient) {
        QxLogUtils::PrintLog(1, "Sensor %s: Offline", m_szIP);
        return keErrorCode_DeviceOffline;
    }
    if (fromReceiver && (reply || signal)) {
        QxLogUtils::PrintLog(2, "Sensor %s: Command %s (%u) From The Receive Thread Refused", m_szIP,
                             QxXilinxEyeInnerUtils::CommandName(command), command);
        return keErrorCode_Busy;
    }
    const uint32_t seq = m_nSequence.fetch_add(1) + 1;
    CQxRef<IQxMemBlock> block;
    SQxLockMemory mem;
    if (_BuildFrame(keEthernetCommandOperaType_Request, command, seq, payload, length, block, mem)) {
        QxLogUtils::PrintLog(1, "Sensor %s: Request Memory Failed", m_szIP);
        return keErrorCode_AllocFailed;
    }
    // Returns before the pending state is touched, so a request with a signal that is still open
    // keeps its entry in m_expected. The response to this frame carries another sequence number
    // and is dropped by OnReceiveData.
    if (fromReceiver) {
        const bool ok = _SendLocked(mem);
        block->UnLockMemory();
        return ok ? 0 : int(keErrorCode_DeviceOffline);
    }
    CQxRef<IQxSignal> newSignal;
    if (signal) QxKernel::QxCreateSignal(newSignal.put());
    {
        // The whole record must stand before the frame is sent: the response can arrive on the
        // receive thread before _SendLocked returns, and would be dropped if the status were still
        // Idle.
        std::lock_guard<std::mutex> lk(m_cmdMutex);
        m_pSignal = newSignal;
        m_expected = {keEthernetCommandOperaType_Response, command, seq, nullptr, 0};
        // Kept only for the failure log. A payload under 4 bytes is too short to hold an address.
        m_nPendingAddress = QxXilinxEyeInnerUtils::IsAddressed(command) && length >= 4 && payload
                                ? QxXilinxEyeInnerUtils::LoadAddress(payload)
                                : kNoAddress;
        m_nResult = 0;
        m_bCompleted = false;
        m_pReply.reset();
        m_bWantReply = reply != nullptr;
        m_nPendingSinceMs = QxClock::NowMs();
        m_nPendingTimeoutMs = timeoutMs;
        m_pCmdClock->Arm(timeoutMs);
        m_eStatus.store(keCmdExeStatus_Waiting);
    }
    // m_pSignal keeps its own reference, so the caller may release the signal at any time. After a
    // failed send the caller gets an error code and also holds a signal that has been closed.
    if (signal) *signal = newSignal.detach();
    bool sent = _SendLocked(mem);
    block->UnLockMemory();
    block.reset();
    if (!sent) {
        {
            std::lock_guard<std::mutex> lk(m_cmdMutex);
            if (m_pSignal) m_pSignal->Close();
            m_pCmdClock->Stop();
            // Back to Idle at once, otherwise the next command would wait for the clock of a
            // request that never left.
            m_eStatus.store(keCmdExeStatus_Idle);
        }
        QxLogUtils::PrintLog(1, "Sensor %s: Send Data Failed", m_szIP);
        return keErrorCode_DeviceOffline;
    }
    if (signal) return 0;
    return _WaitResponse(timeoutMs, reply);
}

// Waits for m_bCompleted and not for a status, because a response leaves the status at Done while
// a broken socket sets it to Idle. The same two limits as in _WaitSendData apply: the restartable
// clock and the fixed cap.
int CQxXilinxDeviceTCPTransfer::_WaitResponse(uint32_t timeoutMs, IQxMemBlock** reply) {
    std::unique_lock<std::mutex> lk(m_cmdMutex);
    const uint64_t cap = uint64_t(timeoutMs) * kMaxRestartFactor;
    bool timedOut = false;
    while (!m_bCompleted) {
        if (m_pCmdClock->IsTimeOut() || QxClock::NowMs() - m_nPendingSinceMs > cap) {
            timedOut = true;
            break;
        }
        uint64_t remaining = m_pCmdClock->RemainingMs();
        // Keeps the wait between 1 and 50 ms: 0 left gives 1, 30 gives 30, 400 gives 50. The loop
        // thus looks regularly at the cap and at whether the reader has been lent meanwhile.
        uint32_t slice = uint32_t(remaining < 1 ? 1 : remaining > 50 ? 50 : remaining);
        // While the receive thread is inside a delivery that lent its
        // reading, the reply is read here (or by whichever thread reads).
        CQxRef<IQxTCPClient> client = m_pClient;  // replaced only under the send lock this thread holds
        if (client && client->IsReaderLent()) {
            // The lock must be free here, since the frame read by PumpReceive may be the response,
            // and OnReceiveData takes m_cmdMutex on this very thread.
            lk.unlock();
            const int got = client->PumpReceive(kLentReadSliceUs);
            lk.lock();
            // Something was read, so the state is checked again at once. Otherwise the pause is
            // cut to 1 ms, because this thread may be the only one reading.
            if (got != 0 || m_bCompleted) continue;
            slice = 1;
        }
        m_cmdCv.wait_for(lk, std::chrono::microseconds(QxClock::ScaledWaitUs(slice)));
    }
    int ret;
    if (timedOut) {
        QxLogUtils::PrintLog(1, "Sensor %s: Command %s Wait Command TimeOut", m_szIP,
                             QxXilinxEyeInnerUtils::CommandName(m_expected.nCommand));
        ret = keErrorCode_CommandTimeout;
    } else {
        ret = m_nResult;
        // The reference passes to the caller whatever the result code is, so a reply can also have
        // to be released after an error.
        if (reply) *reply = m_pReply.detach();
    }
    m_pReply.reset();
    m_pCmdClock->Stop();
    // A response that arrives after a timeout now finds Idle, or the sequence of a later command,
    // and is ignored.
    m_eStatus.store(keCmdExeStatus_Idle);
    if (ret) _LogFailure(m_expected.nCommand, m_nPendingAddress, ret);
    return ret;
}

void CQxXilinxDeviceTCPTransfer::_LogFailure(uint32_t command, uint32_t address, int ret) const {
    // A sensor answers keErrorCode_NotSupported for a register or command it
    // does not have. The open sequence reads and sets optional ones, and the
    // code goes back to the caller, so that is information, not an error.
    const bool absent = ret == keErrorCode_NotSupported;
    const int level = absent ? 3 : 1;
    // Checked first so that the name lookups are skipped when the line would not be written. An
    // address 0x1234 without a known name appears as "register unnamed (0x001234)".
    if (!QxLogUtils::IsLevelOn(level)) return;
    const char* name = QxXilinxEyeInnerUtils::CommandName(command);
    if (address == kNoAddress) {
        QxLogUtils::Write(level, "Sensor %s: Command %s (%u) ErrorCode %d", m_szIP, name, command, ret);
        return;
    }
    const char* reg = QxXilinxEyeInnerUtils::RegisterName(address);
    QxLogUtils::Write(level, "Sensor %s: Command %s (%u) register %s (0x%06X) ErrorCode %d%s", m_szIP, name, command,
                      reg ? reg : "unnamed", address, ret, absent ? ": the sensor does not offer it" : "");
}

int CQxXilinxDeviceTCPTransfer::PushData(uint32_t command, const void* payload, uint32_t length) {
    if (length && !payload) return keErrorCode_NullParam;
    if (uint64_t(length) + QxXilinxEyeInnerUtils::kTcpFrameOverhead > 0xFFFFFFFFull) return keErrorCode_InvalidParam;
    return _Locked([&] { return _PushData(command, payload, length); });
}

// A push has no response, so m_expected and the command clock are left alone and the result says
// only whether the frame was sent. It still waits up to kPushWaitMs for an outstanding command.
int CQxXilinxDeviceTCPTransfer::_PushData(uint32_t command, const void* payload, uint32_t length) {
    int ret = _WaitSendData(kPushWaitMs);
    if (ret) return ret;
    if (m_bOffline.load() || !m_pClient) return keErrorCode_DeviceOffline;
    CQxRef<IQxMemBlock> block;
    SQxLockMemory mem;
    if (_BuildFrame(keEthernetCommandOperaType_Push, command, m_nSequence.fetch_add(1) + 1, payload, length, block,
                    mem))
        return keErrorCode_AllocFailed;
    bool sent = _SendLocked(mem);
    block->UnLockMemory();
    return sent ? 0 : keErrorCode_DeviceOffline;
}

// Only the pointer is stored. Each notification loads it once and then uses that copy, so a
// callback may still be running after another one, or null, was registered, and must stay alive
// until then.
void CQxXilinxDeviceTCPTransfer::Register(IQxXilinxDeviceTCPTransferCallBack* callback) { m_pCallback.store(callback); }

bool CQxXilinxDeviceTCPTransfer::IsConnect() { return !m_bOffline.load(); }

// The text is copied into a member so that it outlives the lock and a replaced client. The next
// call overwrites the same buffer.
const char* CQxXilinxDeviceTCPTransfer::GetLocalAddr() {
    std::lock_guard<std::mutex> lk(m_clientMutex);
    const char* addr = m_pClient ? m_pClient->GetLocalAddr() : nullptr;
    if (!addr) return nullptr;
    _qxstrcpy(m_szLocalAddr, sizeof(m_szLocalAddr), addr);
    m_szLocalAddr[sizeof(m_szLocalAddr) - 1] = 0;
    return m_szLocalAddr;
}

// Hands out a counted reference, so the client stays alive during the caller's call even if
// ReConnect takes it out meanwhile.
CQxRef<IQxTCPClient> CQxXilinxDeviceTCPTransfer::_Client() {
    std::lock_guard<std::mutex> lk(m_clientMutex);
    return m_pClient;
}

// Lets other threads read the socket while the receive thread is busy in a delivery; _WaitResponse
// then fetches its own reply through the client's PumpReceive.
bool CQxXilinxDeviceTCPTransfer::LendReader() {
    CQxRef<IQxTCPClient> client = _Client();
    return client && client->LendReader();
}

int CQxXilinxDeviceTCPTransfer::PumpReceive(uint32_t waitUs) {
    CQxRef<IQxTCPClient> client = _Client();
    return client ? client->PumpReceive(waitUs) : 0;
}

// Works in two locked halves with the disconnect between them. Commands sent in the gap find no
// client and fail with keErrorCode_DeviceOffline. m_reconnectMutex keeps a second ReConnect from
// starting in that gap. If the new connection fails, the client stays null and the transfer
// offline, and ReConnect may be called again.
int CQxXilinxDeviceTCPTransfer::ReConnect(const uint8_t address[4]) {
    if (!address) return keErrorCode_NullParam;
    std::lock_guard<std::mutex> serial(m_reconnectMutex);
    // Take the old client out under the send lock, then join its receive
    // thread without the lock, so a callback that sends cannot deadlock.
    CQxRef<IQxTCPClient> old;
    _Locked([&] {
        std::lock_guard<std::mutex> lk(m_clientMutex);
        std::swap(old, m_pClient);
        return 0;
    });
    if (old) {
        old->DisConnect();
        old.reset();
    }
    return _Locked([&] {
        QxNetWorkUtils::IPByte2String(address, m_szIP, sizeof(m_szIP));
        CQxRef<IQxTCPClient> client;
        if (!_CreateClient(m_pPool.get(), client.put())) {
            m_bOffline.store(true);
            return int(keErrorCode_CreateClientFailed);
        }
        if (!client->Connect(m_szIP, m_nPort, this)) {
            m_bOffline.store(true);
            client.reset();
            QxLogUtils::PrintLog(1, "Sensor %s: ReConnect %s:%d Failed", m_szIP, m_szIP, int(m_nPort));
            return int(keErrorCode_ConnectFailed);
        }
        {
            std::lock_guard<std::mutex> lk(m_clientMutex);
            m_pClient = std::move(client);
        }
        // A request with a signal sent over the old connection may have left the status at
        // Waiting; its response cannot come any more, so the next command must not wait for it.
        m_eStatus.store(keCmdExeStatus_Idle);
        m_bOffline.store(false);
        QxLogUtils::PrintLog(3, "Sensor %s: ReConnect %s:%d Success", m_szIP, m_szIP, int(m_nPort));
        return 0;
    });
}

// Wraps size bytes at data, which lie inside parent, as a block of their own. Success needs both a
// true result and a block, so callers can use *out without a further test.
bool CQxXilinxDeviceTCPTransfer::_MakeWindow(IQxMemBlock* parent, uint8_t* data, uint32_t size, IQxMemBlock** out) {
    *out = nullptr;
    QxCreateWindowBlockFn fn = m_helpers.pfnCreateWindow ? m_helpers.pfnCreateWindow : &QxCreateWindowMemBlock;
    return fn(parent, data, size, true, out) && *out;
}

void CQxXilinxDeviceTCPTransfer::_Deliver(const SQxEthernetProtocolData& head, IQxMemBlock* frame, uint8_t* data,
                                          uint32_t size) {
    auto* cb = m_pCallback.load();
    if (!cb) return;
    CQxRef<IQxMemBlock> window;
    if (!_MakeWindow(frame, data, size, window.put())) return;
    cb->OnTransData(head, window.get());
}

// Runs on whichever thread reads: the receive thread or one inside PumpReceive. Pushed frames go
// straight to the callback. A response completes the pending command only if the status is Waiting
// and both command and sequence match, which sorts out late answers to commands already given up.
void CQxXilinxDeviceTCPTransfer::OnReceiveData(IQxMemBlock* frame) {
    SQxLockMemory mem;
    if (!frame || !frame->LockMemory(mem)) return;
    m_pRecvClock->Restart();
    SQxEthernetProtocolData head{};
    bool ok = QxXilinxEyeInnerUtils::ParseCommand(mem.data, mem.size, head);
    frame->UnLockMemory();  // a shared pin; the frame stays alive through our reference
    if (!ok) {
        QxLogUtils::PrintLog(3, "Sensor %s: Parse Data Failed", m_szIP);
        return;
    }
    std::unique_lock<std::mutex> lk(m_cmdMutex);
    const uint32_t status = m_eStatus.load();
    if (status == keCmdExeStatus_Waiting) m_pCmdClock->Restart();  // capped in the waits
    if (head.eOperaType == keEthernetCommandOperaType_Push) {
        // Released before the callback, which may take long; a thread in _WaitResponse needs this
        // mutex to check its time limits.
        lk.unlock();
        _Deliver(head, frame, head.pData, head.nDataLen);
        return;
    }
    // With no command pending a response is dropped without a log line, which covers the answers
    // to unconfirmed requests sent from the receive thread.
    if (head.eOperaType != keEthernetCommandOperaType_Response || status == keCmdExeStatus_Idle) return;
    if (status != keCmdExeStatus_Waiting || head.nCommand != m_expected.nCommand ||
        head.nSequence != m_expected.nSequence) {
        QxLogUtils::PrintLog(2, "Wait Seq %x %x", m_expected.nSequence, head.nSequence);
        return;
    }
    int32_t result;
    CQxRef<IQxMemBlock> window;
    SQxEthernetProtocolData data = head;
    // The data of a response starts with a 4-byte result code. Of 12 bytes the first 4 become
    // result and the window covers the other 8; 3 bytes yield a length error and no window. The
    // code is copied with memcpy because its address need not be aligned.
    if (head.nDataLen < 4) {
        QxLogUtils::PrintLog(1, "Sensor %s: Response Without Result", m_szIP);
        result = keErrorCode_ResponseLengthMismatch;
    } else {
        std::memcpy(&result, head.pData, 4);
        data.pData += 4;
        data.nDataLen -= 4;
        if (!_MakeWindow(frame, data.pData, data.nDataLen, window.put())) result = keErrorCode_AllocFailed;
    }
    if (!m_bWantReply && window) {
        // Nobody asked for the data: the device gets it before the command completes.
        const uint32_t seq = m_expected.nSequence;
        lk.unlock();
        if (auto* cb = m_pCallback.load()) cb->OnTransData(data, window.get());
        window.reset();
        lk.lock();
        // While the lock was free the command may have timed out or the socket broken, and a new
        // command may even be waiting. The sequence number tells them apart, so an old result
        // cannot complete a newer command.
        if (m_eStatus.load() != keCmdExeStatus_Waiting || m_expected.nSequence != seq) return;
    }
    m_nResult = result;
    m_pReply = std::move(window);
    m_bCompleted = true;
    if (m_pSignal) m_pSignal->Fire();
    m_pCmdClock->Stop();
    m_eStatus.store(keCmdExeStatus_Done);
    lk.unlock();
    m_cmdCv.notify_all();
}

// Ends a waiting command with keErrorCode_DeviceOffline so that its caller does not sit out the
// timeout. The offline flag is set first, so a thread woken here already finds the transfer
// offline.
void CQxXilinxDeviceTCPTransfer::OnSocketBroken(EQxNotifySocketFailed) {
    m_bOffline.store(true);
    {
        std::lock_guard<std::mutex> lk(m_cmdMutex);
        // A command that is already Done keeps its result: _WaitResponse goes by m_bCompleted and
        // still returns it, although the status becomes Idle below.
        if (m_eStatus.load() == keCmdExeStatus_Waiting) {
            m_nResult = keErrorCode_DeviceOffline;
            m_bCompleted = true;
            if (m_pSignal) m_pSignal->Close();
        }
        m_pCmdClock->Stop();
        m_eStatus.store(keCmdExeStatus_Idle);
    }
    m_cmdCv.notify_all();
    if (m_sendThread.load() == std::this_thread::get_id()) {
        m_bBrokenPending.store(true);  // raised while sending: delivered after the send lock is released
        return;
    }
    if (auto* cb = m_pCallback.load()) cb->OnNotifyDeviceWorkStatus(keDeviceWorkStatus_Offline);
}
