// Trace marks of the infrared-mark tool, laser-line output of the sensor and
// its laser light, switched through the swing motor when there is one.
#include "capi/QxLvFrameHelpers.h"
#include "detect/QxDetectInterfaces.h"

using namespace QxLvFrame;

namespace {
using Mark = Tool<IQxDetectInfraredMark, keDetectType_InfraredMark1>;
using Laser = Tool<IQxDetectLaser, keDetectType_Laser>;
using AnyDevice = Device<IQxDevice>;
using Sensor = Device<IQxLumotrixDevice>;
using Light = Sub<IQxLumotrixDevice, IQxHardwareLaserLight, &IQxLumotrixDevice::QueryHardwareLaserLight>;
using LL = IQxHardwareLaserLight;

// OnMark puts this value in the frame as the convertFail code, which keeps that case apart from
// keErrorCode_NullHandle.
constexpr int kNoMarkTool = -1;
// The second entry is keErrorCode_NullHandle whoever calls; convertFail is what varies. OnMark
// passes kNoMarkTool, QxLv_EnableOutputTearData passes keErrorCode_ToolNotBound, and the device
// and light calls take the default.
SQxFrame F(const char* name, int convertFail = keErrorCode_NullHandle) {
    return {name, keErrorCode_NullHandle, convertFail};
}

// A trace-mark operation of the bound infrared-mark tool.
template <class Op, class... A>
int OnMark(const char* name, void* handle, SQxChecks checks, Op&& op, const A&... args) {
    return Call<Mark>(F(name, kNoMarkTool), handle, checks, std::forward<Op>(op), args...);
}

// A built-in sensor's operation; other device types -80000.
template <class Op, class... A>
int OnSensor(const char* name, void* handle, SQxChecks checks, Op&& op, const A&... args) {
    // The call is framed on the general device type, so the type test happens in the lambda and a
    // device of another type gets its own code instead of the frame's convertFail.
    return Call<AnyDevice>(
        F(name), handle, checks,
        [&](IQxDevice* d) {
            // The reported type is compared first and the cast is tried only on a match; a failure
            // of either leaves s null, so op never sees a null sensor.
            auto* s = d->GetDeviceType() == keDeviceType_Lumotrix ? dynamic_cast<IQxLumotrixDevice*>(d) : nullptr;
            return s ? op(s) : int(keErrorCode_NotSupported);
        },
        args...);
}

// op(light, swing) with the sensor's laser light and its swing motor (null
// when none); -80000 without a laser light where needLight.
template <class Op>
int WithLight(IQxLumotrixDevice* s, bool needLight, Op&& op) {
    // Both references live until this function returns, so the raw pointers given to op are good
    // for the duration of op and must not be kept by it.
    CQxRef<IQxSwingMotorDevice> swing;
    // A query that reports false counts as no motor whatever it left in the reference; the reset
    // lets op decide by a plain null test. The light below is treated the same way.
    if (!s->QuerySwingDevice(swing.put())) swing.reset();
    CQxRef<LL> light;
    if (!s->QueryHardwareLaserLight(light.put())) light.reset();
    // With needLight false the light may reach op as null, so such an op has to test it, as the
    // two laser on/off calls do.
    if (needLight && !light) return keErrorCode_NotSupported;
    return op(light.get(), swing.get());
}

// A setter of the laser light: op(light) -> code.
template <class Op, class... A>
int OnLight(const char* name, void* handle, Op&& op, const A&... args) {
    return Call<Light>(F(name), handle, {}, std::forward<Op>(op), args...);
}

// The capability rule: the laser light's answer, except that a sensor with a
// swing motor has the feature where the light's capability bits lack it.
int Capability(const char* name, void* handle, int* code, int (LL::*op)(uint8_t&)) {
    // The flag is the returned value and the error goes out through code. Example: the light
    // answers keErrorCode_CapabilityNotSupported; with a swing motor the caller gets 1 and code 0,
    // without one the code stays as the light gave it. Other errors pass through unchanged even
    // when there is a motor.
    return Get<Sensor>(F(name), handle, code, 0, [op](IQxLumotrixDevice* s, int& c) {
        uint8_t on = 0;
        c = WithLight(s, true, [&](LL* light, IQxSwingMotorDevice* swing) {
            // The light is not null here because WithLight was called with needLight true; without
            // a light this lambda does not run, on stays 0 and c becomes keErrorCode_NotSupported.
            int rc = (light->*op)(on);
            if (rc == keErrorCode_CapabilityNotSupported && swing) on = 1, rc = 0;
            return rc;
        });
        return int(on);
    });
}
}  // namespace

