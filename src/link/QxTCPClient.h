// The framed TCP client: connects to one server, cuts the received byte
// stream into frames (see CQxFrameCutter) on its own receive thread and hands
// each complete frame, in a pool block of its exact length, to a notify.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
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
    // True when the caller reads for this client at the moment (inside a
    // notification of the receive thread, or of a thread that reads while
    // the receive thread has lent its reading): a request sent from there
    // could never see its reply.
    virtual bool IsReceiveThread() const { return false; }
    // Called inside OnReceiveData on the receive thread: when the read that
    // completed this frame ended exactly at its end (no byte of a later frame
    // is held), the receive thread gives up reading until the notification
    // returns, so that other threads may read meanwhile (PumpReceive), and
    // true is returned. False anywhere else, and when bytes are held.
    virtual bool LendReader() { return false; }
    // True while the receive thread is inside a notification that lent its
    // reading.
    virtual bool IsReaderLent() const { return false; }
    // While the reading is lent: reads what arrives within waitUs (0: only
    // what has arrived) and notifies its frames on the calling thread, one
    // reader at a time. 1: bytes were read; 0: nothing (not lent, another
    // reader, nothing arrived); -1: the connection ended.
    virtual int PumpReceive(uint32_t waitUs) { return (void)waitUs, 0; }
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
    bool LendReader() override;
    bool IsReaderLent() const override { return m_bLent.load(); }
    int PumpReceive(uint32_t waitUs) override;
    // From the client's own notify (on its receive thread) the connection
    // ends once the notification has returned, on the library's reaper.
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
    // One read under the reading lock and the notifications of the frames it
    // completes. flags for recv (MSG_DONTWAIT for a reader that polled).
    // 1: bytes read; 0: nothing arrived (a slice ended); -1: the connection
    // ended (reported).
    int _ReadOnce(int fd, int flags);
    void _Notify(IQxMemBlock* frame, bool atReadEnd);

    std::recursive_mutex m_mutex;
    std::atomic<int> m_nSocket{-1};
    CQxRef<IQxThread> m_pThread;
    IQxTCPClientNotify* m_pNotify = nullptr;
    CQxRef<IQxRandomMemBlockPool> m_pPool;
    // One reader at a time: the receive thread, or while it lends its
    // reading (inside a notification), another thread through PumpReceive.
    // The cutter and the read buffer belong to the reader.
    std::mutex m_readMutex;
    std::unique_lock<std::mutex>* m_pReaderLock = nullptr;  // the receive thread's hold, while it runs
    std::atomic<bool> m_bLent{false};
    std::atomic<bool> m_bReadEnded{false};  // a reader saw the connection end
    bool m_bFrameAtReadEnd = false;         // the frame being notified ended the read (reader only)
    std::unique_ptr<uint8_t[], SQxStageDelete> m_pStage;
    CQxFrameCutter m_cutter;
    std::atomic<bool> m_bLoseData{false};
    std::atomic<bool> m_bBrokenReported{false};
    char m_szLocalAddr[64]{};
};
