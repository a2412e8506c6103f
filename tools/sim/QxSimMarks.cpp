// The infrared-mark program of the simulated sensor (a sensor whose capability
// word has bit 0x40): the special commands of command 100 (ids 1 to 11), the
// saturation register 0x610000, mark frames for the single shot (command 9
// once the program is entered) and the pushes of a scene with marks at known
// places. Other sensors, and other ids, go on to the earlier handler of
// command 100.
//
// Mark frame payload (kind word first, as pushed with kind 5):
//   0    u32 kind word          4, 8, 12  u32 offsets from 132: left image,
//                                          right image, marks (0: none)
//   132  u32 frame id  136 u32 kind 4  140 u32 0  160 u16 mark count
//   172, 204  left and right image headers (24 bytes each)
//   256  left image, right image, marks (16 bytes: float x, y, z, u32 tag)
// Trace result payload (kind 10005): u32 kind, 8 bytes 0, u32 count, then
// count records of u32 id, float x, y, z.
#include <cstring>

#include "sim/QxSimFeatures.h"
#include "sim/QxSimModel.h"

namespace qxsim {
namespace {

constexpr uint32_t kMarkCapability = 0x40;
constexpr uint32_t kMarkKindWord = 5, kTraceKindWord = 10005;

struct MarkState {
    bool entered = false;
    int32_t diameter = 20;
    uint32_t trace = 0;
    float distance = 5.0f;
    std::vector<uint32_t> ids;  // sequence ids of the traced marks (scene order)
    uint32_t frames = 0;        // frames made so far
};

void ResetIds(MarkState& s, uint32_t first) {
    s.ids.clear();
    for (size_t i = 0; i < SimMarkScene().size(); ++i) s.ids.push_back(first + uint32_t(i));
}

Bytes Word(uint32_t v) { return U32s({v}); }

Reply OnMarkCommand(SimModel& m, const Request& f, const RequestHandler& next) {
    const Bytes& p = f.payload;
    if (!(m.Capability() & kMarkCapability) || p.size() < 4) return next ? next(f) : Reply{kSimUnsupported, {}};
    const uint32_t id = LoadU32(p.data());
    const size_t n = p.size() - 4;
    const uint8_t* d = p.data() + 4;
    MarkState& s = m.State<MarkState>();
    if (s.ids.empty()) ResetIds(s, 0);
    auto want = [&](size_t bytes) { return n == bytes; };
    switch (id) {
        case 1:
            if (!want(4)) break;
            s.entered = LoadU32(d) != 0;
            return {};
        case 2:
            if (!want(4)) break;
            s.diameter = int32_t(LoadU32(d));
            return {};
        case 3:
            return {0, Word(uint32_t(s.diameter))};
        case 5:
            if (!want(4)) break;
            s.trace = LoadU32(d);
            return {};
        case 6:
            return {0, Word(s.trace)};
        case 7:
            if (!want(4)) break;
            std::memcpy(&s.distance, d, 4);
            return {};
        case 8: {
            Bytes b(4);
            std::memcpy(b.data(), &s.distance, 4);
            return {0, b};
        }
        case 9: {
            if (n < 4) break;
            const uint64_t count = LoadU32(d);
            if (count == 0 || count * 4 != n - 4) break;
            ResetIds(s, LoadU32(d + 4));
            return {};
        }
        case 10:
            return {0, Word(s.trace ? uint32_t(s.ids.size()) : 0u)};
        case 11: {
            Bytes b = Word(0);
            if (s.trace)
                for (uint32_t v : s.ids) AppendU32(b, v);
            return {0, b};
        }
        default:
            return next ? next(f) : Reply{kSimUnsupported, {}};
    }
    return {kSimBadRequest, {}};
}

void ImageHeader(uint8_t* h, uint32_t frame, uint16_t w, uint16_t ht) {
    StoreU32(h, frame);
    StoreU32(h + 4, 1);
    StoreU16(h + 8, w);
    StoreU16(h + 10, ht);
    StoreU32(h + 12, frame * 100);
}

}  // namespace

const std::vector<SimMark>& SimMarkScene() {
    static const std::vector<SimMark> scene = {
        {10.0f, 20.0f, 500.0f, 0x0101}, {-10.0f, 20.0f, 500.0f, 0x0102}, {0.0f, -15.0f, 480.0f, 0x1234},
        {30.0f, 5.0f, 510.0f, 0x0007},  {0.0f, 5.0f, 490.0f, 0x0009},
    };
    return scene;
}

Bytes BuildMarkFramePayload(const std::vector<SimMark>& marks, uint32_t frame, bool images, uint16_t width,
                            uint16_t height) {
    const uint32_t pixels = images ? uint32_t(width) * height : 0;
    Bytes b(256 + 2 * uint64_t(pixels) + 16 * marks.size(), 0);
    StoreU32(b.data(), kMarkKindWord);
    const uint32_t data = 256 - 132;
    if (images) {
        StoreU32(b.data() + 4, data);
        StoreU32(b.data() + 8, data + pixels);
        ImageHeader(b.data() + 172, frame, width, height);
        ImageHeader(b.data() + 204, frame, width, height);
        for (uint32_t i = 0; i < pixels; ++i) {
            b[256 + i] = uint8_t(i);
            b[256 + pixels + i] = uint8_t(255 - i);
        }
    }
    StoreU32(b.data() + 12, data + 2 * pixels);
    StoreU32(b.data() + 132, frame);
    StoreU32(b.data() + 136, 4);
    StoreU16(b.data() + 160, uint16_t(marks.size()));
    uint8_t* r = b.data() + 256 + 2 * uint64_t(pixels);
    for (const SimMark& mk : marks) {
        std::memcpy(r, &mk.x, 4);
        std::memcpy(r + 4, &mk.y, 4);
        std::memcpy(r + 8, &mk.z, 4);
        StoreU32(r + 12, mk.tag);
        r += 16;
    }
    return b;
}

Bytes BuildMarkTracePayload(const std::vector<SimMark>& marks, const std::vector<uint32_t>& ids) {
    Bytes b(16 + 16 * marks.size(), 0);
    StoreU32(b.data(), kTraceKindWord);
    StoreU32(b.data() + 12, uint32_t(marks.size()));
    for (size_t i = 0; i < marks.size(); ++i) {
        uint8_t* r = b.data() + 16 + 16 * i;
        StoreU32(r, i < ids.size() ? ids[i] : uint32_t(i));
        std::memcpy(r + 4, &marks[i].x, 4);
        std::memcpy(r + 8, &marks[i].y, 4);
        std::memcpy(r + 12, &marks[i].z, 4);
    }
    return b;
}

Bytes SimMarkPush(SimModel& m) {
    auto lk = m.Lock();
    MarkState& s = m.State<MarkState>();
    if (s.ids.empty()) ResetIds(s, 0);
    const SimConfig& c = m.Config();
    const uint32_t frame = s.frames++;
    return s.trace ? BuildMarkTracePayload(SimMarkScene(), s.ids)
                   : BuildMarkFramePayload(SimMarkScene(), frame, c.images, c.imageWidth, c.imageHeight);
}

void InstallMarkFeature(SimModel& m) {
    m.Regs().Define(RegisterDef{0x610000, 4, kRegRW, 200, nullptr, "mark saturation"});
    const RequestHandler special = m.CommandHandlerOf(100);
    m.SetCommand(100, [&m, special](const Request& f) { return OnMarkCommand(m, f, special); });
}

void InstallMarkSingleShot(SimModel& m) {
    auto lk = m.Lock();
    const RequestHandler next = m.CommandHandlerOf(cmd::GetOutputData);
    m.SetCommand(cmd::GetOutputData, [&m, next](const Request& f) -> Reply {
        if ((m.Capability() & kMarkCapability) && m.State<MarkState>().entered) {
            MarkState& s = m.State<MarkState>();
            const SimConfig& c = m.Config();
            return {0, BuildMarkFramePayload(SimMarkScene(), s.frames++, c.images, c.imageWidth, c.imageHeight)};
        }
        return next ? next(f) : Reply{kSimUnsupported, {}};
    });
}

}  // namespace qxsim
