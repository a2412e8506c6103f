/*
 * Reads and changes the host's IPv4 and ARP state through Linux ioctls, converts and checks
 * addresses, and does bounded waits and sends on sockets. The card, ARP and echo functions open a
 * socket of their own, which SQxFd closes on return, so nothing is kept between calls. Addresses
 * are byte arrays in network order and are copied to and from socket structures without swapping.
 * Sending and the echo test both wait through WaitSocket, which turns a product time-out into a
 * real one.
 */
#include "link/QxNetWorkUtils.h"

#include <arpa/inet.h>
#include <errno.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <random>

#include "kernel/QxClock.h"
#include "kernel/QxLogUtils.h"
#include "kernel/QxStringUtils.h"

namespace {
// Closes a socket on every path.
struct SQxFd {
    // Owned by this object: a copy would close the same descriptor twice, so pass s.fd on and
    // never the struct.
    int fd;
    explicit SQxFd(int f) : fd(f) {}
    ~SQxFd() {
        if (fd >= 0) ::close(fd);
    }
};

void CopyIfName(char* dst, const char* name) {
    // Clearing all 16 bytes first leaves a terminator after the longest copy and lets ReadArp copy
    // the whole buffer.
    std::memset(dst, 0, IFNAMSIZ);
    std::memcpy(dst, name, strnlen(name, IFNAMSIZ - 1));  // cut to 15 characters
}

// Link speed from sysfs; 0 when the card reports none.
uint32_t ReadLinkSpeed(const char* name) {
    // The name becomes one path component, so an empty name, a leading dot or a slash, which could
    // lead to another path, counts as no speed.
    if (!name[0] || name[0] == '.' || std::strchr(name, '/')) return 0;
    char path[64];
    _qxsprintf(path, sizeof(path), "/sys/class/net/%s/speed", name);
    FILE* f = std::fopen(path, "r");
    if (!f) return 0;
    long speed = 0;
    if (std::fscanf(f, "%ld", &speed) != 1 || speed <= 0 || speed > 0x7FFFFFFF) speed = 0;
    std::fclose(f);
    return uint32_t(speed);
}

// Clears req and fills in address and card before asking, so even when no entry is found the
// record is ready for ARPBindEx to complete and write.
bool ReadArp(int fd, const SQxNetCardInfo& card, const uint8_t ip[4], arpreq& req) {
    std::memset(&req, 0, sizeof(req));
    auto* sin = reinterpret_cast<sockaddr_in*>(&req.arp_pa);
    sin->sin_family = AF_INET;
    std::memcpy(&sin->sin_addr, ip, 4);
    char name[IFNAMSIZ];
    CopyIfName(name, card.szName);
    std::memcpy(req.arp_dev, name, sizeof(req.arp_dev) < IFNAMSIZ ? sizeof(req.arp_dev) : IFNAMSIZ);
    req.arp_dev[sizeof(req.arp_dev) - 1] = 0;
    return ioctl(fd, SIOCGARP, &req) == 0;
}
}  // namespace

