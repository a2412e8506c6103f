// Trigger settings of a device. Apart from the trigger mode, every member
// works on the trigger side interface of the device (the built-in sensor has
// it); a device without it answers keErrorCode_NotSupported.
#include "capi/QxLvFrameHelpers.h"

using namespace QxLvFrame;

namespace {
using AnyDevice = Device<IQxDevice>;
using Sensor = Device<IQxLumotrixDevice>;
using T = IQxTriggerInterface;

// Both failure codes start out as keErrorCode_NullHandle; only QxLv_GetEnInPointSignal passes
// another one, keErrorCode_NotSupported, for the second.
SQxFrame F(const char* name, int convertFail = keErrorCode_NullHandle) {
    return {name, keErrorCode_NullHandle, convertFail};
}

bool IsSensor(IQxDevice* d) { return d->GetDeviceType() == keDeviceType_Lumotrix; }
bool IsLumoOrSensor(IQxDevice* d) {
    const uint32_t t = d->GetDeviceType();
    return t == keDeviceType_Lumo || t == keDeviceType_Lumotrix;
}

// op(trigger interface) on a device that passes the filter; -80000 otherwise.
template <class Op>
int OnTrigger(IQxDevice* d, bool allowed, Op&& op) {
    // The filter comes before the cast, so a refused device is not asked for the interface. Both
    // refusals give the same code, and a caller cannot tell them apart.
    if (!allowed) return keErrorCode_NotSupported;
    // This is a cast across to a side interface, which needs the run-time type of the device: it
    // gives null when the object does not implement T. No reference is taken, so t must not
    // outlive d.
    auto* t = dynamic_cast<T*>(d);
    return t ? op(t) : int(keErrorCode_NotSupported);
}

// A setter or action on the trigger interface of any device, or of a
// built-in sensor only.
template <class Op, class... A>
int Set(const char* name, void* handle, bool sensorOnly, Op&& op, const A&... args) {
    // The type test sits inside the lambda because the device is known only once Call has resolved
    // the handle. The operation gets its values through its own capture and args go to Call
    // separately, so a new parameter has to be added in both places.
    return Call<AnyDevice>(
        F(name), handle, {}, [&](IQxDevice* d) { return OnTrigger(d, !sensorOnly || IsSensor(d), op); }, args...);
}

// A getter on the trigger interface: read(t, code) -> value.
template <class Target = AnyDevice, class Read>
int Value(const char* name, void* handle, int* code, int def, Read&& read, int convertFail = keErrorCode_NullHandle) {
    // The lambda answers in two ways at once: the value is returned and the error code goes out
    // through c.
    return Get<Target>(F(name, convertFail), handle, code, def, [&](IQxDevice* d, int& c) {
        auto* t = dynamic_cast<T*>(d);
        // The comma expression stores the code first and then yields def, so one statement sets
        // both results.
        if (!t) return c = keErrorCode_NotSupported, def;
        return read(t, c);
    });
}

// A getter through op(T&) -> code of the trigger interface.
template <class V>
int Out(const char* name, void* handle, int* code, int (T::*op)(V&), int def = 0,
        int convertFail = keErrorCode_NullHandle) {
    // V is deduced from the member pointer, so the getter's own parameter type decides what is
    // read. def counts only where the operation is not run.
    return Value(
        name, handle, code, def,
        [op](T* t, int& c) {
            // v starts at zero because the lambda hands it back even when the operation fails: an
            // operation that leaves it untouched gives 0 here, not def.
            V v{};
            c = (t->*op)(v);
            return int(v);
        },
        convertFail);
}

// A flag getter through op(int* code) of the trigger interface.
template <class R>
int Coded(const char* name, void* handle, int* code, R (T::*op)(int*)) {
    // The operation returns the value and writes its code through the pointer, the reverse of Out.
    // R is deduced, so flags of different types share this one conversion to int.
    return Value(name, handle, code, 0, [op](T* t, int& c) { return int((t->*op)(&c)); });
}
}  // namespace

