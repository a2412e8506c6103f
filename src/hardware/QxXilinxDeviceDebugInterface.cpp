/*
 * Turns the debug operations of one sensor into traffic on its command channel. Most go out as
 * uint32 words under kiDebugCommand through _Send and _Ask, others address a register through the
 * QxReg helpers, and ReadDebugData and WriteDebugData carry raw payloads that are split into
 * chunks for the kinds IsChunkedKind accepts. The methods use m_pCmdExecuter without checking it,
 * so an object is usable only after _Init has accepted the channel. Setters that ask _IsCapturing
 * first return keErrorCode_Busy and change nothing while the device is auto-detecting.
 */
#include "hardware/QxXilinxDeviceDebugInterface.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "device/QxRegisterFamily.h"
#include "kernel/QxLogUtils.h"

namespace {

using Sub = IQxDeviceDebugInterface;
using namespace QxDevReg;
// Second word of the message that opens a chunked read; the chunk and closing messages carry the
// caller's address in that place.
constexpr uint32_t kReadOpenWord = 0x83000000;
constexpr uint32_t kSwingLogText = 255;  // 254 characters and the terminating zero
// Largest piece GetLogFromEMMC requests with one message.
constexpr uint32_t kEMMCChunk = 1024;
// Stands in for the count when the query fails, so a caller cannot tell it from a sensor that
// really reports 32 entries.
constexpr int32_t kDefaultSwingLogCount = 32;

// Keeps the first failure of a sequence of messages.
void KeepFirst(int& first, int rc) {
    if (first == 0 && rc != 0) first = rc;
}

}  // namespace

// The allocation is nothrow, so a shortage of memory gives QxHandOut a null pointer instead of an
// exception.
bool CQxXilinxDeviceDebugInterface::CreateInstance(IQxLumotrixDevice* device, IQxDeviceCmdChannel* ch,
                                                   IQxDeviceDebugInterface** out) {
    return QxHandOut(new (std::nothrow) CQxXilinxDeviceDebugInterface(), out,
                     [&](CQxXilinxDeviceDebugInterface* t) { return t->_Init(device, ch); });
}

// A null device is accepted because _IsCapturing, its one user here, checks for it; a null channel
// makes the creation fail.
bool CQxXilinxDeviceDebugInterface::_Init(IQxLumotrixDevice* device, IQxDeviceCmdChannel* ch) {
    m_pDevice = device;
    m_pCmdExecuter = ch;
    return ch != nullptr;
}

// The first word is the sub-command, and the length is counted in bytes, so three words go out as
// 12.
int CQxXilinxDeviceDebugInterface::_Send(std::initializer_list<uint32_t> words) {
    return m_pCmdExecuter->SetCustomMsg(kiDebugCommand, words.begin(), uint32_t(words.size() * 4));
}

int CQxXilinxDeviceDebugInterface::_Ask(std::initializer_list<uint32_t> words, void* out, uint32_t need) {
    return QxReg::GetReply(*m_pCmdExecuter, kiDebugCommand, words.begin(), uint32_t(words.size() * 4), out, need);
}

// Without a device the answer is false, so the guarded setters then go ahead instead of being
// refused.
bool CQxXilinxDeviceDebugInterface::_IsCapturing() {
    if (!m_pDevice || !m_pDevice->IsAutoDetecting()) return false;
    QxLogUtils::PrintLog(1, "Is Capturing Status");
    return true;
}

// ---------------------------------------------------------------- generic messages

