// User profiles: every export opens one profile store on the handle's sensor
// (and its bound laser tool), runs one operation and closes it again.
#include <cstring>

#include "capi/QxLvCallFrame.h"
#include "config/QxUserProfile.h"

using namespace QxLvFrame;

namespace {
using Sensor = Device<IQxLumotrixDevice>;

// The store over the handle's sensor and the laser tool bound in slot 0
// (none is fine: the tool's settings are then left out).
template <class Fn, class... A>
int WithStore(const char* name, void* handle, SQxChecks checks, Fn&& fn, const A&... args) {
    // Call turns the handle into the sensor and applies the checks before the lambda runs, so fn
    // can use the pointers named in them.
    return Call<Sensor>(
        {name}, handle, checks,
        [&](IQxLumotrixDevice* sensor) -> int {
            CQxRef<IQxDetectLaser> tool;
            // The answer is ignored because tool simply stays null when nothing is bound, and
            // AttachDevice is then given null.
            QxSDKAppHelper::QueryDetectTool<IQxDetectLaser>(handle, 0, tool.put());
            // Declared after tool, so it is destroyed before it: the store closes while the laser
            // tool is still referenced. It is new for each call, so no state passes from one
            // export to the next.
            CQxUserProfile store;
            // A failed attach ends the call with its code; fn sees only an attached store.
            if (int rc = store.AttachDevice(sensor, tool.get())) return rc;
            return fn(store);
        },
        args...);
}
// One entry of a check list: the condition that refuses the call and the code it then answers.
SQxCheck NotNull(const void* p) { return {p == nullptr, keErrorCode_InvalidParam}; }
// In and Out only change the pointer type for the byte interface of the store; no data is copied.
const uint8_t* In(const char* p) { return reinterpret_cast<const uint8_t*>(p); }
uint8_t* Out(char* p) { return reinterpret_cast<uint8_t*>(p); }
}  // namespace

