/*
 * Finds devices and keeps them in m_found. EnumEyeDevice empties that list, then asks the
 * addresses of a device list file over TCP or, without such a file, those of the configured IP
 * list, followed by a UDP broadcast. UDP replies reach OnReceiveMsg on the receive threads of the
 * transfers, where they are checked against their sender and entered. Both ways name a device
 * through _AssignKey, so a device ID keeps its key from one search to the next. m_listMutex guards
 * m_found and m_last, m_keyMutex the key table, and neither is held while the other is taken.
 */
#include "link/QxXilinxDeviceEnumrator.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "kernel/QxClock.h"
#include "kernel/QxFilesUtils.h"
#include "kernel/QxGlobalSetting.h"
#include "kernel/QxLogUtils.h"
#include "kernel/QxStringUtils.h"
#include "link/QxNetWorkUtils.h"
#include "link/QxXilinxEyeCmdExecuter.h"
#include "link/QxXilinxEyeInnerUtils.h"

namespace {
bool IsLoopbackCard(const SQxNetCardInfo& card) {
    return card.byIP[0] == 127 && card.byIP[1] == 0 && card.byIP[2] == 0 && card.byIP[3] == 1;
}
// False for null, and for host names or shortened forms, which inet_pton does not take.
bool IsIPv4Text(const char* text) {
    in_addr a{};
    return text && inet_pton(AF_INET, text, &a) == 1;
}
// 1 << 20 is 1,048,576 bytes. Both limits bound the work a list file can cause, as every counted
// device costs a scan over the lines.
constexpr long kMaxListFileBytes = 1 << 20;
constexpr int kMaxListCount = 1024;
}  // namespace

bool QxCreateXilinxEnumrator(IQxSurfacePool* surfacePool, IQxRandomMemBlockPool* pool, IQxEyeDeviceEnumrator** out) {
    if (!out) return false;
    // CreateInstance needs the address of a pointer to the derived class, and a pointer to the
    // interface pointer does not convert to that.
    CQxXilinxEyeDeviceEnumrator* e = nullptr;
    bool ok = CQxXilinxEyeDeviceEnumrator::CreateInstance(surfacePool, pool, &e);
    *out = e;
    return ok;
}

CQxXilinxEyeDeviceEnumrator::CQxXilinxEyeDeviceEnumrator(IQxSurfacePool* surfacePool, IQxRandomMemBlockPool* pool)
    : m_pSurfacePool(CQxRef<IQxSurfacePool>::Share(surfacePool)),
      m_pPool(CQxRef<IQxRandomMemBlockPool>::Share(pool)),
      m_nTcpPort(QxXilinxEyeInnerUtils::kTcpPort) {
    // Runs at each search, so changed settings take effect with the next EnumEyeDevice.
    m_source = [] {
        SQxSearchSettings s;
        s.deviceListPath = QxGlobalSetting::GetDeviceList();
        s.ipList = QxGlobalSetting::GetDeviceIpList();
        return s;
    };
}

CQxXilinxEyeDeviceEnumrator::~CQxXilinxEyeDeviceEnumrator() = default;

bool CQxXilinxEyeDeviceEnumrator::CreateInstance(IQxSurfacePool* surfacePool, IQxRandomMemBlockPool* pool,
                                                 CQxXilinxEyeDeviceEnumrator** out) {
    return QxHandOut(new (std::nothrow) CQxXilinxEyeDeviceEnumrator(surfacePool, pool), out);
}

// Returns 0 whatever is found; the results are fetched with GetAllDeviceInfo. Without kSearchFlag
// it only empties the list.
int CQxXilinxEyeDeviceEnumrator::EnumEyeDevice(uint32_t flags) {
    {
        std::lock_guard<std::mutex> lk(m_listMutex);
        m_found.clear();
        m_bFoundFull = false;
    }
    if (!(flags & kSearchFlag)) return 0;
    SQxSearchSettings s = m_source ? m_source() : SQxSearchSettings{};
    // A configured file replaces the other searches, even when it yields no device.
    if (!s.deviceListPath.empty()) {
        _ReadDevInfoFromDevice(s.deviceListPath);
        return 0;
    }
    if (!s.ipList.empty()) {
        std::vector<SQxNetCardInfo> cards;
        QxNetWorkUtils::QueryAllNetworkInfo(cards);
        for (const std::string& ip : s.ipList) {
            SQxLvEyeDeviceInfoEx info;
            // The query runs without the lock, since it waits on the network; only the insertion
            // takes it.
            if (_GetDeviceInfoFromTCP(ip.c_str(), cards, info)) {
                std::lock_guard<std::mutex> lk(m_listMutex);
                m_found.push_back(info);
            }
        }
    }
    // Runs after the IP list too. OnReceiveMsg matches by address, so a device already found over
    // TCP is not entered twice.
    _SearchDevice();
    return 0;
}

