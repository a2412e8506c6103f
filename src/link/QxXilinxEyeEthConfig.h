// Changes and reads the network settings of a sensor that is not open:
// address, mask and gateway, address type (UDP command packets broadcast on
// the card the sensor was found through, so a sensor on another network can
// still be re-addressed) and MAC address (TCP command channel).
#pragma once
#include <atomic>
#include <mutex>

#include "QxLv/plugin/QxLvPluginInterface.h"
#include "QxLvDetect.h"
#include "kernel/QxMemBlock.h"
#include "kernel/QxThread.h"
#include "link/QxUDPTransfer.h"
#include "link/QxXilinxDeviceTCPTransfer.h"
#include "link/QxXilinxEyeInnerUtils.h"

// What the configuration needs of an opened sensor: its information record.
// The sensor device interface derives from it.
class IQxEthernetEyeDevice {
public:
    virtual SQxLvEyeDeviceInfoEx* GetDeviceInfo() = 0;

protected:
    ~IQxEthernetEyeDevice() = default;
};

bool QxCreateXilinxDeviceEthConfig(IQxRandomMemBlockPool* pool, IQxEthernetEyeConfig** out);

class CQxXilinxDeviceEthConfig final : public IQxEthernetEyeConfig,
                                       public IQxXilinxDeviceTCPTransferCallBack,
                                       public IQxUDPTransferNotify {
public:
    static constexpr uint32_t kReplyWaitMs = 1000;

    static bool CreateInstance(IQxRandomMemBlockPool* pool, CQxXilinxDeviceEthConfig** out);
    // TCP port used for the MAC setting (tests); 6679 by default.
    void SetTcpPort(uint32_t port) { m_nTcpPort = port; }

    int ConfigEthernetEye(IQxUnknown* device, const uint8_t ip[4], const uint8_t mask[4],
                          const uint8_t gateway[4]) override;
    int ConfigEthernetEye(const SQxLvEyeDeviceInfoEx& info, const uint8_t ip[4], const uint8_t mask[4],
                          const uint8_t gateway[4]) override;
    int QueryEthernetEyeInfo(const SQxLvEyeDeviceInfoEx& info, uint32_t* ipType, uint8_t ip[4], uint8_t mask[4],
                             uint8_t gateway[4]) override;
    int ChangeEthernetIPType(const SQxLvEyeDeviceInfoEx& info, uint32_t ipType) override;
    int ConfigEthernetEyeMAC(IQxUnknown* device, const uint8_t mac[6]) override;
    int ConfigEthernetEyeMAC(const SQxLvEyeDeviceInfoEx& info, const uint8_t mac[6]) override;
    int UnBindEhternetEye(IQxUnknown*) override { return keErrorCode_NotSupported; }
    int UnBindEhternetEye(const SQxLvEyeDeviceInfoEx&) override { return keErrorCode_NotSupported; }
    int BindEthernetEye(IQxUnknown*) override { return keErrorCode_NotSupported; }
    int BindEthernetEye(const SQxLvEyeDeviceInfoEx&) override { return keErrorCode_NotSupported; }

    int OnTransData(const SQxEthernetProtocolData&, IQxMemBlock*) override { return 0; }
    void OnNotifyDeviceWorkStatus(EQxDeviceWorkStatus) override {}
    void OnReceiveMsg(const uint8_t* data, int length, const SQxHostInfo& host, const SQxNetCardInfo& card,
                      SQxReplyMsg& reply) override;

private:
    explicit CQxXilinxDeviceEthConfig(IQxRandomMemBlockPool* pool) : m_pPool(QxShare(pool)) {}
    ~CQxXilinxDeviceEthConfig() override;
    int _SendData(const SQxLvEyeDeviceInfoEx& info, const uint8_t* payload, uint16_t length, bool query);
    static const SQxLvEyeDeviceInfoEx* _InfoOf(IQxUnknown* device);

    CQxRef<IQxRandomMemBlockPool> m_pPool;
    CQxRef<IQxEvent> m_pEvent;
    uint32_t m_nTcpPort = QxXilinxEyeInnerUtils::kTcpPort;
    std::mutex m_exchangeMutex;  // one exchange at a time
    std::mutex m_mutex;          // the pending reply and the report, shared with the receive thread
    SQxLvEyeDeviceInfoEx m_info{};
    SQxXilinxUDPCommandData m_pending{};
    bool m_bPending = false;
    std::atomic<uint16_t> m_nSequence{0};
    uint32_t m_nIPType = 0;
    uint8_t m_byIP[4]{}, m_byMask[4]{}, m_byGateway[4]{};
};
