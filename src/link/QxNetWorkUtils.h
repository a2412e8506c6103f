// Host-side network helpers: local IPv4 cards, address text and bytes,
// network and broadcast addresses, address-setting checks, ARP entries, an
// ICMP echo test, and the socket waits shared by the TCP client and server.
// Card binding, ARP changes and raw ICMP need administrator rights; without
// them those functions report failure and change nothing.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "QxLvDetect.h"

namespace QxNetWorkUtils {
// Appends the local IPv4 cards (at most 16, the last reported first).
// nCheckValue is the link speed in Mbit/s, 0 when the card reports none
// (loopback, many virtual cards): a speed check must let 0 pass.
bool QueryAllNetworkInfo(std::vector<SQxNetCardInfo>& list);

bool IPString2Byte(const char* text, uint8_t ip[4]);
void IPByte2String(const uint8_t ip[4], char* text, size_t size = 16);
bool MACString2Byte(const char* text, uint8_t mac[6]);
void MACByte2String(const uint8_t mac[6], char* text, size_t size = 18);
void CalcNetworkAddress(const uint8_t ip[4], const uint8_t mask[4], uint8_t out[4]);
void CalcBroadCastIP(const uint8_t ip[4], const uint8_t mask[4], uint8_t out[4]);
// True when ip and other lie in the network of ip/mask.
bool IsSameNetwork(const uint8_t ip[4], const uint8_t other[4], const uint8_t mask[4]);
// 0, keErrorCode_InvalidNetMask, keErrorCode_InvalidIPAddress or keErrorCode_InvalidGateway.
bool IsValidEthernetInfo(const uint8_t ip[4], const uint8_t mask[4], const uint8_t gateway[4], int* code = nullptr);

bool ARPBind(const SQxNetCardInfo& card, const uint8_t ip[4], const uint8_t mac[6]);
bool ARPBindEx(const SQxNetCardInfo& card, const uint8_t ip[4], const uint8_t mac[6], bool permanent);
bool ARPUnBind(const SQxNetCardInfo& card, const uint8_t ip[4], const uint8_t mac[6]);
bool Ping(const uint8_t ip[4], int timeoutSeconds);
// Internet checksum (RFC 1071).
uint16_t InternetChecksum(const uint8_t* data, size_t length);

// Waits for poll events on one socket for a time-out in product ms (scaled
// like every wait under a test clock): 1 ready, 0 time-out, -1 error.
int WaitSocket(int fd, short events, uint32_t ms);
// Sends every byte within a 1 s budget of writable waits: 0,
// keErrorCode_SocketBroken or keErrorCode_NullSendData. Logs as it fails.
int SendAll(int fd, const uint8_t* data, uint32_t length);
}  // namespace QxNetWorkUtils
