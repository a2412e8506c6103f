/*
 * Turns values into the byte layouts of TCP frames, UDP packets and storage records, and takes the
 * TCP and UDP ones apart again. Builders return a new buffer, while parsers check the lengths
 * before they load fields and report failure by their result. TCP input goes through FrameCutter:
 * Feed adds a chunk, then Next is called until it stops returning Frame, since one chunk may hold
 * several frames or part of one. The cutter's buffer and read position are the only state kept
 * between calls.
 */
#include "sim/QxSimWire.h"

#include <arpa/inet.h>

#include <cstring>

namespace qxsim {

// Copies the bit pattern through an integer, so the byte order is fixed by StoreU32 and not by the
// host: 1.0f is 0x3F800000 and is stored as 00 00 80 3F.
void StoreF32(uint8_t* p, float v) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    StoreU32(p, u);
}

void StoreF64(uint8_t* p, double v) {
    uint64_t u;
    std::memcpy(&u, &v, 8);
    StoreU64(p, u);
}

void AppendU16(Bytes& b, uint16_t v) {
    uint8_t t[2];
    StoreU16(t, v);
    b.insert(b.end(), t, t + 2);
}

void AppendU32(Bytes& b, uint32_t v) {
    uint8_t t[4];
    StoreU32(t, v);
    b.insert(b.end(), t, t + 4);
}

// With n = 0 the pointer is not touched, so it may be null. It must not point into b itself,
// because the insert may move the buffer.
void AppendBytes(Bytes& b, const void* p, size_t n) {
    if (n) b.insert(b.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
}

// Works bit by bit, low bit first. Nothing is inverted at the end, so passing one call's result as
// init continues the CRC over the next piece.
uint16_t Crc16Modbus(const uint8_t* p, size_t n, uint16_t init) {
    uint16_t crc = init;
    for (size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int k = 0; k < 8; ++k) crc = (crc & 1) ? uint16_t((crc >> 1) ^ 0xA001) : uint16_t(crc >> 1);
    }
    return crc;
}

uint8_t Xor8(const uint8_t* p, size_t n, uint8_t init) {
    for (size_t i = 0; i < n; ++i) init ^= p[i];
    return init;
}

// The length field counts the whole frame, head and tail included: a 4-byte payload gives 28.
// Payload bytes start at offset 20.
Bytes BuildTcpFrame(FrameType type, uint32_t command, uint32_t sequence, const uint8_t* payload, size_t n) {
    Bytes b;
    b.reserve(n + kTcpOverhead);
    AppendBytes(b, "QXEB", 4);
    AppendU32(b, uint32_t(n + kTcpOverhead));
    AppendU32(b, uint32_t(type));
    AppendU32(b, command);
    AppendU32(b, sequence);
    AppendBytes(b, payload, n);
    AppendBytes(b, "QXEE", 4);
    return b;
}

// The signed result travels as its two's complement bits, so -1 becomes FF FF FF FF. Without data
// the payload is still these 4 bytes.
Bytes BuildResponse(uint32_t command, uint32_t sequence, int32_t result, const uint8_t* data, size_t n) {
    Bytes payload;
    payload.reserve(4 + n);
    AppendU32(payload, uint32_t(result));
    AppendBytes(payload, data, n);
    return BuildTcpFrame(FrameType::Response, command, sequence, payload.data(), payload.size());
}

// Consumed bytes are dropped here and not in Next. A fully read buffer is simply cleared;
// otherwise the unread rest is moved forward only once more than 1 MiB has been consumed, which
// avoids a move for each frame.
void FrameCutter::Feed(const uint8_t* p, size_t n) {
    if (m_pos > 0 && m_pos == m_buf.size()) {
        m_buf.clear();
        m_pos = 0;
    } else if (m_pos > (1u << 20)) {
        m_buf.erase(m_buf.begin(), m_buf.begin() + long(m_pos));
        m_pos = 0;
    }
    AppendBytes(m_buf, p, n);
}

// Takes one frame from the read position. The position advances only on Frame, so NeedMore can be
// retried after the next Feed, while Bad repeats on later calls. out is written only on Frame.
FrameCutter::Result FrameCutter::Next(TcpFrame& out) {
    const size_t avail = m_buf.size() - m_pos;
    // Eight bytes cover the head and the length field, enough to judge both before the rest
    // arrives.
    if (avail < 8) return Result::NeedMore;
    const uint8_t* p = m_buf.data() + m_pos;
    if (std::memcmp(p, "QXEB", 4) != 0) return Result::Bad;
    const uint64_t total = LoadU32(p + 4);
    // The lower bound keeps the fixed fields and the tail inside the frame; the upper bound stops
    // a huge length from making the cutter buffer without end.
    if (total < kTcpOverhead || total > kMaxTcpFrame) return Result::Bad;
    if (avail < total) return Result::NeedMore;
    if (std::memcmp(p + total - 4, "QXEE", 4) != 0) return Result::Bad;
    out.type = LoadU32(p + 8);
    out.command = LoadU32(p + 12);
    out.sequence = LoadU32(p + 16);
    out.payload.assign(p + 20, p + total - 4);
    m_pos += size_t(total);
    return Result::Frame;
}

