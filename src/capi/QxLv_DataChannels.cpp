// Device data channels and identity: custom messages, the processing-system
// channel and its chunked transfer, custom data and commands, the coal
// special command, the device id and name, and the multi-device data kept in
// the sensor's algorithm data area.
#include <cstring>

#include "algo/QxEyeAlgoInterfaces.h"
#include "capi/QxLvCallFrame.h"
#include <vector>

using namespace QxLvFrame;

namespace {
constexpr int kCoalCommand = 100;
// Leaves room for the 4-byte code that QxLv_SendCoalSpecialCommand puts in front of its data:
// 2147483643 + 4 is exactly the largest int.
constexpr int64_t kMaxLength = 0x7FFFFFFF - 4;

// Used where the export needs a sensor: a handle that does not lead to one gets the same code as a
// null handle. Any leaves these codes at the frame's defaults.
SQxFrame Sensor(const char* name) { return {name, keErrorCode_NullHandle, keErrorCode_NullHandle}; }
SQxFrame Any(const char* name) { return {name}; }

// A length from the caller: not negative, and bytes behind it when not 0.
SQxCheck BadLength(const char* fn, const void* data, int length) {
    // Length 0 passes even with null data. Length 5 with null data gives keErrorCode_NullParam,
    // while length -1 gives keErrorCode_InvalidParam whether data is null or not. The check is
    // built as an argument of Call, so a refused length is logged before the handle is looked at.
    const bool bad = length < 0 || int64_t(length) > kMaxLength || (length > 0 && !data);
    if (bad) QxLogUtils::PrintLog(1, "%s: refused length %d with data %p", fn, length, data);
    return {bad, length > 0 && !data ? int(keErrorCode_NullParam) : int(keErrorCode_InvalidParam)};
}

// The product data reader or writer of a new algorithm factory, attached to
// the device for the call.
template <class T, int (IQxEyeAlgoFactory::*Create)(T**), class Fn>
int WithProductData(IQxDevice* device, Fn&& fn) {
    // Declared before obj so that it is destroyed after it: the reader or writer is released while
    // its factory still exists.
    CQxRef<IQxEyeAlgoFactory> factory;
    if (!QxCreateEyeAlgoFactory(factory.put()) || !factory) return keErrorCode_NotSupported;
    CQxRef<T> obj;
    // A creation that reports 0 but yields no object is turned into keErrorCode_NotSupported, so
    // callers never see success without fn having had an object.
    if (int rc = (factory.get()->*Create)(obj.put()); rc != 0 || !obj) return rc ? rc : int(keErrorCode_NotSupported);
    // fn runs only after a successful attach, and its code becomes the result. The detach follows
    // in either case, and a failed attach returns its own code.
    int rc = obj->AttachDevice(device);
    if (rc == 0) rc = fn(obj.get());
    obj->DetachDevice();
    return rc;
}
// An eye device; a control board counts as one (its board interface).
bool IsEyeOrBoard(IQxDevice* d) { return dynamic_cast<IQxEyeDevice*>(d) || dynamic_cast<IQxNubraDevice*>(d); }
}  // namespace

QXLV_API int QxLv_SendDataToPeta(QxLvDeviceHandle handle, const unsigned char* data, int length) {
    return Call<Device<IQxLumotrixDevice>>(
        Sensor(__func__), handle, {BadLength(__func__, data, length)},
        [&](IQxLumotrixDevice* d) { return d->SendDataToPeta(data, uint32_t(length)); }, data, length);
}

QXLV_API int QxLv_ActivePetaLinux(QxLvDeviceHandle handle, int enable) {
    // Only the low byte of enable reaches the device: 1 stays 1, but 256 arrives as 0.
    return Call<Device<IQxLumotrixDevice>>(
        Sensor(__func__), handle, {}, [&](IQxLumotrixDevice* d) { return d->ActivePetaLinux(uint8_t(enable & 0xFF)); },
        enable);
}

// Forwards the whole call, so the frame carries the name QxLv_ActivePetaLinux and not this one.
QXLV_API int QxLv_EnablePetaLinux(QxLvDeviceHandle handle, int enable) { return QxLv_ActivePetaLinux(handle, enable); }

QXLV_API int QxLv_ActivePSChannel(QxLvDeviceHandle handle, int enable) {
    return Call<Device<IQxLumotrixDevice>>(
        Sensor(__func__), handle, {}, [&](IQxLumotrixDevice* d) { return d->ActivePSChannel(uint8_t(enable & 0xFF)); },
        enable);
}

QXLV_API int QxLv_SendCustomDataToPS(QxLvDeviceHandle handle, const unsigned char* data, int length) {
    return Call<Device<IQxLumotrixDevice>>(
        Sensor(__func__), handle, {BadLength(__func__, data, length)},
        [&](IQxLumotrixDevice* d) { return d->SendCustomTransData(data, uint32_t(length)); }, data, length);
}