void CQxXilinxEyeDeviceEnumrator::GetAllDeviceInfo(std::vector<SQxLvEyeDeviceInfoEx>& out) {
    std::lock_guard<std::mutex> lk(m_listMutex);
    out = m_found;
}

// Returns the number found, not the number copied: with 5 found and a capacity of 3, three are
// written and 5 is returned. A null out just asks for the count.
int CQxXilinxEyeDeviceEnumrator::GetAllDeviceInfo(SQxLvEyeDeviceInfoEx* out, int capacity) {
    std::lock_guard<std::mutex> lk(m_listMutex);
    if (out && capacity > 0)
        for (size_t i = 0; i < m_found.size() && i < size_t(capacity); ++i) out[i] = m_found[i];
    return int(m_found.size());
}

// Looks only in the list of the last search; SearchDeviceInfo is the one that asks the network.
int CQxXilinxEyeDeviceEnumrator::QueryEyeDevice(const char* key, SQxLvEyeDeviceInfoEx& out) {
    if (!key) return keErrorCode_NotFound;
    std::lock_guard<std::mutex> lk(m_listMutex);
    for (const auto& r : m_found)
        if (std::strncmp(r.szKey, key, sizeof(r.szKey)) == 0) {
            out = r;
            return 0;
        }
    return keErrorCode_NotFound;
}

// m_keys is kept in the order of last sighting, the oldest at the front.
void CQxXilinxEyeDeviceEnumrator::_AssignKey(SQxLvEyeDeviceInfoEx& info) {
    std::lock_guard<std::mutex> lk(m_keyMutex);
    for (auto it = m_keys.begin(); it != m_keys.end(); ++it)
        if (std::strncmp(it->szDeviceID, info.szDeviceID, sizeof(it->szDeviceID)) == 0) {
            std::memcpy(info.szKey, it->szGUID, sizeof(info.szKey));
            // Moves the pair to the end: A, B, C with B seen becomes A, C, B. The key is copied
            // before this, because the iterator then refers to another pair.
            std::rotate(it, it + 1, m_keys.end());  // seen last
            return;
        }
    // Makes room for one more: with exactly kMaxKeys pairs the oldest one goes. A device whose
    // pair was dropped gets a new key when it is seen again.
    if (m_keys.size() >= kMaxKeys) m_keys.erase(m_keys.begin(), m_keys.begin() + (m_keys.size() - kMaxKeys + 1));
    SQxSNGUIDPair pair;
    std::memset(&pair, 0, sizeof(pair));
    std::memcpy(pair.szDeviceID, info.szDeviceID, sizeof(pair.szDeviceID));
    pair.szDeviceID[sizeof(pair.szDeviceID) - 1] = 0;
    _qxstrcpy(pair.szGUID, sizeof(pair.szGUID) - 1, QxStringUtils::CreateGUID().c_str());
    std::memcpy(info.szKey, pair.szGUID, sizeof(info.szKey));
    m_keys.push_back(pair);
}

// Sends one request per card and returns the open transfers, whose replies keep arriving in
// OnReceiveMsg until _CloseAll. A card that cannot be set up is skipped without failing the
// others. logFormat must take four integers and a string, in that order.
std::vector<CQxRef<IQxUDPTransfer>> CQxXilinxEyeDeviceEnumrator::_Broadcast(const char* ip, const char* logFormat) {
    std::vector<SQxNetCardInfo> cards;
    QxNetWorkUtils::QueryAllNetworkInfo(cards);
    if (ip)
        QxLogUtils::PrintLog(4, "Begin Query Device[%s] %d ", ip, int(cards.size()));
    else
        QxLogUtils::PrintLog(4, "Begin Search Device %d ", int(cards.size()));
    std::vector<CQxRef<IQxUDPTransfer>> transfers;
    for (const SQxNetCardInfo& card : cards) {
        if (IsLoopbackCard(card)) continue;
        CQxRef<IQxUDPTransfer> t;
        if (!QxCreateUDPTransfer(IQxUDPTransfer::keUDPType_Broadcast, t.put()) || !t) continue;
        // The switch 0 differs from kSendOnly, so the transfer starts a receive thread. It is
        // connected before the request goes out, so an early reply is not missed.
        if (!t->SetOption(card, QxXilinxEyeInnerUtils::kUdpPort, 0) || !t->Connect(this)) continue;
        char target[16];
        // A bound socket sends through its card whatever the target is. An unbound one is routed
        // by the target address, so the card's own directed broadcast is used to pick the card,
        // even when one device is asked.
        if (t->IsBindLocalNetWork()) {
            _qxstrcpy(target, sizeof(target), ip ? ip : "255.255.255.255");
        } else {
            uint8_t bc[4];
            QxNetWorkUtils::CalcBroadCastIP(card.byIP, card.byMask, bc);
            QxNetWorkUtils::IPByte2String(bc, target, sizeof(target));
        }
        t->SendData(target, QxXilinxEyeInnerUtils::s_szRequest, sizeof(QxXilinxEyeInnerUtils::s_szRequest));
        transfers.push_back(std::move(t));
        QxLogUtils::PrintLog(4, logFormat, card.byIP[0], card.byIP[1], card.byIP[2], card.byIP[3], target);
    }
    return transfers;
}

