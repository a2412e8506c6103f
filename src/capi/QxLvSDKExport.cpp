// The core exports: start-up and tear-down, search, open and close, device
// information, error texts, status notification, single images and capture.
#include <cstring>

#include "QxLvDetect.h"
#include "capi/QxDetectUtils.h"
#include "capi/QxLvCallFrame.h"
#include "capi/QxLvFrameHelpers.h"
#include "core/QxApplication.h"
#include "core/QxDeviceDataCaptureCB.h"
#include "core/QxDeviceEnum.h"
#include "core/QxDeviceNotify.h"
#include "core/QxImageConvertUtils.h"
#include "core/QxSDKAppHelper.h"
#include "kernel/QxGlobalSetting.h"
#include "kernel/QxStringUtils.h"

using namespace QxLvFrame;

namespace {
constexpr const char* kszSDKVersion = "3.6.20.116";
// The exports below copy this many leading bytes of a device's longer record into the caller's
// SQxLvNubraInfo, so the two layouts have to agree up to here and an array element is never
// overrun.
constexpr uint32_t kiHeadSize = sizeof(SQxLvNubraInfo);  // 492

CQxApplication* App() { return QxSDKAppHelper::GetApp(); }

// The caller's status callback (none: null) as the device's listener.
template <class CB>
int InstallNotify(IQxDevice* device, CB callback, void* user) {
    // The type of the callback picks the CQxDeviceNotify constructor, which lets the plain and the
    // Ex export share this function. Without a callback no listener is built and SetNotify
    // receives null, so one call both sets and clears.
    CQxRef<IQxDeviceNotify> notify(callback ? new CQxDeviceNotify(callback, user) : nullptr);
    device->SetNotify(notify.get());
    return 0;
}
}  // namespace

QXLV_API int QxLv_Init(const int* param) {
    // Only param[0] is read. A null param is answered here and never reaches QxSDKAppHelper::Init.
    return Free(
        __func__, int(keErrorCode_NotInitialized),
        [&]() -> int { return param ? QxSDKAppHelper::Init(param[0]) : keErrorCode_InvalidParam; }, param);
}

QXLV_API void QxLv_Destroy(void) {
    FreeVoid(__func__, [] {
        // Multi-device tools belong to no device handle: they end first.
        QxDetectUtils::EndAllMulDevTools();
        QxSDKAppHelper::Destroy();
    });
}

QXLV_API int QxLv_SetDeviceIpList(SQxLvDeviceIp* list, uint32_t count) {
    return App(
        {__func__}, {},
        [&] {
            // A null list forces the count to 0, so a count passed without an array never leads to
            // a read through null.
            QxGlobalSetting::SetDeviceIpList(list ? count : 0, list);
            return 0;
        },
        list, count);
}

QXLV_API int QxLv_ResearchDevice(uint32_t flags) {
    return App(
        {__func__}, {}, [&] { return App()->ResearchDevice(flags); }, flags);
}

QXLV_API void QxLv_SetOutputImageFormat(uint32_t imageType) {
    FreeVoid(
        __func__, [&] { QxGlobalSetting::SetOutputImageFormat(imageType); }, imageType);
}

QXLV_API int QxLv_GetNubraDeviceInfo(SQxLvNubraInfo* array, int* count) {
    // Without count there is nowhere to report to, so the call ends with 0 before it looks at the
    // library, and array stays untouched.
    if (!count) return 0;
    return App(
        {__func__}, {},
        [&] {
            std::vector<SQxLvNubraInfo> found;
            CQxRef<CQxDeviceEnum> e;
            // Without an enumerator the list stays empty, and the call still succeeds with a count
            // of 0.
            if (App()->GetDeviceEnumrator(e.put())) {
                e->GetAllDevice(found);
                e.reset();
            }
            if (array && *count > 0 && !found.empty()) {
                // Copies no more than the caller has room for, while *count afterwards holds the
                // number found. With *count = 2 and 5 devices found, two records are written and
                // *count becomes 5, which tells the caller to come back with a larger array.
                size_t n = std::min<size_t>(size_t(*count), found.size());
                memcpy(array, found.data(), n * kiHeadSize);
            }
            *count = static_cast<int>(found.size());
            return 0;
        },
        array, count);
}