namespace QxNetWorkUtils {

bool QueryAllNetworkInfo(std::vector<SQxNetCardInfo>& list) {
    SQxFd s(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (s.fd < 0) return false;
    ifreq entries[16];
    static_assert(sizeof(ifreq) == 40);
    std::memset(entries, 0, sizeof(entries));
    ifconf conf{};
    conf.ifc_len = sizeof(entries);
    conf.ifc_req = entries;
    if (ioctl(s.fd, SIOCGIFCONF, &conf) != 0) return false;
    // The kernel writes back the number of bytes it filled: 80 bytes at 40 an entry are two cards.
    int count = conf.ifc_len < 0 ? 0 : conf.ifc_len / int(sizeof(ifreq));
    if (count > 16) count = 16;
    size_t before = list.size();
    for (int i = count - 1; i >= 0; --i) {
        SQxNetCardInfo card;
        std::memset(&card, 0, sizeof(card));
        char name[IFNAMSIZ];
        CopyIfName(name, entries[i].ifr_name);
        _qxstrcpy(card.szName, sizeof(card.szName), name);
        ifreq req;
        std::memset(&req, 0, sizeof(req));
        CopyIfName(req.ifr_name, name);
        // The answers share one union inside req while the name stays in place, so a value to be
        // kept must be copied out before the next ioctl. A failure ends the whole query, and cards
        // already appended stay in list.
        if (ioctl(s.fd, SIOCGIFFLAGS, &req) != 0) return false;
        if (ioctl(s.fd, SIOCGIFINDEX, &req) != 0) return false;
        card.nIfIndex = uint32_t(req.ifr_ifindex);
        if (ioctl(s.fd, SIOCGIFHWADDR, &req) != 0) return false;
        std::memcpy(card.byMAC, req.ifr_hwaddr.sa_data, 6);
        if (ioctl(s.fd, SIOCGIFADDR, &req) != 0) return false;
        std::memcpy(card.byIP, &reinterpret_cast<sockaddr_in*>(&req.ifr_addr)->sin_addr, 4);
        if (ioctl(s.fd, SIOCGIFNETMASK, &req) != 0) return false;
        std::memcpy(card.byMask, &reinterpret_cast<sockaddr_in*>(&req.ifr_netmask)->sin_addr, 4);
        card.nCheckValue = ReadLinkSpeed(name);
        list.push_back(card);
    }
    return list.size() > before;
}

bool IPString2Byte(const char* text, uint8_t ip[4]) {
    if (!text || !ip) return false;
    // Parsing into a local array leaves ip untouched on failure. Fewer than four numbers are
    // accepted and the rest stay 0: "10.1" gives 10.1.0.0.
    uint8_t parts[4] = {0, 0, 0, 0};
    int part = 0;
    for (const char* p = text; *p; ++p) {
        if (*p == '.') {
            if (++part > 3) return false;
        } else if (*p >= '0' && *p <= '9') {
            parts[part] = uint8_t(parts[part] * 10 + (*p - '0'));  // modulo 256
        } else {
            return false;
        }
    }
    std::memcpy(ip, parts, 4);
    return true;
}

void IPByte2String(const uint8_t ip[4], char* text, size_t size) {
    if (!ip || !text) return;
    _qxsprintf(text, size, "%d.%d.%d.%d", ip[0], ip[1], ip[2], ip[3]);
}

bool MACString2Byte(const char* text, uint8_t mac[6]) {
    if (!text || !mac || std::strlen(text) != 17) return false;
    // Seventeen characters are six digit pairs and five colons, at 2, 5, 8, 11 and 14, so pair i
    // starts at 3 * i.
    for (int i = 2; i < 17; i += 3)
        if (text[i] != ':') return false;
    uint8_t out[6];
    for (int i = 0; i < 6; ++i) {
        unsigned v = 0;
        for (int k = 0; k < 2; ++k) {
            char c = text[3 * i + k];
            int d = (c >= '0' && c <= '9')   ? c - '0'
                    : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                    : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                             : -1;
            if (d < 0) return false;
            // For "a4", v goes from 10 to 10 * 16 + 4 = 164.
            v = v * 16 + unsigned(d);
        }
        out[i] = uint8_t(v);
    }
    std::memcpy(mac, out, 6);
    return true;
}

void MACByte2String(const uint8_t mac[6], char* text, size_t size) {
    if (!mac || !text) return;
    _qxsprintf(text, size, "%02x:%02x:%02x:%02x:%02x:%02x", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
}

void CalcNetworkAddress(const uint8_t ip[4], const uint8_t mask[4], uint8_t out[4]) {
    for (int i = 0; i < 4; ++i) out[i] = ip[i] & mask[i];
}

void CalcBroadCastIP(const uint8_t ip[4], const uint8_t mask[4], uint8_t out[4]) {
    // The complement is computed as an int and the cast keeps its low byte: 37 with mask byte 192
    // gives 37 | 63 = 63.
    for (int i = 0; i < 4; ++i) out[i] = uint8_t(ip[i] | ~mask[i]);
}

bool IsSameNetwork(const uint8_t ip[4], const uint8_t other[4], const uint8_t mask[4]) {
    for (int i = 0; i < 4; ++i)
        if ((ip[i] & mask[i]) != (other[i] & mask[i])) return false;
    return true;
}

bool IsValidEthernetInfo(const uint8_t ip[4], const uint8_t mask[4], const uint8_t gateway[4], int* code) {
    static const uint8_t kAll[4] = {255, 255, 255, 255}, kLoop[4] = {127, 0, 0, 1};
    uint8_t net[4], bc[4];
    CalcNetworkAddress(ip, mask, net);
    CalcBroadCastIP(ip, mask, bc);
    auto eq = [](const uint8_t* a, const uint8_t* b) { return std::memcmp(a, b, 4) == 0; };
    int c = 0;
    if (mask[0] == 0)
        c = keErrorCode_InvalidNetMask;
    else if (eq(ip, net) || eq(ip, bc) || eq(ip, kAll) || eq(ip, kLoop))
        c = keErrorCode_InvalidIPAddress;
    else if (eq(gateway, kAll) || eq(gateway, net) || eq(gateway, bc) || eq(gateway, kLoop))
        c = keErrorCode_InvalidGateway;
    if (code) *code = c;
    return c == 0;
}

bool ARPBind(const SQxNetCardInfo& card, const uint8_t ip[4], const uint8_t mac[6]) {
    return ARPBindEx(card, ip, mac, true);
}

bool ARPBindEx(const SQxNetCardInfo& card, const uint8_t ip[4], const uint8_t mac[6], bool permanent) {
    SQxFd s(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (s.fd < 0) return false;
    arpreq req;
    bool have = ReadArp(s.fd, card, ip, req);
    // A complete entry that already holds this MAC needs no write, so the call succeeds without
    // the request that needs administrator rights.
    if (have && (req.arp_flags & ATF_COM) && std::memcmp(req.arp_ha.sa_data, mac, 6) == 0) return true;
    ReadArp(s.fd, card, ip, req);  // fresh record with the address and card
    req.arp_ha.sa_family = ARPHRD_ETHER;
    std::memcpy(req.arp_ha.sa_data, mac, 6);
    // ATF_COM marks the hardware address as filled in; ATF_PERM keeps the kernel from ageing the
    // entry out.
    req.arp_flags = ATF_COM | (permanent ? ATF_PERM : 0);
    return ioctl(s.fd, SIOCSARP, &req) == 0;
}

bool ARPUnBind(const SQxNetCardInfo& card, const uint8_t ip[4], const uint8_t mac[6]) {
    SQxFd s(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (s.fd < 0) return false;
    arpreq req;
    // A lookup that finds no entry counts as already unbound.
    if (!ReadArp(s.fd, card, ip, req)) return true;
    req.arp_ha.sa_family = ARPHRD_ETHER;
    std::memcpy(req.arp_ha.sa_data, mac, 6);
    req.arp_flags = ATF_COM | ATF_PERM;
    return ioctl(s.fd, SIOCDARP, &req) == 0;
}

uint16_t InternetChecksum(const uint8_t* data, size_t length) {
    // Pairs are summed low byte first, so the result must be stored low byte first too, as Ping
    // does. Carries above 16 bits are folded back in, and an odd last byte counts as if a zero
    // followed it. An echo request with id 0x1234 sums to 0x0008 + 0x1234 = 0x123C, which inverts
    // to 0xEDC3 and is sent as C3 ED.
    uint32_t sum = 0;
    for (size_t i = 0; i + 1 < length; i += 2) sum += uint32_t(data[i]) | (uint32_t(data[i + 1]) << 8);
    if (length & 1) sum += data[length - 1];
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    return uint16_t(~sum);
}

bool Ping(const uint8_t ip[4], int timeoutSeconds) {
    SQxFd s(::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP));
    if (s.fd < 0 || !ip) return false;
    std::random_device rd;
    uint16_t id = uint16_t(rd() % 65535);
    // Type 8 is an echo request. The checksum bytes must be 0 while the sum is taken and are
    // filled in afterwards.
    uint8_t req[8] = {8, 0, 0, 0, uint8_t(id), uint8_t(id >> 8), 0, 0};
    uint16_t ck = InternetChecksum(req, sizeof(req));
    req[2] = uint8_t(ck);
    req[3] = uint8_t(ck >> 8);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    std::memcpy(&to.sin_addr, ip, 4);
    if (::sendto(s.fd, req, sizeof(req), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to)) != ssize_t(sizeof(req)))
        return false;
    uint32_t ms = timeoutSeconds > 0 ? uint32_t(timeoutSeconds) * 1000u : 0;
    if (WaitSocket(s.fd, POLLIN, ms) != 1) return false;
    uint8_t buf[1024];
    ssize_t n = ::recv(s.fd, buf, sizeof(buf), 0);
    // A raw socket delivers the IPv4 header too: 20 bytes without options plus 8 of ICMP make 28,
    // and the id sits at 20 + 4, in the byte order used for the request.
    if (n < 28) return false;
    return (uint16_t(buf[24]) | (uint16_t(buf[25]) << 8)) == id;
}

int WaitSocket(int fd, short events, uint32_t ms) {
    pollfd p{fd, events, 0};
    uint64_t us = QxClock::ScaledWaitUs(ms);
    // A wait that scales to under 1 ms becomes 1, so that it does not turn into a mere look, and
    // the cap keeps the value positive, since poll waits for ever on a negative one. Only ms == 0
    // looks without waiting.
    int realMs = ms == 0 ? 0 : int(us / 1000 > 0 ? (us / 1000 < 0x7FFFFFFF ? us / 1000 : 0x7FFFFFFF) : 1);
    for (;;) {
        int r = ::poll(&p, 1, realMs);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return -1;
        if (r == 0) return 0;
        // POLLERR and POLLHUP count as ready, so the caller's next socket call meets the error
        // itself.
        if (p.revents & POLLNVAL) return -1;
        return 1;
    }
}

int SendAll(int fd, const uint8_t* data, uint32_t length) {
    if (!data) return keErrorCode_NullSendData;
    // One deadline covers the whole buffer: each round waits only for what is left of it, so a
    // slow peer cannot stretch the call by taking a few bytes at a time.
    const uint64_t end = QxClock::NowMs() + 1000;
    uint32_t sent = 0;
    while (sent < length) {
        uint64_t now = QxClock::NowMs();
        int r = now < end ? WaitSocket(fd, POLLOUT, uint32_t(end - now)) : 0;
        if (r < 0) {
            QxLogUtils::PrintLog(4, "Broken Send %d", errno);
            return keErrorCode_SocketBroken;
        }
        if (r == 0) {
            QxLogUtils::PrintLog(4, "Broken Send TimeOut");
            return keErrorCode_SocketBroken;
        }
        // Writable means room for some bytes, not for all of them. MSG_DONTWAIT makes send take
        // what fits even on a blocking socket, and MSG_NOSIGNAL turns a closed peer into an error
        // instead of a SIGPIPE.
        ssize_t n = ::send(fd, data + sent, length - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        // Nothing was taken, so the same bytes are tried again under the same deadline.
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (n <= 0) {
            QxLogUtils::PrintLog(1, "Broken send return %d", int(n));
            return keErrorCode_SocketBroken;
        }
        sent += uint32_t(n);
    }
    return 0;
}

}  // namespace QxNetWorkUtils
