/*
 * Converts between the sensor's wire formats and the program's structures, and runs chunked data
 * transfers on top of them. There are two packet formats: TCP frames closed by head and tail
 * marks, and UDP packets that begin with a fixed preamble. Each has a builder and a parser, and
 * the parsers return pointers into the caller's buffer, so that buffer must outlive the result.
 * Discovery replies are decoded into a device record, while ReadCustomData and WriteCustomData
 * drive an executer through a close, open, chunks, close sequence. The only changeable shared
 * state is the hook that supplies register names.
 */
#include "link/QxXilinxEyeInnerUtils.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "kernel/QxLogUtils.h"
#include "kernel/QxMemBlock.h"
#include "kernel/QxStringUtils.h"
#include "link/QxNetWorkUtils.h"
#include "link/QxXilinxEyeCmdExecuter.h"

namespace {
// These helpers work byte by byte, so they depend neither on the host's byte order nor on
// alignment; several fields below lie at odd offsets. Bytes 01 02 read as 0x0201 here and as
// 0x0102 in LoadBE16.
uint16_t LoadLE16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t LoadLE32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
uint16_t LoadBE16(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }
void StoreLE16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void StoreLE32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
void StoreBE16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}
// Copies a wire text of at most `width` bytes, stopping at its first zero,
// into a zero-filled field, always terminated.
void CopyWireText(char* dst, size_t dstSize, const uint8_t* src, size_t width) {
    std::memset(dst, 0, dstSize);
    // n becomes the number of characters to copy. The width is tested before src is read, and one
    // byte of dst stays free: 32 wire bytes without a zero put 16 characters into a 17-byte field.
    size_t n = 0;
    while (n < width && n + 1 < dstSize && src[n]) ++n;
    std::memcpy(dst, src, n);
}

constexpr uint8_t kPreamble[4] = {0xE1, 0xE2, 0xE3, 0xE4};
// Also the offset where the tagged extension begins. The fixed fields read by FillDeviceInfo end
// below it, the last being the serial at 59 to 66.
constexpr uint32_t kInfoHeader = 68;
constexpr uint32_t kMaxTagValue = 72;
// Upper limit for a caller's prefix, which is repeated in front of every message of a transfer.
constexpr uint32_t kMaxPrefix = 4096;
}  // namespace