QXLV_API int QxLv_GetAllOpenDevice(SQxLvNubraInfo* array, int* count) {
    // An array without count is refused because its capacity would be unknown. A count without an
    // array is a plain query for the number of open devices.
    return App(
        {__func__}, {{array && !count, keErrorCode_InvalidParam}},
        [&] {
            std::vector<IQxDevice*> list;
            App()->GetAllDevice(list);
            // The raw pointers go into owning references at once, so every device is released on
            // each way out, an exception included.
            const std::vector<CQxRef<IQxDevice>> devices = QxAdoptAll(std::move(list));
            // A non-null array holds *count entries; never more are written.
            size_t capacity = array ? size_t(std::max(*count, 0)) : 0;
            // Slot i belongs to device i, and a device without an info record leaves its slot as
            // the caller had it. With three devices of which the second has no record, slots 0 and
            // 2 are written, slot 1 is not, and the count is still 3.
            for (size_t i = 0; i < devices.size() && i < capacity; ++i)
                if (const SQxLvEyeDeviceInfoEx* info = devices[i]->GetDeviceInfo()) memcpy(&array[i], info, kiHeadSize);
            if (count) *count = static_cast<int>(devices.size());
            return 0;
        },
        array, count);
}

QXLV_API int QxLv_IsDeviceInUse(const SQxLvNubraInfo* info, int* error) {
    // Failures count as in use: each early exit stores its code and returns 1 through the comma
    // operator. The return value alone therefore does not tell a busy device from a failed query;
    // error does.
    int code = -1;
    int inUse = Free(
        __func__, 1,
        [&]() -> int {
            if (!info) return code = keErrorCode_InvalidParam, 1;
            if (!App()) return code = keErrorCode_NotInitialized, 1;
            // Copy the key first: the fresh record must not alias the caller's.
            char key[sizeof(info->szKey) + 1] = {};
            // The buffer is one byte longer than the field and zeroed, so a key that fills szKey
            // completely still ends in a null. The address below is treated the same way.
            memcpy(key, info->szKey, sizeof(info->szKey));
            SQxLvEyeDeviceInfoEx local{};
            // The lookup takes two steps: the record found under the key supplies the IP address,
            // then key and address together fetch a fresh record whose tags decide the answer.
            int r = App()->QueryEyeDevice(key, local);
            if (r != 0) return code = r, 1;
            char ip[sizeof(local.szEthIP) + 1] = {};
            memcpy(ip, local.szEthIP, sizeof(local.szEthIP));
            SQxLvEyeDeviceInfoEx fresh{};
            // From here on the query itself counts as successful, so a device that the search does
            // not find gives 1 with error 0.
            code = 0;
            if (!App()->SearchDeviceInfo(key, ip, fresh)) return 1;
            return (fresh.nTag2 == 0 && fresh.nTag4 == 0) ? 0 : 1;
        },
        info);
    if (error) *error = code;
    return inUse;
}

QXLV_API QxLvDeviceHandle QxLv_OpenDevice(const SQxLvNubraInfo* info, const SQxLvOpenDeviceParam* param, int* error) {
    // CreateDeviceHandle is the only one to change this code, so a missing library is reported as
    // keErrorCode_InvalidParam just like a null info.
    int code = keErrorCode_InvalidParam;
    void* handle = Free(
        __func__, static_cast<void*>(nullptr),
        [&]() -> void* {
            if (!App() || !info) return nullptr;
            return QxSDKAppHelper::CreateDeviceHandle(info, param, &code);
        },
        info, param);
    if (error) *error = code;
    return handle;
}