int CQxXilinxDeviceDebugInterface::ReadDebugData(uint32_t sub, unsigned char* data, uint32_t length,
                                                 unsigned char* reply, uint32_t replyLength) {
    // A chunked read is an open message, one request per block and a closing message. Here data is
    // the destination and reply is an input that is never written. For a length of 2500 the
    // requests cover offsets 0, 1024 and 2048 with 1024, 1024 and 452 bytes.
    if (IsChunkedKind(sub)) {
        // The transfer address travels in the first word of the reply argument.
        if (!reply || replyLength < 4 || (length && !data)) return keErrorCode_InvalidParam;
        uint32_t address = 0;
        // Copied bytewise because reply is a plain byte pointer and need not be aligned for a
        // uint32.
        std::memcpy(&address, reply, 4);
        // If the open message fails, nothing was started, so neither chunks nor the closing
        // message follow.
        int rc = _Send({sub, kReadOpenWord, 1, length});
        if (rc != 0) return rc;
        int first = 0;
        // The offset has 64 bits so that adding the block size near the top of the uint32 range
        // cannot wrap and loop forever. A length of 0 skips the loop, yet open and close are still
        // sent.
        for (uint64_t offset = 0; offset < length; offset += s_nTransBlockSize) {
            const uint32_t n = uint32_t(std::min<uint64_t>(s_nTransBlockSize, length - offset));
            // A failed chunk leaves its part of the buffer as it was.
            KeepFirst(first, _Ask({sub, address, 2, uint32_t(offset), n}, data + offset, n));
        }
        // The close goes out even after failed chunks, and its own error is returned only if no
        // chunk failed before it.
        KeepFirst(first, _Send({sub, address, 3}));
        return first;
    }
    // For the other kinds data holds the arguments to send and reply receives the answer. The
    // sub-command adds 4 bytes, so the largest message is 32784 bytes.
    if (length > kiMaxArgBytes || (length && !data) || (replyLength && !reply)) return keErrorCode_InvalidParam;
    std::vector<uint8_t> msg(4 + size_t(length));
    std::memcpy(msg.data(), &sub, 4);
    if (length) std::memcpy(msg.data() + 4, data, length);
    // A reply must have exactly replyLength bytes, otherwise the result is -1 and nothing is
    // copied. When no data comes back the call still succeeds and leaves reply untouched, whatever
    // replyLength was.
    return QxReg::WithReply(*m_pCmdExecuter, kiDebugCommand, msg.data(), uint32_t(msg.size()),
                            [&](const uint8_t* bytes, uint32_t size) {
                                if (!bytes) return 0;  // nothing came back
                                if (size != replyLength) return -1;
                                if (size) std::memcpy(reply, bytes, size);
                                return 0;
                            });
}

int CQxXilinxDeviceDebugInterface::WriteDebugData(uint32_t sub, const unsigned char* data, uint32_t length) {
    if (length && !data) return keErrorCode_InvalidParam;
    if (IsChunkedKind(sub)) {
        // The second word is the step of the transfer: 1 opens it with the total length, 2 carries
        // data, 3 closes it.
        int rc = _Send({sub, 1, length});
        if (rc != 0) return rc;
        // One buffer serves every chunk, with 16 header bytes in front of the data. Its full size,
        // 16 + 32768, equals the 4 + kiMaxArgBytes limit of an unchunked message.
        std::vector<uint8_t> msg(16 + size_t(kiWriteChunk));
        int first = 0;
        // Unlike the chunked read, this loop stops at the first failed chunk, but the closing
        // message is sent all the same. A length of 70000 goes out as 32768, 32768 and 4464 bytes.
        for (uint64_t offset = 0; offset < length && first == 0; offset += kiWriteChunk) {
            const uint32_t n = uint32_t(std::min<uint64_t>(kiWriteChunk, length - offset));
            const uint32_t head[4] = {sub, 2, uint32_t(offset), n};
            std::memcpy(msg.data(), head, 16);
            std::memcpy(msg.data() + 16, data + offset, n);
            first = m_pCmdExecuter->SetCustomMsg(kiDebugCommand, msg.data(), 16 + n);
        }
        KeepFirst(first, _Send({sub, 3}));
        return first;
    }
    if (length > kiMaxArgBytes) return keErrorCode_InvalidParam;
    std::vector<uint8_t> msg(4 + size_t(length));
    std::memcpy(msg.data(), &sub, 4);
    if (length) std::memcpy(msg.data() + 4, data, length);
    int rc = m_pCmdExecuter->SetCustomMsg(kiDebugCommand, msg.data(), uint32_t(msg.size()));
    // A rebooting sensor goes away before it answers.
    if (sub == Sub::keDebugCommand_Reboot && rc == keErrorCode_CommandTimeout) return 0;
    return rc;
}

// ---------------------------------------------------------------- switches

int CQxXilinxDeviceDebugInterface::EnableOriPicMode(uint8_t on) {
    if (_IsCapturing()) return keErrorCode_Busy;
    m_bOriPicMode = on;
    return 0;
}

int CQxXilinxDeviceDebugInterface::SetAlgoMask(uint32_t mask) {
    if (_IsCapturing()) return keErrorCode_Busy;
    return _Send({Sub::keDebugCommand_SetAlgoMask, mask});
}

int CQxXilinxDeviceDebugInterface::SetDebugCap(const SQxDebugCapParam& param) {
    if (_IsCapturing()) return keErrorCode_Busy;
    return _Send({Sub::keDebugCommand_SetDebugCap, param.nMode});
}

