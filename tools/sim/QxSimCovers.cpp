// The camera cover block of the simulated sensor: the servo (period, pulse
// width, its 24-byte record read with its length as argument, polarity and
// power-up width), the IO control switch and debounce threshold, the latched
// trigger signal, the trigger debounce, the swing encoder word and the
// angle-to-offset table of a swing sensor (a read of 0x500044 whose argument
// is the angle's float bits answers the left and right image offsets).
//
// Faults come from the server's fault table like for every register
// (SimSensor::SetFault with the register's address: error, no reply, a reply
// shorter or longer than the library expects).
#include <cmath>
#include <cstring>

#include "sim/QxSimFeatures.h"
#include "sim/QxSimModel.h"

namespace qxsim {

namespace {

const RegisterDef kCoverRegisters[] = {
    {cover::ServoCycle, 4, kRegRW, 2000000, nullptr, "servo period"},
    {cover::ServoPulseWidth, 4, kRegRW, 200000, nullptr, "servo pulse width"},
    {cover::ServoPolarity, 4, kRegRW, 0, nullptr, "servo polarity"},
    {cover::ServoDefaultWidth, 4, kRegRW, 200000, nullptr, "servo power-up pulse width"},
    {cover::IOControl, 4, kRegRW, 0, nullptr, "IO control"},
    {cover::IODebounce, 4, kRegRW, 1000, nullptr, "IO debounce threshold"},
    {cover::TriggerSignal, 4, kRegRead, 0, nullptr, "latched trigger signal"},
    {cover::TriggerDebounce, 4, kRegRW, 0, nullptr, "trigger debounce"},
    {cover::SwingEncode, 4, kRegRead, 0, nullptr, "swing encoder"},
    {cover::AngleOffset, 8, kRegRead, 0, nullptr, "image offsets of an angle"},
};

}  // namespace

// The offsets the table answers for an angle in degrees (0 to 360).
bool CoverAngleOffsets(float angle, uint32_t& left, uint32_t& right) {
    if (!std::isfinite(angle) || angle < 0.0f || angle > 360.0f) return false;
    const uint32_t tenth = uint32_t(std::lround(double(angle) * 10.0));
    left = 100 + tenth;
    right = 300 + tenth;
    return true;
}

void InstallCoverFeature(SimModel& m) {
    RegisterFile& regs = m.Regs();
    for (const RegisterDef& d : kCoverRegisters) regs.Define(d);
    regs.Define(cover::ServoData, 24, kRegRW, U32s({2, 200000, 50000, 2000000, 100, 10}), "servo record");
    // {0x530008, 24}: the record, as many bytes as asked (at most 24).
    m.SetIndexedRead(cover::ServoData, [&m](uint32_t length) -> Reply {
        Bytes v;
        if (length == 0 || length > 24 || m.Regs().Read(cover::ServoData, v) != 0) return {kSimBadRequest, {}};
        v.resize(length);
        return {0, v};
    });
    m.SetIndexedRead(cover::AngleOffset, [](uint32_t bits) -> Reply {
        float angle = 0;
        std::memcpy(&angle, &bits, 4);
        uint32_t l = 0, r = 0;
        if (!CoverAngleOffsets(angle, l, r)) return {kSimBadRequest, {}};
        return {0, U32s({l, r})};
    });
}

}  // namespace qxsim
