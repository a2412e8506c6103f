/*
 * Sends one network-configuration request at a time to a sensor and waits for its answer. The
 * address calls build a small payload and pass it to _SendData, which opens a broadcast UDP
 * transfer, records which reply it expects and waits on m_pEvent. OnReceiveMsg matches incoming
 * packets against that record, stores a reported configuration and sets the event. m_mutex guards
 * the state these two share, while m_exchangeMutex keeps whole exchanges apart. The MAC address
 * takes another path: a temporary command executer over TCP.
 */
#include "link/QxXilinxEyeEthConfig.h"

#include <cstring>
#include <new>
#include <random>

#include "kernel/QxLogUtils.h"
#include "link/QxNetWorkUtils.h"
#include "link/QxXilinxEyeCmdExecuter.h"

namespace {
uint32_t LoadLE32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
void StoreLE32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
}  // namespace

bool QxCreateXilinxDeviceEthConfig(IQxRandomMemBlockPool* pool, IQxEthernetEyeConfig** out) {
    if (!out) return false;
    CQxXilinxDeviceEthConfig* c = nullptr;
    // A separate pointer is needed because the two interfaces differ in type; the assignment below
    // converts it to the base, and it stays null if creation does not fill it.
    bool ok = CQxXilinxDeviceEthConfig::CreateInstance(pool, &c);
    *out = c;
    return ok;
}

bool CQxXilinxDeviceEthConfig::CreateInstance(IQxRandomMemBlockPool* pool, CQxXilinxDeviceEthConfig** out) {
    return QxHandOut(new (std::nothrow) CQxXilinxDeviceEthConfig(pool), out, [](CQxXilinxDeviceEthConfig* c) {
        if (!QxKernel::QxCreateEvent(c->m_pEvent.put(), true, false)) return false;
        // With a random starting number, a reply meant for another instance is unlikely to carry
        // the sequence this one expects.
        c->m_nSequence.store(uint16_t(std::random_device{}()));
        return true;
    });
}

CQxXilinxDeviceEthConfig::~CQxXilinxDeviceEthConfig() {
    m_pEvent.reset();
    m_pPool.reset();
}

// Finds the information record by a cast across interfaces. A null device or one without
// IQxEthernetEyeDevice gives null, which the callers turn into keErrorCode_NotSupported.
const SQxLvEyeDeviceInfoEx* CQxXilinxDeviceEthConfig::_InfoOf(IQxUnknown* device) {
    auto* d = dynamic_cast<IQxEthernetEyeDevice*>(device);
    return d ? d->GetDeviceInfo() : nullptr;
}

int CQxXilinxDeviceEthConfig::ConfigEthernetEye(IQxUnknown* device, const uint8_t ip[4], const uint8_t mask[4],
                                                const uint8_t gateway[4]) {
    const SQxLvEyeDeviceInfoEx* info = _InfoOf(device);
    return info ? ConfigEthernetEye(*info, ip, mask, gateway) : keErrorCode_NotSupported;
}

int CQxXilinxDeviceEthConfig::ConfigEthernetEye(const SQxLvEyeDeviceInfoEx& info, const uint8_t ip[4],
                                                const uint8_t mask[4], const uint8_t gateway[4]) {
    if (!ip || !mask || !gateway) return keErrorCode_NullParam;
    int code = 0;
    if (!QxNetWorkUtils::IsValidEthernetInfo(ip, mask, gateway, &code)) return code;
    // Layout: operation in byte 0, zero in byte 1, a 32-bit word at 2, then address, mask and
    // gateway at 6, 10 and 14, which makes 2 + 4 + 3 * 4 = 18 bytes.
    uint8_t payload[18] = {keXilinxNetOpera_SetIPConfig, 0};
    StoreLE32(payload + 2, 1);
    std::memcpy(payload + 6, ip, 4);
    std::memcpy(payload + 10, mask, 4);
    std::memcpy(payload + 14, gateway, 4);
    return _SendData(info, payload, sizeof(payload), false);
}

