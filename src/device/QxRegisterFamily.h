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
#include "device/QxRegisterMap.h"
#include "kernel/QxMemBlock.h"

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
    CQxRef<IQxMemBlock> reply;
    int rc = ch.GetCustomMsg(command, request, requestLength, reply.put());
    if (rc != 0) return rc;
    SQxLockMemory mem;
    if (!reply || !reply->LockMemory(mem)) {
        reply.reset();
        static const uint8_t kNothing = 0;  // an empty reply, never read
        return take(&kNothing, uint32_t(0));
    }
    rc = take(static_cast<const uint8_t*>(mem.data), mem.data ? mem.size : 0u);
    reply->UnLockMemory();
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