// DisConnect joins the receive thread, so no OnReceiveMsg of these transfers runs afterwards. The
// caller must not hold m_listMutex, because OnReceiveMsg takes it and the join would then wait
// forever.
void CQxXilinxEyeDeviceEnumrator::_CloseAll(std::vector<CQxRef<IQxUDPTransfer>>& transfers) {
    for (auto& t : transfers) t->DisConnect();
    transfers.clear();
}

// Waits out the whole reply window, since the number of devices that will answer is unknown.
void CQxXilinxEyeDeviceEnumrator::_SearchDevice() {
    std::vector<CQxRef<IQxUDPTransfer>> transfers = _Broadcast(nullptr, "Find NetCard %d.%d.%d.%d BroadCast IP %s");
    const uint64_t start = QxClock::NowMs();
    while (QxClock::NowMs() - start <= kReplyWindowMs) QxClock::SleepMs(5);
    _CloseAll(transfers);
    QxLogUtils::PrintLog(4, "Search Device Finish");
}

// Asks for one device and succeeds only when the reply kept in m_last carries both the key and the
// address. The wait ends with the first accepted reply or with the reply window.
bool CQxXilinxEyeDeviceEnumrator::SearchDeviceInfo(const char* key, const char* ip, SQxLvEyeDeviceInfoEx& out) {
    if (!key || !IsIPv4Text(ip)) return false;
    // Cleared before the request is sent, so a reply to an earlier search cannot end this wait.
    m_bReply.store(false);
    {
        std::lock_guard<std::mutex> lk(m_listMutex);
        // An old record could otherwise pass the comparison at the end as a fresh answer.
        std::memset(&m_last, 0, sizeof(m_last));
    }
    std::vector<CQxRef<IQxUDPTransfer>> transfers =
        _Broadcast(ip, "Query Device find NetCard %d.%d.%d.%d BroadCast IP %s");
    const uint64_t start = QxClock::NowMs();
    while (!m_bReply.load() && QxClock::NowMs() - start <= kReplyWindowMs) QxClock::SleepMs(5);
    _CloseAll(transfers);
    QxLogUtils::PrintLog(4, "Query Device Finish");
    std::lock_guard<std::mutex> lk(m_listMutex);
    // Without a reply m_last is still zero, and its empty address cannot equal ip, which was
    // checked to be IPv4 text.
    if (std::strncmp(m_last.szKey, key, sizeof(m_last.szKey)) != 0 ||
        std::strncmp(m_last.szEthIP, ip, sizeof(m_last.szEthIP)) != 0)
        return false;
    out = m_last;
    return true;
}