int CQxXilinxDeviceDebugInterface::ToggleLight() { return _Send({Sub::keDebugCommand_ToggleLight}); }
int CQxXilinxDeviceDebugInterface::SetTestPatten(uint32_t pattern) {
    return _Send({Sub::keDebugCommand_SetTestPatten, pattern});
}
int CQxXilinxDeviceDebugInterface::EnablePrintLog(uint8_t on) {
    return _Send({Sub::keDebugCommand_EnablePrintLog, on});
}
// The cast keeps the bit pattern, so a type of -1 travels as 0xFFFFFFFF.
int CQxXilinxDeviceDebugInterface::SetOutputLaserDataType(int32_t type) {
    return _Send({Sub::keDebugCommand_SetOutputLaserDataType, uint32_t(type)});
}
int CQxXilinxDeviceDebugInterface::EnableShowCModeImage(uint8_t on) {
    return _Send({Sub::keDebugCommand_EnableShowCModeImage, on});
}
int CQxXilinxDeviceDebugInterface::EnableOutputTestData(uint8_t on) {
    return _Send({Sub::keDebugCommand_EnableOutputTestData, on});
}
int CQxXilinxDeviceDebugInterface::ClearProgramInfo() { return _Send({Sub::keDebugCommand_ClearProgramInfo}); }

// ---------------------------------------------------------------- swing log and counters

int32_t CQxXilinxDeviceDebugInterface::GetSwingLogCount() {
    int32_t n = 0;
    return _Ask({Sub::keDebugCommand_GetSwingLogCount}, &n, 4) == 0 ? n : kDefaultSwingLogCount;
}

// The caller's text buffer needs room for kSwingLogText bytes. An empty reply is turned into an
// error so that PrintSwingLog skips the entry instead of printing the previous text again.
int CQxXilinxDeviceDebugInterface::GetSwingLog(int32_t index, char* text) {
    if (!text) return keErrorCode_NullParam;
    return QxReg::ReadIndexed(*m_pCmdExecuter, kSwingLogEntry.nAddress, uint32_t(index),
                              [&](const uint8_t* d, uint32_t n) {
                                  if (n == 0) return int(keErrorCode_ResponseLengthMismatch);
                                  QxReg::CopyText(text, kSwingLogText, d, n);
                                  return 0;
                              });
}

void CQxXilinxDeviceDebugInterface::PrintSwingLog() {
    int32_t n = GetSwingLogCount();
    // The count comes from the sensor and each entry costs one request, so the cap bounds the time
    // spent here. A negative count prints nothing.
    if (n > kiMaxSwingLogEntries) n = kiMaxSwingLogEntries;
    char text[256] = {};
    // Walks from the highest index down to 0 and skips entries that cannot be read. The text is
    // passed as an argument to "%s", so percent signs inside it are not taken as a format.
    for (int32_t i = n - 1; i >= 0; --i)
        if (GetSwingLog(i, text) == 0) QxLogUtils::PrintLog(3, "%s", static_cast<const char*>(text));
}

int CQxXilinxDeviceDebugInterface::ReadSwingRegVal(uint32_t address, uint32_t count, IQxMemBlock** out) {
    if (!out) return keErrorCode_InvalidParam;
    *out = nullptr;
    const uint32_t msg[3] = {Sub::keDebugCommand_ReadSwingRegVal, address, count};
    // The local reference drops the block on failure; on success detach passes it on to the
    // caller, who then owns it.
    CQxRef<IQxMemBlock> block;
    int rc = m_pCmdExecuter->GetCustomMsg(kiDebugCommand, msg, sizeof(msg), block.put());
    if (rc == 0) *out = block.detach();
    return rc;
}

int CQxXilinxDeviceDebugInterface::EnableSwingLog(uint8_t on) {
    return QxReg::SetFlag(*m_pCmdExecuter, kSwingLogSwitch, on);
}

// Both rectangles arrive in one reply, and either pointer may be null when only the other is
// wanted.
int CQxXilinxDeviceDebugInterface::GetSwingCalibROI(SQxLvROIRect* first, SQxLvROIRect* second) {
    SQxLvROIRect r[2];
    int rc = _Ask({Sub::keDebugCommand_GetSwingCalibROI}, r, sizeof(r));
    if (rc == 0) {
        if (first) *first = r[0];
        if (second) *second = r[1];
    }
    return rc;
}

int CQxXilinxDeviceDebugInterface::GetDebugAddr(int32_t kind, uint32_t* address) {
    uint32_t a = 0;
    int rc = _Ask({Sub::keDebugCommand_GetDebugAddr, uint32_t(kind)}, &a, 4);
    if (rc == 0 && address) *address = a;
    return rc;
}