Bytes BuildFeatureRecord(int16_t lead, int16_t flags, int16_t pupilDistance) {
    Bytes b(14, 0);
    StoreU16(&b[0], 0xAA55);
    StoreU16(&b[2], 6);
    StoreU16(&b[4], uint16_t(lead));
    StoreU16(&b[6], uint16_t(flags));
    StoreU16(&b[8], uint16_t(pupilDistance));
    // The CRC covers the three values at offsets 4 to 9, the same 6 bytes that the length field
    // states, and not the head or the length.
    StoreU16(&b[10], Crc16Modbus(&b[4], 6));
    StoreU16(&b[12], 0x55AA);
    return b;
}

namespace {
// Writes tag, value length and value. The value is copied as it lies in memory, with no byte-order
// conversion.
void AppendTag(Bytes& b, uint32_t tag, const void* value, uint32_t n) {
    AppendU32(b, tag);
    AppendU32(b, n);
    AppendBytes(b, value, n);
}
// Cuts the text to width - 1 bytes, so at least one zero always ends it. The width must be at
// least 1.
void AppendFixedText(Bytes& b, const std::string& s, size_t width) {
    Bytes t(width, 0);
    std::memcpy(t.data(), s.data(), std::min(s.size(), width - 1));
    AppendBytes(b, t.data(), t.size());
}
}  // namespace

// Fills the 68-byte header at fixed offsets; gaps stay zero. With the extension, 84 bytes of model
// text and tags follow two 4-byte words, 160 bytes in all.
Bytes BuildDeviceInfoPayload(const DeviceIdentity& id) {
    Bytes b(68, 0);
    StoreU32(&b[4], id.hardwareVersion);
    // At most 31 characters, so the byte at offset 39 stays zero and ends the text before the
    // width at 40.
    std::memcpy(&b[8], id.version.data(), std::min<size_t>(id.version.size(), 31));
    StoreU16(&b[40], id.width);
    StoreU16(&b[42], id.height);
    std::memcpy(&b[45], id.ip, 4);
    std::memcpy(&b[49], id.mac, 6);
    std::memcpy(&b[59], id.serial, 8);
    if (!id.extension) return b;
    Bytes ext;
    AppendFixedText(ext, id.model, 32);
    AppendU32(ext, 3);  // tag count
    AppendTag(ext, 1, &id.capability, 4);
    const uint32_t udpFilter = 0;
    AppendTag(ext, 32, &udpFilter, 4);
    char devId[16] = {};
    // Up to 16 characters fill the field completely, so a full-length id has no closing zero.
    std::memcpy(devId, id.deviceId.data(), std::min<size_t>(id.deviceId.size(), 16));
    AppendTag(ext, 128, devId, 16);
    AppendU32(b, 1);  // model flag: model text present
    AppendU32(b, uint32_t(ext.size()));
    AppendBytes(b, ext.data(), ext.size());
    return b;
}

const uint8_t kDiscoveryRequest[35] = {0xE1, 0xE2, 0xE3, 0xE4, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                       0x53, 0x42, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x17, 0x00, 0x00,
                                       0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x45, 0x42};

// Mixes byte orders: the command and the outer length are big-endian, the inner fields
// little-endian. The outer length counts from offset 12 to the end and the inner one from offset
// 28, so a 1-byte payload gives 23 and 7 in a 35-byte packet.
Bytes BuildUdpRequest(const UdpRequest& r) {
    const size_t n = r.payload.size();
    Bytes b(34 + n, 0);
    StoreU32(&b[0], 0xE4E3E2E1);
    std::memcpy(&b[4], r.target, 8);
    StoreU16(&b[12], 0x4253);
    StoreBE16(&b[14], r.command);
    StoreBE16(&b[20], uint16_t(n + 22));
    StoreU16(&b[26], r.innerCommand);
    StoreU16(&b[28], uint16_t(n + 6));
    StoreU16(&b[30], r.sequence);
    if (n) std::memcpy(&b[32], r.payload.data(), n);
    StoreU16(&b[32 + n], 0x4245);
    return b;
}

bool ParseUdpRequest(const uint8_t* p, size_t n, UdpRequest& out) {
    if (n < 34 || LoadU32(p) != 0xE4E3E2E1 || LoadU16(p + 12) != 0x4253) return false;
    const size_t outer = LoadBE16(p + 20);  // bytes from offset 12 to the end
    // Needs 22 for the fixed part and tail, and an end within the packet, which also keeps the
    // tail load below in bounds. Bytes after the stated end are ignored.
    if (outer < 22 || 12 + uint64_t(outer) > n) return false;
    const size_t payload = outer - 22;
    if (LoadU16(p + 32 + payload) != 0x4245) return false;
    std::memcpy(out.target, p + 4, 8);
    out.command = LoadBE16(p + 14);
    out.innerCommand = LoadU16(p + 26);
    out.sequence = LoadU16(p + 30);
    out.payload.assign(p + 32, p + 32 + payload);
    return true;
}