// Only the low byte of flag reaches the tool: 1 stays 1, but 256 becomes 0. The other
// uint8_t(flag) setters below narrow in the same way.
QXLV_API int QxLv_EnableTraceMark(QxLvDeviceHandle handle, int flag) {
    return OnMark(
        __func__, handle, {}, [&](IQxDetectInfraredMark* m) { return m->EnableTraceMark(uint8_t(flag)); }, flag);
}
QXLV_API int QxLv_IsEnableTraceMark(QxLvDeviceHandle handle, uint8_t* on) {
    return OnMark(
        __func__, handle, {{!on, keErrorCode_NullHandle}},
        [&](IQxDetectInfraredMark* m) { return m->IsEnableTraceMark(*on); }, on);
}
QXLV_API int QxLv_SetMarkTraceDistance(QxLvDeviceHandle handle, float distance) {
    return OnMark(
        __func__, handle, {}, [&](IQxDetectInfraredMark* m) { return m->SetTraceDistance(distance); }, distance);
}
QXLV_API int QxLv_GetMarkTraceDistance(QxLvDeviceHandle handle, float* distance) {
    return OnMark(
        __func__, handle, {{!distance, keErrorCode_NullHandle}},
        [&](IQxDetectInfraredMark* m) { return m->GetTraceDistance(*distance); }, distance);
}
// The test for count <= 0 has to come before the conversion to uint32_t, where a count of -1 would
// turn into 4294967295 elements.
QXLV_API int QxLv_ResetMarkSequenceID(QxLvDeviceHandle handle, uint32_t* ids, int count) {
    return OnMark(
        __func__, handle, {{!ids || count <= 0, keErrorCode_NullParam}},
        [&](IQxDetectInfraredMark* m) { return m->ResetSequenceID(ids, uint32_t(count)); }, ids, count);
}
// Only count is dereferenced here, so only count is checked; ids goes to the tool as it came.
QXLV_API int QxLv_GetMarkSequenceID(QxLvDeviceHandle handle, uint32_t* ids, uint32_t* count) {
    return OnMark(
        __func__, handle, {{!count, keErrorCode_NullParam}},
        [&](IQxDetectInfraredMark* m) { return m->GetSequenceID(ids, *count); }, ids, count);
}
// This switches the laser tool, while QxLv_EnableOnlyOutputTearResult switches the sensor. The
// tool call yields no code here, so 0 means no more than that the tool was reached.
QXLV_API int QxLv_EnableOutputTearData(QxLvDeviceHandle handle, int flag) {
    return Call<Laser>(
        F(__func__, keErrorCode_ToolNotBound), handle, {},
        [&](IQxDetectLaser* l) {
            l->EnableTearData(uint8_t(flag));
            return 0;
        },
        flag);
}
QXLV_API int QxLv_SetOutputLaserInterval(QxLvDeviceHandle handle, int interval) {
    return OnSensor(
        __func__, handle, {}, [&](IQxLumotrixDevice* s) { return s->SetOutputLaserInterval(uint32_t(interval)); },
        interval);
}
// A null interval is answered with keErrorCode_InvalidParam, not with the keErrorCode_NullHandle
// that the trace-mark getters use for a null output.
QXLV_API int QxLv_GetOutputLaserInterval(QxLvDeviceHandle handle, uint32_t* interval) {
    return OnSensor(
        __func__, handle, {{!interval, keErrorCode_InvalidParam}},
        [&](IQxLumotrixDevice* s) { return s->GetOutputLaserInterval(*interval); }, interval);
}
QXLV_API int QxLv_EnableOnlyOutputTearResult(QxLvDeviceHandle handle, int flag) {
    return OnSensor(
        __func__, handle, {}, [&](IQxLumotrixDevice* s) { return s->EnableOutputTearData(uint8_t(flag)); }, flag);
}
// The sensor writes the caller's code itself; a guard that fails leaves it.
QXLV_API int QxLv_IsEnableOnlyOutputTearResult(QxLvDeviceHandle handle, int* code) {
    // Stays 0 when OnSensor stops before the lambda, so a failed guard reads as "not enabled". The
    // code OnSensor returns is dropped.
    int on = 0;
    OnSensor(
        __func__, handle, {},
        [&](IQxLumotrixDevice* s) {
            on = s->IsEnableOutputTearData(code) & 0xFF;
            return 0;
        },
        code);
    return on;
}
QXLV_API SQxLvRange QxLv_GetExtLaserLightRange(QxLvDeviceHandle handle, int* code) {
    return Get<Light>(F(__func__), handle, code, SQxLvRange{0, 0}, [](LL* l, int& c) {
        int32_t lo = 0, hi = 0;
        c = l->GetExtLaserLightRange(lo, hi);
        // On an error the range is forced to 0..0, even if the light had already written lo or hi.
        return c == 0 ? SQxLvRange{lo, hi} : SQxLvRange{0, 0};
    });
}
// The laser light maps levels differently on a sensor without a swing motor.
QXLV_API int QxLv_SetLaserLightLevel(QxLvDeviceHandle handle, int level) {
    return Call<Sensor>(
        F(__func__), handle, {},
        [&](IQxLumotrixDevice* s) {
            return WithLight(s, true, [&](LL* l, IQxSwingMotorDevice* swing) {
                // The first argument is 0 with a swing motor and 1 without one.
                // QxLv_GetLaserLightLevel must make the same choice, or a level read back would
                // belong to the other mapping.
                return l->SetLaserLightLevel(swing ? 0 : 1, level);
            });
        },
        level);
}
QXLV_API int QxLv_GetLaserLightLevel(QxLvDeviceHandle handle, int* code) {
    return Get<Sensor>(F(__func__), handle, code, 0, [](IQxLumotrixDevice* s, int& c) {
        // Without a laser light this stays 0 and the code is keErrorCode_NotSupported, so a
        // returned 0 has to be read together with the code.
        int32_t level = 0;
        c = WithLight(s, true,
                      [&](LL* l, IQxSwingMotorDevice* swing) { return l->GetLaserLightLevel(swing ? 0 : 1, level); });
        return int(level);
    });
}
QXLV_API int QxLv_SetIsSupportTurnOffLaserLight(QxLvDeviceHandle handle, int flag) {
    return OnLight(
        __func__, handle, [&](LL* l) { return l->SetIsSupportTurnOffLaserLight(uint8_t(flag)); }, flag);
}
QXLV_API int QxLv_IsSupportTurnOffLaserLight(QxLvDeviceHandle handle, int* code) {
    return Capability(__func__, handle, code, &LL::IsSupportTurnOffLaserLight);
}
QXLV_API int QxLv_SetIsSupportChangeLaserLightLevel(QxLvDeviceHandle handle, int flag) {
    return OnLight(
        __func__, handle, [&](LL* l) { return l->SetIsSupportChangeLaserLightLevel(uint8_t(flag)); }, flag);
}
QXLV_API int QxLv_IsSupportChangeLaserLightLevel(QxLvDeviceHandle handle, int* code) {
    return Capability(__func__, handle, code, &LL::IsSupportChangeLaserLightLevel);
}
// A flag of 1 turns the laser off; any other value turns it on.
QXLV_API int QxLv_TurnOffLaserLight(QxLvDeviceHandle handle, int flag) {
    // The flag says "off" while the devices take "enable", hence the inversion: flag 1 gives state
    // 0, flag 0 gives state 1. Since only the low byte counts, 257 acts like 1.
    const uint8_t state = (flag & 0xFF) == 1 ? 0 : 1;
    return Call<Sensor>(
        F(__func__), handle, {},
        [&](IQxLumotrixDevice* s) {
            // needLight is false because a swing motor alone is enough to switch the laser; the
            // light is used only when there is no motor, and having neither gives
            // keErrorCode_NotSupported.
            return WithLight(s, false, [&](LL* l, IQxSwingMotorDevice* swing) {
                if (swing) return swing->EnableLaserLight(state);
                return l ? l->EnableLaserLight(state) : int(keErrorCode_NotSupported);
            });
        },
        flag);
}
// Off also when the light cannot be asked: the code is not reported.
QXLV_API int QxLv_IsTurnOffLaserLight(QxLvDeviceHandle handle, int* unused) {
    // Starting at 0 is what makes failures read as "off": if the handle is refused or there is
    // neither motor nor light, nothing writes it and the function returns 1.
    uint8_t enabled = 0;
    Call<Sensor>(
        F(__func__), handle, {},
        [&](IQxLumotrixDevice* s) {
            return WithLight(s, false, [&](LL* l, IQxSwingMotorDevice* swing) {
                int c = 0;
                // Asks the motor before the light, in the same order as QxLv_TurnOffLaserLight, so
                // the state is read from the device that was switched.
                if (swing)
                    enabled = swing->IsEnableLaserLight(&c);
                else if (l)
                    enabled = l->IsEnableLaserLight(&c);
                return c;
            });
        },
        unused);
    return enabled == 0 ? 1 : 0;
}
