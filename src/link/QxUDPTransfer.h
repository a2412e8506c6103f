// A UDP socket tied to one local network card: sends to the card's broadcast
// address or to a given address on one remote port and, when receiving is
// enabled, hands every datagram (at most 1500 bytes) to a notify on its own
// receive thread, with the sender and the card.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>

#include "QxLvDetect.h"
#include "kernel/QxThread.h"

class IQxUDPTransferNotify {
public:
    struct SQxHostInfo {
        char szIP[16];   // sender, dotted IPv4
        uint16_t nPort;  // sender port, network byte order
    };
    struct SQxReplyMsg {
        uint64_t nWords[3];
    };
    virtual void OnReceiveMsg(const uint8_t* data, int length, const SQxHostInfo& host, const SQxNetCardInfo& card,
                              SQxReplyMsg& reply) = 0;

protected:
    ~IQxUDPTransferNotify() = default;
};

class IQxUDPTransfer : public IQxUnknown {
public:
    enum EQxUDPType : uint32_t { keUDPType_Broadcast = 1 };
    static constexpr uint32_t kSendOnly = 0xFFFFFFFF;

    // Parks the receive loop once; afterwards no notify call that began before is running.
    virtual void ResetNetCardInfo() = 0;
    // Only while closed. recvSwitch kSendOnly: no receive thread.
    virtual bool SetOption(const SQxNetCardInfo& card, uint32_t remotePort, uint32_t recvSwitch) = 0;
    virtual bool Connect(IQxUDPTransferNotify* notify) = 0;
    // To the card's directed broadcast address.
    virtual bool SendData(const uint8_t* data, uint32_t length) = 0;
    virtual bool SendData(const char* ip, const uint8_t* data, uint32_t length) = 0;
    virtual bool DisConnect() = 0;
    virtual bool IsBindLocalNetWork() = 0;
};

bool QxCreateUDPTransfer(uint32_t type, IQxUDPTransfer** out, bool flag = false);

class CQxUDPTransfer final : public IQxUDPTransfer {
public:
    static constexpr uint32_t kMaxDatagram = 1500;
    static bool CreateInstance(uint32_t type, bool flag, IQxUDPTransfer** out);

    void ResetNetCardInfo() override;
    bool SetOption(const SQxNetCardInfo& card, uint32_t remotePort, uint32_t recvSwitch) override;
    bool Connect(IQxUDPTransferNotify* notify) override;
    bool SendData(const uint8_t* data, uint32_t length) override;
    bool SendData(const char* ip, const uint8_t* data, uint32_t length) override;
    bool DisConnect() override;
    bool IsBindLocalNetWork() override { return m_bBound.load(); }
    bool IsConnect() { return m_nSocket.load() >= 0; }

private:
    CQxUDPTransfer(uint32_t type, bool /*flag: unused*/) : m_eType(type) {}
    ~CQxUDPTransfer() override;
    bool _Init();
    void _OnRecvLoop(IQxEvent* stop);
    bool _SendTo(const uint8_t ip[4], const uint8_t* data, uint32_t length);

    std::mutex m_mutex;
    std::atomic<IQxUDPTransferNotify*> m_pNotify{nullptr};
    uint32_t m_eType;
    uint32_t m_nRemotePort = 0;
    uint32_t m_nRecvSwitch = kSendOnly;
    std::atomic<int> m_nSocket{-1};
    CQxRef<IQxThread> m_pThread;
    CQxRef<IQxEvent> m_pGate;    // open while the loop may run
    CQxRef<IQxEvent> m_pParked;  // set while the loop is between passes
    SQxNetCardInfo m_card{};
    std::atomic<bool> m_bBound{false};
};
