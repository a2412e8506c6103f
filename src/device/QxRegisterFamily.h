// Register families: every single-register operation is a constexpr
// descriptor plus one of these flavours, so each device operation is one line.
// The flavours work on any channel with SetRegister / GetRegister (the
// product channel or a test double). Values travel little-endian.
#pragma once
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#include "QxLvDetect.h"
#include "kernel/QxMemBlock.h"

struct SQxRegDesc {
    uint32_t nAddress;
    uint32_t nWidth;  // bytes on the wire
};

namespace QxReg {

// Value setter: the low nWidth bytes of the value (at most its size).
template <class Ch, class T>
int SetValue(Ch& ch, SQxRegDesc r, T value) {
    static_assert(std::is_trivially_copyable_v<T>);
    uint8_t buf[sizeof(T) > 8 ? sizeof(T) : 8] = {};
    std::memcpy(buf, &value, sizeof(T));
    return ch.SetRegister(r.nAddress, buf, r.nWidth <= sizeof(buf) ? r.nWidth : uint32_t(sizeof(buf)));
}

// Flag setter: the byte zero-extended to a 32-bit value.
template <class Ch>
int SetFlag(Ch& ch, SQxRegDesc r, uint8_t on) {
    return SetValue<Ch, uint32_t>(ch, r, on);
}

// Flag setter that writes 1 for any non-zero byte, else 0.
template <class Ch>
int SetBool(Ch& ch, SQxRegDesc r, uint8_t on) {
    return SetValue<Ch, uint32_t>(ch, r, on ? 1u : 0u);
}

// Register write without data bytes (a command register).
template <class Ch>
int SetNoData(Ch& ch, SQxRegDesc r) {
    return ch.SetRegister(r.nAddress, nullptr, 0);
}

// Raw bytes of the caller, nWidth of them.
template <class Ch>
int SetBytes(Ch& ch, SQxRegDesc r, const void* data) {
    return ch.SetRegister(r.nAddress, data, r.nWidth);
}

// Getter into an out reference, written only on success.
template <class Ch, class T>
int GetInto(Ch& ch, SQxRegDesc r, T& out) {
    static_assert(std::is_trivially_copyable_v<T>);
    uint8_t buf[sizeof(T) > 8 ? sizeof(T) : 8] = {};
    uint32_t width = r.nWidth <= sizeof(buf) ? r.nWidth : uint32_t(sizeof(buf));
    int rc = ch.GetRegister(r.nAddress, buf, width);
    if (rc == 0) std::memcpy(&out, buf, sizeof(T));
    return rc;
}

// Getter into caller bytes (nWidth of them), written only on success.
template <class Ch>
int GetBytes(Ch& ch, SQxRegDesc r, void* out) {
    return ch.GetRegister(r.nAddress, out, r.nWidth);
}

// Value getter with a trailing code: 0 when the read fails.
template <class T, class Ch>
T GetValue(Ch& ch, SQxRegDesc r, int* code) {
    T v{};
    int rc = GetInto(ch, r, v);
    if (code) *code = rc;
    return rc == 0 ? v : T{};
}

// Flag getter: value != 0, false when the read fails.
template <class Ch>
bool GetFlag(Ch& ch, SQxRegDesc r, int* code) {
    return GetValue<uint32_t>(ch, r, code) != 0;
}

// Low byte of the value (0 when the read fails), code through the pointer.
template <class Ch>
uint8_t GetLowByte(Ch& ch, SQxRegDesc r, int* code) {
    return uint8_t(GetValue<uint32_t>(ch, r, code) & 0xFF);
}

// Low byte into an out reference, written only on success.
template <class Ch>
int GetLowByteInto(Ch& ch, SQxRegDesc r, uint8_t& out) {
    uint32_t v = 0;
    int rc = GetInto(ch, r, v);
    if (rc == 0) out = uint8_t(v & 0xFF);
    return rc;
}

// Runs op only when the guard holds, else answers the guard's code.
template <class Op>
int Guarded(bool allowed, int refusal, Op&& op) {
    return allowed ? op() : refusal;
}

// ---- Custom-message reads with a checked reply ----
// The one place where a reply block is opened: take(data, size) sees the
// reply bytes (null and 0 when the command brought no block) and gives the
// result.
template <class Ch, class F>
int WithReply(Ch& ch, uint32_t command, const void* request, uint32_t requestLength, F&& take) {
    IQxMemBlock* reply = nullptr;
    int rc = ch.GetCustomMsg(command, request, requestLength, &reply);
    if (rc != 0) {
        QxSafeRelease(&reply);
        return rc;
    }
    SQxLockMemory mem;
    if (!reply || !reply->LockMemory(mem)) {
        QxSafeRelease(&reply);
        static const uint8_t kNothing = 0;  // an empty reply, never read
        return take(&kNothing, uint32_t(0));
    }
    rc = take(static_cast<const uint8_t*>(mem.data), mem.data ? mem.size : 0u);
    reply->UnLockMemory();
    reply->Release();
    return rc;
}

// A reply that must carry at least `need` bytes: copies exactly need bytes;
// a shorter reply gives keErrorCode_ResponseLengthMismatch and out stays
// untouched.
template <class Ch>
int GetReply(Ch& ch, uint32_t command, const void* request, uint32_t requestLength, void* out, uint32_t need) {
    return WithReply(ch, command, request, requestLength, [&](const uint8_t* data, uint32_t size) {
        if (size < need) return int(keErrorCode_ResponseLengthMismatch);
        if (need && out) std::memcpy(out, data, need);
        return 0;
    });
}

// A text reply: copied into out up to its first zero, at most capacity - 1
// characters, and always terminated.
inline void CopyText(char* out, uint32_t capacity, const uint8_t* data, uint32_t size) {
    if (!out || capacity == 0) return;
    uint32_t n = 0;
    while (n < size && n + 1 < capacity && data[n] != 0) ++n;
    if (n) std::memcpy(out, data, n);
    out[n] = 0;
}

// Register read with an index argument, sent as a read-register message
// {address, index}.
template <class Ch, class F>
int ReadIndexed(Ch& ch, uint32_t address, uint32_t index, F&& take) {
    const uint32_t request[2] = {address, index};
    return WithReply(ch, 1u, request, sizeof(request), std::forward<F>(take));
}

}  // namespace QxReg

