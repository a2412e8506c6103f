// The registers of the sensor's laser-line algorithm by index, and four of
// them by name.
#include <cstring>

#include "capi/QxLvCallFrame.h"

using namespace QxLvFrame;

namespace {
using A = IQxHardwareLaserAlgo;
using Algo = Sub<IQxLumoDevice, A, &IQxLumoDevice::QueryHardwareLaserAlgo>;

// Buffers for a name are declared one byte longer than this and zero-filled, so a name that uses
// the full size still ends in a zero.
constexpr size_t kNameSize = QXLV_AUTO_REG_NAME_SIZE;

// The index of the register called name: a register of exactly that name,
// else the lowest one whose name begins with it. Every name is read into a
// cleared buffer that stays terminated whatever the sensor sent.
int FindRegister(A* a, const char* name, int32_t& index) {
    // index is written only on success, so a caller must test the result before using it.
    int err = 0;
    const int32_t count = a->GetAutoRegCount(&err);
    if (err != 0) return err;
    const size_t length = std::strlen(name);
    // -1 means that no name beginning with the searched text has been seen yet; valid indexes
    // start at 0.
    int32_t prefix = -1;
    for (int32_t i = 0; i < count; ++i) {
        char text[kNameSize + 1] = {};
        // One unreadable name ends the search even when a prefix match is already in hand, because
        // the unread name could be the exact one and the wrong register would then be used.
        if (a->GetAutoRegName(i, text) != 0) {
            QxLogUtils::PrintLog(2, "Read Name Of Register %d Failed, %s Not Found", int(i), name);
            return keErrorCode_NotSupported;
        }
        // An exact name wins over an earlier prefix match. With "MLineModeX" at 3 and "MLineMode"
        // at 7, a search for "MLineMode" sets prefix to 3, goes on, and returns 7.
        if (std::strcmp(text, name) == 0) {
            index = i;
            return 0;
        }
        // The test on prefix keeps the first hit, so later names with the same beginning do not
        // replace the lowest index.
        if (prefix < 0 && std::strncmp(text, name, length) == 0) prefix = i;
    }
    if (prefix < 0) return keErrorCode_NotSupported;
    index = prefix;
    return 0;
}

// Writes the 4 bytes of value to the register called name.
int SetNamed(const char* fn, void* handle, const char* name, int32_t value, int arg) {
    // value is what gets written, while arg is the export's own argument, passed on to the frame.
    // They differ when an export converts its input first, as QxLv_EnableGlobalDenoise does.
    return Call<Algo>(
        {fn}, handle, {},
        [&](A* a) {
            int32_t index = 0;
            if (int rc = FindRegister(a, name, index)) return rc;
            unsigned char bytes[4];
            // The register receives the integer's in-memory bytes. On a little-endian host a value
            // of 5 goes out as 05 00 00 00.
            std::memcpy(bytes, &value, 4);
            return a->SetAutoRegVal(index, bytes, 4);
        },
        arg);
}

// Reads the register called name; value receives it only on success.
template <class T, class Convert>
int GetNamed(const char* fn, void* handle, const char* name, T* out, Convert convert) {
    // The register is looked up by name again on each call; no index is kept between calls, so
    // nothing goes stale when another sensor is used.
    return Call<Algo>(
        {fn}, handle, {},
        [&](A* a) {
            int32_t index = 0;
            if (int rc = FindRegister(a, name, index)) return rc;
            unsigned char bytes[4] = {};
            // A failed read leaves here, before out is touched, so the caller's variable keeps its
            // old content.
            if (int rc = a->GetAutoRegVal(index, bytes)) return rc;
            int32_t value = 0;
            std::memcpy(&value, bytes, 4);
            // A null out is accepted: the register is still looked up and read, and the caller
            // gets just the code.
            if (out) *out = convert(value);
            return 0;
        },
        out);
}
int GetNamedInt(const char* fn, void* handle, const char* name, int* out) {
    return GetNamed(fn, handle, name, out, [](int32_t v) { return int(v); });
}
}  // namespace

