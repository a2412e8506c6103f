/*
 * Turns a description of a laser line into the bytes of a sensor frame, and makes the synthetic
 * points that such frames carry. BuildLaserFrame first appends the data areas behind a zeroed
 * head, noting where each begins, and fills in the head once the buffer has stopped growing. It
 * finishes through PatchLaserFrame, which can also renumber a finished frame without encoding its
 * points again. Scene puts its points on the 1/256 grid used by the delta encoder, so both point
 * formats can carry the same values.
 */
#include "sim/QxSimFrames.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qxsim {

namespace {
// Two u32 counts and two lists of 32 records of 8 bytes: 8 + 256 + 256 = 520. The second list
// therefore starts at byte 264, however short the first one is.
constexpr size_t kTearAreaSize = 520;
constexpr uint32_t kMaxTear = 32;

void WriteImageHeader(uint8_t* h, const LaserFrameSpec& s) {
    StoreU32(h + 0, s.frameWord);
    StoreU32(h + 4, s.imageKind);
    StoreU16(h + 8, s.imageWidth);
    StoreU16(h + 10, s.imageHeight);
    StoreU32(h + 12, s.timeStamp);
    StoreU32(h + 16, 0);
    StoreU16(h + 20, s.imageX);
    StoreU16(h + 22, s.imageY);
}

// The seed also selects the side: 0 takes the left image, any other value the right one. Drawn
// pixels are used only if their count is exactly width x height; otherwise a ramp starting at the
// seed fills the area.
void AppendImage(Bytes& out, const LaserFrameSpec& s, uint8_t seed) {
    const size_t n = size_t(s.imageWidth) * s.imageHeight;
    const size_t at = out.size();
    out.resize(at + n);
    const Bytes& drawn = seed ? s.rightImage : s.leftImage;  // laser stripe
    if (drawn.size() == n) {
        std::memcpy(&out[at], drawn.data(), n);
        return;
    }
    for (size_t i = 0; i < n; ++i) out[at + i] = uint8_t(i + seed);
}

int32_t Clamp(int64_t v, int64_t lo, int64_t hi) { return int32_t(std::min(std::max(v, lo), hi)); }
}  // namespace

void AppendPlainPoints(Bytes& out, const std::vector<Point>& pts, bool singleEye) {
    const size_t rec = singleEye ? 8 : 16;
    size_t at = out.size();
    out.resize(at + rec * pts.size());
    for (const Point& p : pts) {
        uint8_t* d = &out[at];
        if (singleEye) {
            StoreF32(d, p.y);
            StoreF32(d + 4, p.z);
        } else {
            StoreF32(d, p.x);
            StoreF32(d + 4, p.y);
            StoreF32(d + 8, p.z);
            StoreU32(d + 12, p.attr);
        }
        at += rec;
    }
}

// Packs fields lowest bit first. Fewer than 8 bits wait in m_acc between calls, so a 24-bit field
// fits easily; bits must stay below 32 for the mask's shift. The mask also cuts negative values to
// two's complement: -1 in 11 bits becomes 0x7FF.
void DeltaWriter::Put(uint32_t value, int bits) {
    m_acc |= uint64_t(value & ((1u << bits) - 1)) << m_nbits;
    m_nbits += bits;
    while (m_nbits >= 8) {
        m_out.push_back(uint8_t(m_acc));
        m_acc >>= 8;
        m_nbits -= 8;
    }
}

void DeltaWriter::Key(int32_t x, int32_t y, uint32_t z) {
    Put(1, 1);
    Put(uint32_t(x), 23);
    Put(uint32_t(y), 24);
    Put(z, 24);
}

// Records are not byte-aligned: a delta takes 36 bits, so after an odd number of them the next
// record starts in the middle of a byte.
void DeltaWriter::Delta(int32_t dx, int32_t dy, int32_t dz) {
    Put(0, 1);
    Put(uint32_t(dx), 11);
    Put(uint32_t(dy), 11);
    Put(uint32_t(dz), 13);
}

Bytes DeltaWriter::Data() const {
    Bytes b = m_out;
    // The unused high bits of the last byte are zero. Only the copy gets this byte, so more
    // records can still be written afterwards.
    if (m_nbits > 0) b.push_back(uint8_t(m_acc));
    return b;
}

