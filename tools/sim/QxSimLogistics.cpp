// The parcel (logistics) and divided-rebar programs of the simulated sensor.
//
// Special command 100 ({u32 id, argument}): a sensor of project type 2 answers
// the logistics ids, any other sensor with capability bit 0x80 the
// divided-rebar ids;
// other sensors and unknown ids go on to the earlier handler. A set must carry
// exactly its argument's bytes (else kSimBadRequest); a query answers the
// stored bytes (zeros until set; the divided-rebar run mode starts at 1).
// Logistics id 1 calibrates the belt: the result (query 22) is
// {1.0, 0.0, identity matrix, base plane height kSimBeltZ}; 3 clears it; 33
// replaces the matrix; 40 writes the turned matrix and both leading values;
// 41 switches object points to floats; 11 (run signal) is refused unless the
// run mode (9) is 1.
//
// The programs' pushes are made here and sent by whoever drives the sensor
// (tests, qxlv-sim): a parcel's laser lines (command 15, 40-byte 3D header;
// part index and finish bit by frame-id mode), its object results (kind 2),
// object maps (kind 3), raw logistics lines (kind 4; a parcel's pass, or the
// belt scene a sensor that leaves the cutting to the host sends) and
// divided-rebar frames (kind 6, last line flagged).
#include <algorithm>
#include <cmath>
#include <cstring>

#include "sim/QxSimFeatures.h"
#include "sim/QxSimModel.h"

