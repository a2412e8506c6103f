// A general TCP server for applications: listens on one port, accepts clients
// on its own thread and runs one receive thread per client, delivering framed
// messages (cut like the TCP client) or raw chunks to the user's notify.
#pragma once
#include <atomic>
#include <cstdint>
#include <map>
#include <set>
#include <mutex>

#include "kernel/QxMemBlock.h"
#include "kernel/QxThread.h"
#include "link/QxFrameCutter.h"

class IQxTCPServerNotify {
public:
    virtual void OnReceiveData(int socket, IQxMemBlock* block) = 0;  // borrowed for the call
    virtual bool OnAcceptClient(const char* ip) = 0;                 // false rejects the client
    virtual bool OnClientConnected(int socket, const char* ip) = 0;  // true: the user serves it
    virtual void OnSocketBroken(int socket, int reason) = 0;

protected:
    ~IQxTCPServerNotify() = default;
};

class IQxTCPServer : public IQxUnknown {
public:
    virtual void SetRecvProtocol(const SQxProtocolInfo& info) = 0;
    virtual int StartServer(uint32_t port, IQxTCPServerNotify* notify) = 0;
    virtual int StopServer() = 0;
    virtual bool IsRunning() = 0;
    virtual int SendData(int socket, IQxMemBlock* block) = 0;
    virtual int SendData(int socket, const unsigned char* data, int length) = 0;
    virtual int CloseSocket(int socket) = 0;
    virtual int QueryClientCount() = 0;
};

bool QxCreateTCPServer(IQxRandomMemBlockPool* pool, IQxTCPServer** out);

class CQxTCPServer final : public IQxTCPServer {
public:
    static constexpr uint32_t kMaxClients = 64;
    static constexpr int kRecvBufferBytes = 0x400000;

    static bool CreateInstance(IQxRandomMemBlockPool* pool, IQxTCPServer** out);

    // Refused (raw mode kept) for a framing whose header does not fit 100 bytes.
    void SetRecvProtocol(const SQxProtocolInfo& info) override;
    int StartServer(uint32_t port, IQxTCPServerNotify* notify) override;
    int StopServer() override;
    bool IsRunning() override { return m_nListen.load() >= 0; }
    int SendData(int socket, IQxMemBlock* block) override;
    int SendData(int socket, const unsigned char* data, int length) override;
    int CloseSocket(int) override { return 0; }
    int QueryClientCount() override;
    // The bound port (useful after starting on port 0).
    uint32_t GetPort();

private:
    struct _SQxClientInfo {
        int nSocket;
        CQxRef<IQxThread> pThread;
    };

    explicit CQxTCPServer(IQxRandomMemBlockPool* pool) : m_pPool(CQxRef<IQxRandomMemBlockPool>::Share(pool)) {}
    ~CQxTCPServer() override;
    void _OnWorkLoop(IQxEvent* stop);
    void _OnClientRecvLoop(int socket, IQxEvent* stop);
    void _ReapClients();

    std::mutex m_mutex;
    std::map<int, _SQxClientInfo> m_clients;
    std::set<int> m_broken;  // clients whose connection failed: their socket is the user's to close
    std::atomic<int> m_nListen{-1};
    std::atomic<IQxTCPServerNotify*> m_pNotify{nullptr};
    CQxRef<IQxThread> m_pThread;
    CQxRef<IQxEvent> m_pRunEvent;
    CQxRef<IQxRandomMemBlockPool> m_pPool;
    SQxProtocolInfo m_protocol{};
    std::atomic<bool> m_bFramed{false};
};
