// The sensor's calibration: the stereo maps that rectify its two images
// (command 204 and the map areas of its storage), the calibration index, the
// calibration-interface registers, and the common functions of command 207.
//
// With SimConfig::calibMap the sensor leaves the factory calibrated: its map
// scale registers read kCalibMapScale, both maps (W x H entries of two
// int32, W = width / scale, H = height / scale, stored column by column:
// entry i * H + j for grid column i and row j) lie in the map areas (by
// address and by file id), and the calibration index says a map was
// written. The maps are those of its scene: calibration pixel (x, y) sits at
// sensor pixel (x + kCalibLeftShift, y + kCalibShiftY) of the left image and
// (x + kCalibRightShift, y + kCalibShiftY) of the right one, clamped to the
// sensor. Without it the map areas are erased flash and command 204 answers
// kSimNoMapData.
//
// Command 204 {1, which}: which 1 and 2 answer the first and second map
// from storage (exactly W x H x 8 bytes); 3, the colour map, is not offered.
// Command 207 {sub, ...}: 0 answers the common-function flags {flags, 0};
// 1 and 2 {left, right} answer the colour window of a detect window pair
// (this sensor's colour window is the left window); 3 {window} answers it
// unchanged.
//
// A calibrated sensor with a colour camera (capability 0x2) also holds its
// colour map (colour area 0xC000000 and file id 5): kColourMapWidth x
// kColourMapHeight entries {uint16 x, uint16 y}, column by column, each
// naming its own pixel (the colour image needs no correction).
#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "sim/QxSimFeatures.h"
#include "sim/QxSimModel.h"
#include "sim/QxSimSensor.h"