namespace QxXilinxEyeInnerUtils {
const uint8_t s_szPackageHead[4] = {'Q', 'X', 'E', 'B'};
const uint8_t s_szPackageTail[4] = {'Q', 'X', 'E', 'E'};
const uint8_t s_szRequest[35] = {0xE1, 0xE2, 0xE3, 0xE4, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                 0x53, 0x42, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x17, 0x00, 0x00,
                                 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x45, 0x42};

// Works in two passes: with a null buffer it only stores the needed size, and with a buffer
// *length must equal exactly that size. The frame is head, total length, type, command, sequence,
// data from offset 20, and tail.
bool PackageCommand(const SQxEthernetProtocolData& data, uint8_t* buffer, uint32_t* length) {
    if (!length || (data.nDataLen && !data.pData)) return false;
    // Computed in 64 bits because the data length plus the overhead could wrap, and the length
    // field on the wire holds 32 bits.
    uint64_t size = uint64_t(data.nDataLen) + kTcpFrameOverhead;
    if (size > 0xFFFFFFFFull) return false;
    if (!buffer) {
        *length = uint32_t(size);
        return true;
    }
    if (*length != size) return false;
    std::memcpy(buffer, s_szPackageHead, 4);
    StoreLE32(buffer + 4, uint32_t(size));
    StoreLE32(buffer + 8, data.eOperaType);
    StoreLE32(buffer + 12, data.nCommand);
    StoreLE32(buffer + 16, data.nSequence);
    if (data.nDataLen) std::memcpy(buffer + 20, data.pData, data.nDataLen);
    std::memcpy(buffer + 20 + data.nDataLen, s_szPackageTail, 4);
    return true;
}

// Accepts exactly one whole frame. The length is tested first, so the comparisons of head and tail
// stay inside the buffer. On failure out is left untouched.
bool ParseCommand(const uint8_t* bytes, uint32_t length, SQxEthernetProtocolData& out) {
    if (!bytes || length < kTcpFrameOverhead || std::memcmp(bytes, s_szPackageHead, 4) != 0 ||
        std::memcmp(bytes + length - 4, s_szPackageTail, 4) != 0) {
        QxLogUtils::PrintLog(1, "Package Data Error: Head Tail No Match");
        return false;
    }
    // The declared length counts the entire frame, head and tail included, so it must equal the
    // number of bytes given.
    if (LoadLE32(bytes + 4) != length) {
        QxLogUtils::PrintLog(1, "Package Data Error: Data Length No Match");
        return false;
    }
    out.eOperaType = LoadLE32(bytes + 8);
    out.nCommand = LoadLE32(bytes + 12);
    out.nSequence = LoadLE32(bytes + 16);
    // No copy is made: pData points into the caller's frame, and the cast lets its holder write
    // there.
    out.pData = const_cast<uint8_t*>(bytes) + 20;
    out.nDataLen = length - kTcpFrameOverhead;
    return true;
}

// Follows the same two passes as the TCP builder, with 32 bytes before the payload and 2 after it.
// The multi-byte fields mix byte orders, so each store must keep its own.
bool PackageCommand(const SQxXilinxUDPCommandData& data, uint8_t* buffer, uint32_t* length) {
    if (!length || (data.nPayloadLen && !data.pPayload)) return false;
    const uint32_t n = data.nPayloadLen;
    const uint32_t size = n + 34;
    if (!buffer) {
        *length = size;
        return true;
    }
    // The limit on n + 22 applies only when writing; it keeps the 16-bit length field at offset 20
    // from being cut off.
    if (*length != size || n + 22 > 0xFFFF) return false;
    // Bytes that no store below sets, such as 16 to 19, must go out as zero.
    std::memset(buffer, 0, size);
    std::memcpy(buffer, kPreamble, 4);
    std::memcpy(buffer + 4, data.byDeviceID, 8);
    StoreLE16(buffer + 12, 0x4253);
    StoreBE16(buffer + 14, data.nCommand);
    // Two nested lengths: this one counts the payload plus 22, the one at offset 28 the payload
    // plus 6. A payload of 18 bytes gives 40 and 24 in a packet of 52.
    StoreBE16(buffer + 20, uint16_t(n + 22));
    StoreLE16(buffer + 26, data.nInnerCommand);
    StoreLE16(buffer + 28, uint16_t(n + 6));
    StoreLE16(buffer + 30, data.nSequence);
    if (n) std::memcpy(buffer + 32, data.pPayload, n);
    StoreLE16(buffer + 32 + n, 0x4245);
    return true;
}

// Replies are laid out differently from requests, so this does not read what the builder above
// writes: the command and sequence are high byte first, at offsets 26 and 34.
bool ParseCommand(const uint8_t* bytes, uint32_t length, SQxXilinxUDPCommandData& out) {
    if (!bytes || length < kUdpReplyHeader || std::memcmp(bytes, kPreamble, 4) != 0) return false;
    if (LoadBE16(bytes + 12) != kUdpReplyType) return false;
    uint32_t l = LoadBE16(bytes + 28);
    // The length field counts 14 bytes besides the payload, so 30 means 16 payload bytes. Smaller
    // values would make the subtraction wrap. Extra bytes after the payload are accepted.
    if (l < 14 || uint64_t(kUdpReplyHeader) + (l - 14) > length) return false;
    std::memset(&out, 0, sizeof(out));
    std::memcpy(out.byDeviceID, bytes + 4, 8);
    out.nType = kUdpReplyType;
    out.nReplyCommand = LoadBE16(bytes + 26);
    out.nSequence = LoadBE16(bytes + 34);
    out.nPayloadLen = uint16_t(l - 14);
    // Points into the received bytes; a caller that keeps the structure must drop or copy this
    // pointer.
    out.pPayload = bytes + kUdpReplyHeader;
    return true;
}

// Replaces characters in place and keeps the length: "A B/C" becomes "A_B_C". It stops at the
// first zero or after size characters.
void SanitizeDeviceID(char* text, size_t size) {
    for (size_t i = 0; i < size && text[i]; ++i) {
        char c = text[i];
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
                  c == '-';
        if (!ok) text[i] = '_';
    }
}

namespace {
// Tagged values after the 68-byte header; every read is checked against `end`.
void ParseExtension(const uint8_t* p, const uint8_t* end, SQxLvEyeDeviceInfoEx& info) {
    // From here on, p moves forward only after the remaining byte count has been checked, so a
    // truncated packet ends the parse and keeps the values found so far.
    if (end - p == 2 || end - p < 8) return;  // end marker only, or no extension words
    uint32_t modelFlag = LoadLE32(p);
    uint32_t extLen = LoadLE32(p + 4);
    p += 8;
    if (uint64_t(end - p) < extLen) return;
    // The 32-byte model text is present only if the flag is set; otherwise the value count follows
    // at once.
    if (modelFlag) {
        if (end - p < 32) return;
        CopyWireText(info.szModel, sizeof(info.szModel), p, 32);
        p += 32;
    }
    if (end - p < 4) return;
    uint32_t count = LoadLE32(p);
    p += 4;
    // The count comes from the packet, so the loop also needs 8 bytes for the next tag and length.
    // An entry with a 4-byte value takes 12 bytes in all.
    for (uint32_t i = 0; i < count && end - p >= 8; ++i) {
        uint32_t tag = LoadLE32(p), len = LoadLE32(p + 4);
        p += 8;
        if (uint64_t(end - p) < len) return;
        const uint8_t* v = p;
        // Moved past the value before it is interpreted, so skipped and unknown tags still leave p
        // at the next entry.
        p += len;
        if (len > kMaxTagValue) continue;  // longer than any known value: skipped
        // A value shorter than four bytes reads as 0 instead of reaching into the next entry.
        uint32_t word = len >= 4 ? LoadLE32(v) : 0;
        switch (tag) {
            case 1:
                // Bit 9 tells whether the word is used. Its bit 1 moves to bit 0 and its bit 20 to
                // bit 2, while bit 1 of the result is set in every case: 0x200 gives 2 and
                // 0x100202 gives 7.
                if (len >= 4 && (word & 0x200))
                    info.byCapability = uint8_t(((word >> 1) & 1) | 2 | (((word >> 20) & 1) << 2));
                break;
            case 2:
                info.nTag2 = word;
                break;
            case 4:
                info.nTag4 = word;
                break;
            case 8:
                info.nTag8 = word;
                break;
            case 16:
                CopyWireText(info.szTag16, sizeof(info.szTag16), v, len);
                break;
            case 32:
                info.nSupportUDPFilter = word;
                break;
            case 64:
                info.nTag64 = word;
                break;
            case 128:
                // At most 16 characters and a terminator. An ID found here takes precedence over
                // the serial number in FillDeviceInfo.
                CopyWireText(info.szDeviceID, 17, v, len < 16 ? len : 16);
                QxLogUtils::PrintLog(4, "Find device id from device");
                break;
            default:
                break;
        }
    }
}
}  // namespace

bool FillDeviceInfo(const uint8_t* payload, uint32_t length, const SQxNetCardInfo& card, SQxLvEyeDeviceInfoEx& info) {
    if (!payload || length < kInfoHeader) return false;
    // Must be cleared before the extension is parsed, because an empty ID further down means that
    // the device sent none.
    std::memset(info.szDeviceID, 0, sizeof(info.szDeviceID));
    ParseExtension(payload + kInfoHeader, payload + length, info);
    // The default name applies if szModel is still empty after parsing. The field is not cleared
    // here, so text already in it on entry would remain.
    if (!info.szModel[0]) _qxstrcpy(info.szModel, sizeof(info.szModel), "Qelta Lumotrix");
    std::memcpy(info.bySerial, payload + 59, 8);
    info.nHardwareVersion = LoadLE32(payload + 4);
    CopyWireText(info.szVersion, sizeof(info.szVersion), payload + 8, 32);
    info.nWidth = LoadLE16(payload + 40);
    info.nHeight = LoadLE16(payload + 42);
    // The same address and MAC go into several text fields; szEthIP is the one the network
    // configuration later connects to and compares senders with.
    const uint8_t* ip = payload + 45;
    const uint8_t* mac = payload + 49;
    QxNetWorkUtils::IPByte2String(ip, info.szIP, sizeof(info.szIP));
    QxNetWorkUtils::IPByte2String(ip, info.szIPText, sizeof(info.szIPText));
    QxNetWorkUtils::IPByte2String(ip, info.szEthIP, sizeof(info.szEthIP));
    QxNetWorkUtils::MACByte2String(mac, info.szMAC, sizeof(info.szMAC));
    QxNetWorkUtils::MACByte2String(mac, info.szEthMAC, sizeof(info.szEthMAC));
    QxNetWorkUtils::IPByte2String(card.byIP, info.szHostIP, sizeof(info.szHostIP));
    QxNetWorkUtils::MACByte2String(card.byMAC, info.szHostMAC, sizeof(info.szHostMAC));
    info.nFixedDisparity = 0;
    info.nSensorCode = 12578;
    info.eIPType = keLvEthernetEyeIPType_Static;
    info.nMaxFrameIndex = info.nMaxTimeStamp = 0;
    _qxstrcpy(info.szMaker, sizeof(info.szMaker), "Qelta");
    info.bValid = 1;
    info.eDeviceType = keDeviceType_Lumotrix;
    info.nSize = sizeof(SQxLvEyeDeviceInfoEx);
    _qxstrcpy(info.szManufacturer, sizeof(info.szManufacturer), "Qelta Sensing Technology");
    // Falls back to the serial bytes as text, cut at the first zero. This must come before the
    // clean-up below, since serial bytes can be arbitrary characters.
    if (!info.szDeviceID[0]) CopyWireText(info.szDeviceID, sizeof(info.szDeviceID), info.bySerial, 8);
    SanitizeDeviceID(info.szDeviceID, sizeof(info.szDeviceID));
    QxLogUtils::PrintLog(4, "Device id: %s", info.szDeviceID);
    return true;
}

namespace {
// One transfer message: prefix, then the record words, then optional data.
struct SQxTransferMessage {
    std::vector<uint8_t> bytes;
    uint32_t prefixLength;
    // Reserves room for the prefix and the largest message in advance, so a transfer can reuse one
    // buffer for its chunks.
    SQxTransferMessage(const void* prefix, uint32_t prefixLen, uint32_t capacity) : prefixLength(prefixLen) {
        bytes.reserve(size_t(prefixLen) + capacity);
        bytes.resize(prefixLen);
        if (prefixLen) std::memcpy(bytes.data(), prefix, prefixLen);
    }
    // Starts a new message behind the unchanged prefix: the resize drops the previous record and
    // whatever was appended. With an 8-byte prefix, four words make 24 bytes. Data therefore has
    // to be appended after Record.
    SQxTransferMessage& Record(std::initializer_list<uint32_t> words) {
        bytes.resize(prefixLength + 4 * words.size());
        uint8_t* p = bytes.data() + prefixLength;
        for (uint32_t w : words) {
            StoreLE32(p, w);
            p += 4;
        }
        return *this;
    }
    SQxTransferMessage& Append(const void* data, size_t n) {
        const uint8_t* b = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), b, b + n);
        return *this;
    }
    uint32_t Size() const { return uint32_t(bytes.size()); }
};

