// Imaging registers of the simulated sensor: side capture, low
// exposure and the multi-rate HDR, the trigger delay, the time stamp and its
// counter, the anti-reflection compensation, the laser-line output, the
// debug register, RS-485 and the contrast ratio. Every one reads back what
// was written; time-stamp support reads 1, low-exposure support 0. The
// counter follows the stream (QxSimStream.cpp): it reads 100 ticks per
// time-stamp unit of the frames.
//
// Two registers are not there by default: without the capture-mode register
// a sensor takes its capture mode from its colour camera, and without the
// multi-rate HDR switch its colour camera keeps its own HDR. A test adds them
// with DefineRegister before the sensor is opened.
#include "sim/QxSimFeatures.h"
#include "sim/QxSimModel.h"

namespace qxsim {

namespace {

const RegisterDef kImagingRegisters[] = {
    {0x12001C, 4, kRegRW, 0, nullptr, "trigger delay of the capture"},
    {0x120020, 4, kRegRead, 1, nullptr, "time stamp supported"},
    {reg::TimeStampOn, 4, kRegRW, 0, nullptr, "time stamp on"},
    {reg::TimeStampCounter, 8, kRegRead, 0, nullptr, "time stamp counter"},
    {0x40030C, 4, kRegRW, 0, nullptr, "side capture exposure"},
    {0x400310, 4, kRegRW, 0, nullptr, "side capture on"},
    {0x400314, 4, kRegRead, 0, nullptr, "low exposure supported (a test may switch it on)"},
    {0x400318, 4, kRegRW, 0, nullptr, "low exposure on"},
    {0x400320, 4, kRegRW, 0, nullptr, "multi-rate inter rate"},
    {0x400324, 4, kRegRW, 0, nullptr, "multi-rate cycle"},
    {0x400328, 4, kRegRW, 0, nullptr, "low-exposure count"},
    {0x521040, 4, kRegRW, 0, nullptr, "anti-reflection gain type"},
    {0x521044, 4, kRegRW, 0, nullptr, "anti-reflection direction type"},
    {0x521048, 4, kRegRW, 0, nullptr, "anti-reflection compensation dots"},
    {0x52104C, 4, kRegRW, 0, nullptr, "anti-reflection debug"},
    {0x100200, 4, kRegRW, 1, nullptr, "laser-line output interval"},
    {0x100204, 4, kRegRW, 0, nullptr, "only torn line results"},
    {0x120004, 8, kRegRW, 0, nullptr, "debug register {address, value}"},
    {0x12000C, 4, kRegRW, 0, nullptr, "RS-485 signal"},
    {0x220054, 8, kRegRead, 0x0000005000000064ull, nullptr, "laser contrast ratio"},
};

}  // namespace

const RegisterDef kCaptureModeRegister = {reg::CaptureMode, 4, kRegRW, 2, nullptr, "capture mode"};
const RegisterDef kMulRateHDRRegister = {reg::MulRateHDR, 4, kRegRW, 0, nullptr, "multi-rate HDR on"};

void InstallImagingFeature(SimModel& m) {
    for (const RegisterDef& d : kImagingRegisters) m.Regs().Define(d);
}

}  // namespace qxsim