namespace qxsim {

namespace {

constexpr uint32_t kScaleX = 0x710030, kScaleY = 0x710034;

struct CalibState {
    uint32_t commonFlags = 0;
};

uint32_t Scale(const SimModel& m, uint32_t address) {
    const uint32_t s = m.Regs().GetU32(address, 1);
    return s ? s : 1;
}

uint64_t MapAddress(const SimModel& m, bool first) {
    if (m.Regs().GetU32(reg::ProjectType) == 3) return first ? 0x6000000 : 0x8000000;
    return first ? 0x1000000 : 0x3000000;
}

uint32_t MapFileId(const SimModel& m, bool first) {
    if (m.Regs().GetU32(reg::ProjectType) == 3) return first ? 8 : 9;
    return first ? 1 : 2;
}

// The framed calibration index {"QXDB", 8, 1, index, "QXDE", zeros}.
Bytes IndexRecord(uint32_t index) {
    Bytes b(512, 0);
    std::memcpy(&b[0], "QXDB", 4);
    StoreU32(&b[4], 8);
    StoreU32(&b[8], 1);
    StoreU32(&b[12], index);
    std::memcpy(&b[16], "QXDE", 4);
    return b;
}

void InstallSceneMaps(SimModel& m) {
    m.Regs().SetU32(kScaleX, kCalibMapScale);
    m.Regs().SetU32(kScaleY, kCalibMapScale);
    const uint32_t w = m.Identity().width, h = m.Identity().height;
    for (bool first : {true, false}) {
        const Bytes map = BuildSceneMap(w, h, kCalibMapScale, kCalibMapScale, first);
        m.Flash().Write(MapAddress(m, first), map.data(), map.size());
        m.Flash().Write(FileIdAddress(MapFileId(m, first), 0), map.data(), map.size());
    }
    const Bytes index = IndexRecord(1);
    m.Flash().Write(AreaAddress(0x1FEFFFFF), index.data(), index.size());
    if (m.Capability() & 0x2) {
        const Bytes colour = BuildIdentityColourMap(kColourMapWidth, kColourMapHeight);
        m.Flash().Write(0xC000000, colour.data(), colour.size());
        m.Flash().Write(FileIdAddress(5, 0), colour.data(), colour.size());
    }
}

Reply OnMapData(SimModel& m, const Request& f) {
    if (f.payload.size() != 8 || LoadU32(&f.payload[0]) != 1) return {kSimBadRequest, {}};
    const uint32_t which = LoadU32(&f.payload[4]);
    if (which != 1 && which != 2) return {kSimUnsupported, {}};
    if (!m.Config().calibMap) return {kSimNoMapData, {}};
    const uint64_t n = uint64_t(m.Identity().width / Scale(m, kScaleX)) * (m.Identity().height / Scale(m, kScaleY)) * 8;
    Reply r;
    r.data.resize(size_t(n));
    m.Flash().Read(MapAddress(m, which == 1), r.data.data(), r.data.size());
    return r;
}

Reply OnCommonFunction(SimModel& m, const Request& f) {
    const Bytes& p = f.payload;
    if (p.size() < 4) return {kSimBadRequest, {}};
    switch (LoadU32(&p[0])) {
        case 0:
            if (p.size() != 4) return {kSimBadRequest, {}};
            return {0, U32s({m.State<CalibState>().commonFlags, 0})};
        case 1:
        case 2:
            if (p.size() != 36) return {kSimBadRequest, {}};
            return {0, Bytes(p.begin() + 4, p.begin() + 20)};
        case 3:
            if (p.size() != 20) return {kSimBadRequest, {}};
            return {0, Bytes(p.begin() + 4, p.end())};
        default:
            return {kSimUnsupported, {}};
    }
}

const RegisterDef kCalibRegisters[] = {
    {0x700050, 8, kRegRead, 0x0101010101010101ull, nullptr, "sparse map register, set 1"},
    {0x700054, 8, kRegRead, 0x0202020202020202ull, nullptr, "sparse map register, set 0"},
    {0x3000C8, 4, kRegRW, 0, nullptr, "left-right offset"},
    {0x3000CC, 4, kRegRW, 0, nullptr, "top-bottom offset"},
    {0x3000D0, 4, kRegRW, 0, nullptr, "left-right offset on"},
    {0x3000D4, 4, kRegRW, 0, nullptr, "top-bottom offset on"},
    {0x400144, 4, kRegRW, 0, nullptr, "reverse channel"},
    {0x300350, 4, kRegRead, 0, nullptr, "single-eye camera"},
    {0x300354, 4, kRegRW, 0, nullptr, "single-eye sensor switch"},
    {0x1000F4, 4, kRegRW, 0, nullptr, "strobe trigger output on"},
    {0x710008, 4, kRegRead, 0, nullptr, "output width"},
    {0x71000C, 4, kRegRead, 0, nullptr, "output height"},
};

}  // namespace

Bytes BuildSceneMap(uint32_t width, uint32_t height, uint32_t scaleX, uint32_t scaleY, bool first) {
    scaleX = scaleX ? scaleX : 1;
    scaleY = scaleY ? scaleY : 1;
    const uint32_t W = width / scaleX, H = height / scaleY;
    const int64_t shiftX = first ? kCalibLeftShift : kCalibRightShift;
    Bytes map(size_t(W) * H * 8);
    for (uint32_t i = 0; i < W; ++i)
        for (uint32_t j = 0; j < H; ++j) {
            const int64_t x = std::clamp<int64_t>(int64_t(i) * scaleX + shiftX, 0, int64_t(width) - 1);
            const int64_t y = std::clamp<int64_t>(int64_t(j) * scaleY + kCalibShiftY, 0, int64_t(height) - 1);
            uint8_t* e = &map[(size_t(i) * H + j) * 8];
            StoreU32(e, uint32_t(x));
            StoreU32(e + 4, uint32_t(y));
        }
    return map;
}

Bytes BuildIdentityColourMap(uint32_t width, uint32_t height) {
    Bytes map(size_t(width) * height * 4);
    for (uint32_t u = 0; u < width; ++u)
        for (uint32_t v = 0; v < height; ++v) {
            uint8_t* e = &map[(size_t(u) * height + v) * 4];
            StoreU16(e, uint16_t(u));
            StoreU16(e + 2, uint16_t(v));
        }
    return map;
}

void InstallCalibFeature(SimModel& m) {
    for (const RegisterDef& d : kCalibRegisters) m.Regs().Define(d);
    m.Regs().SetU32(0x710008, m.Identity().width);
    m.Regs().SetU32(0x71000C, m.Identity().height);
    if (m.Config().calibMap) InstallSceneMaps(m);
    m.SetCommand(cmd::GetMapData, [&m](const Request& f) { return OnMapData(m, f); });
    m.SetCommand(cmd::CommonFunction, [&m](const Request& f) { return OnCommonFunction(m, f); });
}

// A line's points lie across the belt at y = (c - width / 2) / 8 for the
// calibration column c of each image column the sensor measures: the
// columns of the left calibration window (0x40006C, third rectangle) while
// the calibration ROI is on (0x100090), else those of the left sensor window
// (0x400214 {width, height, top, left x, ...}), calibration column = sensor
// column - kCalibLeftShift on a calibrated sensor.
std::vector<float> CalibLinePositions(SimModel& m) {
    std::vector<float> ys;
    if (!m.Config().roiPoints) return ys;
    const int64_t width = m.Identity().width;
    int64_t first = 0, count = 0, shift = 0;
    if (m.Regs().GetU32(0x100090) != 0) {
        const std::optional<Bytes> block = m.Regs().Get(reg::ROIBlock);
        if (!block || block->size() < 48) return ys;
        first = int32_t(LoadU32(&(*block)[32]));
        count = int64_t(int32_t(LoadU32(&(*block)[36]))) - first;
    } else {
        count = m.Regs().GetU32(reg::ROIExtended);
        const std::optional<Bytes> rec = m.Regs().Get(reg::ROIExtended);
        if (!rec || rec->size() < 16) return ys;
        first = LoadU32(&(*rec)[12]);
        shift = m.Config().calibMap ? kCalibLeftShift : 0;
    }
    if (first < 0 || count <= 0 || first + count > width) return ys;
    ys.resize(size_t(count));
    for (int64_t i = 0; i < count; ++i) ys[size_t(i)] = float(double(first + i - shift - width / 2) / 8.0);
    return ys;
}

void SimSensor::SetCommonFunctionFlags(uint32_t flags) {
    auto lk = m_model->Lock();
    m_model->State<CalibState>().commonFlags = flags;
}

}  // namespace qxsim