QXLV_API int QxLv_EnableGlobalDenoise(QxLvDeviceHandle handle, int flag) {
    // Only the low byte of flag decides: 1 and 257 write 1, while 0 and 256 write 0. The raw flag
    // goes along as the last argument.
    return SetNamed(__func__, handle, "PickRgnEna", uint8_t(flag) != 0 ? 1 : 0, flag);
}
QXLV_API int QxLv_IsEnableGlobalDenoise(QxLvDeviceHandle handle, unsigned char* flag) {
    // Cleared before the call because GetNamed leaves its output alone on failure; this way a
    // failed call reports 0 and not leftover memory.
    if (flag) *flag = 0;
    return GetNamed(__func__, handle, "PickRgnEna", flag, [](int32_t v) { return (unsigned char)(v != 0); });
}
QXLV_API int QxLv_SetScanDenoiseTh(QxLvDeviceHandle handle, int threshold) {
    // The unsigned cast covers both ends of the range in one comparison: -1 becomes 4294967295 and
    // is refused like 256. This happens ahead of Call, so a bad threshold is refused whatever the
    // handle is.
    if (unsigned(threshold) > 255) return keErrorCode_InvalidParam;
    return SetNamed(__func__, handle, "FltrRgnTh", threshold, threshold);
}
QXLV_API int QxLv_GetScanDenoiseTh(QxLvDeviceHandle handle, int* threshold) {
    return GetNamedInt(__func__, handle, "FltrRgnTh", threshold);
}
QXLV_API int QxLv_SetSmoothingTh(QxLvDeviceHandle handle, int threshold) {
    return SetNamed(__func__, handle, "YDirSmoothingTh", threshold, threshold);
}
QXLV_API int QxLv_GetSmoothingTh(QxLvDeviceHandle handle, int* threshold) {
    return GetNamedInt(__func__, handle, "YDirSmoothingTh", threshold);
}
QXLV_API int QxLv_SetMLineMode(QxLvDeviceHandle handle, int mode) {
    return SetNamed(__func__, handle, "MLineMode", mode, mode);
}
QXLV_API int QxLv_GetMLineMode(QxLvDeviceHandle handle, int* mode) {
    return GetNamedInt(__func__, handle, "MLineMode", mode);
}

// ---------------------------------------------------------------- by index

namespace {
// A value export that answers the failure code itself when the register
// interface cannot be reached; code receives the result either way.
template <class Fn, class... Args>
int CountOrCode(const char* fn, void* handle, int* code, Fn&& body, const Args&... args) {
    // value and reached are set inside the lambda, and reached tells whether it ran at all. Once
    // it has run, value is returned even when err is not 0, so a caller sees a register error only
    // through code.
    int value = 0;
    bool reached = false;
    const int rc = Call<Algo>(
        {fn}, handle, {},
        [&](A* a) {
            reached = true;
            int err = 0;
            value = body(a, err);
            return err;
        },
        args...);
    if (code) *code = rc;
    return reached ? value : rc;
}
}  // namespace

QXLV_API int QxLv_GetAutoRegCount(QxLvDeviceHandle handle, int* code) {
    return CountOrCode(__func__, handle, code, [](A* a, int& err) { return int(a->GetAutoRegCount(&err)); });
}
QXLV_API int QxLv_GetAutoRegName(QxLvDeviceHandle handle, int index, char* name) {
    return Call<Algo>(
        {__func__}, handle, {{!name, keErrorCode_NullParam}},
        [&](A* a) {
            // The name is read into a local buffer first, so the longest name cannot run past the
            // caller's memory.
            char text[kNameSize + 1] = {};
            int rc = a->GetAutoRegName(index, text);
            // A full kNameSize bytes are copied even for a short name or a failed read, so name
            // must have room for that many.
            std::memcpy(name, text, kNameSize);
            // The last byte is given up for the terminator: a name that fills all kNameSize
            // characters reaches the caller one character shorter.
            name[kNameSize - 1] = 0;
            return rc;
        },
        index, name);
}
QXLV_API int QxLv_GetAutoRegType(QxLvDeviceHandle handle, int index, int* code) {
    return CountOrCode(
        __func__, handle, code, [&](A* a, int& err) { return int(a->GetAutoRegType(index, &err)); }, index);
}
QXLV_API int QxLv_GetAutoRegVal(QxLvDeviceHandle handle, int index, unsigned char* value) {
    // value goes to the interface as it is, with no length. GetNamed hands the same call a 4-byte
    // buffer.
    return Call<Algo>(
        {__func__}, handle, {{!value, keErrorCode_NullParam}}, [&](A* a) { return a->GetAutoRegVal(index, value); },
        index, value);
}
QXLV_API int QxLv_SetAutoRegVal(QxLvDeviceHandle handle, int index, const unsigned char* value, unsigned length) {
    // length serves only as a check that the caller means a 4-byte register; the write itself
    // passes the constant 4.
    return Call<Algo>(
        {__func__}, handle, {{!value, keErrorCode_NullParam}, {length != 4, keErrorCode_InvalidParam}},
        [&](A* a) { return a->SetAutoRegVal(index, value, 4); }, index, value, length);
}