// A size of zero is valid even with a null data pointer; the transfer then just opens and closes.
// The executer is checked first and has its own error code.
int CheckTransferArgs(CQxXilinxEyeCmdExecuter* executer, const void* data, uint32_t size, const void* prefix,
                      uint32_t prefixLength) {
    if (!executer) return keErrorCode_NullHandle;
    if ((size && !data) || (prefixLength && !prefix) || prefixLength > kMaxPrefix) return keErrorCode_InvalidParam;
    return 0;
}
}  // namespace

// Each message carries the address and an operation word: 3 closes, 1 opens with the total size, 2
// asks for a chunk at an offset. After an error, destination may already hold the earlier chunks.
int ReadCustomData(CQxXilinxEyeCmdExecuter* executer, uint32_t address, void* destination, uint32_t size,
                   const void* prefix, uint32_t prefixLength, uint32_t command) {
    int ret = CheckTransferArgs(executer, destination, size, prefix, prefixLength);
    if (ret) return ret;
    SQxTransferMessage msg(prefix, prefixLength, 16);
    msg.Record({address, 3});
    // The result is ignored on purpose: this close clears a transfer that may have been left open,
    // and there may be none.
    executer->SetCustomMsg(command, msg.bytes.data(), msg.Size());
    msg.Record({address, 1, size});
    ret = executer->SetCustomMsg(command, msg.bytes.data(), msg.Size());
    if (ret) return ret;
    uint8_t* dst = static_cast<uint8_t*>(destination);
    for (uint32_t offset = 0; offset < size;) {
        // The last chunk is whatever remains, so offset ends exactly at size and cannot overflow.
        // Two and a half chunks take three rounds.
        uint32_t chunk = std::min(kChunkSize, size - offset);
        msg.Record({address, 2, offset, chunk});
        CQxRef<IQxMemBlock> reply;
        ret = executer->GetCustomMsg(command, msg.bytes.data(), msg.Size(), reply.put());
        if (ret == 0) {
            SQxLockMemory mem;
            if (reply && reply->LockMemory(mem)) {
                // A longer reply is accepted, but only chunk bytes are copied, so destination is
                // never overrun.
                if (mem.size >= chunk && mem.data)
                    std::memcpy(dst + offset, mem.data, chunk);
                else
                    ret = keErrorCode_ResponseLengthMismatch;
                reply->UnLockMemory();
            } else {
                ret = keErrorCode_ResponseLengthMismatch;
            }
        }
        reply.reset();
        if (ret) return ret;  // left open; the next transfer's leading close clears it
        offset += chunk;
    }
    // The result of the closing message is returned, so a call can report an error although all
    // data has arrived.
    msg.Record({address, 3});
    return executer->SetCustomMsg(command, msg.bytes.data(), msg.Size());
}