int CQxXilinxDeviceEthConfig::QueryEthernetEyeInfo(const SQxLvEyeDeviceInfoEx& info, uint32_t* ipType, uint8_t ip[4],
                                                   uint8_t mask[4], uint8_t gateway[4]) {
    const uint8_t payload[2] = {keXilinxNetOpera_QueryIPConfig, 0};
    int ret = _SendData(info, payload, sizeof(payload), true);
    if (ret) return ret;
    // The values were stored by OnReceiveMsg during the exchange, so they are copied under the
    // same lock. Each output pointer may be null.
    std::lock_guard<std::mutex> lk(m_mutex);
    if (ipType) *ipType = m_nIPType;
    if (ip) std::memcpy(ip, m_byIP, 4);
    if (mask) std::memcpy(mask, m_byMask, 4);
    if (gateway) std::memcpy(gateway, m_byGateway, 4);
    return 0;
}

int CQxXilinxDeviceEthConfig::ChangeEthernetIPType(const SQxLvEyeDeviceInfoEx& info, uint32_t ipType) {
    uint8_t payload[6] = {keXilinxNetOpera_SetIPType, 0};
    StoreLE32(payload + 2, ipType);
    return _SendData(info, payload, sizeof(payload), false);
}

int CQxXilinxDeviceEthConfig::ConfigEthernetEyeMAC(IQxUnknown* device, const uint8_t mac[6]) {
    const SQxLvEyeDeviceInfoEx* info = _InfoOf(device);
    return info ? ConfigEthernetEyeMAC(*info, mac) : keErrorCode_NotSupported;
}

int CQxXilinxDeviceEthConfig::ConfigEthernetEyeMAC(const SQxLvEyeDeviceInfoEx& info, const uint8_t mac[6]) {
    if (!mac) return keErrorCode_NullParam;
    char ip[16] = {};
    // At most 15 characters are copied into the zeroed buffer, so the text stays terminated even
    // if the record's field is full.
    std::memcpy(ip, info.szEthIP, strnlen(info.szEthIP, sizeof(ip) - 1));
    CQxRef<CQxXilinxEyeCmdExecuter> exe;
    // The executer lives only for this call. It gets this object as its callback, whose handlers
    // for pushes and status do nothing.
    if (!CQxXilinxEyeCmdExecuter::CreateInstance(nullptr, m_pPool.get(), ip, this, exe.put(), nullptr, m_nTcpPort) ||
        !exe)
        return keErrorCode_NotSupported;
    uint8_t payload[8] = {keXilinxNetOpera_SetMAC, 0};
    std::memcpy(payload + 2, mac, 6);
    return exe->SetCustomMsg(keXilinxCommand_NetConfig, payload, sizeof(payload));
}