QXLV_API int QxLv_SendCoalSpecialCommand(QxLvDeviceHandle handle, int code, const unsigned char* data, int length) {
    return Call<Device<IQxLumotrixDevice>>(
        Sensor(__func__), handle, {BadLength(__func__, data, length)},
        [&](IQxLumotrixDevice* d) {
            // The message is the code in the host's byte order followed by the data, so 3 data
            // bytes make a message of 7. No reply is requested. The size fits an int because
            // BadLength has capped length.
            std::vector<unsigned char> msg(4 + size_t(length));
            std::memcpy(msg.data(), &code, 4);
            // Skipped for length 0, where data may be null; memcpy must not be given a null
            // pointer even for no bytes.
            if (length) std::memcpy(msg.data() + 4, data, size_t(length));
            return d->SendEyeCmd(kCoalCommand, msg.data(), int(msg.size()), nullptr, 0);
        },
        code, data, length);
}

QXLV_API int QxLv_GetCoalSpecialCommand(QxLvDeviceHandle handle, int code, unsigned char* reply, int capacity) {
    // BadLength checks the reply buffer here, so a null reply is accepted only together with
    // capacity 0. The request carries just the 4-byte code.
    return Call<Device<IQxLumotrixDevice>>(
        Sensor(__func__), handle, {BadLength(__func__, reply, capacity)},
        [&](IQxLumotrixDevice* d) {
            unsigned char msg[4];
            std::memcpy(msg, &code, 4);
            return d->SendEyeCmd(kCoalCommand, msg, 4, reply, capacity);
        },
        code, reply, capacity);
}

QXLV_API int QxLv_WriteCustomData(QxLvDeviceHandle handle, const unsigned char* data, int length) {
    // Data type 4 must match the one in QxLv_ReadCustomData, or the two exports would address
    // different data.
    return Call<Device<IQxDevice>>(
        Any(__func__), handle, {BadLength(__func__, data, length)},
        [&](IQxDevice* d) { return d->WriteData(EQxOpDataType(4), data, uint32_t(length)); }, data, length);
}

QXLV_API int QxLv_ReadCustomData(QxLvDeviceHandle handle, unsigned char* buffer, unsigned int* length) {
    // length works both ways: its value on entry is the buffer's capacity, and the same pointer is
    // passed on to receive the length read. It must be set before the call.
    return Call<Device<IQxDevice>>(
        Any(__func__), handle, {{!length, keErrorCode_NullParam}},
        [&](IQxDevice* d) { return d->ReadData(EQxOpDataType(4), buffer, *length, length); }, buffer, length);
}

QXLV_API int QxLv_SetCustomCommand(QxLvDeviceHandle handle, int a, int b, int value) {
    // Both selectors are cut to 16 bits, so 65536 becomes 0 and -1 becomes 65535. The value keeps
    // its 32 bits.
    return Call<Device<IQxLumoDevice>>(
        Any(__func__), handle, {},
        [&](IQxLumoDevice* d) { return d->SetCustomCommand(uint16_t(a), uint16_t(b), uint32_t(value)); }, a, b, value);
}

QXLV_API int QxLv_GetCustomCommand(QxLvDeviceHandle handle, int a, int b, unsigned int* value) {
    return Call<Device<IQxLumoDevice>>(
        Any(__func__), handle, {{!value, keErrorCode_NullParam}},
        [&](IQxLumoDevice* d) {
            // Reads into a local so that the caller's value stays untouched when the device
            // returns an error.
            uint32_t v = 0;
            const int rc = d->ReadCustomCommand(uint16_t(a), uint16_t(b), v);
            if (rc == 0) *value = v;
            return rc;
        },
        a, b, value);
}

QXLV_API int QxLv_SetSPICustomData(QxLvDeviceHandle handle, const unsigned char* data, int length) {
    return Call<Device<IQxLumoDevice>>(
        Sensor(__func__), handle, {BadLength(__func__, data, length)},
        [&](IQxLumoDevice* d) { return d->WriteSPICustomData(data, length); }, data, length);
}

QXLV_API int QxLv_SetDeviceID(QxLvDeviceHandle handle, const char* id) {
    return Call<Device<IQxDevice>>(
        Any(__func__), handle, {{!id, keErrorCode_NullParam}},
        [&](IQxDevice* d) -> int {
            // The reported device type and the interface must agree. If the cast fails, control
            // falls through to keErrorCode_NotSupported; the same holds for the board below.
            if (d->GetDeviceType() == keDeviceType_Lumotrix)
                if (auto* s = dynamic_cast<IQxLumotrixDevice*>(d)) return s->WriteDeviceID(id);
            if (d->GetDeviceType() == keDeviceType_Nubra)
                if (auto* b = dynamic_cast<IQxNubraDevice*>(d)) return b->WriteDeviceID(id);
            return keErrorCode_NotSupported;
        },
        id);
}