Bytes EncodeDeltaPoints(const std::vector<Point>& pts) {
    DeltaWriter w;
    int64_t rx = 0, ry = 0, rz = 0;
    bool first = true;
    for (const Point& p : pts) {
        // Limits each coordinate to its key field: 23 bits signed for x, 24 signed for y, 24
        // unsigned for z, where negative heights become 0.
        const int64_t x = Clamp(std::llround(double(p.x) * 256.0), -(1 << 22), (1 << 22) - 1);
        const int64_t y = Clamp(std::llround(double(p.y) * 256.0), -(1 << 23), (1 << 23) - 1);
        const int64_t z = Clamp(std::llround(double(p.z) * 256.0), 0, (1 << 24) - 1);
        const int64_t dx = x - rx, dy = y - ry, dz = z - rz;
        // The limits are those of 11-bit and 13-bit signed fields. A step from z = 500 to 470 is
        // -7680 units, below -4096, so the box edge needs a key; a y step of 0.0625 is 16 units
        // and fits a delta.
        if (first || dx < -1024 || dx > 1023 || dy < -1024 || dy > 1023 || dz < -4096 || dz > 4095) {
            w.Key(int32_t(x), int32_t(y), uint32_t(z));
        } else {
            w.Delta(int32_t(dx), int32_t(dy), int32_t(dz));
        }
        // The reference is the clamped, rounded value that was written, so rounding errors do not
        // add up along the line.
        rx = x, ry = y, rz = z;
        first = false;
    }
    return w.Data();
}

Point QuantizePoint(const Point& p) {
    Point q = p;
    q.x = float(std::llround(double(p.x) * 256.0)) / 256.0f;
    q.y = float(std::llround(double(p.y) * 256.0)) / 256.0f;
    q.z = float(std::llround(double(p.z) * 256.0)) / 256.0f;
    return q;
}

Bytes BuildLaserFrame(const LaserFrameSpec& s) {
    const uint32_t h = HeaderOffset(s.header40);
    Bytes out(kFrameHeadSize, 0);
    // Offsets count from H, not from the frame start: the first area at F+256 gives 116, or 124
    // with the 40-byte header. Zero marks an absent area.
    uint32_t offsets[4] = {0, 0, 0, 0};
    if (s.images) {
        offsets[0] = uint32_t(out.size() - h);
        AppendImage(out, s, 0);
        offsets[1] = uint32_t(out.size() - h);
        AppendImage(out, s, 128);
    }
    const bool delta = s.delta && !s.singleEye;
    if (!s.points.empty()) {
        offsets[2] = uint32_t(out.size() - h);
        if (delta) {
            Bytes d = EncodeDeltaPoints(s.points);
            AppendBytes(out, d.data(), d.size());
        } else {
            AppendPlainPoints(out, s.points, s.singleEye);
        }
    }
    if (s.singleEye) {
        offsets[3] = uint32_t(out.size() - h);
        const size_t at = out.size();
        out.resize(at + kTearAreaSize, 0);
        uint8_t* t = &out[at];
        const uint32_t n1 = std::min<uint32_t>(uint32_t(s.tearFirst.size()), kMaxTear);
        const uint32_t n2 = std::min<uint32_t>(uint32_t(s.tearSecond.size()), kMaxTear);
        StoreU32(t, n1);
        StoreU32(t + 4, n2);
        for (uint32_t k = 0; k < n1; ++k) {
            StoreF32(t + 8 + 8 * k, s.tearFirst[k].y);
            StoreF32(t + 12 + 8 * k, s.tearFirst[k].z);
        }
        for (uint32_t k = 0; k < n2; ++k) {
            StoreF32(t + 264 + 8 * k, s.tearSecond[k].y);
            StoreF32(t + 268 + 8 * k, s.tearSecond[k].z);
        }
    }
    // Taken only after the last resize, since growing the buffer may move it.
    uint8_t* f = out.data();
    for (int i = 0; i < 4; ++i) StoreU32(f + 4 * i, offsets[i]);
    uint8_t* hd = f + h;
    StoreU32(hd + 4, s.headerKind);
    const size_t total = s.points.size();
    if (s.singleEye) {
        // Limiting the first count to the total keeps the second from wrapping: 100 points with 60
        // for the first eye store 60 and 40.
        const uint16_t first = uint16_t(std::min<size_t>(s.firstEyeCount, total));
        StoreU16(hd + 28, first);
        StoreU16(hd + 24, uint16_t(total - first));
    } else {
        StoreU16(hd + 28, uint16_t(total));
    }
    StoreU16(hd + 30, uint16_t((delta ? 1 : 0) | (s.angle ? 2 : 0)));
    // In the 32-byte form these two words would fall on F+172 and F+176, inside the left image
    // header.
    if (s.header40) {
        StoreF32(hd + 32, s.volumeSum);
        StoreU32(hd + 36, s.volumeDivisor);
    }
    if (s.images) {
        WriteImageHeader(f + 172, s);
        WriteImageHeader(f + 204, s);
    }
    PatchLaserFrame(f, out.size(), s.header40, s.frameWord, s.encoder, s.lastLine, s.timeStamp);
    // With the 40-byte header this is hd + 28 and repeats the count stored there; with the 32-byte
    // one it is hd + 20.
    if (s.singleEye) StoreU16(f + 160, uint16_t(std::min<size_t>(s.firstEyeCount, total)));
    return out;
}

