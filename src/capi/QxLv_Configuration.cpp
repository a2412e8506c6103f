// Named parameter configurations of a built-in sensor: each export makes one
// store object over the handle's sensor and its bound laser tool (if any),
// runs one operation and lets the object go, so the name list is read from
// the sensor at every call.
#include <cstring>

#include "capi/QxLvCallFrame.h"
#include "config/QxParameterConfig.h"

using namespace QxLvFrame;

namespace {

// The frame of the family: checks, the sensor, the laser tool, the store.
template <class Fn, class... A>
int Run(const char* name, void* handle, SQxChecks checks, Fn&& fn, const A&... args) {
    // Call supplies the sensor behind the handle; the lambda then adds the laser tool, attaches
    // both to the store and runs fn. Each export thus contains only its own checks and one store
    // operation.
    return Call<Device<IQxLumotrixDevice>>(
        {name}, handle, checks,
        [&](IQxLumotrixDevice* sensor) {
            // Declared before config on purpose: locals are destroyed in reverse order, so the
            // tool reference outlives the store that was given its raw pointer. The query's answer
            // is dropped because the laser tool is optional.
            CQxRef<IQxDetectLaser> tool;
            (void)QxSDKAppHelper::QueryDetectTool<IQxDetectLaser>(handle, keDetectType_Laser, tool.put());
            CQxParameterConfig config;
            // Any nonzero code from attaching ends the call before the operation, so fn never sees
            // a store without its sensor.
            if (int rc = config.AttachDevice(sensor, tool.get())) return rc;
            return fn(config);
        },
        args...);
}

// Used for configuration names, which must have at least one character. The file exports test
// their path only for null.
bool Empty(const char* text) { return !text || !*text; }

// Clears the caller's records once the library and the handle have passed
// their checks; never a failure itself.
bool ClearWhenReady(void* handle, SQxUserConfigInfo* infos) {
    // The application and the handle are tested here as well because this runs while the check
    // list is being built, before Call is entered. The caller's array must have room for
    // kiSlotCount records, as all of them are zeroed.
    if (infos && QxSDKAppHelper::GetApp() && handle && QxSDKAppHelper::IsValidHandle(handle))
        std::memset(infos, 0, sizeof(SQxUserConfigInfo) * CQxParameterConfig::kiSlotCount);
    return false;
}

}  // namespace

QXLV_API int QxLv_ReadConfigNameList(QxLvDeviceHandle handle, SQxUserConfigInfo* infos, int* count) {
    // The first entry is there for its side effect: it evaluates to false, so its code 0 is never
    // used. The records are therefore already cleared when a later step fails, and no old names
    // remain in them.
    return Run(
        __func__, handle, {{ClearWhenReady(handle, infos), 0}, {!infos, keErrorCode_InvalidParam}},
        [&](CQxParameterConfig& c) {
            int n = 0;
            const int rc = c.ReadProfileNameList(infos, n);
            // The count is written only on success; after a failure the caller's variable keeps
            // its old value.
            if (rc == 0 && count) *count = n;
            return rc;
        },
        infos, count);
}

QXLV_API int QxLv_SaveUserConfig(QxLvDeviceHandle handle, SQxUserConfigInfo info, const void* extra,
                                 unsigned extraLength) {
    // The record arrives by value, so there is no pointer to test; an empty name is what marks it
    // as unusable.
    return Run(
        __func__, handle, {{info.szName[0] == 0, keErrorCode_InvalidParam}},
        [&](CQxParameterConfig& c) { return c.SaveUserSetting(info, extra, extraLength); }, extra, extraLength);
}

QXLV_API int QxLv_SaveUserConfigToFile(QxLvDeviceHandle handle, const char* path, const void* extra,
                                       unsigned extraLength) {
    // Only a null path is refused here; an empty string goes on to the store.
    return Run(
        __func__, handle, {{!path, keErrorCode_InvalidParam}},
        [&](CQxParameterConfig& c) { return c.SaveUserSettingFromFile(path, extra, extraLength); }, path, extra,
        extraLength);
}

QXLV_API int QxLv_RestoreUserConfigFromName(QxLvDeviceHandle handle, const char* name, void** extra,
                                            unsigned* extraLength) {
    // A missing name and an empty one are refused alike, before a store is made.
    return Run(
        __func__, handle, {{Empty(name), keErrorCode_InvalidParam}},
        [&](CQxParameterConfig& c) { return c.RestoreUserSetting(name, extra, extraLength); }, name, extra,
        extraLength);
}

QXLV_API int QxLv_RemoveUserConfigFromName(QxLvDeviceHandle handle, const char* name) {
    return Run(
        __func__, handle, {{Empty(name), keErrorCode_InvalidParam}},
        [&](CQxParameterConfig& c) { return c.RemoveUserSetting(name); }, name);
}

QXLV_API int QxLv_RemoveAllUserConfig(QxLvDeviceHandle handle) {
    // There is nothing to check besides the handle, so the check list is empty.
    return Run(__func__, handle, {}, [](CQxParameterConfig& c) { return c.RemoveAllUserSetting(); });
}

QXLV_API int QxLv_RestoreUserConfigFromFile(QxLvDeviceHandle handle, const char* path, void** extra,
                                            unsigned* extraLength) {
    return Run(
        __func__, handle, {{!path, keErrorCode_InvalidParam}},
        [&](CQxParameterConfig& c) { return c.RestoreUserSettingFromFile(path, extra, extraLength); }, path, extra,
        extraLength);
}

QXLV_API int QxLv_RestoreDefaultConfig(QxLvDeviceHandle handle, void** extra, unsigned* extraLength) {
    // Needs no name, unlike the other restores, but hands back extra data through the same pair of
    // pointers.
    return Run(
        __func__, handle, {}, [&](CQxParameterConfig& c) { return c.RestoreDefaultSetting(extra, extraLength); }, extra,
        extraLength);
}

QXLV_API int QxLv_SaveDefaultConfig(QxLvDeviceHandle handle, const void* extra, unsigned extraLength) {
    return Run(
        __func__, handle, {}, [&](CQxParameterConfig& c) { return c.SaveDefaultSetting(extra, extraLength); }, extra,
        extraLength);
}

QXLV_API int QxLv_ReleaseUserConfigExtData(void** extra) {
    // Uses App and not Run because no handle is involved, so the data can be released after its
    // device is gone.
    return App(
        {__func__}, {},
        [&] {
            // Tests both the caller's variable and the block it holds. Since the variable is set
            // to null after freeing, a second call with it does nothing.
            if (extra && *extra) {
                // The cast is required, as delete[] on a void pointer is undefined. It also fixes
                // the rule that the block must have been allocated as an array of uint8_t.
                delete[] static_cast<uint8_t*>(*extra);
                *extra = nullptr;
            }
            return 0;
        },
        extra);
}
