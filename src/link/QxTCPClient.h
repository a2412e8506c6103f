// The framed TCP client: connects to one server, cuts the received byte
// stream into frames (see CQxFrameCutter) on its own receive thread and hands
// each complete frame, in a pool block of its exact length, to a notify.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <new>

#include "kernel/QxMemBlock.h"
#include "kernel/QxThread.h"
#include "link/QxFrameCutter.h"

enum EQxNotifySocketFailed : uint32_t { keNotifySocketFailed_Broken = 1 };

class IQxTCPClientNotify {
public:
    // One complete frame; the block is borrowed for the call.
    virtual void OnReceiveData(IQxMemBlock* frame) = 0;
    // The connection failed; reported once per connection.
    virtual void OnSocketBroken(EQxNotifySocketFailed reason) = 0;
    virtual bool CanUseCircleBuffer(const uint8_t* data, uint32_t length) = 0;

protected:
    ~IQxTCPClientNotify() = default;
};

class IQxTCPClient : public IQxUnknown {
public:
    virtual void SetRecvProtocol(const SQxProtocolInfo& info) = 0;
    virtual bool Connect(const char* ip, uint32_t port, IQxTCPClientNotify* notify) = 0;
    virtual bool SendData(const uint8_t* data, uint32_t length) = 0;
    virtual bool SendData(IQxMemBlock* block) = 0;
    virtual void DisConnect() = 0;
    virtual bool IsConnect() = 0;
    virtual void EnableLoseData(bool lose) = 0;
    virtual const char* GetLocalAddr() = 0;
    // True when the caller runs on this client's receive thread (inside a
    // notification): a request sent from there could never see its reply.
    virtual bool IsReceiveThread() const { return false; }
};

// A client over the pool with the default framing ("cmds"/"cmde", payload
// length at offset 16). Null pool or out pointer: false.
bool QxCreateTCPClient(IQxRandomMemBlockPool* pool, IQxTCPClient** out);
// True when the caller runs on the receive thread of any client.
bool QxTCPClientOnReceiveThread();

class CQxTCPClient final : public IQxTCPClient {
public:
    static constexpr uint32_t kConnectWaitMs = 500;
    static constexpr int kRecvBufferBytes = 4 * 1024 * 1024;
    // Longest wait of one read on the receive thread (a stop is seen after it).
    static constexpr uint32_t kRecvSliceMs = 100;
    // The receive thread's read buffer; page-aligned (see QxCopyBytes).
    static constexpr size_t kStageBytes = 256 * 1024;
    static constexpr size_t kStageAlign = 4096;

    static bool CreateInstance(IQxRandomMemBlockPool* pool, IQxTCPClient** out);

    void SetRecvProtocol(const SQxProtocolInfo& info) override;
    // Non-blocking connect with a bounded wait; never the kernel's SYN time-out.
    bool Connect(const char* ip, uint32_t port, IQxTCPClientNotify* notify) override;
    bool SendData(const uint8_t* data, uint32_t length) override;
    bool SendData(IQxMemBlock* block) override;
    bool IsReceiveThread() const override;
    // Must not be called from the client's own notify.
    void DisConnect() override;
    bool IsConnect() override;
    void EnableLoseData(bool lose) override { m_bLoseData.store(lose); }
    const char* GetLocalAddr() override;
    // Largest frame the receive path accepts.
    void SetMaxFrameLength(uint64_t bytes);

private:
    explicit CQxTCPClient(IQxRandomMemBlockPool* pool);
    ~CQxTCPClient() override;

    struct SQxStageDelete {
        void operator()(uint8_t* p) const { ::operator delete[](p, std::align_val_t(kStageAlign)); }
    };
    void _OnRecvProcLoop(IQxEvent* stop);
    void _ReportBroken();

    std::recursive_mutex m_mutex;
    std::atomic<int> m_nSocket{-1};
    CQxRef<IQxThread> m_pThread;
    IQxTCPClientNotify* m_pNotify = nullptr;
    CQxRef<IQxRandomMemBlockPool> m_pPool;
    CQxFrameCutter m_cutter;  // used by the receive thread only while it runs
    std::atomic<bool> m_bLoseData{false};
    std::atomic<bool> m_bBrokenReported{false};
    char m_szLocalAddr[64]{};
};
