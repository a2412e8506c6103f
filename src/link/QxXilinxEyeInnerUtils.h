// Wire formats of the sensor protocol: the framed TCP command package, the
// UDP command packet, the device-information payload, the chunked custom-data
// transfer and the fields of a laser frame head. Every parser takes the bytes
// actually there and checks each length and offset against them.
#pragma once
#include <cstddef>
#include <cstdint>

#include "QxLvDetect.h"

class CQxXilinxEyeCmdExecuter;

// Command ids of the TCP protocol.
enum EQxXilinxCommand : uint32_t {
    keXilinxCommand_ReadRegister = 1,
    keXilinxCommand_WriteRegister = 2,
    keXilinxCommand_StartCapture = 5,
    keXilinxCommand_StopCapture = 6,
    keXilinxCommand_GetOutputData = 9,
    keXilinxCommand_NetConfig = 12,
    keXilinxCommand_WriteData = 13,
    keXilinxCommand_ReadData = 14,
    keXilinxCommand_LaserData = 15,
    keXilinxCommand_SoftTrigger = 16,
    keXilinxCommand_PushData = 17,
    keXilinxCommand_SwingMotor = 18,
    keXilinxCommand_FileSystem = 19,
    keXilinxCommand_SendToPetaLinux = 20,
    keXilinxCommand_ActivePetaLinux = 21,
    keXilinxCommand_PSChannel = 22,
    keXilinxCommand_Debug = 200,
    keXilinxCommand_Program = 202,
    keXilinxCommand_CheckOnline = 203,
    keXilinxCommand_GetMapData = 204,
    keXilinxCommand_CommonFunction = 207,
    keXilinxCommand_DataStorage = 208,
    keXilinxCommand_GetLaserDataByFrameId = 209,
};

enum EQxEthernetCommandOperaType : uint32_t {
    keEthernetCommandOperaType_Request = 1,
    keEthernetCommandOperaType_Response = 2,
    keEthernetCommandOperaType_Push = 3,
};

// Sub-operation that begins every network-configuration payload.
enum EQxXilinxNetOpera : uint16_t {
    keXilinxNetOpera_SetMAC = 2,
    keXilinxNetOpera_ReportIPConfig = 4,  // UDP reply command carrying a 16-byte address report
    keXilinxNetOpera_QueryDeviceInfo = 4,
    keXilinxNetOpera_SetIPType = 5,
    keXilinxNetOpera_SetIPConfig = 7,
    keXilinxNetOpera_QueryIPConfig = 8,
};

enum EQxLvEthernetEyeIPType : uint32_t { keLvEthernetEyeIPType_Static = 1 };

// The decoded fields of one TCP frame; pData points into the frame, not owned.
struct SQxEthernetProtocolData {
    uint32_t eOperaType;  // EQxEthernetCommandOperaType
    uint32_t nCommand;
    uint32_t nSequence;
    uint8_t* pData;
    uint32_t nDataLen;
};

// One UDP command packet, decoded or to be encoded. pPayload is not owned.
struct SQxXilinxUDPCommandData {
    uint8_t byDeviceID[8];
    uint16_t nReplyCommand;
    uint16_t nCommand;
    uint16_t nType;
    uint16_t nInnerCommand;
    uint16_t nSequence;
    const uint8_t* pPayload;
    uint16_t nPayloadLen;
};

namespace QxXilinxEyeInnerUtils {
constexpr uint32_t kTcpFrameOverhead = 24;  // head, length, type, command, sequence, tail
constexpr uint32_t kUdpPort = 6789;
constexpr uint32_t kTcpPort = 6679;
constexpr uint32_t kUdpReplyHeader = 36;
constexpr uint16_t kUdpReplyType = 64;
constexpr uint32_t kChunkSize = 0x8000;
extern const uint8_t s_szPackageHead[4];  // "QXEB"
extern const uint8_t s_szPackageTail[4];  // "QXEE"
extern const uint8_t s_szRequest[35];     // the discovery request

// TCP frame. Null buffer: *length = payload + 24. Otherwise *length must be
// exactly that size.
bool PackageCommand(const SQxEthernetProtocolData& data, uint8_t* buffer, uint32_t* length);
// Checks head, tail and that the length field equals the bytes given.
bool ParseCommand(const uint8_t* bytes, uint32_t length, SQxEthernetProtocolData& out);

// UDP request packet of 34 + payload bytes (same buffer rules as above).
bool PackageCommand(const SQxXilinxUDPCommandData& data, uint8_t* buffer, uint32_t* length);
// A reply: preamble, type 64, a payload that fits the datagram.
bool ParseCommand(const uint8_t* bytes, uint32_t length, SQxXilinxUDPCommandData& out);

// Fills the record from a device-information payload received on the card.
bool FillDeviceInfo(const uint8_t* payload, uint32_t length, const SQxNetCardInfo& card, SQxLvEyeDeviceInfoEx& info);
// Keeps [A-Za-z0-9._-] of a sensor id (the id names cache files).
void SanitizeDeviceID(char* text, size_t size);

// Chunked transfer of a sensor data area: close, open, chunks of 32 KiB, close.
int ReadCustomData(CQxXilinxEyeCmdExecuter* executer, uint32_t address, void* destination, uint32_t size,
                   const void* prefix, uint32_t prefixLength, uint32_t command);
int WriteCustomData(CQxXilinxEyeCmdExecuter* executer, uint32_t address, const void* source, uint32_t size,
                    const void* prefix, uint32_t prefixLength, uint32_t command, uint64_t extra);

// Fields of a laser frame head (words of 4 bytes). The head must hold at
// least kFrameHeadWords words.
constexpr uint32_t kFrameHeadWords = 43;
void QueryEncodeInfo(const uint8_t* head, uint32_t* word35, uint32_t* word39, float* word41, uint32_t* word42);
bool IsSignalFinish(const uint8_t* head, uint32_t* count, uint32_t headVersion);
bool IsEndAngle(const uint8_t* head);

// Names for log lines: a command's name ("ReadRegister"; "Unknown" for one the
// protocol does not define), and a register's name by address, which the
// device layer supplies from its register map (null when it has none).
const char* CommandName(uint32_t command);
// Commands whose request starts with a register address (little-endian).
constexpr bool IsAddressed(uint32_t command) {
    return command == keXilinxCommand_ReadRegister || command == keXilinxCommand_WriteRegister;
}
inline uint32_t LoadAddress(const void* payload) {
    const auto* p = static_cast<const uint8_t*>(payload);
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
using RegisterNameFn = const char* (*)(uint32_t address);
void SetRegisterNames(RegisterNameFn names);
const char* RegisterName(uint32_t address);
}  // namespace QxXilinxEyeInnerUtils