// Runs on the receive thread of any open transfer, so several cards may deliver at the same time;
// the shared lists are touched only under their locks.
void CQxXilinxEyeDeviceEnumrator::OnReceiveMsg(const uint8_t* data, int length, const SQxHostInfo& host,
                                               const SQxNetCardInfo& card, SQxReplyMsg&) {
    SQxXilinxUDPCommandData reply;
    if (!data || length <= 0 || !QxXilinxEyeInnerUtils::ParseCommand(data, uint32_t(length), reply)) return;
    const uint32_t header = QxXilinxEyeInnerUtils::kUdpReplyHeader;
    SQxLvEyeDeviceInfoEx info;
    std::memset(&info, 0, sizeof(info));
    if (!QxXilinxEyeInnerUtils::FillDeviceInfo(data + header, uint32_t(length) - header, card, info)) return;
    // The reply must come from the address it announces.
    char sender[16] = {};
    std::memcpy(sender, host.szIP, strnlen(host.szIP, sizeof(sender) - 1));
    if (std::strncmp(sender, info.szEthIP, sizeof(info.szEthIP)) != 0) {
        QxLogUtils::PrintLog(2, "Reply From %s Announces %s, Ignored", sender, info.szEthIP);
        return;
    }
    info.sNetCard = card;
    // Comes after the sender check, so an ignored reply neither uses up a key slot nor pushes out
    // another device's key.
    _AssignKey(info);
    // The raw address takes four bytes from offset 45, so the MAC begins at 49.
    const uint8_t* ip = data + header + 45;
    const uint8_t* mac = data + header + 49;
    {
        std::lock_guard<std::mutex> lk(m_listMutex);
        QxLogUtils::PrintLog(4, "Recv Device IP %s", info.szEthIP);
        SQxLvEyeDeviceInfoEx* known = nullptr;
        for (auto& r : m_found)
            if (std::strncmp(r.szEthIP, info.szEthIP, sizeof(r.szEthIP)) == 0) known = &r;
        // A full list still accepts replies of devices it holds; only new ones are turned away,
        // with neither an ARP entry nor m_bReply.
        if (!known && m_found.size() >= kMaxKeys) {
            if (!m_bFoundFull) QxLogUtils::PrintLog(2, "Search Lists %zu Devices, Refusing More", m_found.size());
            // Keeps the warning to one per search; EnumEyeDevice clears the flag.
            m_bFoundFull = true;
            return;
        }
        if (known) {
            const SQxNetCardInfo& old = known->sNetCard;
            // One interface can carry addresses of several networks, and the device is then heard
            // once for each. The stored card is replaced only when its address lies outside the
            // device's network and the new one lies inside, so a fitting card is not overwritten.
            if (old.nIfIndex == card.nIfIndex && !QxNetWorkUtils::IsSameNetwork(old.byIP, ip, old.byMask) &&
                QxNetWorkUtils::IsSameNetwork(card.byIP, ip, card.byMask)) {
                known->sNetCard = card;
                std::memcpy(known->szHostIP, info.szHostIP, sizeof(info.szHostIP));
                std::memcpy(known->szHostMAC, info.szHostMAC, sizeof(info.szHostMAC));
            }
            m_last = info;
        } else {
            m_found.push_back(info);
        }
    }
    // Never a permanent entry, and only for a sensor inside the card's network.
    if (QxNetWorkUtils::IsSameNetwork(card.byIP, ip, card.byMask)) QxNetWorkUtils::ARPBindEx(card, ip, mac, false);
    // Raised last, because SearchDeviceInfo stops waiting on it and then reads m_last.
    m_bReply.store(true);
}

// Reads the addresses of a text file: a line with [Global], after it DeviceCount=N and the entries
// Device0= to Device(N-1)=. With a count of 2, an entry Device2= is ignored. A file that is
// missing or has no [Global] gives an empty list.
std::vector<std::string> CQxXilinxEyeDeviceEnumrator::ReadDeviceList(const char* path) {
    std::vector<std::string> out;
    if (!path || QxFilesUtils::IsFileExist(path) != 0) return out;
    FILE* f = std::fopen(path, "r");
    if (!f) return out;
    std::vector<std::string> lines;
    char buf[256];
    long total = 0;
    // fgets takes at most 255 characters, so a longer line is split into several entries. The
    // total is checked before each read and can pass the limit by one piece.
    while (total < kMaxListFileBytes && std::fgets(buf, sizeof(buf), f)) {
        size_t n = std::strlen(buf);
        total += long(n);
        while (n && (buf[n - 1] == '\n' || buf[n - 1] == '\r' || buf[n - 1] == ' ' || buf[n - 1] == '\t')) buf[--n] = 0;
        lines.emplace_back(buf, n);
    }
    std::fclose(f);
    size_t start = 0;
    while (start < lines.size() && lines[start].find("[Global]") == std::string::npos) ++start;
    if (start == lines.size()) return out;
    ++start;  // the position after "[Global]"
    int count = 0;
    for (size_t i = start; i < lines.size(); ++i) {
        size_t at = lines[i].find("DeviceCount=");
        if (at != std::string::npos) {
            // 12 is the length of "DeviceCount=". Text that is no number gives 0, and then, as
            // with a negative count, no entry is read.
            count = std::atoi(lines[i].c_str() + at + 12);
            break;
        }
    }
    if (count > kMaxListCount) {
        QxLogUtils::PrintLog(2, "Device List Count %d Cut To %d", count, kMaxListCount);
        count = kMaxListCount;
    }
    for (int d = 0; d < count; ++d) {
        char name[32];
        // The equals sign belongs to the name, so that Device1 does not match the line of
        // Device10.
        _qxsprintf(name, sizeof(name), "Device%d=", d);
        for (size_t i = start; i < lines.size(); ++i) {
            size_t at = lines[i].find(name);
            if (at == std::string::npos) continue;
            std::string ip = lines[i].substr(at + std::strlen(name));
            size_t b = ip.find_first_not_of(" \t");
            // Only leading blanks are left to remove here. A value of nothing but blanks becomes
            // empty and is refused as an address.
            ip = b == std::string::npos ? std::string() : ip.substr(b);
            if (IsIPv4Text(ip.c_str()))
                out.push_back(ip);
            else
                QxLogUtils::PrintLog(2, "Device List Entry %d Is No Address", d);
            // The first line with this number decides, even when its value is refused.
            break;
        }
    }
    return out;
}