// header40 must match the form the frame was built with, or the words land at the wrong offset.
// Points, counts and flags stay untouched.
void PatchLaserFrame(uint8_t* f, size_t n, bool header40, uint32_t frameWord, uint16_t encoder, bool lastLine,
                     uint32_t timeStamp) {
    if (n < kFrameHeadSize) return;
    uint8_t* hd = f + HeaderOffset(header40);
    StoreU32(hd + 0, frameWord);
    StoreU32(hd + 8, uint32_t(encoder) | (lastLine ? 0x10000u : 0u));
    StoreU32(hd + 12, timeStamp);
    for (uint8_t* img : {f + 172, f + 204}) {
        // The image kind doubles as the presence mark, so it must be written before patching.
        if (LoadU32(img + 4) == 0) continue;  // no image header
        StoreU32(img + 0, frameWord);
        StoreU32(img + 12, timeStamp);
    }
}

std::vector<Point> Scene::Line(uint32_t frame) const {
    if (m_kind == SceneKind::Pile) return PileLine(frame, m_points);
    if (m_kind == SceneKind::Grain) return GrainLine(frame, m_points);  // grain scene
    std::vector<float> ys(m_points);
    // y spans -96 .. +96 in steps that are whole multiples of 1/256.
    const int64_t step = std::max<int64_t>(1, (192 * 256) / std::max<uint32_t>(m_points, 1));
    for (uint32_t i = 0; i < m_points; ++i) ys[i] = float(double(-96 * 256 + int64_t(i) * step) / 256.0);
    return Line(frame, ys);
}

std::vector<Point> Scene::Line(uint32_t frame, const std::vector<float>& ys) const {
    std::vector<Point> pts(ys.size());
    const uint32_t phase = frame % kPeriod;
    const bool box = m_kind == SceneKind::Belt && phase >= 64 && phase < 192;
    // The box rides on the belt: it moves only along the scan direction (from
    // frame to frame), never along the line, so its centre stays at y = 0 and
    // it shows as a rectangle in a height map.
    const double centre = 0.0;
    for (size_t i = 0; i < ys.size(); ++i) {
        Point p;
        p.x = 0;
        p.y = ys[i];
        const bool onBox = box && std::fabs(double(p.y) - centre) <= 20.0;
        p.z = onBox ? 470.0f : 500.0f;
        const uint32_t gray = onBox ? 200u : 100u;
        p.attr = gray | (gray << 8) | (gray << 16) | (uint32_t(onBox ? 240 : 120) << 24);
        // Positions passed in by a caller may lie off the grid; the box test above uses them
        // before rounding.
        pts[i] = QuantizePoint(p);
    }
    return pts;
}

std::vector<TearPoint> Scene::Tear(uint32_t frame, bool firstEye) const {
    std::vector<TearPoint> t(3);
    for (uint32_t k = 0; k < 3; ++k) {
        // The second eye's points sit 1 beside the first's, and both shift by a quarter per frame,
        // repeating every 4: frame 5 gives 0.25, 2.25, 4.25 for the first eye.
        t[k].y = float(int(k) * 2 + (firstEye ? 0 : 1)) + float(frame % 4) / 4.0f;
        t[k].z = 480.0f + float(k);
    }
    return t;
}

Bytes BuildPushPayload(uint32_t kind, const uint8_t* body, size_t n) {
    Bytes b;
    b.reserve(4 + n);
    AppendU32(b, kind);
    AppendBytes(b, body, n);
    return b;
}

}  // namespace qxsim