QXLV_API int QxLv_CloseDevice(QxLvDeviceHandle handle) {
    return Call<Device<IQxDevice>>({__func__}, handle, {}, [&](IQxDevice*) {
        QxSDKAppHelper::DestroyDevice(handle);
        return 0;
    });
}

QXLV_API int QxLv_GetErrorInfo(int code, char* text) {
    // Works without the library too, so that a failed start-up can still be put into words. The
    // caller's buffer must hold at least 256 bytes, since the last of them is written whatever the
    // length of the text.
    return Free(
        __func__, int(keErrorCode_InvalidParam),
        [&]() -> int {
            if (!text) return keErrorCode_InvalidParam;
            // Leaves an empty string in case GetErrorInfo writes nothing for the code.
            text[0] = 0;
            if (App())
                App()->GetErrorInfo(code, text);
            else
                _qxstrcpy(text, 256, "No Init SDK");
            text[255] = 0;
            return 0;
        },
        code, text);
}

QXLV_API int QxLv_SetDeviceStatusNotify(QxLvDeviceHandle handle, QxLv_DeviceStatusCB callback, void* user) {
    return Call<Device<IQxDevice>>(
        {__func__}, handle, {}, [&](IQxDevice* d) { return InstallNotify(d, callback, user); }, callback);
}

QXLV_API int QxLv_SetDeviceStatusNotifyEx(QxLvDeviceHandle handle, QxLv_DeviceStatusExCB callback, void* user) {
    return Call<Device<IQxDevice>>(
        {__func__}, handle, {}, [&](IQxDevice* d) { return InstallNotify(d, callback, user); }, callback);
}

QXLV_API int QxLv_ReConnectDevice(QxLvDeviceHandle handle) {
    return Call<Device<IQxNubraDevice>>({__func__}, handle, {}, [](IQxNubraDevice* d) { return d->Reconnect(); });
}

QXLV_API int QxLv_RebootDevice(QxLvDeviceHandle handle) {
    return Call<Device<IQxDevice>>({__func__}, handle, {}, [&](IQxDevice*) {
        CQxRef<IQxDeviceDebugInterface> debug;
        // A failed query and a successful one that yields no interface are both answered as not
        // supported.
        if (!QxSDKAppHelper::QueryDebugInterface(handle, debug.put()) || !debug) return int(keErrorCode_NotSupported);
        // Debug sub-command 22 restarts the sensor.
        return debug->WriteDebugData(IQxDeviceDebugInterface::keDebugCommand_Reboot, nullptr, 0);
    });
}

QXLV_API int QxLv_GetImageCalibMatrix(QxLvDeviceHandle handle, double* matrix) {
    // The frame's codes are all the same here, so the caller cannot tell from the result which of
    // its checks on the handle failed.
    return Call<Device<IQxEyeDevice>>(
        {__func__, keErrorCode_NullHandle, keErrorCode_NullHandle, keErrorCode_NullHandle}, handle,
        {{!matrix, keErrorCode_InvalidParam}},
        [&](IQxEyeDevice* d) {
            // A device with the calibration interface answers with its original matrix; GetQMatrix
            // is the way for the others.
            if (auto* calib = dynamic_cast<IQxDeviceCalibInterface*>(d)) return calib->QueryOriQMatrix(matrix);
            return d->GetQMatrix(matrix);
        },
        matrix);
}

QXLV_API int QxLv_GetFixDisparity(QxLvDeviceHandle handle, int* value) {
    return Call<Device<IQxEyeDevice>>(
        {__func__, keErrorCode_NullHandle, keErrorCode_NullHandle, keErrorCode_NullHandle}, handle,
        {{!value, keErrorCode_NullHandle}},
        [&](IQxEyeDevice* d) {
            const SQxLvEyeDeviceInfoEx* info = d->GetDeviceInfo();
            uint32_t t = d->GetDeviceType();
            // Only these two device types report a fixed disparity. Any other type, or a device
            // without an info record, gives -1 and leaves *value alone.
            if (!info || (t != keDeviceType_Lumo && t != keDeviceType_Lumotrix)) return -1;
            *value = static_cast<int>(info->nFixedDisparity);
            return 0;
        },
        value);
}

