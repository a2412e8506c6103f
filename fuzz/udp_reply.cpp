// Fuzzes the readers of UDP datagrams: the reply packet, the information
// record, the discovery reply handling of the enumerator and the reply
// handling of the Ethernet configuration. Input: one datagram.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "kernel/QxLogUtils.h"
#include "kernel/QxStringUtils.h"
#include "link/QxXilinxDeviceEnumrator.h"
#include "link/QxXilinxEyeEthConfig.h"
#include "link/QxXilinxEyeInnerUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool init = [] {
        QxLogUtils::SetLogParam(0);
        return true;
    }();
    (void)init;
    if (size > 1500) size = 1500;  // what a receive thread reads of one datagram
    // A card whose network holds no fuzzed address, so no ARP entry is written.
    SQxNetCardInfo card{};
    _qxstrcpy(card.szName, sizeof(card.szName), "none0");
    card.byIP[0] = 0, card.byMask[0] = 255, card.byMask[1] = 255, card.byMask[2] = 255, card.byMask[3] = 255;
    SQxXilinxUDPCommandData reply{};
    if (QxXilinxEyeInnerUtils::ParseCommand(data, uint32_t(size), reply)) {
        SQxLvEyeDeviceInfoEx info{};
        QxXilinxEyeInnerUtils::FillDeviceInfo(reply.pPayload, reply.nPayloadLen, card, info);
    }
    SQxLvEyeDeviceInfoEx direct{};
    QxXilinxEyeInnerUtils::FillDeviceInfo(data, uint32_t(size), card, direct);

    IQxUDPTransferNotify::SQxHostInfo host{};
    // The sender is the address the payload announces, when there is one.
    if (size >= 36 + 49) std::snprintf(host.szIP, sizeof(host.szIP), "%d.%d.%d.%d", data[81], data[82], data[83], data[84]);
    IQxUDPTransferNotify::SQxReplyMsg msg{};
    CQxXilinxEyeDeviceEnumrator* e = nullptr;
    if (CQxXilinxEyeDeviceEnumrator::CreateInstance(nullptr, nullptr, &e)) {
        e->OnReceiveMsg(data, int(size), host, card, msg);
        e->OnReceiveMsg(data, int(size), host, card, msg);
        e->Release();
    }
    CQxXilinxDeviceEthConfig* c = nullptr;
    if (CQxXilinxDeviceEthConfig::CreateInstance(nullptr, &c)) {
        c->OnReceiveMsg(data, int(size), host, card, msg);
        c->Release();
    }
    return 0;
}
