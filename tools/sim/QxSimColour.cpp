// The colour camera of the simulated sensor: its registers, the colour and
// stereo image settings, the colour images it pushes and the computations
// it answers (see QxSimColour.h).
#include "sim/QxSimColour.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>

#include "sim/QxSimFeatures.h"
#include "sim/QxSimModel.h"

namespace qxsim {

namespace {

constexpr uint16_t kColourWidth = 640, kColourHeight = 480;

// Colour camera and colour image settings: address, read width, access,
// default, name (and the longer write).
const RegisterDef kColourRegisters[] = {
    {0x40002C, 4, kRegRW, 256, nullptr, "colour red gain (x 256)"},
    {0x400030, 4, kRegRW, 256, nullptr, "colour green gain (x 256)"},
    {0x400034, 4, kRegRW, 256, nullptr, "colour blue gain (x 256)"},
    {0x400038, 4, kRegRW, 0, nullptr, "colour white balance"},
    {0x40003C, 16, kRegRW, 0, nullptr, "colour ROI", 32},
    {0x40004C, 4, kRegRW, 30, nullptr, "colour frame rate"},
    {0x400050, 4, kRegRW, 10000, nullptr, "colour exposure"},
    {0x400054, 4, kRegRW, 1, nullptr, "colour gain"},
    {0x400058, 4, kRegRW, 0, nullptr, "colour trigger mode"},
    {0x40005C, 4, kRegRW, 1, nullptr, "colour trigger count"},
    {0x400064, 8, kRegRW, 0, nullptr, "colour snapshot delay"},
    {colour::Enable, 4, kRegRW, 0, nullptr, "colour camera on"},
    {0x4000C8, 4, kRegRW, 0, nullptr, "colour automatic exposure"},
    {0x4000CC, 4, kRegRW, 0x3F000000 /* 0.5f */, nullptr, "colour automatic exposure threshold"},
    {0x4000D0, 4, kRegRW, 1000, nullptr, "colour automatic exposure time-out"},
    {0x4000D4, 72, kRegRW, 0, nullptr, "colour correction matrix"},
    {0x40011C, 4, kRegWrite, 0, nullptr, "colour white-balance algorithm"},
    {colour::GrayMode, 4, kRegRW, 0, nullptr, "colour grey mode"},
    {colour::ImageType, 4, kRegRead, 4, nullptr, "colour image type"},
    {0x40015C, 4, kRegRW, 0, nullptr, "colour image rotated 180"},
    {0x400160, 4, kRegRW, 0, nullptr, "colour image rotation"},
    {colour::LRSensorType, 4, kRegRW, 0, nullptr, "left/right sensor type"},
    {0x40021C, 4, kRegRead, 1, nullptr, "left/right colour pixel code"},
    {0x400300, 4, kRegRW, 0, nullptr, "colour HDR on"},
    {0x400304, 4, kRegRW, 20000, nullptr, "colour HDR high exposure"},
    {0x400308, 4, kRegRW, 2000, nullptr, "colour HDR low exposure"},
    {colour::ColorSync, 4, kRegRW, 0, nullptr, "colour synchronisation"},
    {0x10011C, 24, kRegRW, 0, nullptr, "colour asynchronous parameters"},
    {0x10012C, 0, kRegRead, 0, nullptr, "colour exposure refresh"},
    {0x1000F8, 4, kRegRW, 0, nullptr, "3D colour image transfer"},
    {0x120008, 4096, kRegRW, 0, nullptr, "sensor colour map"},
    {0x120010, 4, kRegRW, 0, nullptr, "colour output channel"},
    {colour::Width, 4, kRegRead, kColourWidth, nullptr, "colour width"},
    {colour::Height, 4, kRegRead, kColourHeight, nullptr, "colour height"},
};

float F32(const Bytes& b, size_t i) {
    float v = 0;
    if (b.size() >= 4 * (i + 1)) std::memcpy(&v, &b[4 * i], 4);
    return v;
}
double F64(const Bytes& b, size_t i) {
    double v = 0;
    if (b.size() >= 8 * (i + 1)) std::memcpy(&v, &b[8 * i], 8);
    return v;
}
Bytes Floats(std::initializer_list<float> v) {
    Bytes b(v.size() * 4);
    size_t i = 0;
    for (float f : v) StoreF32(&b[4 * i++], f);
    return b;
}

// How a 3D point lands in the image that carries the colour.
struct Projection {
    bool colourCamera = true;
    double w = kColourWidth, h = kColourHeight;
    double fx = 0, cx = 0, fy = 0, cy = 0;
    double rt[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    // Continuous pixel position; false behind the camera.
    bool Place(const Point& p, double& fu, double& fv) const {
        const double x = p.x, y = p.y, z = p.z;
        const double X = rt[0] * x + rt[1] * y + rt[2] * z + rt[3];
        const double Y = rt[4] * x + rt[5] * y + rt[6] * z + rt[7];
        const double Z = rt[8] * x + rt[9] * y + rt[10] * z + rt[11];
        if (!(Z > 0)) return false;
        fu = fx * X / Z + cx;
        fv = fy * Y / Z + cy;
        return true;
    }
};

// Lock held.
Projection ProjectionOf(const SimModel& m) {
    const RegisterFile& regs = m.Regs();
    Projection pr;
    const bool cameraOn = regs.GetU32(colour::Enable) != 0;
    if (!cameraOn && regs.GetU32(colour::LRSensorType) == 1) {
        const Bytes q = regs.Get(reg::QMatrix).value_or(Bytes(128, 0));
        pr.colourCamera = false;
        const DeviceIdentity id = m.IdentityCopy();
        pr.w = id.width;
        pr.h = id.height;
        pr.fx = pr.fy = F64(q, 11);
        pr.cx = -F64(q, 3);
        pr.cy = -F64(q, 7);
        return pr;
    }
    const Bytes in = regs.Get(colour::Intrinsics).value_or(Bytes(16, 0));
    const Bytes rt = regs.Get(colour::RT).value_or(Bytes(48, 0));
    pr.w = regs.GetU32(colour::Width, kColourWidth);
    pr.h = regs.GetU32(colour::Height, kColourHeight);
    pr.fx = F32(in, 0), pr.cx = F32(in, 1), pr.fy = F32(in, 2), pr.cy = F32(in, 3);
    for (size_t i = 0; i < 12; ++i) pr.rt[i] = F32(rt, i);
    return pr;
}

uint8_t Level(double v) { return uint8_t(std::clamp(std::lround(v), 0l, 255l)); }

std::array<uint8_t, 3> FieldColour(const Projection& pr, double fu, double fv) {
    return {Level(30 + 190 * fu / pr.w), 90, Level(30 + 190 * fv / pr.h)};
}

// Y U Y V of one row of RGB pixels (BT.601 full range, chroma of each pair averaged).
void EncodeRow(const std::vector<std::array<uint8_t, 3>>& rgb, uint8_t* out) {
    const size_t n = rgb.size();
    for (size_t x = 0; x < n; x += 2) {
        const size_t x1 = std::min(x + 1, n - 1);
        double y[2], u = 0, v = 0;
        for (int k = 0; k < 2; ++k) {
            const auto& c = rgb[k ? x1 : x];
            y[k] = 0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2];
            u += 0.564 * (c[2] - y[k]) / 2;
            v += 0.713 * (c[0] - y[k]) / 2;
        }
        out[2 * x] = Level(y[0]);
        out[2 * x + 1] = Level(u + 128);
        if (x + 1 < n) {
            out[2 * x + 2] = Level(y[1]);
            out[2 * x + 3] = Level(v + 128);
        }
    }
}

// The Y U Y V pixels of a w x h image of the colour field. They depend on
// the size alone, so each size is made once per process: a large image took
// up to a second and a half under the sanitizers on a loaded machine, with
// the model lock held, and every image read and stream start asks for one.
const Bytes& PixelsOf(const Projection& pr, uint16_t w, uint16_t h) {
    static std::mutex lock;
    static std::map<std::pair<double, double>, Bytes> made;  // by the field's size (pr.w, pr.h)
    std::lock_guard<std::mutex> lk(lock);
    Bytes& pixels = made[{pr.w, pr.h}];
    if (pixels.size() == size_t(w) * h * 2) return pixels;
    pixels.assign(size_t(w) * h * 2, 0);
    std::vector<std::array<uint8_t, 3>> row(w);
    for (uint32_t v = 0; v < h; ++v) {
        for (uint32_t u = 0; u < w; ++u) row[u] = FieldColour(pr, u + 0.5, v + 0.5);
        EncodeRow(row, &pixels[size_t(v) * w * 2]);
    }
    return pixels;
}

// Lock held.
Bytes BodyOf(const SimModel& m, uint32_t frameIndex, uint32_t timeStamp, uint16_t encoder) {
    const Projection pr = ProjectionOf(m);
    const uint16_t w = uint16_t(pr.w), h = uint16_t(pr.h);
    Bytes body(colour::kBodyPixels + size_t(w) * h * 2, 0);
    StoreU32(&body[0], colour::kBodyPixels);
    StoreU32(&body[128], frameIndex);
    StoreU32(&body[132], 8);
    StoreU16(&body[136], w);
    StoreU16(&body[138], h);
    StoreU32(&body[140], timeStamp);
    StoreU16(&body[144], encoder);
    const Bytes& pixels = PixelsOf(pr, w, h);
    std::copy(pixels.begin(), pixels.end(), body.begin() + colour::kBodyPixels);
    return body;
}

Reply OnCalcRGBUV(const SimModel& m, const Bytes& p) {
    if (p.size() < 8) return {kSimBadRequest, {}};
    const int32_t n = int32_t(LoadU32(&p[4]));
    if (n <= 0 || p.size() != 8 + 12 * uint64_t(n)) return {kSimBadRequest, {}};
    const Projection pr = ProjectionOf(m);
    Reply r;
    AppendU32(r.data, uint32_t(n));
    for (int32_t i = 0; i < n; ++i) {
        Point pt;
        std::memcpy(&pt.x, &p[8 + 12 * size_t(i)], 4);
        std::memcpy(&pt.y, &p[12 + 12 * size_t(i)], 4);
        std::memcpy(&pt.z, &p[16 + 12 * size_t(i)], 4);
        double fu = -1, fv = -1;
        pr.Place(pt, fu, fv);
        const Bytes uv = Floats({float(fu), float(fv)});
        r.data.insert(r.data.end(), uv.begin(), uv.end());
    }
    return r;
}

Reply OnCalcMaxDx(const SimModel& m, const Bytes& p) {
    if (p.size() != 24) return {kSimBadRequest, {}};
    Point pt;
    std::memcpy(&pt.x, &p[4], 4);
    std::memcpy(&pt.y, &p[8], 4);
    std::memcpy(&pt.z, &p[12], 4);
    const uint32_t toLeft = LoadU32(&p[16]);
    float k = 0;
    std::memcpy(&k, &p[20], 4);
    const Projection pr = ProjectionOf(m);
    double fu = 0, fv = 0;
    if (!pr.Place(pt, fu, fv) || pr.fx == 0) return {kSimBadRequest, {}};
    const double pixels = toLeft ? fu : pr.w - fu;
    return {0, Floats({float(k * pixels * pt.z / pr.fx)})};
}

}  // namespace

std::array<uint8_t, 3> PaintedColour(const SimModel& model, const Point& p) {
    auto lk = model.Lock();
    const Projection pr = ProjectionOf(model);
    double fu = 0, fv = 0;
    if (!pr.Place(p, fu, fv)) return {0, 0, 0};
    return FieldColour(pr, fu, fv);
}

Bytes ColourPushBody(const SimModel& model, uint32_t frameIndex, uint32_t timeStamp, uint16_t encoder) {
    auto lk = model.Lock();
    return BodyOf(model, frameIndex, timeStamp, encoder);
}

void InstallColourFeature(SimModel& m) {
    RegisterFile& regs = m.Regs();
    for (const RegisterDef& d : kColourRegisters) regs.Define(d);
    regs.Set(0x40003C, U32s({0, kColourWidth, 0, kColourHeight}));
    regs.Set(0x4000D4, Doubles({1, 0, 0, 0, 1, 0, 0, 0, 1}));
    // A colour camera beside the stereo pair: 800 px focal length, centred,
    // looking along the sensor's own axes.
    regs.Set(colour::Intrinsics, Floats({800, kColourWidth / 2.0f, 800, kColourHeight / 2.0f}));
    regs.Set(colour::RT, Floats({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}));
    // One colour image: the push kind 10 and its body (unless a test gave
    // the register bytes of its own).
    regs.Define(RegisterDef{colour::Image, 0, kRegRead, 0, nullptr, "one colour image"});
    regs.OnRead(colour::Image, [&m](Bytes& v) {
        if (!v.empty()) return;
        Bytes body = BodyOf(m, 1, 0, 0);
        v = U32s({colour::kPushFrame});
        v.insert(v.end(), body.begin(), body.end());
    });
    RequestHandler before = m.CommandHandlerOf(cmd::CommonFunction);
    m.SetCommand(cmd::CommonFunction, [&m, before](const Request& f) -> Reply {
        const uint32_t sub = f.payload.size() >= 4 ? LoadU32(f.payload.data()) : 0;
        if (sub == 4) return OnCalcRGBUV(m, f.payload);
        if (sub == 5) return OnCalcMaxDx(m, f.payload);
        if (before) return before(f);
        return {kSimUnsupported, {}};
    });
}

}  // namespace qxsim