QXLV_API int QxLv_EnableCalibROI(QxLvDeviceHandle handle, uint8_t enable) {
    return Call<Device<IQxDevice>>(
        {__func__}, handle, {},
        [&](IQxDevice* d) {
            auto* calib = dynamic_cast<IQxDeviceCalibInterface*>(d);
            if (!calib) return int(keErrorCode_NotSupported);
            return calib->EnableCalibROI(enable);
        },
        enable);
}

QXLV_API uint8_t QxLv_IsEnableCalibROI(QxLvDeviceHandle handle, int* error) {
    return Get<Device<IQxDevice>>({__func__}, handle, error, uint8_t(0), [](IQxDevice* d, int& code) -> uint8_t {
        auto* calib = dynamic_cast<IQxDeviceCalibInterface*>(d);
        // The 0 returned here also means "disabled", so the caller has to read error to tell the
        // two apart.
        if (!calib) return code = keErrorCode_NotSupported, 0;
        return calib->IsEnableCalibROI();
    });
}

QXLV_API int QxLv_GetEyeImage(QxLvDeviceHandle handle, SQxLvImageData** left, SQxLvImageData** right, uint32_t waitMs) {
    // One of the two outputs may be null when only the other image is wanted; both null is
    // refused.
    return Call<Device<IQxDevice>>(
        {__func__, keErrorCode_NullHandle, keErrorCode_NullHandle}, handle,
        {{!left && !right, keErrorCode_InvalidParam}},
        [&](IQxDevice* d) {
            CQxRef<IQxSurface> s[2];
            // Stays in place when the type matches neither branch or the cast to the matching
            // interface fails.
            int r = keErrorCode_NotSupported;
            uint32_t t = d->GetDeviceType();
            if (t == keDeviceType_Nubra) {
                if (auto* n = dynamic_cast<IQxNubraDevice*>(d)) r = n->GetImage(s[0].put(), s[1].put(), waitMs);
            } else if (t >= keDeviceType_Lumo && t <= keDeviceType_LumotrixVariant) {
                // The range test depends on the order of the enumerators: a type inserted between
                // keDeviceType_Lumo and keDeviceType_LumotrixVariant is served by this branch as
                // well.
                if (auto* e = dynamic_cast<IQxEyeDevice*>(d)) r = e->GetImage(s[0].put(), s[1].put(), waitMs);
            }
            // On failure neither output is written, so a caller must not rely on them unless the
            // result is 0.
            if (r == 0) {
                SQxVideoResolution res{};
                QxSDKAppHelper::GetDeviceResolution(handle, res);
                SQxLvImageData** outs[2] = {left, right};
                // Each requested surface is moved into HandOutImage; one that was not asked for is
                // released with the array s.
                for (int i = 0; i < 2; ++i)
                    if (outs[i]) HandOutImage(std::move(s[i]), res, outs[i]);
            }
            return r;
        },
        left, right, waitMs);
}

QXLV_API int QxLv_ReleaseImage(SQxLvImageData** image) {
    return App(
        {__func__}, {{!image, -1}},
        [&] {
            QxImageConvertUtils::ReleaseImageData(image);
            return 0;
        },
        image);
}

QXLV_API int QxLv_StartCapture(QxLvDeviceHandle handle, QxLv_CaptureFrameCB callback, void* user) {
    return Call<Device<IQxDevice>>(
        {__func__, keErrorCode_NullHandle, -1}, handle, {},
        [&](IQxDevice* d) {
            // The gate is keyed by handle and type, so the start and stop of capture exclude each
            // other on one handle without holding up a detection tool of another type on it.
            return QxLvGate::Start(handle, keDetectType_ImageCapture,
                                   [&] { return QxDeviceDataCapture::Start(handle, d, callback, user); });
        },
        callback);
}

