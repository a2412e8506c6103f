// Wire formats of the sensor as the simulated sensor speaks them: the framed
// TCP command package, the UDP command packet, the device-information payload,
// the network-configuration payloads, the camera feature record and the small
// framed storage records. Written from the formats alone; nothing here uses
// the library's own code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qxsim {

using Bytes = std::vector<uint8_t>;

constexpr uint16_t kTcpPort = 6679;
constexpr uint16_t kUdpPort = 6789;
constexpr size_t kTcpOverhead = 24;         // head, length, type, command, sequence, tail
constexpr size_t kMaxTcpFrame = 64u << 20;  // frames above this are refused by the cutter

// Frame types of the TCP command package.
enum class FrameType : uint32_t { Request = 1, Response = 2, Push = 3 };

// Command ids of the TCP protocol.
namespace cmd {
constexpr uint32_t ReadRegister = 1, WriteRegister = 2, StartCapture = 5, StopCapture = 6, GetOutputData = 9,
                   NetConfig = 12, WriteData = 13, ReadData = 14, LaserData = 15, SoftTrigger = 16, PushData = 17,
                   SwingMotor = 18, FileSystem = 19, SendToPetaLinux = 20, ActivePetaLinux = 21, PSChannel = 22,
                   Debug = 200, Program = 202, CheckOnline = 203, GetMapData = 204, CommonFunction = 207,
                   DataStorage = 208, GetLaserDataByFrameId = 209;
}

// Sub-operations of the network-configuration payloads (first uint16).
namespace netop {
constexpr uint16_t SetMAC = 2, QueryDeviceInfo = 4, SetIPType = 5, SetIPConfig = 7, QueryIPConfig = 8;
}

// Little-endian stores and loads on raw bytes; callers check bounds first.
inline void StoreU16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void StoreU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
inline void StoreU64(uint8_t* p, uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = uint8_t(v >> (8 * i));
}
inline void StoreBE16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}
inline uint16_t LoadU16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t LoadU32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline uint64_t LoadU64(const uint8_t* p) { return uint64_t(LoadU32(p)) | (uint64_t(LoadU32(p + 4)) << 32); }
inline uint16_t LoadBE16(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }
void StoreF32(uint8_t* p, float v);
void StoreF64(uint8_t* p, double v);

// Appending writers.
void AppendU16(Bytes& b, uint16_t v);
void AppendU32(Bytes& b, uint32_t v);
void AppendBytes(Bytes& b, const void* p, size_t n);

// CRC-16/MODBUS (reflected polynomial 0xA001) and the one-byte XOR check.
uint16_t Crc16Modbus(const uint8_t* p, size_t n, uint16_t init = 0xFFFF);
uint8_t Xor8(const uint8_t* p, size_t n, uint8_t init = 0);

// TCP command package.
struct TcpFrame {
    uint32_t type = 0, command = 0, sequence = 0;
    Bytes payload;
};
Bytes BuildTcpFrame(FrameType type, uint32_t command, uint32_t sequence, const uint8_t* payload, size_t n);
// A response payload: int32 result, then the data.
Bytes BuildResponse(uint32_t command, uint32_t sequence, int32_t result, const uint8_t* data, size_t n);

// Cuts a byte stream into TCP frames. A head that is not "QXEB", a length out
// of range or a wrong tail makes the stream bad; the caller then drops it.
class FrameCutter {
public:
    enum class Result { Frame, NeedMore, Bad };
    void Feed(const uint8_t* p, size_t n);
    Result Next(TcpFrame& out);
    size_t Buffered() const { return m_buf.size() - m_pos; }

private:
    Bytes m_buf;
    size_t m_pos = 0;
};

// Camera feature record (14 bytes): head 0xAA55, length 6, three int16, CRC, tail 0x55AA.
Bytes BuildFeatureRecord(int16_t lead, int16_t flags, int16_t pupilDistance);

// Device-information payload (68-byte header plus extension with model text and tags).
struct DeviceIdentity {
    uint32_t hardwareVersion = 3;
    std::string version = "QxSim 1.0.0";
    uint16_t width = 2048, height = 2048;
    uint8_t ip[4] = {127, 0, 0, 2};
    uint8_t mac[6] = {0x02, 0x51, 0x58, 0, 0, 2};
    char serial[8] = {'S', 'I', 'M', '0', '0', '0', '0', '2'};
    std::string model = "QxSim Lumotrix";
    std::string deviceId = "QXSIM00000000002";  // tag 128, 16 characters
    uint32_t capability = 0;                    // tag 1
    bool extension = true;                      // false: bare 68-byte header
};
Bytes BuildDeviceInfoPayload(const DeviceIdentity& id);

// UDP command packet.
extern const uint8_t kDiscoveryRequest[35];
struct UdpRequest {
    uint8_t target[8] = {};
    uint16_t command = 0;  // 1 network configuration, 2 discovery
    uint16_t innerCommand = 0;
    uint16_t sequence = 0;
    Bytes payload;
};
Bytes BuildUdpRequest(const UdpRequest& r);
bool ParseUdpRequest(const uint8_t* p, size_t n, UdpRequest& out);
// Reply direction: type 64, big-endian fields; endMarker appends "EB".
Bytes BuildUdpReply(const uint8_t deviceId[8], uint16_t replyCommand, uint16_t sequence, const uint8_t* payload,
                    size_t n, bool endMarker);
struct UdpReply {
    uint8_t deviceId[8] = {};
    uint16_t type = 0, replyCommand = 0, sequence = 0;
    Bytes payload;  // L - 14 bytes from offset 36
};
bool ParseUdpReply(const uint8_t* p, size_t n, UdpReply& out);

// Address settings as carried by the network-configuration payloads.
struct IpSettings {
    uint32_t type = 1;
    uint8_t addr[4] = {}, mask[4] = {255, 255, 255, 0}, gateway[4] = {};
};
Bytes BuildSetIpConfigPayload(const IpSettings& s);  // 18 bytes, sub-operation 7
bool ParseSetIpConfigPayload(const uint8_t* p, size_t n, IpSettings& out);
Bytes BuildIpReport(const IpSettings& s);  // 16 bytes: type, addr, mask, gateway

// Storage records: an application-parameter slot (64 bytes: u16 length,
// data, CRC-16 over both) and the "QXDB" ... "QXDE" framed record.
Bytes BuildAppParamSlot(const uint8_t* data, size_t n);
Bytes BuildFramedRecord(const uint8_t* data, size_t n, size_t areaSize);
// Application-parameter slot addresses, as the custom-data transfer sees them.
uint32_t AppParamSlotAddress(uint32_t key, bool backup);

std::string IpText(const uint8_t ip[4]);
bool ParseIp(const std::string& text, uint8_t out[4]);

}  // namespace qxsim