// Asks the listed addresses one after the other and leaves out a device that does not answer
// properly. The cards are queried once for all of them.
void CQxXilinxEyeDeviceEnumrator::_ReadDevInfoFromDevice(const std::string& path) {
    std::vector<std::string> ips = ReadDeviceList(path.c_str());
    if (ips.empty()) return;
    std::vector<SQxNetCardInfo> cards;
    QxNetWorkUtils::QueryAllNetworkInfo(cards);
    for (const std::string& ip : ips) {
        SQxLvEyeDeviceInfoEx info;
        if (_GetDeviceInfoFromTCP(ip.c_str(), cards, info)) {
            std::lock_guard<std::mutex> lk(m_listMutex);
            m_found.push_back(info);
        }
    }
}

// Opens a connection to one address, reads the model name and the device record, and closes it
// again. On false, out may be partly filled and must not be used.
bool CQxXilinxEyeDeviceEnumrator::_GetDeviceInfoFromTCP(const char* ip, const std::vector<SQxNetCardInfo>& cards,
                                                        SQxLvEyeDeviceInfoEx& out) {
    std::memset(&out, 0, sizeof(out));
    if (!IsIPv4Text(ip)) return false;
    CQxRef<CQxXilinxEyeCmdExecuter> exe;
    if (!CQxXilinxEyeCmdExecuter::CreateInstance(m_pSurfacePool.get(), m_pPool.get(), ip, nullptr, exe.put(), nullptr,
                                                 m_nTcpPort) ||
        !exe) {
        QxLogUtils::PrintLog(1, "Connect %s Error", ip);
        return false;
    }
    // The local end of the connection shows which card reaches the device. Without a match the
    // card in out stays zero.
    const char* local = exe->GetLocalAddr();
    for (const SQxNetCardInfo& card : cards) {
        char text[16];
        QxNetWorkUtils::IPByte2String(card.byIP, text, sizeof(text));
        if (local && std::strcmp(text, local) == 0) {
            out.sNetCard = card;
            break;
        }
    }
    exe->GetRegister(kDeviceNameRegister, out.szModel, 32);
    const uint16_t op = keXilinxNetOpera_QueryDeviceInfo;
    // The code goes low byte first: 0x0102 would be sent as 02 01.
    uint8_t payload[2] = {uint8_t(op), uint8_t(op >> 8)};
    CQxRef<IQxMemBlock> reply;
    int ret = exe->GetCustomMsg(keXilinxCommand_NetConfig, payload, sizeof(payload), reply.put());
    bool filled = false;
    SQxLockMemory mem;
    if (reply && reply->LockMemory(mem)) {
        filled = QxXilinxEyeInnerUtils::FillDeviceInfo(mem.data, mem.size, out.sNetCard, out);
        reply->UnLockMemory();
    }
    reply.reset();
    exe.reset();
    // Judged only after the reply and the connection are released, so a failure leaves neither
    // behind.
    if (ret != 0 || !filled) return false;
    // The entry is the queried address: a sensor announcing another one
    // would have that other host opened instead.
    if (std::strncmp(out.szEthIP, ip, sizeof(out.szEthIP)) != 0) {
        QxLogUtils::PrintLog(2, "Device %s Announces %.15s, Refused", ip, out.szEthIP);
        return false;
    }
    // Only an accepted device gets a key, as in OnReceiveMsg.
    _AssignKey(out);
    return true;
}
