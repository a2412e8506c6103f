// Reads back the files of a laser frame's debug save, written from the dump's
// file layout alone (no library code): the header text, the point text, the
// hex texts, the parameter lines and the 24-bit BMP images.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace qxdump {

inline bool Exists(const std::string& path) { return std::ifstream(path).good(); }

inline std::vector<uint8_t> Bytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

inline std::string Text(const std::string& path) {
    const std::vector<uint8_t> b = Bytes(path);
    return std::string(b.begin(), b.end());
}

// Lines split at '\n'; a last line without its break counts as a line.
inline std::vector<std::string> Lines(const std::string& path) {
    std::vector<std::string> out;
    std::string cur;
    bool any = false;
    for (char c : Text(path)) {
        any = true;
        if (c == '\n') {
            out.push_back(cur);
            cur.clear();
            any = false;
        } else {
            cur += c;
        }
    }
    if (any) out.push_back(cur);
    return out;
}

// "label=value" lines of the header text, in order.
inline std::vector<std::pair<std::string, long long>> Labels(const std::string& path) {
    std::vector<std::pair<std::string, long long>> out;
    for (const std::string& l : Lines(path)) {
        const size_t eq = l.find('=');
        if (eq == std::string::npos) return {};
        out.emplace_back(l.substr(0, eq + 1), std::stoll(l.substr(eq + 1)));
    }
    return out;
}

// One line of the point text: x_y_z_low_high_(xbits_ybits_zbits).
struct SPointLine {
    double x = 0, y = 0, z = 0;
    unsigned low = 0, high = 0, xb = 0, yb = 0, zb = 0;
};
inline bool ParsePoint(const std::string& l, SPointLine& p) {
    char tail = 0;
    const int n = std::sscanf(l.c_str(), "%lf_%lf_%lf_%4x_%4x_(%8x_%8x_%8x%c", &p.x, &p.y, &p.z, &p.low, &p.high, &p.xb,
                              &p.yb, &p.zb, &tail);
    return n == 9 && tail == ')';
}
inline float Bits(unsigned b) {
    float f;
    std::memcpy(&f, &b, 4);
    return f;
}

// Hex text of grey pixels: one "%02x" per line, no break after the last.
inline bool HexBytes(const std::string& path, std::vector<uint8_t>& out) {
    const std::string t = Text(path);
    out.clear();
    if (t.empty()) return true;
    if (t.back() == '\n') return false;
    for (const std::string& l : Lines(path)) {
        if (l.size() != 2) return false;
        out.push_back(uint8_t(std::stoul(l, nullptr, 16)));
    }
    return true;
}

// 24-bit BMP: width, height and the pixels as R, G, B rows top-down.
struct SBmp {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> rgb;
};
inline bool ReadBmp(const std::string& path, SBmp& bmp) {
    const std::vector<uint8_t> b = Bytes(path);
    auto u32 = [&](size_t at) {
        uint32_t v;
        std::memcpy(&v, &b[at], 4);
        return v;
    };
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M' || u32(14) != 40 || b[28] != 24) return false;
    bmp.width = int32_t(u32(18));
    bmp.height = int32_t(u32(22));
    if (bmp.width <= 0 || bmp.height <= 0) return false;
    const size_t row = (size_t(bmp.width) * 3 + 3) & ~size_t(3), at = u32(10);
    if (at > b.size() || b.size() - at < row * size_t(bmp.height)) return false;
    bmp.rgb.resize(size_t(bmp.width) * bmp.height * 3);
    for (int32_t y = 0; y < bmp.height; ++y) {
        const uint8_t* src = &b[at + row * size_t(bmp.height - 1 - y)];
        for (int32_t x = 0; x < bmp.width; ++x)
            for (int c = 0; c < 3; ++c) bmp.rgb[(size_t(y) * bmp.width + x) * 3 + c] = src[x * 3 + 2 - c];
    }
    return true;
}

}  // namespace qxdump
