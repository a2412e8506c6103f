// The register file of the simulated sensor: the register table, the
// behaviour of the registers that follow the sensor's state, the register
// commands (1 read, 2 write) and the registers the sensor lists by itself.
#include <cmath>
#include <cstring>

#include "sim/QxSimFeatures.h"
#include "sim/QxSimModel.h"
#include "sim/QxSimSensor.h"

namespace qxsim {

namespace {

// The register table: address, read width, access, default, name. The open
// sequence reads every register listed here with exactly this width; the
// ones it cannot do without are 0x10002c, 0x400014, the Q matrix, the ROI
// block and the feature record.
const RegisterDef kRegisterTable[] = {
    {0x100004, 8, kRegRW, 0, nullptr, "serial number"},
    {0x10001C, 4, kRegRW, 0, nullptr, "trigger mode"},
    {reg::ImageDataMode, 4, kRegRW, 1, nullptr, "image data mode"},
    {0x100030, 16, kRegRW, 0, nullptr, "device id"},
    {reg::Capability, 4, kRegRead, 0, nullptr, "capability word"},
    {0x100040, 16, kRegRW, 0, nullptr, "user number"},  // firmware update and programs
    {0x100058, 4, kRegRW, 0, nullptr, "strobe trigger mode (old)"},
    {reg::FrameIdMode, 4, kRegRW, 0, nullptr, "frame-id mode"},
    {0x10008c, 4, kRegRW, 0, nullptr, "frame-head length switch"},
    {0x100090, 4, kRegRW, 0, nullptr, "calibration ROI enable"},
    {0x100094, 32, kRegRead, 0, "QxSim PL 1.0", "logic version"},
    {reg::DeviceName, 32, kRegRW | kRegShortWrite, 0, "QxSim Lumotrix", "device name"},
    {0x1000F0, 4, kRegRW, 0, nullptr, "strobe trigger mode"},
    {0x100108, 4, kRegRW, 0, nullptr, "speed mode"},
    {0x10010C, 4, kRegRW, 0, nullptr, "speed coefficient"},
    {reg::DeltaStream, 4, kRegRW, 0, nullptr, "delta point stream"},
    {0x100214, 8, kRegRW, 0, nullptr, "encoder time factor"},
    {0x100220, 0, kRegWrite, 0, nullptr, "reset encoder"},
    {reg::FeatureData, 255, kRegRW | kRegShortWrite, 0, nullptr, "camera feature data"},
    {reg::StreamRunning, 4, kRegRead, 0, nullptr, "stream running"},
    {0x210000, 16, kRegRead, 0x01020304, nullptr, "left sensor phase"},
    {0x210010, 16, kRegRead, 0x01020304, nullptr, "right sensor phase"},
    {0x210020, 16, kRegRead, 0x01020304, nullptr, "colour sensor phase"},
    {reg::QMatrix, 128, kRegRW, 0, nullptr, "Q matrix"},
    {0x300080, 4, kRegRW, 0, nullptr, "fixed disparity"},
    {0x300084, 24, kRegRW, 0, nullptr, "reference 3D point"},
    {0x300200, 128, kRegRW, 0, nullptr, "C-mode Q matrix"},
    {0x300280, 4, kRegRW, 0, nullptr, "C-mode fixed disparity"},
    {0x300300, 16, kRegRW, 0, nullptr, "colour camera intrinsics"},
    {0x300310, 48, kRegRW, 0, nullptr, "colour camera RT"},
    {0x400000, 20, kRegRW, 0, nullptr, "detect ROI (old form)"},
    {reg::FrameRate, 4, kRegRW, 1000, nullptr, "frame rate", 8},  // written with its capability word
    {0x40006c, 64, kRegRW, 0, nullptr, "detect and calibration ROIs"},
    {0x4000AC, 12, kRegRW, 0, nullptr, "colour tu tv tk"},
    {0x4000C4, 4, kRegRW, 0, nullptr, "colour parallax offset"},
    {reg::BinMode, 4, kRegRW, 0, nullptr, "bin mode"},
    {0x400214, 24, kRegRW, 0, nullptr, "detect ROI"},
    {0x600088, 128, kRegRW, 0, nullptr, "calibration matrix"},
    {0x600108, 4, kRegRW, 0, nullptr, "application algorithm"},
    {0x600164, 16, kRegRW, 0, nullptr, "laser filter Y"},
    {0x600168, 16, kRegRW, 0, nullptr, "laser filter Z"},
    {reg::ProjectType, 4, kRegRW, 0, nullptr, "project type"},
    {reg::HeadSize, 4, kRegRead, kFrameHeadSize, nullptr, "frame head size"},
    {reg::HeadTail, 4, kRegRead, 104, nullptr, "frame head tail"},
    // firmware update and programs: boot loader version
    {0x700020, 4, kRegRead, 0x00010203, nullptr, "boot loader version"},
    {0x700024, 8, kRegRead, 0, nullptr, "run time"},
    {0x70002C, 4, kRegRead, 1, nullptr, "sensor chip type"},
    {0x700030, 16, kRegRead, 0, "QxSim Linux 1.0", "Linux version"},
    {0x700034, 14, kRegRead, 0, nullptr, "date and time"},
    {0x70006C, 6, kRegRead, 0, "QXSIM", "product name"},
    {0x700070, 4, kRegRead, 0x12345678, nullptr, "eMMC serial"},
    {0x700074, 4, kRegRead, 0, nullptr, "FSBL capability"},
    {0x700080, 8, kRegRead, 0x1122334455667788ull, nullptr, "QSPI serial"},
    {0x710000, 4, kRegRW, 0, nullptr, "stored capability"},
    {0x710004, 4, kRegRead, 2048, nullptr, "max ROI width"},
    {0x710018, 4, kRegRead, 1000, nullptr, "link speed"},
    {0x71002c, 4, kRegRead, 64, nullptr, "min ROI width"},
    {0x710030, 4, kRegRead, 1, nullptr, "scale X"},
    {0x710034, 4, kRegRead, 1, nullptr, "scale Y"},
    {0x730000, 14, kRegWrite, 0, nullptr, "set date and time"},
    // acquisition
    {0x400018, 4, kRegRW, 1000, nullptr, "exposure"},
    {0x40001C, 4, kRegRW, 16, nullptr, "gain of sensor 1"},
    {0x400020, 4, kRegRW, 16, nullptr, "gain of sensor 2"},
    {0x710010, 4, kRegRead, 0, nullptr, "running frame rate"},
    {0x710014, 4, kRegRW, 5000, nullptr, "frame-rate limit"},
    {0x70000C, 8, kRegRead, 5000ull << 32 | 1, nullptr, "frame-rate range"},
    {0x710028, 8, kRegRead, 8000ull << 32 | 1, nullptr, "frame-rate range (extended)"},
    {0x520008, 8, kRegRead, 255ull << 32 | 0, nullptr, "parameter range 4"},
    // laser line, status information, strobe and lights (no light board:
    // every support register reads 0 until a test sets it)
    {0x100098, 4, kRegRW, 0, nullptr, "chip information enable"},
    {0x220000, 12, kRegRead, 0, nullptr, "chip information 1"},
    {0x220010, 12, kRegRead, 0, nullptr, "chip information 2"},
    {0x220020, 12, kRegRead, 0, nullptr, "chip information 3"},
    {0x220030, 12, kRegRead, 0, nullptr, "chip information 4"},
    {0x520004, 4, kRegRW, 0, nullptr, "laser light level"},
    {0x52000C, 4, kRegRW, 0, nullptr, "laser light may be turned off"},
    {0x520010, 4, kRegRW, 0, nullptr, "laser light level may change"},
    {0x520014, 4, kRegRW, 1, nullptr, "laser light on"},
    {0x521000, 4, kRegRead, 0, nullptr, "strobe supported by the logic"},
    {0x521004, 4, kRegRW, 0, nullptr, "strobe device installed"},
    {0x521008, 4, kRegRead, 0, nullptr, "strobe supported"},
    {0x52100C, 4, kRegRW, 0, nullptr, "strobe laser on"},
    {0x521010, 4, kRegRW, 0, nullptr, "strobe enabled"},
    {0x521014, 4, kRegRW, 0, nullptr, "strobe time"},
    {0x521018, 4, kRegRW, 0, nullptr, "strobe time offset"},
    {0x52101C, 4, kRegRead, 0, nullptr, "PWM supported by the logic"},
    {0x521020, 4, kRegRW, 0, nullptr, "PWM device installed"},
    {0x521024, 4, kRegRead, 0, nullptr, "PWM control supported"},
    {0x521028, 4, kRegRW, 0, nullptr, "PWM frequency"},
    {0x52102C, 4, kRegRW, 0, nullptr, "PWM ratio"},
    {0x521030, 4, kRegRead, 0, nullptr, "external light supported by the logic"},
    {0x521034, 4, kRegRW, 0, nullptr, "external light device installed"},
    {0x521038, 4, kRegRead, 0, nullptr, "external light supported"},
    {0x52103C, 4, kRegRW, 0, nullptr, "external light on"},
    {0x100240, 4, kRegRW, 0, nullptr, "external light automatic control"},
    {0x100244, 4, kRegRW, 0, nullptr, "external light automatic wait time"},
    {0x521050, 4, kRegRead, 0, nullptr, "channel 3 supported by the logic"},
    {0x521054, 4, kRegRW, 0, nullptr, "channel 3 device installed"},
    {0x521058, 4, kRegRead, 0, nullptr, "channel 3 supported"},
    {0x52105C, 4, kRegRW, 0, nullptr, "channel 3 enabled"},
    {0x521060, 4, kRegRW, 1000, nullptr, "channel 3 frequency"},
    {0x521064, 4, kRegRW, 0, nullptr, "channel 3 ratio"},
    // switches and modes
    {0x220040, 4, kRegRead, 0, nullptr, "only result"},
    {0x1000A0, 4, kRegRW, 0, nullptr, "low-power mode"},
    {0x1000A4, 8, kRegRW, 0, nullptr, "low-power duration"},
    {0x100210, 4, kRegRW, 0, nullptr, "low-power level"},
    {0x100054, 4, kRegRW, 0, nullptr, "gauss mode and denoise", 8},
    {0x400128, 4, kRegRW, 0, nullptr, "swap left and right sensor"},
    {0x400132, 4, kRegRW, 0, nullptr, "vertical flip"},
    {0x100028, 4, kRegRW, 0, nullptr, "accelerator"},
    {0x100020, 4, kRegRW, 0, nullptr, "dynamic ROI"},
    {0x100100, 4, kRegRW, 0, nullptr, "post frame number"},
    {0x100104, 4, kRegRW, 0, nullptr, "fine tune"},
    {0x100114, 4, kRegRW, 0, nullptr, "colour search range"},
    {0x100118, 4, kRegRW, 0, nullptr, "RGBD offset distance"},
    {0x1000AC, 4, kRegRW, 0, nullptr, "output laser line"},
    {0x1000B0, 4, kRegRW, 0, nullptr, "output coal data"},
    {0x1000DC, 4, kRegRW, 0, nullptr, "grey-value source"},
    {0x1000E0, 12, kRegRead, 0, nullptr, "encoder status"},
    {0x3000D8, 4, kRegRW, 0, nullptr, "rotate map"},
    // trigger
    {0x400120, 4, kRegRW, 0, nullptr, "trigger delay"},
    {0x400124, 4, kRegRW, 0, nullptr, "trigger delay kind 9"},
    {0x100050, 4, kRegRW, 0, nullptr, "trigger polarity"},
    {0x100064, 4, kRegRW, 1, nullptr, "trigger divider"},
    {0x100068, 4, kRegRW, 0, nullptr, "ignore external signal"},
    {0x10006C, 4, kRegRW, 0, nullptr, "hardware enable"},
    {0x100070, 4, kRegRW, 0, nullptr, "soft enable"},
    {0x100074, 4, kRegRW, 0, nullptr, "swap trigger signal"},
    {0x1000D8, 4, kRegRW, 0, nullptr, "enable in-point signal"},
    // laser-algorithm calibration block and further algorithm registers
    {0x300100, 4, kRegRW, 0, nullptr, "use dynamic calibration parameters"},
    {0x300104, 40, kRegRW, 0, nullptr, "reference-plane calibration parameters"},
    {0x30012C, 4, kRegRW, 0, nullptr, "single-eye computation"},
    {0x300130, 16, kRegRW, 0, nullptr, "single-eye parameters"},
    {0x300404, 4, kRegRW, 0, nullptr, "use static calibration parameters"},
    {0x600140, 4, kRegRW, 0, nullptr, "3D smoothing"},
    {0x600144, 4, kRegRW, 0, nullptr, "dynamic calibration mode"},
    {0x60014C, 4, kRegRW, 0, nullptr, "preset profile"},
    {0x600150, 4, kRegRW, 0, nullptr, "static calibration mode"},
    {0x600154, 4, kRegRW, 0, nullptr, "custom plane flag"},
    {0x600158, 4, kRegRW, 0, nullptr, "automatic plane flag"},
    {0x60015C, 48, kRegRW, 0, nullptr, "calibration parameter record"},
    {0x600160, 4, kRegRW, 0, nullptr, "plane flag copy"},
    {0x700064, 4, kRegRead, 0, nullptr, "sensor-listed register count"},
    // debug registers
    {0x700048, 4, kRegRW, 0, nullptr, "ethernet send length"},
    {0x720000, 4, kRegRW, 0, nullptr, "swing log"},
    {0x500040, 4, kRegRW, 0, nullptr, "swing angle resolution"},
    {0x50002C, 12, kRegRead, 0, nullptr, "interrupt times"},
    {0x500030, 0, kRegWrite, 0, nullptr, "clear interrupt times"},
    {0x700068, 4, kRegRead, 1, nullptr, "RTC status"},
};

// The laser-algorithm table registers (one 32-bit register each).
const uint32_t kAlgoRegisters[] = {
    0x600004, 0x600008, 0x60000C, 0x600010, 0x600014, 0x600018, 0x60001C, 0x600020, 0x600024, 0x600028,
    0x60002C, 0x600030, 0x600034, 0x600038, 0x60003C, 0x600040, 0x600044, 0x600048, 0x60004C, 0x600050,
    0x600054, 0x600058, 0x60005C, 0x600064, 0x600068, 0x60006C, 0x600070, 0x600074, 0x600078, 0x60007C,
    0x600080, 0x600084, 0x60012C, 0x600130, 0x600060, 0x600134, 0x600138, 0x60013C,
};

// Fills the registers whose start values depend on the model's identity and configuration, then
// hooks up those that need code on a read or a write. It works on registers of the table, so the
// table has to be defined before it runs. The handlers keep references to the model and its
// register file and look values up at the time of the call.
void InstallRegisterBehaviour(SimModel& m) {
    RegisterFile& regs = m.Regs();
    const DeviceIdentity& id = m.Identity();
    // Kept as doubles so that halving loses nothing: a width of 2047 gives a centre of 1023.5,
    // where an integer division would give 1023.
    const double w = id.width, h = id.height;
    // Q matrix of a stereo pair: centre (w/2, h/2), focal length 2000, baseline 60.
    const Bytes q = Doubles({1, 0, 0, -w / 2, 0, 1, 0, -h / 2, 0, 0, 0, 2000, 0, 0, 1.0 / 60, 0});
    // Sixteen doubles, row by row, fill the 128 bytes of the register. For a disparity d the last
    // two rows give z = 2000 / (d / 60), so d = 240 yields z = 500.
    regs.Set(reg::QMatrix, q);
    regs.Set(0x300200, q);
    // The calibration matrix starts as the 4 x 4 identity, so that applying it leaves points where
    // they are.
    regs.Set(0x600088, Doubles({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
    const uint32_t iw = id.width, ih = id.height;
    // Whole image with zero offsets: six words for the 24-byte register here, and five for the
    // 20-byte old form below.
    regs.Set(0x400214, U32s({iw, ih, 0, 0, 0, 0}));
    regs.Set(0x400000, U32s({iw, ih, 0, 0, 0}));
    // Four windows of four words each, 64 bytes in all, in the order x start, x end, y start, y
    // end. This is the order in which roiFromWords below builds its windows; all four cover the
    // whole image at first.
    regs.Set(0x40006c, U32s({0, iw, 0, ih, 0, iw, 0, ih, 0, iw, 0, ih, 0, iw, 0, ih}));
    regs.Set(reg::FeatureData, BuildFeatureRecord(1, 0, 90));
    // Run time is an 8-byte double, not an integer; it stays at 3600 because no read handler is
    // attached to it here.
    regs.Set(0x700024, Doubles({3600.0}));
    regs.Set(0x100004, Bytes(id.serial, id.serial + 8));
    regs.Set(0x100030, Bytes(id.deviceId.begin(), id.deviceId.end()));
    const SimConfig& cfg = m.Config();
    regs.SetU32(reg::ProjectType, cfg.projectType);
    regs.SetU32(reg::DeltaStream, cfg.delta ? 1 : 0);
    // The register holds a whole number, so a rate of 59.94 is stored as 60. With a rate of zero
    // or below, the table's default of 1000 stays.
    if (cfg.rate > 0) regs.SetU32(reg::FrameRate, uint32_t(std::lround(cfg.rate)));

    // Values that follow the sensor's state.
    regs.OnRead(reg::Capability, [&m](Bytes& v) { StoreU32(v.data(), m.Capability()); });
    // Zero is refused as a frame rate. The size is tested before the load, so that a value under
    // four bytes is refused without being read. Only the first word counts: a capability word that
    // follows it in the 8-byte form is not looked at.
    regs.OnWrite(reg::FrameRate,
                 [](const Bytes& v) { return v.size() >= 4 && LoadU32(v.data()) ? 0 : kSimBadRequest; });
    // Setting the clock and reading it use two addresses: 0x730000 can only be written and
    // 0x700034 only be read. Copying the value across makes the time just set visible to the next
    // read. Both are 14 bytes wide, so the bytes go over unchanged.
    regs.OnWrite(0x730000, [&regs](const Bytes& v) {
        regs.Set(0x700034, v);
        return 0;
    });
    // The default comes from the position in kAlgoRegisters, not from the address: the first
    // register starts at 0, the second at 11 and the last of the 38 at 47. No two registers share
    // a default, so a read of the wrong one shows. Reordering the array changes the defaults;
    // 0x600060, for example, stands at index 34 and therefore starts at 44.
    for (size_t i = 0; i < sizeof(kAlgoRegisters) / sizeof(kAlgoRegisters[0]); ++i)
        regs.Define(RegisterDef{kAlgoRegisters[i], 4, kRegRW, i == 0 ? 0 : 10 + i, nullptr, "laser algorithm"});
    // Three different words, so that a client that mixes up their order gets a visibly wrong
    // result; the interrupt times below follow the same idea.
    regs.Set(0x1000E0, U32s({1, 2, 3}));
    regs.Set(0x50002C, U32s({11, 22, 33}));
    // Chip information: kind k reads {k + 0.25, 10 k + 0.5, 100 k + 0.75}.
    for (uint32_t k = 1; k <= 4; ++k) {
        // For k = 2 this is {2.25, 20.5, 200.75}. Quarters and halves of this size are exact in a
        // float, so a reader can compare them without a tolerance.
        const float v[3] = {k + 0.25f, 10.0f * k + 0.5f, 100.0f * k + 0.75f};
        // The blocks lie 0x10 apart, so k = 3 goes to 0x220020. The three floats are stored as
        // their raw 12 bytes, which is the width of these registers.
        regs.Set(0x220000 + 0x10 * (k - 1),
                 Bytes(reinterpret_cast<const uint8_t*>(v), reinterpret_cast<const uint8_t*>(v) + 12));
    }
    // Worked out on every read, so the running rate follows each change of the frame-rate register
    // and no second copy has to be kept in step.
    regs.OnRead(0x710010, [&regs](Bytes& v) { StoreU32(v.data(), regs.GetU32(reg::FrameRate)); });
    // The detect-ROI writes of sensor mode show up in the ROI block: sensor
    // windows first, then the same windows as calibration ROIs (no map here).
    auto roiFromWords = [&regs](uint32_t w, uint32_t h, uint32_t lt, uint32_t ll, uint32_t rl, uint32_t rt) {
        // Turns one size and two corners into start and end pairs. With w = 640, h = 480, lt =
        // 100, ll = 200, rl = 220 and rt = 104 the result is {200, 840, 100, 580, 220, 860, 104,
        // 584}. The ends are start plus size, so they lie one past the last column or row.
        const Bytes r = U32s({ll, ll + w, lt, lt + h, rl, rl + w, rt, rt + h});
        Bytes all = r;
        // The second half is copied from r and not from `all` itself, since a vector's insert must
        // not be given iterators into the same vector. The result is 16 words, 64 bytes.
        all.insert(all.end(), r.begin(), r.end());
        regs.Set(reg::ROIBlock, all);
        return 0;
    };
    // The lambda is captured by value because it is a local of this function and the handler runs
    // long after the function has returned. Six words are read, so the value must hold 24 bytes:
    // width, height, then lt, ll, rl and rt.
    regs.OnWrite(reg::ROIExtended, [roiFromWords](const Bytes& v) {
        return roiFromWords(LoadU32(&v[0]), LoadU32(&v[4]), LoadU32(&v[8]), LoadU32(&v[12]), LoadU32(&v[16]),
                            LoadU32(&v[20]));
    });
    // The basic form carries five words and has only one top. The word at offset 8 therefore
    // serves both windows: {640, 480, 100, 200, 220} puts the left and the right window on rows
    // 100 to 580.
    regs.OnWrite(reg::ROIBasic, [roiFromWords](const Bytes& v) {
        return roiFromWords(LoadU32(&v[0]), LoadU32(&v[4]), LoadU32(&v[8]), LoadU32(&v[12]), LoadU32(&v[16]),
                            LoadU32(&v[8]));
    });
    // Gauss mode is written as {second, first} (8 bytes) and read back as one
    // word: first in bits 0 and 2, second in bits 1 and 3. Denoise writes the
    // word itself (4 bytes).
    regs.OnWrite(reg::GaussDenoise, [&regs](const Bytes& w) {
        // The length tells the two uses of this address apart. Only the 8-byte gauss form has to
        // be folded into one word; for a 4-byte denoise write there is nothing to convert.
        if (w.size() == 8) {
            // The second flag comes first in the payload. Taking the words in natural order would
            // swap the two bit pairs.
            const uint32_t second = LoadU32(&w[0]), first = LoadU32(&w[4]);
            // Any nonzero word counts as on. First alone gives 0x5, second alone 0xA, both 0xF and
            // neither 0.
            regs.SetU32(reg::GaussDenoise, (first ? 0x5u : 0u) | (second ? 0xAu : 0u));
        }
        return 0;
    });
    // The identity keeps its own copy of the serial number, so a write must reach it too;
    // otherwise the register and the identity would disagree. Eight bytes are copied, the full
    // width of the register.
    regs.OnWrite(0x100004, [&m](const Bytes& v) {
        std::memcpy(m.Identity().serial, v.data(), 8);
        return 0;
    });
    // The identity holds this value as text. A name that fills all 16 bytes has no terminating
    // zero, so strnlen stops the search at 16; "ABC" followed by zeros becomes a text of three
    // characters.
    regs.OnWrite(0x100030, [&m](const Bytes& v) {
        m.Identity().deviceId.assign(reinterpret_cast<const char*>(v.data()),
                                     strnlen(reinterpret_cast<const char*>(v.data()), 16));
        return 0;
    });
}

// The sensor-listed registers of the model.
struct AutoRegState {
    // Start list, in force until SetAutoRegisters replaces it. The third field is a raw 32-bit
    // pattern whatever the type says, so a float has to be entered by its bits.
    std::vector<AutoReg> regs = {{"AutoGainK", 2, 0x3FC00000u /* 1.5f */}, {"AutoWinLen", 1, 7}, {"AutoMode", 1, 0}};
};

// Lays the current list out as registers, entry j at AutoRegValues + 4 x j. It may be called again
// after each change of the list, because it first takes the old run away.
void DefineAutoRegisters(SimModel& m) {
    RegisterFile& regs = m.Regs();
    const auto& list = m.State<AutoRegState>().regs;
    // Removes the run up to the first gap. When a list of three shrinks to one, the registers at
    // +4 and +8 would otherwise stay readable although the count no longer covers them. The walk
    // does not know the old length, so a register defined directly behind the run would be removed
    // with it.
    for (uint32_t a = reg::AutoRegValues; regs.Has(a); a += 4) regs.Remove(a);
    for (size_t j = 0; j < list.size(); ++j) {
        const uint32_t a = reg::AutoRegValues + 4 * uint32_t(j);
        // The list's value becomes the default, so values that a client has written since the last
        // call are replaced. The text here is the same for all entries; the name of an entry is
        // served by the indexed read of AutoRegName.
        regs.Define(RegisterDef{a, 4, kRegRW, list[j].value, nullptr, "sensor-listed register"});
    }
}

}  // namespace

// Order matters here: the table must exist before InstallRegisterBehaviour gives its registers
// values and handlers. After that the read and write commands are connected to the register file.
void InstallRegisterFeature(SimModel& m) {
    for (const RegisterDef& d : kRegisterTable) m.Regs().Define(d);
    InstallRegisterBehaviour(m);
    // {address} reads the register; {address, index} is a read with an argument.
    m.SetCommand(cmd::ReadRegister, [&m](const Request& f) -> Reply {
        // The payload length selects the form: 8 bytes are an address and an index, 4 bytes an
        // address alone. Any other length is refused, which also keeps the loads inside the
        // payload.
        if (f.payload.size() == 8) return m.IndexedReadOf(LoadU32(f.payload.data()), LoadU32(f.payload.data() + 4));
        if (f.payload.size() != 4) return {kSimBadRequest, {}};
        Reply r;
        r.result = m.Regs().Read(LoadU32(f.payload.data()), r.data);
        // A failed read answers with its result code alone, so that bytes left in the buffer are
        // not taken for a value.
        if (r.result != 0) r.data.clear();
        return r;
    });
    m.SetCommand(cmd::WriteRegister, [&m](const Request& f) -> Reply {
        // Without this test the length below would wrap round to a huge number. Exactly four bytes
        // are accepted: the value is then empty, as the registers of width 0 such as 0x100220
        // (reset encoder) expect.
        if (f.payload.size() < 4) return {kSimBadRequest, {}};
        return {m.Regs().Write(LoadU32(f.payload.data()), f.payload.data() + 4, f.payload.size() - 4), {}};
    });
}

// Lets a client discover the listed registers: it reads the count, asks for name and type with
// each index from 0 to count - 1, and then uses the register at AutoRegValues + 4 x index. Each
// handler fetches the list anew, so a list replaced later is seen at once.
void InstallAutoRegisterFeature(SimModel& m) {
    DefineAutoRegisters(m);
    m.Regs().OnRead(reg::AutoRegCount,
                    [&m](Bytes& v) { StoreU32(v.data(), uint32_t(m.State<AutoRegState>().regs.size())); });
    m.SetIndexedRead(reg::AutoRegName, [&m](uint32_t index) -> Reply {
        const auto& list = m.State<AutoRegState>().regs;
        // The index comes from the client. With three entries 0 to 2 are valid, and 3 is refused
        // like any larger one.
        if (index >= list.size()) return {kSimBadRequest, {}};
        return TextReply(list[index].name);
    });
    m.SetIndexedRead(reg::AutoRegType, [&m](uint32_t index) -> Reply {
        const auto& list = m.State<AutoRegState>().regs;
        if (index >= list.size()) return {kSimBadRequest, {}};
        return {0, U32s({list[index].type})};
    });
}

// List and registers change under one lock, so that others who take the lock never find the new
// names beside the old values. The list has to be stored first, since DefineAutoRegisters reads it
// from the state. An empty list leaves a count of 0.
void SimSensor::SetAutoRegisters(const std::vector<AutoReg>& regs) {
    auto lk = m_model->Lock();
    m_model->State<AutoRegState>().regs = regs;
    DefineAutoRegisters(*m_model);
}

}  // namespace qxsim