// Registers that the device core touches.
namespace QxDevReg {
inline constexpr SQxRegDesc kSerialNum{0x100004, 8};
inline constexpr SQxRegDesc kImageDataMode{0x10002C, 4};
inline constexpr SQxRegDesc kDeviceID{0x100030, 16};
inline constexpr SQxRegDesc kCapability{0x100034, 4};
inline constexpr SQxRegDesc kTickPeriod{0x10005C, 8};
inline constexpr SQxRegDesc kFrameIdMode{0x100078, 4};
inline constexpr SQxRegDesc kFrameHeadReport{0x10008C, 4};
inline constexpr SQxRegDesc kEnableCalibROI{0x100090, 4};
inline constexpr SQxRegDesc kPLVersion{0x100094, 32};
inline constexpr SQxRegDesc kDeviceName{0x1000B4, 0};  // text length + 1
inline constexpr SQxRegDesc kDeltaStream{0x100120, 4};
inline constexpr SQxRegDesc kEncoderTimeFactor{0x100214, 8};
inline constexpr SQxRegDesc kResetEncoder{0x100220, 0};
inline constexpr SQxRegDesc kCaptureMode{0x120014, 4};
inline constexpr SQxRegDesc kFeatureData{0x120018, 255};
inline constexpr SQxRegDesc kTrigDelay{0x12001C, 4};
inline constexpr SQxRegDesc kSupportTimeStamp{0x120020, 4};
inline constexpr SQxRegDesc kTimeStamp{0x120024, 4};
inline constexpr SQxRegDesc kStreamRunning{0x200018, 4};
inline constexpr SQxRegDesc kPhaseLeft{0x210000, 16};
inline constexpr SQxRegDesc kPhaseRight{0x210010, 16};
inline constexpr SQxRegDesc kPhaseColor{0x210020, 16};
inline constexpr SQxRegDesc kQMatrix{0x300000, 128};
inline constexpr SQxRegDesc kFixedDisparity{0x300080, 4};
inline constexpr SQxRegDesc kBinQMatrix{0x300200, 128};
inline constexpr SQxRegDesc kBinFixedDisparity{0x300280, 4};
inline constexpr SQxRegDesc kROIBasic{0x400000, 20};
inline constexpr SQxRegDesc kFrameRate{0x400014, 4};
inline constexpr SQxRegDesc kROIBlock{0x40006C, 64};
inline constexpr SQxRegDesc kBinMode{0x400140, 4};
inline constexpr SQxRegDesc kRGBRotateType{0x400160, 4};
inline constexpr SQxRegDesc kROIExtended{0x400214, 24};
inline constexpr SQxRegDesc kSideCaptureExpose{0x40030C, 4};
inline constexpr SQxRegDesc kSupportLowExp{0x400314, 4};
inline constexpr SQxRegDesc kLowExp{0x400318, 4};
inline constexpr SQxRegDesc kMulRateHDR{0x40031C, 4};
inline constexpr SQxRegDesc kSwingStopStatus{0x500034, 4};
inline constexpr SQxRegDesc kSwingDebugMode{0x500030, 0};
inline constexpr SQxRegDesc kOriPoint{0x600108, 4};
inline constexpr SQxRegDesc kCalibMatrix{0x600088, 128};
inline constexpr SQxRegDesc kProjectType{0x700000, 4};
inline constexpr SQxRegDesc kFrameHeadSize{0x700004, 4};
inline constexpr SQxRegDesc kFrameHeadTail{0x700008, 4};
inline constexpr SQxRegDesc kRuntime{0x700024, 8};
inline constexpr SQxRegDesc kSensorChipType{0x70002C, 4};
inline constexpr SQxRegDesc kPetaLinuxVer{0x700030, 16};
inline constexpr SQxRegDesc kGetDateTime{0x700034, 14};
inline constexpr SQxRegDesc kCapabilityStore{0x710000, 4};
inline constexpr SQxRegDesc kMaxROIWidth{0x710004, 4};
inline constexpr SQxRegDesc kMinROIWidth{0x71002C, 4};
inline constexpr SQxRegDesc kScaleX{0x710030, 4};
inline constexpr SQxRegDesc kScaleY{0x710034, 4};
inline constexpr SQxRegDesc kSetDateTime{0x730000, 14};
}  // namespace QxDevReg