int CQxXilinxDeviceDebugInterface::SetEthSendDataLength(uint32_t length) {
    return QxReg::SetValue(*m_pCmdExecuter, kEthSendDataLength, length);
}

// No length is passed, so the array must be as large as the kInterruptTimes descriptor demands.
int CQxXilinxDeviceDebugInterface::GetInterruptTimes(uint32_t* times) {
    if (!times) return keErrorCode_NullParam;
    return QxReg::GetBytes(*m_pCmdExecuter, kInterruptTimes, times);
}

int CQxXilinxDeviceDebugInterface::ClearInterruptTime() {
    return QxReg::SetNoData(*m_pCmdExecuter, kClearInterruptTime);
}

int32_t CQxXilinxDeviceDebugInterface::QueryRTCStatus(int* err) {
    return QxReg::GetValue<int32_t>(*m_pCmdExecuter, kRTCStatus, err);
}

int CQxXilinxDeviceDebugInterface::SetSwingAngleResolution(uint32_t value) {
    return QxReg::SetValue(*m_pCmdExecuter, kSwingAngleResolution, value);
}

uint8_t CQxXilinxDeviceDebugInterface::GetSwingAngleResolution(int* err) {
    return QxReg::GetLowByte(*m_pCmdExecuter, kSwingAngleResolution, err);
}

// ---------------------------------------------------------------- reference point, logs, calibration

int CQxXilinxDeviceDebugInterface::GetRefXYZ(int32_t* x, int32_t* y, int32_t* z) {
    int32_t v[3];
    int rc = _Ask({Sub::keDebugCommand_GetRefXYZ}, v, sizeof(v));
    if (rc == 0) {
        if (x) *x = v[0];
        if (y) *y = v[1];
        if (z) *z = v[2];
    }
    return rc;
}

// Asks for the size of the stored log first, then fetches the smaller of that and *length, the
// capacity of buffer, in pieces.
int CQxXilinxDeviceDebugInterface::GetLogFromEMMC(uint8_t kind, unsigned char* buffer, uint32_t* length) {
    if (!length) return keErrorCode_InvalidParam;
    int32_t available = 0;
    // The two words live in a temporary that lasts until the end of this statement, which covers
    // the whole call. The literal 8 is their size in bytes and has to follow any change in the
    // number of words.
    int rc = QxReg::WithReply(*m_pCmdExecuter, kiDebugCommand,
                              std::initializer_list<uint32_t>{Sub::keDebugCommand_EMMCLogSize, kind}.begin(), 8,
                              [&](const uint8_t* d, uint32_t n) {
                                  if (!d) return 0;  // no data: nothing available
                                  if (n < 4) return int(keErrorCode_ResponseLengthMismatch);
                                  std::memcpy(&available, d, 4);
                                  return 0;
                              });
    if (rc != 0) return rc;
    // Signed 64-bit arithmetic keeps a large capacity positive and lets a negative size from the
    // sensor end in the return below. With a capacity of 3000 and 2500 bytes available, the pieces
    // are 1024, 1024 and 452.
    int64_t left = std::min<int64_t>(int64_t(*length), available);
    if (left <= 0 || !buffer) return 0;
    for (uint32_t offset = 0; left > 0;) {
        const uint32_t c = left <= int64_t(kEMMCChunk) - 1 ? uint32_t(left) : kEMMCChunk;
        // A failed piece ends the read at once; the pieces before it are already in the buffer.
        if ((rc = _Ask({Sub::keDebugCommand_EMMCLogChunk, kind, offset, c}, buffer + offset, c)) != 0) return rc;
        offset += c;
        left -= c;
    }
    return 0;
}

// A result of 0 can be a real value or a failure, and only err tells them apart.
int32_t CQxXilinxDeviceDebugInterface::GetCurrentCalibParam(int* err) {
    int32_t v = 0;
    int rc = _Ask({Sub::keDebugCommand_GetCurrentCalibParam}, &v, 4);
    if (err) *err = rc;
    return rc == 0 ? v : 0;
}

// The caller's array must hold ten doubles, 80 bytes, and a shorter reply is an error.
int CQxXilinxDeviceDebugInterface::GetTestSwingTime(double* times) {
    if (!times) return keErrorCode_NullParam;
    return _Ask({Sub::keDebugCommand_GetTestSwingTime}, times, 10 * sizeof(double));
}