int CQxXilinxDeviceEthConfig::_SendData(const SQxLvEyeDeviceInfoEx& info, const uint8_t* payload, uint16_t length,
                                        bool query) {
    // Held through the whole wait, because there is just one pending record and one event; a
    // second request would overwrite what the first is waiting for.
    std::lock_guard<std::mutex> exchange(m_exchangeMutex);
    CQxRef<IQxUDPTransfer> t;
    if (!QxCreateUDPTransfer(IQxUDPTransfer::keUDPType_Broadcast, t.put()) || !t) return keErrorCode_NotSupported;
    {
        // The target must be in place before Connect, since OnReceiveMsg compares the sender's
        // address with it. The forced terminator bounds that comparison.
        std::lock_guard<std::mutex> lk(m_mutex);
        m_info = info;
        m_info.szEthIP[sizeof(m_info.szEthIP) - 1] = 0;
    }
    if (!t->SetOption(info.sNetCard, QxXilinxEyeInnerUtils::kUdpPort, 0) || !t->Connect(this))
        return keErrorCode_NotSupported;
    SQxXilinxUDPCommandData cmd{};
    std::memcpy(cmd.byDeviceID, info.bySerial, 8);
    cmd.nCommand = 1;
    cmd.nInnerCommand = keXilinxCommand_NetConfig;
    // The sum is cut to 16 bits, so the number after 65535 is 0.
    cmd.nSequence = uint16_t(m_nSequence.fetch_add(1) + 1);
    cmd.pPayload = payload;
    cmd.nPayloadLen = length;
    uint8_t packet[64];
    uint32_t size = sizeof(packet);
    // The first call only asks for the size, the second writes the packet. The longest payload
    // built here, 18 bytes, gives 18 + 34 = 52 and fits; a larger size leaves built false and
    // nothing is sent.
    QxXilinxEyeInnerUtils::PackageCommand(cmd, nullptr, &size);
    bool built = size <= sizeof(packet) && QxXilinxEyeInnerUtils::PackageCommand(cmd, packet, &size);
    {
        // The expectation is recorded before sending, or a quick reply would find nothing pending
        // and be dropped. Requests other than a query, SetIPConfig included, are completed by a
        // SetIPType reply.
        std::lock_guard<std::mutex> lk(m_mutex);
        std::memset(&m_pending, 0, sizeof(m_pending));
        m_pending.nSequence = cmd.nSequence;
        m_pending.nReplyCommand = query ? keXilinxNetOpera_QueryIPConfig : keXilinxNetOpera_SetIPType;
        m_bPending = true;
    }
    // Clears a signal left by an earlier exchange, which would otherwise end the wait below at
    // once.
    m_pEvent->Reset();
    // Limited broadcast goes out of the card only when bound to it; otherwise
    // the card's own broadcast address.
    char target[16] = "255.255.255.255";
    if (!t->IsBindLocalNetWork()) {
        uint8_t bc[4];
        QxNetWorkUtils::CalcBroadCastIP(info.sNetCard.byIP, info.sNetCard.byMask, bc);
        QxNetWorkUtils::IPByte2String(bc, target, sizeof(target));
    }
    int ret;
    if (!built || !t->SendData(target, packet, size))
        ret = keErrorCode_SendFailed;
    else
        ret = m_pEvent->Wait(kReplyWaitMs) ? 0 : keErrorCode_NetTimeout;
    // Disconnects without holding m_mutex, which OnReceiveMsg needs in order to finish a packet it
    // is handling.
    t->DisConnect();
    t.reset();
    std::lock_guard<std::mutex> lk(m_mutex);
    m_bPending = false;
    return ret;
}

void CQxXilinxDeviceEthConfig::OnReceiveMsg(const uint8_t* data, int length, const SQxHostInfo& host,
                                            const SQxNetCardInfo&, SQxReplyMsg&) {
    SQxXilinxUDPCommandData reply;
    if (!data || length <= 0 || !QxXilinxEyeInnerUtils::ParseCommand(data, uint32_t(length), reply)) return;
    std::lock_guard<std::mutex> lk(m_mutex);
    // Broadcast traffic can include packets of other sensors and late answers, so both the
    // sequence and the sender's address must match.
    if (!m_bPending || reply.nSequence != m_pending.nSequence ||
        strncmp(host.szIP, m_info.szEthIP, sizeof(host.szIP)) != 0)
        return;
    // Only the expected reply ends the wait. A report is stored without setting the event, so a
    // query goes on waiting for its own reply.
    if (reply.nReplyCommand == m_pending.nReplyCommand) {
        m_pending = reply;
        m_pending.pPayload = nullptr;  // points into the receive buffer
        m_pEvent->Set();
    } else if (reply.nReplyCommand == keXilinxNetOpera_ReportIPConfig && reply.nPayloadLen == 16) {
        // The 16 payload bytes are four fields of four: type, address, mask and gateway. The
        // length test above keeps these reads inside the payload.
        m_nIPType = LoadLE32(reply.pPayload);
        std::memcpy(m_byIP, reply.pPayload + 4, 4);
        std::memcpy(m_byMask, reply.pPayload + 8, 4);
        std::memcpy(m_byGateway, reply.pPayload + 12, 4);
    }
}