QXLV_API int QxLv_SetTriggerMode(QxLvDeviceHandle handle, int mode) {
    return Call<AnyDevice>(
        F(__func__), handle, {},
        [&](IQxDevice* d) {
            // The mode goes through IQxLumoDevice, not through T. The type is tested as well as
            // the cast, so a device of another type is refused even if it implements that
            // interface.
            auto* l = IsLumoOrSensor(d) ? dynamic_cast<IQxLumoDevice*>(d) : nullptr;
            return l ? l->SetTriggerMode(uint32_t(mode)) : int(keErrorCode_NotSupported);
        },
        mode);
}
QXLV_API int QxLv_GetTriggerMode(QxLvDeviceHandle handle, int* code) {
    return Get<AnyDevice>(F(__func__), handle, code, -1, [](IQxDevice* d, int& c) {
        // The start value 4294967295 turns into -1 in int(mode), the same as the default given to
        // Get, so a mode that nobody filled in reads as -1.
        uint32_t mode = uint32_t(-1);
        // The refusal is set first and overwritten only where a cast succeeds, which covers both
        // an unlisted type and a listed one without the interface. Reading also works on
        // keDeviceType_Nubra, which the setter refuses.
        c = keErrorCode_NotSupported;
        if (IsLumoOrSensor(d)) {
            if (auto* l = dynamic_cast<IQxLumoDevice*>(d)) c = l->GetTriggerMode(mode);
        } else if (d->GetDeviceType() == keDeviceType_Nubra) {
            if (auto* n = dynamic_cast<IQxNubraImageSettings*>(d)) c = n->GetTriggerMode(mode);
        }
        return int(mode);
    });
}
QXLV_API int QxLv_SetTriggerPolar(QxLvDeviceHandle handle, int polarity) {
    // Only the low 8 bits reach the device: 1 stays 1, but 256 arrives as 0. The flag setters
    // below narrow their argument in the same way.
    return Set(
        __func__, handle, false, [&](T* t) { return t->TriggerPolar(uint8_t(polarity)); }, polarity);
}
QXLV_API int QxLv_GetTriggerPolar(QxLvDeviceHandle handle, int* code) {
    return Coded(__func__, handle, code, &T::GetTriggerPolar);
}
QXLV_API int QxLv_SetTriggerDivCoe(QxLvDeviceHandle handle, int divider) {
    // No range is checked here, and a negative divider changes its meaning in the cast: -1 arrives
    // as 4294967295.
    return Set(
        __func__, handle, false, [&](T* t) { return t->SetTriggerDivCoe(uint32_t(divider)); }, divider);
}
QXLV_API int QxLv_GetTriggerDivCoe(QxLvDeviceHandle handle, int* code) {
    return Out(__func__, handle, code, &T::GetTriggerDivCoe);
}
QXLV_API int QxLv_GenerateTriggerSignal(QxLvDeviceHandle handle) {
    return Set(__func__, handle, false, [](T* t) { return t->Trigger(); });
}
QXLV_API int QxLv_IgnoreTriggerExtSignal(QxLvDeviceHandle handle, int flag) {
    return Set(
        __func__, handle, false, [&](T* t) { return t->IgnoreExtSignal(uint8_t(flag)); }, flag);
}
QXLV_API int QxLv_IsIgnoreTriggerExtSignal(QxLvDeviceHandle handle, int* code) {
    return Coded(__func__, handle, code, &T::IsIgnoreExtSignal);
}
QXLV_API int QxLv_EnableTriggerHwExtEn(QxLvDeviceHandle handle, int flag) {
    return Set(
        __func__, handle, false, [&](T* t) { return t->EnableHwExtEn(uint8_t(flag)); }, flag);
}
QXLV_API int QxLv_IsEnableTriggerHwExtEn(QxLvDeviceHandle handle, int* code) {
    return Coded(__func__, handle, code, &T::IsEnableHwExtEn);
}
QXLV_API int QxLv_GenerateTriggerSoftExtEn(QxLvDeviceHandle handle, int flag) {
    return Set(
        __func__, handle, false, [&](T* t) { return t->GenSoftExtEn(uint8_t(flag)); }, flag);
}
QXLV_API int QxLv_SetStrobeTriggerOutMode(QxLvDeviceHandle handle, int mode) {
    // The cast accepts a number that has no enumerator, so judging the mode is left to the
    // interface.
    return Set(
        __func__, handle, false, [&](T* t) { return t->SetStrobeTriggerMode(EQxStrobeTriggerOutMode(mode)); }, mode);
}
QXLV_API int QxLv_GetStrobeTriggerOutMode(QxLvDeviceHandle handle, int* code) {
    return Out(__func__, handle, code, &T::GetStrobeTriggerMode);
}
QXLV_API int QxLv_GenerateTriggerOutSignal(QxLvDeviceHandle handle, int flag) {
    return Set(
        __func__, handle, false, [&](T* t) { return t->EnableStrobeTriggerOn(uint8_t(flag)); }, flag);
}
// The built-in sensor does not report its trigger output: refused unasked.
QXLV_API int QxLv_IsTriggerOutOnSignal(QxLvDeviceHandle handle, int* code) {
    return Get<AnyDevice>(F(__func__), handle, code, 0, [](IQxDevice* d, int& c) {
        // A sensor gets a null pointer here and so shares the path of a device without the
        // interface: value 0 with keErrorCode_NotSupported.
        auto* t = IsSensor(d) ? nullptr : dynamic_cast<T*>(d);
        uint8_t on = 0;
        c = t ? t->IsEnableStrobeTriggerOn(on) : int(keErrorCode_NotSupported);
        return int(on);
    });
}
QXLV_API int QxLv_SetTriggerDelay(QxLvDeviceHandle handle, int triggerType, int delay) {
    // The true argument limits this to the built-in sensor; another device is refused even if it
    // implements T.
    return Set(
        __func__, handle, true, [&](T* t) { return t->SetTriggerDelay(uint32_t(triggerType), uint32_t(delay)); },
        triggerType, delay);
}
QXLV_API int QxLv_GetTriggerDelay(QxLvDeviceHandle handle, int triggerType, uint32_t* delay) {
    // Set has no place for a parameter check, so Call is used directly. The lambda writes through
    // delay and relies on the null entry in the check list. The delay goes out through the pointer
    // and the return value is the code, unlike the getters that return their value.
    return Call<AnyDevice>(
        F(__func__), handle, {{!delay, keErrorCode_InvalidParam}},
        [&](IQxDevice* d) {
            return OnTrigger(d, IsSensor(d), [&](T* t) { return t->GetTriggerDelay(uint32_t(triggerType), *delay); });
        },
        triggerType, delay);
}
QXLV_API int QxLv_SetTriggerDebounce(QxLvDeviceHandle handle, int debounce) {
    return Set(
        __func__, handle, true, [&](T* t) { return t->SetTriggerDebounce(uint32_t(debounce)); }, debounce);
}
QXLV_API int QxLv_GetTriggerDebounce(QxLvDeviceHandle handle, int* code) {
    // Reading is open to any device with the interface, although the setter is for the sensor
    // only.
    return Out(__func__, handle, code, &T::GetTriggerDebounce);
}
QXLV_API int QxLv_SwapTriggerSignal(QxLvDeviceHandle handle, int flag) {
    return Set(
        __func__, handle, true, [&](T* t) { return t->SwapTriggerSignal(uint8_t(flag)); }, flag);
}
QXLV_API int QxLv_IsSwapTriggerSignal(QxLvDeviceHandle handle, int* code) {
    // Get converts the handle to the sensor type itself, so no IsSensor test is needed in the
    // lambda. F supplies keErrorCode_NullHandle for a failed conversion, where the setter answers
    // another device with keErrorCode_NotSupported.
    return Get<Sensor>(F(__func__), handle, code, 0, [](IQxLumotrixDevice* s, int& c) {
        auto* t = dynamic_cast<T*>(s);
        if (!t) return c = keErrorCode_NotSupported, 0;
        return int(t->IsSwapTriggerSignal(&c));
    });
}
QXLV_API int QxLv_IsSupportBiPhaseEncoder(QxLvDeviceHandle handle, int* code) {
    return Get<Sensor>(F(__func__), handle, code, 0, [](IQxLumotrixDevice* s, int& c) {
        auto* t = dynamic_cast<T*>(s);
        if (!t) return c = keErrorCode_NotSupported, 0;
        // This query reports no code of its own, so c keeps what Get put into it.
        return int(t->IsSupportBiphaseEncoder());
    });
}
QXLV_API int QxLv_SetEnInPointSignal(QxLvDeviceHandle handle, int value) {
    return Set(
        __func__, handle, true, [&](T* t) { return t->SetEnInPointSignal(uint32_t(value)); }, value);
}
QXLV_API int QxLv_GetEnInPointSignal(QxLvDeviceHandle handle, int* code) {
    // A device without the interface reads as 1 here, not as the usual 0, together with
    // keErrorCode_NotSupported.
    return Out(__func__, handle, code, &T::GetEnInPointSignal, 1, keErrorCode_NotSupported);
}
QXLV_API int QxLv_HasTriggerSignalToCamera(QxLvDeviceHandle handle, int* code) {
    return Out(__func__, handle, code, &T::HasTriggerSignal);
}
QXLV_API int QxLv_GetCameraTriggerEncoderData(QxLvDeviceHandle handle, SQxEncoderData* data) {
    // Set serves for a read here because the interface fills data itself and returns only a code.
    return Set(
        __func__, handle, false, [&](T* t) { return t->GetTriggerSignalEncodeNo(data); }, data);
}