QXLV_API int QxLv_RenameDeviceName(QxLvDeviceHandle handle, const char* name) {
    return Call<Device<IQxDevice>>(
        Any(__func__), handle, {{!name, keErrorCode_NullParam}},
        [&](IQxDevice* d) -> int {
            // A sensor gets the caller's string as it is, while a board gets the fixed 32-byte
            // field built below.
            if (d->GetDeviceType() == keDeviceType_Lumotrix)
                if (auto* s = dynamic_cast<IQxLumotrixDevice*>(d)) return s->RenameDeviceName(name);
            if (d->GetDeviceType() == keDeviceType_Nubra)
                if (auto* b = dynamic_cast<IQxNubraDevice*>(d)) {
                    char name32[32] = {};
                    // strnlen stops at the terminator, so no bytes behind a short name are read. A
                    // 5-character name leaves 27 zero bytes; a longer name is cut at 32.
                    std::memcpy(name32, name, strnlen(name, sizeof name32));
                    return b->RenameDeviceName(name32);
                }
            return keErrorCode_NotSupported;
        },
        name);
}

QXLV_API int QxLv_WriteMultiDevData(QxLvDeviceHandle handle, unsigned int index, double transform[3][4],
                                    double range[2]) {
    return Call<Device<IQxDevice>>(
        Any(__func__), handle, {},
        [&](IQxDevice* d) {
            // Tested before the factory is created, so an unsuitable device costs no attach. The
            // cast gives the lambda one return type, matching the int from WithProductData.
            if (!IsEyeOrBoard(d)) return int(keErrorCode_NotSupported);
            return WithProductData<IQxEyeProductDataWriter, &IQxEyeAlgoFactory::CreateProductDataWriter>(
                d, [&](IQxEyeProductDataWriter* w) {
                    // Passes the matrix as 12 consecutive doubles, row by row. A null transform
                    // stays null instead of being indexed, and range is passed on unchanged.
                    return w->WriteMulDevData(index, transform ? &transform[0][0] : nullptr, range);
                });
        },
        index, transform, range);
}

QXLV_API int QxLv_WriteMultiDevOrder(QxLvDeviceHandle handle, int order) {
    return Call<Device<IQxDevice>>(
        Any(__func__), handle, {},
        [&](IQxDevice* d) {
            // Same device rule as in QxLv_WriteMultiDevData; the two read exports do not apply it.
            if (!IsEyeOrBoard(d)) return int(keErrorCode_NotSupported);
            return WithProductData<IQxEyeProductDataWriter, &IQxEyeAlgoFactory::CreateProductDataWriter>(
                d, [&](IQxEyeProductDataWriter* w) { return w->WriteMulDevOrder(order); });
        },
        order);
}

QXLV_API int QxLv_ReadMultiDevData(QxLvDeviceHandle handle, int* index, double transform[3][4], double range[2]) {
    return Call<Device<IQxDevice>>(
        Any(__func__), handle, {{!index, keErrorCode_NullParam}},
        [&](IQxDevice* d) {
            return WithProductData<IQxEyeProductDataReader, &IQxEyeAlgoFactory::CreateProductDataReader>(
                d, [&](IQxEyeProductDataReader* r) {
                    // The reader always gets a full local matrix, so transform may be null. It
                    // starts at zero, so elements the reader leaves alone arrive as 0.
                    double t[12] = {};
                    *index = r->GetMultiDeviceIdx(t);
                    // Copies 96 bytes, the 3 by 4 doubles of the caller's array; the size of t has
                    // to stay in step with that parameter.
                    if (transform) std::memcpy(&transform[0][0], t, sizeof t);
                    if (range) r->ReadMultiDeviceYRange(range);
                    // Once the reader is attached the export answers 0. What the reader returns
                    // goes to the caller as data and is not turned into a code.
                    return 0;
                });
        },
        index, transform, range);
}

QXLV_API int QxLv_ReadMultiDevOrder(QxLvDeviceHandle handle, int* order) {
    return Call<Device<IQxDevice>>(
        Any(__func__), handle, {},
        [&](IQxDevice* d) {
            return WithProductData<IQxEyeProductDataReader, &IQxEyeAlgoFactory::CreateProductDataReader>(
                d, [&](IQxEyeProductDataReader* r) {
                    // order may be null: the reader is still created and attached, so the returned
                    // code tells whether that worked.
                    if (order) r->ReadMultiDeviceOrder(*order);
                    return 0;
                });
        },
        order);
}