QXLV_API int QxLv_ReadProfileNameList(QxLvDeviceHandle handle, char names[10][64]) {
    // Clears all 10 * 64 = 640 bytes before the call, so a read that fails later still leaves ten
    // empty names. Without an application or a handle the buffer is not touched.
    if (names && QxSDKAppHelper::GetApp() && handle) std::memset(names, 0, 10 * 64);
    return WithStore(
        __func__, handle, {NotNull(names)},
        [&](CQxUserProfile& s) {
            // The count stays inside; the caller gets only the names, and an entry the store
            // doesn't write is an empty string from the memset above.
            int count = 0;
            return s.ReadProfileNameList(names, count);
        },
        static_cast<void*>(names));
}
QXLV_API int QxLv_SaveUserSetting(QxLvDeviceHandle handle, int slot, const char* name) {
    // A negative slot wraps in the cast, so -1 reaches the store as 4294967295. No range is
    // checked here, and the same goes for the other functions taking a slot.
    return WithStore(
        __func__, handle, {NotNull(name)}, [&](CQxUserProfile& s) { return s.SaveUserSetting(uint32_t(slot), name); },
        slot, name);
}
QXLV_API int QxLv_SaveUserSettingToFile(QxLvDeviceHandle handle, const char* path) {
    return WithStore(
        __func__, handle, {NotNull(path)}, [&](CQxUserProfile& s) { return s.SaveUserSettingFromFile(path); }, path);
}
QXLV_API int QxLv_RestoreUserSettingFromIndex(QxLvDeviceHandle handle, int slot) {
    // The cast to uint32_t also selects the overload that restores by index.
    return WithStore(
        __func__, handle, {}, [&](CQxUserProfile& s) { return s.RestoreUserSetting(uint32_t(slot)); }, slot);
}
QXLV_API int QxLv_RestoreUserSettingFromName(QxLvDeviceHandle handle, const char* name) {
    // Here the const char* selects the overload that restores by name.
    return WithStore(
        __func__, handle, {NotNull(name)}, [&](CQxUserProfile& s) { return s.RestoreUserSetting(name); }, name);
}
QXLV_API int QxLv_RestoreUserSettingFromFile(QxLvDeviceHandle handle, const char* path) {
    return WithStore(
        __func__, handle, {}, [&](CQxUserProfile& s) { return s.RestoreUserSettingFromFile(path); }, path);
}
QXLV_API int QxLv_RestoreDefaultSetting(QxLvDeviceHandle handle) {
    return WithStore(__func__, handle, {}, [](CQxUserProfile& s) { return s.RestoreDefaultSetting(); });
}
QXLV_API int QxLv_SaveDefaultSetting(QxLvDeviceHandle handle) {
    return WithStore(__func__, handle, {}, [](CQxUserProfile& s) { return s.SaveDefaultSetting(); });
}
QXLV_API int QxLv_WriteDefaultData(QxLvDeviceHandle handle, const char* data, int length) {
    // The trace is given data as a void pointer, not as text: it is raw bytes with a length and
    // needs no terminating zero.
    return WithStore(
        __func__, handle, {}, [&](CQxUserProfile& s) { return s.WriteDefaultData(In(data), uint32_t(length)); },
        static_cast<const void*>(data), length);
}
QXLV_API int QxLv_ReadDefaultData(QxLvDeviceHandle handle, char* data, int length) {
    // The store writes straight into the caller's buffer through Out; there is no buffer in
    // between.
    return WithStore(
        __func__, handle, {}, [&](CQxUserProfile& s) { return s.ReadDefaultData(Out(data), uint32_t(length)); },
        static_cast<void*>(data), length);
}
QXLV_API int QxLv_WriteRuntimeData(QxLvDeviceHandle handle, const char* data, int length) {
    return WithStore(
        __func__, handle, {}, [&](CQxUserProfile& s) { return s.WriteRuntimeData(In(data), uint32_t(length)); },
        static_cast<const void*>(data), length);
}
QXLV_API int QxLv_ReadRuntimeData(QxLvDeviceHandle handle, char* data, int length) {
    return WithStore(
        __func__, handle, {}, [&](CQxUserProfile& s) { return s.ReadRuntimeData(Out(data), uint32_t(length)); },
        static_cast<void*>(data), length);
}
QXLV_API int QxLv_QueryUserProfileCount(QxLvDeviceHandle handle, int* count) {
    // *count is written only once the store is attached; after any error it still holds what the
    // caller had in it.
    return WithStore(__func__, handle, {NotNull(count)}, [&](CQxUserProfile& s) {
        *count = int(s.QueryUserProfileCount());
        return 0;
    });
}
QXLV_API int QxLv_QueryUserProfileMaxLength(QxLvDeviceHandle handle, int* length) {
    // As with the count, an error leaves *length unchanged, so the return code must be looked at
    // first.
    return WithStore(__func__, handle, {NotNull(length)}, [&](CQxUserProfile& s) {
        *length = int(s.QueryUserProfileMaxLength());
        return 0;
    });
}
QXLV_API int QxLv_ReadUserProfile(QxLvDeviceHandle handle, int slot, char* data, int length) {
    // Slot and length both become unsigned on the way to the store, whose code is the answer.
    return WithStore(
        __func__, handle, {},
        [&](CQxUserProfile& s) { return s.ReadUserProfile(uint32_t(slot), Out(data), uint32_t(length)); }, slot,
        static_cast<void*>(data), length);
}
QXLV_API int QxLv_WriteUserProfile(QxLvDeviceHandle handle, int slot, const char* data, int length) {
    // In keeps the data const, so the store can only read the caller's bytes.
    return WithStore(
        __func__, handle, {},
        [&](CQxUserProfile& s) { return s.WriteUserProfile(uint32_t(slot), In(data), uint32_t(length)); }, slot,
        static_cast<const void*>(data), length);
}
QXLV_API int QxLv_WriteUseProfileHeadBlock(QxLvDeviceHandle handle, const char* data, int length) {
    // The head block is addressed without a slot, unlike the profiles.
    return WithStore(
        __func__, handle, {}, [&](CQxUserProfile& s) { return s.WriteUseProfileHeadBlock(In(data), uint32_t(length)); },
        static_cast<const void*>(data), length);
}
QXLV_API int QxLv_ReadUseProfileHeadBlock(QxLvDeviceHandle handle, char* data, int length) {
    return WithStore(
        __func__, handle, {}, [&](CQxUserProfile& s) { return s.ReadUseProfileHeadBlock(Out(data), uint32_t(length)); },
        static_cast<void*>(data), length);
}