Bytes BuildUdpReply(const uint8_t deviceId[8], uint16_t replyCommand, uint16_t sequence, const uint8_t* payload,
                    size_t n, bool endMarker) {
    Bytes b(36, 0);
    StoreU32(&b[0], 0xE4E3E2E1);
    std::memcpy(&b[4], deviceId, 8);
    StoreBE16(&b[12], 64);
    StoreBE16(&b[26], replyCommand);
    // The 14 covers fixed bytes beside the payload; an end marker is not counted, so ParseUdpReply
    // leaves it out of the payload.
    StoreBE16(&b[28], uint16_t(n + 14));
    StoreBE16(&b[34], sequence);
    AppendBytes(b, payload, n);
    if (endMarker) AppendU16(b, 0x4245);
    return b;
}

// Fields are filled in as the checks proceed, so out may be partly changed when this returns
// false.
bool ParseUdpReply(const uint8_t* p, size_t n, UdpReply& out) {
    if (n < 36 || LoadU32(p) != 0xE4E3E2E1) return false;
    out.type = LoadBE16(p + 12);
    if (out.type != 64) return false;
    std::memcpy(out.deviceId, p + 4, 8);
    out.replyCommand = LoadBE16(p + 26);
    out.sequence = LoadBE16(p + 34);
    const uint32_t l = LoadBE16(p + 28);
    if (l < 14 || 36 + uint64_t(l - 14) > n) return false;
    out.payload.assign(p + 36, p + 36 + (l - 14));
    return true;
}

Bytes BuildSetIpConfigPayload(const IpSettings& s) {
    Bytes b;
    AppendU16(b, netop::SetIPConfig);
    AppendU32(b, s.type);
    AppendBytes(b, s.addr, 4);
    AppendBytes(b, s.mask, 4);
    AppendBytes(b, s.gateway, 4);
    return b;
}

bool ParseSetIpConfigPayload(const uint8_t* p, size_t n, IpSettings& out) {
    // Requires exactly 18 bytes: the sub-operation (2), the type (4) and three addresses of 4
    // bytes each.
    if (n != 18 || LoadU16(p) != netop::SetIPConfig) return false;
    out.type = LoadU32(p + 2);
    std::memcpy(out.addr, p + 6, 4);
    std::memcpy(out.mask, p + 10, 4);
    std::memcpy(out.gateway, p + 14, 4);
    return true;
}

Bytes BuildIpReport(const IpSettings& s) {
    Bytes b;
    AppendU32(b, s.type);
    AppendBytes(b, s.addr, 4);
    AppendBytes(b, s.mask, 4);
    AppendBytes(b, s.gateway, 4);
    return b;
}

Bytes BuildAppParamSlot(const uint8_t* data, size_t n) {
    Bytes b(64, 0);
    // Length and CRC take 4 of the 64 bytes, so 60 is the most that fits; more yields an empty
    // result.
    if (n > 60) return {};
    StoreU16(&b[0], uint16_t(n));
    if (n) std::memcpy(&b[2], data, n);
    StoreU16(&b[2 + n], Crc16Modbus(b.data(), 2 + n));
    return b;
}

// Head, length, a word and tail need 16 bytes besides the data; if they don't fit, the result is
// empty. The stored length counts the word at offset 8 plus the data, so 8 data bytes give 12 and
// put the tail at offset 20. The rest of the area stays zero.
Bytes BuildFramedRecord(const uint8_t* data, size_t n, size_t areaSize) {
    if (16 + n > areaSize) return {};
    Bytes b(areaSize, 0);
    std::memcpy(&b[0], "QXDB", 4);
    StoreU32(&b[4], uint32_t(4 + n));
    StoreU32(&b[8], 1);
    if (n) std::memcpy(&b[12], data, n);
    std::memcpy(&b[12 + n], "QXDE", 4);
    return b;
}

uint32_t AppParamSlotAddress(uint32_t key, bool backup) {
    const uint32_t appAddress = (backup ? 0x2000200u : 0x1000200u) + 64u * key;
    // The subtraction wraps modulo 2^32 on purpose of the unsigned type: key 1 of the main set is
    // 0x1000240 and becomes 0xC1000240.
    return appAddress - 0x40000000u;  // application data travels in the custom-data window
}

std::string IpText(const uint8_t ip[4]) {
    return std::to_string(ip[0]) + "." + std::to_string(ip[1]) + "." + std::to_string(ip[2]) + "." +
           std::to_string(ip[3]);
}

bool ParseIp(const std::string& text, uint8_t out[4]) {
    in_addr a{};
    if (inet_pton(AF_INET, text.c_str(), &a) != 1) return false;
    // s_addr is already in network order, so a plain copy puts the first number of the text in
    // out[0], as IpText expects.
    std::memcpy(out, &a.s_addr, 4);
    return true;
}

}  // namespace qxsim