QXLV_API uint8_t QxLv_IsCapturing(QxLvDeviceHandle handle, int* error) {
    return Get<Device<IQxLumoDevice>>({__func__, keErrorCode_NullHandle, keErrorCode_InvalidDeviceHandle}, handle,
                                      error, uint8_t(0), [](IQxLumoDevice* d, int&) -> uint8_t {
                                          // Continuous detection can run in other data modes too,
                                          // so the running state counts as capturing only in mode
                                          // 1 or 2.
                                          uint32_t mode = d->GetImageDataMode();
                                          return d->IsAutoDetecting() && (mode == 1 || mode == 2);
                                      });
}

QXLV_API int QxLv_StopCapture(QxLvDeviceHandle handle) {
    return Call<Device<IQxDevice>>({__func__, keErrorCode_NullHandle, -1}, handle, {}, [&](IQxDevice* d) {
        return QxLvGate::Stop(handle, keDetectType_ImageCapture, [&] { return QxDeviceDataCapture::Stop(d); });
    });
}

QXLV_API int QxLv_GetVersion(QxLvDeviceHandle handle, SQxLvVersionInfo* info) {
    // Only the library is needed for success: a handle that converts to neither device interface
    // still gets a zeroed record with the SDK version and the result 0.
    return App(
        {__func__}, {{!handle, keErrorCode_InvalidDeviceHandle}, {!info, keErrorCode_InvalidParam}},
        [&] {
            memset(info, 0, sizeof(*info));
            CQxRef<IQxNubraDevice> n;
            CQxRef<IQxEyeDevice> e;
            if (QxSDKAppHelper::ConvertDetectDevice(handle, n.put()))
                n->GetVersion(*info);
            else if (QxSDKAppHelper::ConvertDetectDevice(handle, e.put()))
                e->GetVersion(*info);
            // Bit 0 marks text slot 0, which holds the SDK version. It is or-ed in after the
            // device's answer so that the bits set by GetVersion survive.
            info->nValidMask |= 1;
            // Clears whatever GetVersion left in the slot, so no tail of a longer text remains
            // behind the version.
            memset(info->szText[0], 0, sizeof(info->szText[0]));
            _qxstrcpy(info->szText[0], sizeof(info->szText[0]), kszSDKVersion);
            return 0;
        },
        handle, info);
}

QXLV_API int QxLv_GetDeviceInfo(QxLvDeviceHandle handle, SQxLvNubraInfo* info) {
    // The caller states its buffer size in nSize: 0 or at least kiHeadSize. The conditions are
    // evaluated together when the list is built, which is why the second one tests info again
    // before reading through it.
    return Call<Device<IQxDevice>>(
        {__func__, keErrorCode_InvalidDeviceHandle, keErrorCode_InvalidDeviceHandle}, handle,
        {{!info, keErrorCode_InvalidParam},
         {info && info->nSize != 0 && info->nSize < kiHeadSize, keErrorCode_InvalidParam}},
        [&](IQxDevice* d) {
            const SQxLvEyeDeviceInfoEx* own = d->GetDeviceInfo();
            if (!own) return int(keErrorCode_NotSupported);
            // Must be read before the copy, which overwrites nSize with the device's own value.
            uint32_t want = info->nSize;
            uint32_t whole = d->GetDeviceType() == keDeviceType_Nubra ? sizeof(SQxLvNubraDeviceInfoEx)
                                                                      : sizeof(SQxLvEyeDeviceInfoEx);
            // The full record goes out only when the caller names its exact size. With 0 or 500,
            // where 500 is not the full size, just the 492 bytes of the head are copied, so a
            // buffer of unexpected size is never overrun.
            uint32_t n = want == whole ? whole : kiHeadSize;
            memcpy(info, own, n);
            if (n == whole) info->nSize = whole;
            return 0;
        },
        info);
}
