// The framed command channel to one sensor: one request in flight, responses
// matched by command and sequence, pushes handed to the device on the receive
// thread as windows on the received frame.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "QxLvDetect.h"
#include "kernel/QxMemBlock.h"
#include "kernel/QxThread.h"
#include "link/QxTCPClient.h"
#include "link/QxXilinxEyeInnerUtils.h"

// Receives pushes and the responses nobody waits for, on the receive thread
// (or on a thread that reads while the receive thread has lent its reading).
class IQxXilinxDeviceTCPTransferCallBack {
public:
    virtual int OnTransData(const SQxEthernetProtocolData& head, IQxMemBlock* payload) = 0;
    virtual void OnNotifyDeviceWorkStatus(EQxDeviceWorkStatus status) = 0;

protected:
    ~IQxXilinxDeviceTCPTransferCallBack() = default;
};

// Memory helpers of the receive path, so that the layer that owns them (the
// device) can hand in its own: a window on a block, and a receive pool laid
// over the given pool for one receive thread. Null members use a plain window
// and the given pool itself.
using QxCreateWindowBlockFn = bool (*)(IQxMemBlock* parent, uint8_t* data, uint32_t size, bool lockParent,
                                       IQxMemBlock** out);
using QxCreateRecvPoolFn = bool (*)(IQxRandomMemBlockPool* underlying, IQxRandomMemBlockPool** out);
struct SQxTransferMemHelpers {
    QxCreateWindowBlockFn pfnCreateWindow = nullptr;
    QxCreateRecvPoolFn pfnCreateRecvPool = nullptr;
};

class CQxXilinxDeviceTCPTransfer : public IQxTCPClientNotify, public IQxUnknown {
public:
    enum EQxCmdExeStatus : uint32_t { keCmdExeStatus_Idle = 0, keCmdExeStatus_Waiting = 1, keCmdExeStatus_Done = 4 };
    static constexpr uint32_t kConnectTries = 6;
    static constexpr uint32_t kRetrySleepMs = 1000;
    // A pending command waits at most this many times its time-out, however
    // often received frames restart its countdown.
    static constexpr uint32_t kMaxRestartFactor = 4;

    static bool CreateInstance(IQxRandomMemBlockPool* pool, const char* ip, uint32_t port,
                               CQxXilinxDeviceTCPTransfer** out, const SQxTransferMemHelpers* helpers = nullptr);

    void OnReceiveData(IQxMemBlock* frame) override;
    void OnSocketBroken(EQxNotifySocketFailed reason) override;
    bool CanUseCircleBuffer(const uint8_t*, uint32_t) override { return true; }

    virtual int SendData(uint32_t command, const void* payload, uint32_t length, IQxMemBlock** reply,
                         uint32_t timeoutMs, IQxSignal** signal = nullptr);
    virtual int PushData(uint32_t command, const void* payload, uint32_t length);
    virtual void Register(IQxXilinxDeviceTCPTransferCallBack* callback);
    virtual int ReConnect(const uint8_t address[4]);
    virtual bool IsConnect();
    // Local IPv4 address of the connection, or null.
    const char* GetLocalAddr();
    // Inside OnTransData on the receive thread: lends the reading for the
    // rest of the call (see IQxTCPClient::LendReader).
    bool LendReader();
    // While the reading is lent: reads what arrives within waitUs on the
    // calling thread (see IQxTCPClient::PumpReceive).
    int PumpReceive(uint32_t waitUs);

protected:
    CQxXilinxDeviceTCPTransfer(IQxRandomMemBlockPool* pool, const SQxTransferMemHelpers* helpers);
    ~CQxXilinxDeviceTCPTransfer() override;

private:
    int _Init(const char* ip, uint32_t port);
    int _SendData(uint32_t command, const void* payload, uint32_t length, IQxMemBlock** reply, uint32_t timeoutMs,
                  IQxSignal** signal);
    int _PushData(uint32_t command, const void* payload, uint32_t length);
    // Runs fn under the send lock; a broken-socket notice raised meanwhile is
    // delivered after the lock is released.
    template <class Fn>
    int _Locked(Fn fn);
    bool _CreateClient(IQxRandomMemBlockPool* recvPool, IQxTCPClient** out);
    int _WaitSendData(uint32_t timeoutMs);
    int _WaitResponse(uint32_t timeoutMs, IQxMemBlock** reply);
    CQxRef<IQxTCPClient> _Client();
    int _BuildFrame(uint32_t type, uint32_t command, uint32_t sequence, const void* payload, uint32_t length,
                    CQxRef<IQxMemBlock>& block, SQxLockMemory& mem);
    bool _SendLocked(const SQxLockMemory& mem);
    void _DeliverPendingBroken();
    bool _MakeWindow(IQxMemBlock* parent, uint8_t* data, uint32_t size, IQxMemBlock** out);
    void _Deliver(const SQxEthernetProtocolData& head, IQxMemBlock* frame, uint8_t* data, uint32_t size);
    // One line for a failed command: the sensor's address, the command by name
    // and, for register and data commands, the address it named.
    void _LogFailure(uint32_t command, uint32_t address, int ret) const;
    static constexpr uint32_t kNoAddress = 0xFFFFFFFFu;

    CQxRef<IQxTCPClient> m_pClient;
    CQxRef<IQxRandomMemBlockPool> m_pPool;      // request frames
    CQxRef<IQxRandomMemBlockPool> m_pRecvPool;  // received frames of the first client
    SQxTransferMemHelpers m_helpers;

    std::mutex m_sendMutex;       // SendData, PushData and installing a client
    std::mutex m_reconnectMutex;  // one ReConnect at a time
    std::mutex m_clientMutex;     // the client pointer
    std::atomic<std::thread::id> m_sendThread{};
    std::atomic<bool> m_bBrokenPending{false};

    CQxRef<IQxAlarmClock> m_pCmdClock;
    CQxRef<IQxAlarmClock> m_pRecvClock;

    // The pending command, guarded by m_cmdMutex.
    std::mutex m_cmdMutex;
    std::condition_variable m_cmdCv;
    CQxRef<IQxSignal> m_pSignal;
    SQxEthernetProtocolData m_expected{};
    bool m_bWantReply = false;
    bool m_bCompleted = false;
    int32_t m_nResult = 0;
    CQxRef<IQxMemBlock> m_pReply;
    uint64_t m_nPendingSinceMs = 0;
    uint32_t m_nPendingTimeoutMs = 0;
    uint32_t m_nPendingAddress = kNoAddress;  // register or data address of the pending command

    std::atomic<IQxXilinxDeviceTCPTransferCallBack*> m_pCallback{nullptr};
    std::atomic<bool> m_bOffline{false};
    std::atomic<uint32_t> m_nSequence{0};
    std::atomic<uint32_t> m_eStatus{keCmdExeStatus_Idle};
    char m_szIP[16]{};
    uint32_t m_nPort = 0;
    char m_szLocalAddr[64]{};
};