// Uses the same sequence as ReadCustomData, but the data follows the record in each chunk message
// and no reply block is requested.
int WriteCustomData(CQxXilinxEyeCmdExecuter* executer, uint32_t address, const void* source, uint32_t size,
                    const void* prefix, uint32_t prefixLength, uint32_t command, uint64_t extra) {
    int ret = CheckTransferArgs(executer, source, size, prefix, prefixLength);
    if (ret) return ret;
    SQxTransferMessage msg(prefix, prefixLength, 16 + kChunkSize + 4);
    msg.Record({address, 3});
    executer->SetCustomMsg(command, msg.bytes.data(), msg.Size());
    msg.Record({address, 1, size});
    // Replaces the opening record just built with one two words longer, low half first: an extra
    // of 0x100000002 adds the words 2 and 1. Zero keeps the short form.
    if (extra) msg.Record({address, 1, size, uint32_t(extra), uint32_t(extra >> 32)});
    ret = executer->SetCustomMsg(command, msg.bytes.data(), msg.Size());
    if (ret) return ret;
    const uint8_t* src = static_cast<const uint8_t*>(source);
    for (uint32_t offset = 0; offset < size;) {
        uint32_t chunk = std::min(kChunkSize, size - offset);
        // Record cuts off the previous chunk before the new one is appended, so each message holds
        // a single chunk.
        msg.Record({address, 2, offset, chunk}).Append(src + offset, chunk);
        ret = executer->SetCustomMsg(command, msg.bytes.data(), msg.Size());
        if (ret) return ret;
        offset += chunk;
    }
    msg.Record({address, 3});
    return executer->SetCustomMsg(command, msg.bytes.data(), msg.Size());
}

