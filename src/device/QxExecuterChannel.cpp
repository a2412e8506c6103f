// The product command channel: forwards to the link layer's command executer
// and turns its receive callback into the device's receiver calls.
#include "device/QxDeviceServices.h"

#include "device/QxXilinxLumoMemBlock.h"
#include "link/QxXilinxEyeCmdExecuter.h"
#include "link/QxXilinxEyeInnerUtils.h"

namespace {
// Sits between the two sides: the device calls down through IQxDeviceCmdChannel, and the link
// layer calls back through the second base. The forwarding methods use m_pExecuter without a test,
// so Connect must have succeeded before any of them is called.
class CQxExecuterChannel : public IQxDeviceCmdChannel, public IQxXilinxDeviceTCPTransferCallBack {
public:
    explicit CQxExecuterChannel(IQxDeviceReceiver* receiver) : m_pReceiver(receiver) {}
    bool Connect(IQxSurfacePool* surfacePool, IQxRandomMemBlockPool* memPool, const char* ip) {
        // The device's own window on received frames goes in through the
        // transfer's memory hook.
        SQxTransferMemHelpers helpers;
        // Has to be set before CreateInstance, which receives the helpers.
        helpers.pfnCreateWindow = &CQxXilinxLumoMemBlock::CreateInstance;
        // The channel passes itself as the callback before m_pExecuter is filled; the two
        // callbacks therefore use only m_pReceiver, which the constructor has already set. The
        // second test turns a reported success without an object into a failure.
        return CQxXilinxEyeCmdExecuter::CreateInstance(surfacePool, memPool, ip, this, m_pExecuter.put(), &helpers) &&
               m_pExecuter;
    }

    int SetRegister(uint32_t address, const void* data, uint32_t length) override {
        return m_pExecuter->SetRegister(address, data, length);
    }
    int GetRegister(uint32_t address, void* data, uint32_t length) override {
        return m_pExecuter->GetRegister(address, data, length);
    }
    int SetCustomMsg(uint32_t command, const void* data, uint32_t length, IQxSignal** outSignal) override {
        return m_pExecuter->SetCustomMsg(command, data, length, outSignal);
    }
    int GetCustomMsg(uint32_t command, const void* data, uint32_t length, IQxMemBlock** outReply) override {
        return m_pExecuter->GetCustomMsg(command, data, length, outReply);
    }
    int ReConnect(const uint8_t address[4]) override { return m_pExecuter->ReConnect(address); }
    int ReadCustomData(uint32_t address, void* dst, uint32_t size, const void* prefix, uint32_t prefixLength,
                       uint32_t command) override {
        // Not a method of the executer: the helper is given the executer to work on, as in
        // WriteCustomData.
        return QxXilinxEyeInnerUtils::ReadCustomData(m_pExecuter.get(), address, dst, size, prefix, prefixLength,
                                                     command);
    }
    int WriteCustomData(uint32_t address, const void* src, uint32_t size, const void* prefix, uint32_t prefixLength,
                        uint32_t command, uint64_t extra) override {
        return QxXilinxEyeInnerUtils::WriteCustomData(m_pExecuter.get(), address, src, size, prefix, prefixLength,
                                                      command, extra);
    }

    // This and PumpReceive go to the executer's transfer object, not to its command functions.
    bool LendReader() override { return m_pExecuter->GetTransfer()->LendReader(); }
    int PumpReceive(uint32_t waitUs) override { return m_pExecuter->GetTransfer()->PumpReceive(waitUs); }

    // The receiver gets just the operation type and command number from the head, along with the
    // payload; its return code goes back to the link layer.
    int OnTransData(const SQxEthernetProtocolData& head, IQxMemBlock* payload) override {
        return m_pReceiver->OnTransData(head.eOperaType, head.nCommand, payload);
    }
    void OnNotifyDeviceWorkStatus(EQxDeviceWorkStatus status) override {
        m_pReceiver->OnNotifyDeviceWorkStatus(uint32_t(status));
    }

private:
    // A plain pointer that is never released here, so the receiver must outlive every callback.
    IQxDeviceReceiver* m_pReceiver;
    CQxRef<CQxXilinxEyeCmdExecuter> m_pExecuter;
};
}  // namespace

bool QxCreateExecuterChannel(IQxSurfacePool* surfacePool, IQxRandomMemBlockPool* memPool, const char* ip,
                             IQxDeviceReceiver* receiver, IQxDeviceCmdChannel** out) {
    // The receiver goes in through the constructor and the rest through Connect, because creating
    // the executer can fail and a constructor could not return that.
    return QxHandOut(new CQxExecuterChannel(receiver), out,
                     [&](CQxExecuterChannel* ch) { return ch->Connect(surfacePool, memPool, ip); });
}
