// The emulation mode of the simulated sensor (see QxSimEmulation.h).
#include "sim/QxSimEmulation.h"

#include "sim/QxSimFeatures.h"
#include "sim/QxSimModel.h"

namespace qxsim {

namespace {

// Register writes aimed at the image register are checked here and the uploaded pair is turned
// into a line of points straight away. The line waits in state held by the model until the
// stream's hook takes it and clears the pending flag, so a pair serves one frame, and a newer
// upload replaces one still waiting. The mode register is tested at upload only, not when the line
// is taken.
constexpr uint32_t kSupportRegister = 0x100230, kResolutionRegister = 0x10023C;
constexpr uint32_t kHeaderSize = 64, kMaxSide = 4096;

struct EmulationState {
    EmulationUpload last;
    bool pending = false;
    std::vector<Point> line;
};

// In the last row << binds before |, so the value packs 64 into the low and 32 into the high 32
// bits.
const RegisterDef kEmulationRegisters[] = {
    {kSupportRegister, 0, kRegRead, 0, nullptr, "emulation support"},
    {kEmulationModeRegister, 4, kRegRW, 0, nullptr, "emulation mode"},
    {kEmulationImageRegister, 64, kRegWrite, 0, nullptr, "emulation image upload"},
    {kResolutionRegister, 8, kRegRW, 64ull | 32ull << 32, nullptr, "emulated sensor resolution"},
};

// The peak of one column: its first brightest row and the value.
void Peak(const uint8_t* img, uint32_t width, uint32_t height, uint32_t u, uint32_t& row, uint8_t& value) {
    row = 0;
    value = 0;
    for (uint32_t v = 0; v < height; ++v) {
        const uint8_t p = img[uint64_t(v) * width + u];
        // The strict comparison keeps the first of equal rows: values 10, 90, 90 give row 1 and
        // value 90. An all-zero column leaves row 0 and value 0.
        if (p > value) {
            value = p;
            row = v;
        }
    }
}

// r points behind the register number and n counts the bytes from there. The state is touched only
// after every check has passed, so a refused upload leaves the earlier pair, its line and the
// upload count as they were.
Reply OnUpload(SimModel& m, const uint8_t* r, uint64_t n) {
    if (m.RegisterU32(kEmulationModeRegister) == 0) return {kSimBadRequest, {}};
    if (n < kHeaderSize || LoadU32(r) != kHeaderSize) return {kSimBadRequest, {}};
    EmulationUpload up;
    up.noTrigger = LoadU32(r + 4);
    up.valueA = LoadU32(r + 8);
    up.valueB = LoadU32(r + 12);
    for (int eye = 0; eye < 2; ++eye)
        for (int k = 0; k < 4; ++k) up.window[eye][k] = LoadU32(r + 16 + 16 * eye + 4 * k);
    uint64_t bytes[2];
    for (int eye = 0; eye < 2; ++eye) {
        up.size[eye][0] = LoadU32(r + 48 + 8 * eye);
        up.size[eye][1] = LoadU32(r + 52 + 8 * eye);
        if (up.size[eye][0] == 0 || up.size[eye][1] == 0 || up.size[eye][0] > kMaxSide || up.size[eye][1] > kMaxSide)
            return {kSimBadRequest, {}};
        bytes[eye] = uint64_t(up.size[eye][0]) * up.size[eye][1];
    }
    // The length must match exactly: a 4 x 2 left and a 3 x 2 right image need 64 + 8 + 6 = 78
    // bytes.
    if (kHeaderSize + bytes[0] + bytes[1] != n) return {kSimBadRequest, {}};
    up.image[0].assign(r + kHeaderSize, r + kHeaderSize + bytes[0]);
    up.image[1].assign(r + kHeaderSize + bytes[0], r + n);
    EmulationState& s = m.State<EmulationState>();
    // The count is read from the old record, which the move at the end overwrites.
    up.uploads = s.last.uploads + 1;
    s.line = EmulationLine(up.image[0].data(), up.size[0][0], up.size[0][1], up.image[1].data(), up.size[1][0],
                           up.size[1][1]);
    s.pending = true;
    s.last = std::move(up);
    return {};
}

}  // namespace

std::vector<Point> EmulationLine(const uint8_t* left, uint32_t lw, uint32_t lh, const uint8_t* right, uint32_t rw,
                                 uint32_t rh) {
    std::vector<Point> out;
    // Columns beyond the narrower image have no partner and give no point.
    const uint32_t columns = lw < rw ? lw : rw;
    for (uint32_t u = 0; u < columns; ++u) {
        uint32_t vl = 0, vr = 0;
        uint8_t ml = 0, mr = 0;
        Peak(left, lw, lh, u, vl, ml);
        Peak(right, rw, rh, u, vr, mr);
        if (ml < kEmulationThreshold || mr < kEmulationThreshold) continue;
        Point p;
        p.x = float(u);
        p.y = float(vl);
        // The signed difference lets z fall below 500: vl = 10 and vr = 14 give 496, where
        // unsigned subtraction would wrap.
        p.z = 500.0f + float(int64_t(vl) - int64_t(vr));
        p.attr = uint32_t(ml) << 24;
        out.push_back(p);
    }
    return out;
}

bool TakeEmulatedLine(SimModel& m, std::vector<Point>& points) {
    EmulationState& s = m.State<EmulationState>();
    if (!s.pending) return false;
    // When no pair waits, points is left untouched.
    points = s.line;
    s.pending = false;
    return true;
}

const EmulationUpload& LastEmulationUpload(SimModel& m) { return m.State<EmulationState>().last; }

void InstallEmulationFeature(SimModel& m) {
    for (const RegisterDef& d : kEmulationRegisters) m.Regs().Define(d);
    // The handler present at this moment is kept for writes to other registers, so the feature
    // that sets it must be installed earlier.
    RequestHandler next = m.CommandHandlerOf(cmd::WriteRegister);
    m.SetCommand(cmd::WriteRegister, [&m, next](const Request& f) -> Reply {
        if (f.payload.size() >= 4 && LoadU32(f.payload.data()) == kEmulationImageRegister)
            return OnUpload(m, f.payload.data() + 4, f.payload.size() - 4);
        return next ? next(f) : Reply{kSimUnsupported, {}};
    });
}

}  // namespace qxsim