// Null outputs are skipped. No length is passed, so head must hold 172 bytes if word 42 is
// requested, since that word starts at byte 168.
void QueryEncodeInfo(const uint8_t* head, uint32_t* word35, uint32_t* word39, float* word41, uint32_t* word42) {
    if (!head) return;
    if (word35) *word35 = LoadLE32(head + 4 * 35);
    if (word39) *word39 = LoadLE32(head + 4 * 39);
    if (word41) {
        // The word holds the bit pattern of a float; it is copied as bits, not converted as a
        // number.
        uint32_t bits = LoadLE32(head + 4 * 41);
        std::memcpy(word41, &bits, 4);
    }
    if (word42) *word42 = LoadLE32(head + 4 * 42);
}

// The header version decides where the count lies and how the end is marked. The caller must
// supply at least 144 bytes, up to the end of word 35.
bool IsSignalFinish(const uint8_t* head, uint32_t* count, uint32_t headVersion) {
    if (!head) return false;
    uint32_t w35 = LoadLE32(head + 4 * 35);
    // Newer headers keep the count in the upper half of word 33 and use only bit 16 of word 35 as
    // the mark.
    if (headVersion > 1) {
        if (count) *count = LoadLE32(head + 4 * 33) >> 16;
        return (w35 >> 16) & 1;
    }
    // Older headers keep both in word 35: 0x00010005 means a count of 5 and finished. Here any bit
    // above the lower 16 counts as the mark.
    if (count) *count = w35 & 0xFFFF;
    return w35 > 0xFFFF;
}