namespace qxsim {
namespace {

constexpr uint32_t kDivRebarCapability = 0x80;
constexpr uint32_t kLogisticsProject = 2;

struct Slot {
    uint32_t set, query, size;
};
// Logistics set/query pairs (0: none).
constexpr Slot kLogisticsSlots[] = {
    {4, 5, 8},   {7, 8, 8},   {9, 10, 4},  {12, 13, 8}, {14, 15, 8}, {16, 17, 8}, {18, 19, 8},
    {20, 21, 8}, {23, 24, 4}, {25, 26, 4}, {27, 28, 4}, {29, 30, 4}, {34, 35, 4}, {38, 39, 4},
    {42, 43, 4}, {0, 36, 4},  {6, 0, 8},   {41, 0, 4},  {11, 0, 4},
};
constexpr Slot kDivRebarSlots[] = {
    {1, 2, 4},   {3, 4, 4},   {5, 6, 4},   {7, 8, 4},   {9, 10, 4},  {11, 12, 4},
    {13, 14, 4}, {15, 16, 4}, {17, 18, 8}, {19, 20, 4}, {21, 22, 4},
};

struct LogisticsState {
    std::map<uint32_t, Bytes> values;  // by the id that stored them
    bool calibrated = false;
    Bytes calib = Bytes(kSimLogisticsCalibBytes, 0);
    uint32_t frames = 0;  // laser lines made so far
    uint32_t rawFrames = 0;
};

struct DivRebarState {
    std::map<uint32_t, Bytes> values = {{21, U32s({1})}};  // run mode 1 (time and speed)
    uint32_t frames = 0;
};

Bytes CalibRecord(double lead0, double lead1, const double* m, double base) {
    Bytes b(kSimLogisticsCalibBytes, 0);
    StoreF64(b.data(), lead0);
    StoreF64(b.data() + 8, lead1);
    for (int i = 0; i < 16; ++i) StoreF64(b.data() + 16 + 8 * i, m[i]);
    StoreF64(b.data() + 144, base);
    return b;
}

const Slot* Find(const Slot* begin, const Slot* end, uint32_t id, bool& isSet) {
    for (const Slot* s = begin; s != end; ++s) {
        if (s->set == id && id != 0) {
            isSet = true;
            return s;
        }
        if (s->query == id && id != 0) {
            isSet = false;
            return s;
        }
    }
    return nullptr;
}

// Stored value of a set id (zeros until set).
Bytes Value(const std::map<uint32_t, Bytes>& values, const Slot& s) {
    auto it = values.find(s.set);
    return it != values.end() ? it->second : Bytes(s.size, 0);
}

Reply OnSlots(std::map<uint32_t, Bytes>& values, const Slot* begin, const Slot* end, uint32_t id, const uint8_t* d,
              size_t n, bool& handled) {
    bool isSet = false;
    const Slot* s = Find(begin, end, id, isSet);
    handled = s != nullptr;
    if (!s) return {};
    if (!isSet) return {0, Value(values, *s)};
    if (n != s->size) return {kSimBadRequest, {}};
    values[s->set] = Bytes(d, d + n);
    return {};
}

Reply OnLogistics(SimModel& m, uint32_t id, const uint8_t* d, size_t n, const RequestHandler& next, const Request& f) {
    LogisticsState& s = m.State<LogisticsState>();
    switch (id) {
        case 1: {
            if (n != 0) return {kSimBadRequest, {}};
            const double identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
            s.calib = CalibRecord(1.0, 0.0, identity, kSimBeltZ);
            s.calibrated = true;
            return {};
        }
        case 2:
            return {0, U32s({s.calibrated ? 1u : 0u})};
        case 3:
            if (n != 0) return {kSimBadRequest, {}};
            s.calibrated = false;
            s.calib.assign(kSimLogisticsCalibBytes, 0);
            return {};
        case 22:
            return {0, s.calib};
        case 33:
            if (n != 128) return {kSimBadRequest, {}};
            std::memcpy(s.calib.data() + 16, d, 128);
            return {};
        case 40:
            if (n != 144) return {kSimBadRequest, {}};
            std::memcpy(s.calib.data() + 16, d, 128);
            std::memcpy(s.calib.data(), d + 128, 16);
            return {};
        case 11: {
            const Bytes mode = s.values.count(9) ? s.values[9] : Bytes(4, 0);
            if (LoadU32(mode.data()) != 1) return {kSimBadRequest, {}};
            break;
        }
        default:
            break;
    }
    bool handled = false;
    Reply r = OnSlots(s.values, std::begin(kLogisticsSlots), std::end(kLogisticsSlots), id, d, n, handled);
    if (handled) return r;
    return next ? next(f) : Reply{kSimUnsupported, {}};
}

Reply OnSpecialCommand(SimModel& m, const Request& f, const RequestHandler& next) {
    const Bytes& p = f.payload;
    // A parcel sensor that leaves the cutting to the host also carries bit
    // 0x80 (its device capability then shows 0x20): the parcel program wins.
    const bool logistics = m.RegisterU32(reg::ProjectType) == kLogisticsProject;
    const bool rebar = !logistics && (m.Capability() & kDivRebarCapability) != 0;
    if ((!rebar && !logistics) || p.size() < 4) return next ? next(f) : Reply{kSimUnsupported, {}};
    const uint32_t id = LoadU32(p.data());
    const uint8_t* d = p.data() + 4;
    const size_t n = p.size() - 4;
    if (logistics) return OnLogistics(m, id, d, n, next, f);
    bool handled = false;
    Reply r = OnSlots(m.State<DivRebarState>().values, std::begin(kDivRebarSlots), std::end(kDivRebarSlots), id, d, n,
                      handled);
    if (handled) return r;
    return next ? next(f) : Reply{kSimUnsupported, {}};
}

// The points of one line across the belt (y from -96 to +96 mm) with the
// parcel's top where it lies under the line.
std::vector<Point> ParcelLine(const SimParcel* parcel, uint32_t points) {
    std::vector<Point> line(points);
    for (uint32_t i = 0; i < points; ++i) {
        Point& p = line[i];
        p.y = points > 1 ? -96.0f + 192.0f * float(i) / float(points - 1) : 0.0f;
        p.z = kSimBeltZ;
        if (parcel && std::fabs(p.y - parcel->yCenter) <= parcel->width / 2) p.z = kSimBeltZ - parcel->height;
    }
    return line;
}

// Word 0 and the encoder word of a line by frame-id mode.
void LineWords(uint32_t mode, uint32_t frame, uint32_t part, bool finish, uint32_t& word0, uint16_t& encoder,
               bool& last) {
    if (mode < 2) {
        word0 = mode == 0 ? frame : (frame & 0xFFFF);
        encoder = uint16_t(part);
    } else {
        word0 = (frame & 0xFFFF) | (part << 16);
        encoder = uint16_t(frame);
    }
    last = finish;
}

// Word 0 and word 2 of a raw logistics line by frame-id mode (has-object only
// in modes 2 and up).
void RawLineWords(uint32_t mode, uint32_t frame, uint32_t part, bool last, bool object, uint32_t& word0,
                  uint32_t& word2) {
    if (mode < 2) {
        word0 = mode == 0 ? frame : (frame & 0xFFFF);
        word2 = part | (last ? 0x10000u : 0u);
    } else {
        word0 = (frame & 0xFFFF) | (part << 16);
        word2 = (frame & 0xFFFF) | (last ? 0x10000u : 0u) | (object ? 0x1000000u : 0u);
    }
}

// 1 ms from line to line at the sensor's tick of 5 ns.
constexpr uint32_t kTicksPerLine = 200000;

}  // namespace

std::vector<SimPoint3> SimParcelCorners(const SimParcel& p) {
    const double c = std::cos(p.angleDeg * 3.14159265358979 / 180.0),
                 s = std::sin(p.angleDeg * 3.14159265358979 / 180.0);
    std::vector<SimPoint3> out;
    for (int k = 0; k < 8; ++k) {
        const double lx = (k & 1) ? p.length : 0.0;
        const double ly = ((k & 2) ? 0.5 : -0.5) * p.width;
        const double z = (k & 4) ? kSimBeltZ - p.height : kSimBeltZ;
        out.push_back({p.xStart + lx * c - ly * s, p.yCenter + lx * s + ly * c, z});
    }
    return out;
}

std::vector<SimPoint3> SimParcelPoints(const SimParcel& p) {
    // The top face's outline, 8 points a side, turned by the parcel's angle.
    const double c = std::cos(p.angleDeg * 3.14159265358979 / 180.0),
                 s = std::sin(p.angleDeg * 3.14159265358979 / 180.0);
    std::vector<SimPoint3> out;
    const double z = kSimBeltZ - p.height;
    auto put = [&](double lx, double ly) {
        out.push_back({p.xStart + lx * c - ly * s, p.yCenter + lx * s + ly * c, z});
    };
    for (int i = 0; i < 8; ++i) {
        const double t = i / 8.0;
        put(t * p.length, -p.width / 2);
        put(p.length, -p.width / 2 + t * p.width);
        put(p.length - t * p.length, p.width / 2);
        put(0.0, p.width / 2 - t * p.width);
    }
    return out;
}

Bytes BuildLogisticsResultPayload(uint32_t part, const std::vector<SimParcel>& parcels, bool floatPoints) {
    Bytes b = U32s({2, part, uint32_t(parcels.size())});
    for (size_t i = 0; i < parcels.size(); ++i) {
        const std::vector<SimPoint3> corners = SimParcelCorners(parcels[i]);
        const std::vector<SimPoint3> pts = SimParcelPoints(parcels[i]);
        for (uint32_t w : {part, uint32_t(i), uint32_t(pts.size()), 0x4C4F4749u}) AppendU32(b, w);
        for (const SimPoint3& q : corners) {
            const size_t at = b.size();
            b.resize(at + 24);
            StoreF64(&b[at], q.x);
            StoreF64(&b[at + 8], q.y);
            StoreF64(&b[at + 16], q.z);
        }
        AppendU32(b, uint32_t(pts.size()));
        for (const SimPoint3& q : pts) {
            const size_t at = b.size();
            b.resize(at + 16, 0);
            for (int k = 0; k < 3; ++k) {
                const double v = k == 0 ? q.x : k == 1 ? q.y : q.z;
                if (floatPoints)
                    StoreF32(&b[at + 4 * k], float(v));
                else
                    StoreU32(&b[at + 4 * k], uint32_t(int32_t(std::lround(v))));
            }
        }
    }
    return b;
}

Bytes BuildLogisticsObjInfoPayload(uint32_t part, const std::vector<uint32_t>& entries) {
    Bytes b(4 + 4 * 1024, 0);
    StoreU32(b.data(), 3);
    for (size_t i = 0; i < entries.size() && i < 1024; ++i) StoreU32(&b[4 + 4 * i], entries[i]);
    StoreU16(&b[4], uint16_t(part));
    return b;
}

Bytes BuildLogisticsDataPayload(uint32_t word0, uint32_t word2, uint32_t timeStamp, const std::vector<Point>& pts,
                                const std::vector<uint16_t>& flags) {
    constexpr uint32_t g = 132, data = 256 - 4;  // points behind the 256-byte head (from the kind word + 4)
    Bytes b(data + 16 * pts.size(), 0);
    StoreU32(b.data(), 4);
    StoreU32(b.data() + 12, data - g);
    StoreU32(b.data() + g, word0);
    StoreU32(b.data() + g + 4, 4);
    StoreU32(b.data() + g + 8, word2);
    StoreU32(b.data() + g + 12, timeStamp);
    StoreU16(b.data() + g + 28, uint16_t(pts.size()));
    for (size_t i = 0; i < pts.size(); ++i) {
        uint8_t* r = &b[data + 16 * i];
        StoreU32(r, uint32_t(int32_t(std::lround(pts[i].x * 1024.0))));
        StoreU32(r + 4, uint32_t(int32_t(std::lround(pts[i].y * 1024.0))));
        StoreU32(r + 8, uint32_t(int32_t(std::lround(pts[i].z * 1024.0))));
        StoreU16(r + 12, i < flags.size() ? flags[i] : 0);
    }
    return b;
}

std::vector<SimPush> SimLogisticsPart(SimModel& m, const SimParcel& parcel, uint32_t part, uint32_t lines,
                                      bool withResult) {
    auto lk = m.Lock();
    LogisticsState& s = m.State<LogisticsState>();
    const uint32_t mode = m.RegisterU32(reg::FrameIdMode);
    const bool floats = s.values.count(41) && LoadU32(s.values[41].data()) == 1;
    std::vector<SimPush> out;
    for (uint32_t i = 0; i < lines; ++i) {
        LaserFrameSpec spec;
        spec.header40 = true;
        const uint32_t frame = s.frames++;
        LineWords(mode, frame, part, i + 1 == lines, spec.frameWord, spec.encoder, spec.lastLine);
        spec.timeStamp = frame * 1000;
        spec.points = ParcelLine(&parcel, m.Config().points);
        out.push_back({cmd::LaserData, BuildLaserFrame(spec)});
    }
    if (withResult) out.push_back({cmd::PushData, BuildLogisticsResultPayload(part, {parcel}, floats)});
    return out;
}

std::vector<SimPush> SimLogisticsRawPart(SimModel& m, const SimParcel& parcel, uint32_t part, uint32_t lines) {
    auto lk = m.Lock();
    LogisticsState& s = m.State<LogisticsState>();
    const uint32_t mode = m.RegisterU32(reg::FrameIdMode);
    std::vector<SimPush> out;
    for (uint32_t i = 0; i < lines; ++i) {
        const uint32_t frame = s.rawFrames++;
        uint32_t word0 = 0, word2 = 0;
        RawLineWords(mode, frame, part, i + 1 == lines, true, word0, word2);
        std::vector<Point> pts = ParcelLine(&parcel, m.Config().points);
        std::vector<uint16_t> flags(pts.size());
        for (size_t k = 0; k < flags.size(); ++k) flags[k] = uint16_t(k);
        out.push_back({cmd::PushData, BuildLogisticsDataPayload(word0, word2, frame * 1000, pts, flags)});
    }
    out.push_back({cmd::PushData, BuildLogisticsObjInfoPayload(part, {part, 1, 2, 3})});
    return out;
}

std::vector<SimPush> SimLogisticsRawBelt(SimModel& m, const std::vector<SimParcel>& parcels, float pitch,
                                         uint32_t lines) {
    auto lk = m.Lock();
    LogisticsState& s = m.State<LogisticsState>();
    const uint32_t mode = m.RegisterU32(reg::FrameIdMode);
    std::vector<SimPush> out;
    for (uint32_t i = 0; i < lines; ++i) {
        const uint32_t frame = s.rawFrames++;
        const float x = float(i) * pitch;
        std::vector<Point> pts = ParcelLine(nullptr, m.Config().points);
        for (const SimParcel& p : parcels) {
            if (x < p.xStart || x > p.xStart + p.length) continue;
            for (Point& q : pts)
                if (std::fabs(q.y - p.yCenter) <= p.width / 2) q.z = std::min(q.z, kSimBeltZ - p.height);
        }
        uint32_t word0 = 0, word2 = 0;
        RawLineWords(mode, frame, 0, false, false, word0, word2);
        out.push_back({cmd::PushData, BuildLogisticsDataPayload(word0, word2, frame * kTicksPerLine, pts, {})});
    }
    return out;
}

std::vector<SimPush> SimDivRebarBlock(SimModel& m, uint32_t lines) {
    auto lk = m.Lock();
    DivRebarState& s = m.State<DivRebarState>();
    std::vector<SimPush> out;
    for (uint32_t i = 0; i < lines; ++i) {
        LaserFrameSpec spec;
        const uint32_t frame = s.frames++;
        spec.frameWord = frame;
        spec.encoder = uint16_t(frame * 2);
        spec.lastLine = i + 1 == lines;
        spec.timeStamp = frame * 1000;
        // A bar 30 wide across the middle of the line, 8 high, over the belt.
        const SimParcel bar{1.0f, 30.0f, 8.0f, 0.0f, 0.0f, 0.0f};
        spec.points = ParcelLine(&bar, m.Config().points);
        // The push-type word goes first and moves the offset table to byte 4;
        // the 3D header stays where the head puts it.
        const Bytes plain = BuildLaserFrame(spec);
        Bytes payload = plain;
        StoreU32(payload.data(), 6);
        std::memcpy(payload.data() + 4, plain.data(), 16);
        out.push_back({cmd::PushData, std::move(payload)});
    }
    return out;
}

Bytes SimLogisticsValue(SimModel& m, uint32_t id) {
    auto lk = m.Lock();
    if (id == 22) return m.State<LogisticsState>().calib;
    auto& v = m.State<LogisticsState>().values;
    return v.count(id) ? v[id] : Bytes{};
}

Bytes SimDivRebarValue(SimModel& m, uint32_t id) {
    auto lk = m.Lock();
    auto& v = m.State<DivRebarState>().values;
    return v.count(id) ? v[id] : Bytes{};
}

void DrawSimCodeLabel(Bytes& pixels, uint32_t width, uint32_t height, uint32_t x, uint32_t y, const std::string& text) {
    Bytes label(kSimCodeLabelMagic, kSimCodeLabelMagic + 4);
    label.push_back(uint8_t(std::min<size_t>(text.size(), 255)));
    label.insert(label.end(), text.begin(), text.begin() + label.back());
    if (y >= height || uint64_t(width) * height > pixels.size()) return;
    for (size_t i = 0; i < label.size() && x + i < width; ++i) pixels[size_t(y) * width + x + i] = label[i];
}

void InstallLogisticsFeature(SimModel& m) {
    const RequestHandler special = m.CommandHandlerOf(100);
    m.SetCommand(100, [&m, special](const Request& f) { return OnSpecialCommand(m, f, special); });
    m.AddResetHook([&m] {
        m.State<LogisticsState>() = LogisticsState{};
        m.State<DivRebarState>() = DivRebarState{};
    });
}

}  // namespace qxsim