// Tests bit 16 of word 35 whatever the header version; a null head gives false.
bool IsEndAngle(const uint8_t* head) { return head && ((LoadLE32(head + 4 * 35) >> 16) & 1); }

// Returns string constants and never null, so the result can go straight into a log line and needs
// no release.
const char* CommandName(uint32_t command) {
    switch (command) {
        case keXilinxCommand_ReadRegister:
            return "ReadRegister";
        case keXilinxCommand_WriteRegister:
            return "WriteRegister";
        case keXilinxCommand_StartCapture:
            return "StartCapture";
        case keXilinxCommand_StopCapture:
            return "StopCapture";
        case keXilinxCommand_GetOutputData:
            return "GetOutputData";
        case keXilinxCommand_NetConfig:
            return "NetConfig";
        case keXilinxCommand_WriteData:
            return "WriteData";
        case keXilinxCommand_ReadData:
            return "ReadData";
        case keXilinxCommand_LaserData:
            return "LaserData";
        case keXilinxCommand_SoftTrigger:
            return "SoftTrigger";
        case keXilinxCommand_PushData:
            return "PushData";
        case keXilinxCommand_SwingMotor:
            return "SwingMotor";
        case keXilinxCommand_FileSystem:
            return "FileSystem";
        case keXilinxCommand_SendToPetaLinux:
            return "SendToPetaLinux";
        case keXilinxCommand_ActivePetaLinux:
            return "ActivePetaLinux";
        case keXilinxCommand_PSChannel:
            return "PSChannel";
        case keXilinxCommand_Debug:
            return "Debug";
        case keXilinxCommand_Program:
            return "Program";
        case keXilinxCommand_CheckOnline:
            return "CheckOnline";
        case keXilinxCommand_GetMapData:
            return "GetMapData";
        case keXilinxCommand_CommonFunction:
            return "CommonFunction";
        case keXilinxCommand_DataStorage:
            return "DataStorage";
        case keXilinxCommand_GetLaserDataByFrameId:
            return "GetLaserDataByFrameId";
        default:
            return "Unknown";
    }
}

namespace {
// Atomic, so the hook can be replaced while another thread looks up a name. Null means that no
// names are available.
std::atomic<RegisterNameFn> g_registerNames{nullptr};
}
void SetRegisterNames(RegisterNameFn names) { g_registerNames.store(names); }
const char* RegisterName(uint32_t address) {
    // Loaded once, so that the null test and the call use the same pointer even if
    // SetRegisterNames runs in between.
    RegisterNameFn names = g_registerNames.load();
    return names ? names(address) : nullptr;
}
}  // namespace QxXilinxEyeInnerUtils
