/*
 * Turns the text and bitmap files of the emulation mode into plain numbers, byte vectors and grey
 * pixels. The Load functions fetch the whole file through ReadFile, which enforces the size limit,
 * and then work on the bytes in memory; several hand them to a Parse function that can also be
 * called without a file. Text is split by ForEachLine where lines matter, and numbers come from
 * ParseNumbers or ParseU32, so separators and line ends follow one set of rules. Nothing is kept
 * between calls.
 */
#include "device/QxEmulationFiles.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "QxLvDetect.h"
#include "device/QxLumoBytes.h"
#include "kernel/QxBmpDecoder.h"
#include "kernel/QxLogUtils.h"

namespace QxEmulationFiles {

namespace {

// The lines of a text, each without its line end.
template <class F>
void ForEachLine(const char* text, uint64_t length, F&& f) {
    uint64_t start = 0;
    uint32_t number = 0;
    while (start < length) {
        uint64_t end = start;
        while (end < length && text[end] != '\n') ++end;
        uint64_t n = end - start;
        if (n > 0 && text[start + n - 1] == '\r') --n;
        f(++number, std::string(text + start, size_t(n)));
        start = end + 1;
    }
}

// An unsigned decimal number at the start of s (blanks first); false when
// there is none or it does not fit 32 bits.
bool ParseU32(const std::string& s, uint32_t& out) {
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    if (i < s.size() && s[i] == '+') ++i;
    uint64_t v = 0;
    size_t digits = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i, ++digits) {
        v = v * 10 + uint64_t(s[i] - '0');
        // Tested after each digit, so v is at most 4294967295 before the next multiplication and
        // cannot overflow 64 bits; 4294967296 is refused at its last digit.
        if (v > 0xFFFFFFFFull) return false;
    }
    // A minus sign or a letter in front leaves no digits and fails, while text after the number is
    // ignored: "12 px" gives 12. out is written only on success.
    if (digits == 0) return false;
    out = uint32_t(v);
    return true;
}

// Up to n numbers of s separated by blanks or commas; the count read.
uint32_t ParseNumbers(const std::string& s, double* out, uint32_t n) {
    const char* p = s.c_str();
    uint32_t k = 0;
    while (k < n) {
        while (*p == ' ' || *p == '\t' || *p == ',' || *p == '\n' || *p == '\r') ++p;
        if (!*p) break;
        char* end = nullptr;
        errno = 0;
        const double v = std::strtod(p, &end);
        // strtod consumed nothing, so a word stands here; the numbers before it still count: "1,
        // 2, x, 4" gives 2.
        if (end == p) break;
        // strtod also accepts "nan" and "inf", so callers that need finite values have to test for
        // them.
        out[k++] = v;
        p = end;
    }
    return k;
}

// A map value: x 1024 rounded to the nearest integer, -1 below 0, limited
// to int32. The debug dump writes a value as value / 1024 with six decimals,
// which can lie just below it (9 / 1024 = 0.0087890625 is written 0.008789):
// truncating would read such a value back one less, rounding reads back
// every value written. Taken in double, so that large positions keep their
// 1/1024 steps.
int32_t MapValue(double v) {
    if (v < 0) return -1;
    const double scaled = v * 1024.0;
    if (!(scaled < 2147483647.0)) return 2147483647;  // also NaN
    // The limit above also keeps this cast in range: a scaled value just below 2147483647 rounds
    // to 2147483647 at most.
    return int32_t(std::floor(scaled + 0.5));
}

// Appends the low byte first whatever the host's byte order: 1536 (0x600) becomes 00 06 00 00.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

using QxLumoBytes::U16;
using QxLumoBytes::U32;

}  // namespace

bool FileExists(const char* path) {
    struct stat st {};
    return path && ::stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

// An empty file is a success with an empty out; after a failure out is empty too.
bool ReadFile(const char* path, std::vector<uint8_t>& out) {
    out.clear();
    if (!path) return false;
    FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    uint8_t buf[65536];
    bool ok = true;
    for (;;) {
        const size_t n = std::fread(buf, 1, sizeof(buf), f);
        if (n == 0) break;
        // Tested before the append, so out never grows past the limit; a file of exactly that size
        // is accepted.
        if (uint64_t(out.size()) + n > kMaxFileBytes) {
            QxLogUtils::PrintLog(1, "Emulation file larger than %u MiB refused", unsigned(kMaxFileBytes >> 20));
            ok = false;
            break;
        }
        out.insert(out.end(), buf, buf + n);
    }
    // fread returns 0 both at the end and on an error; only ferror tells a partly read file from a
    // complete one.
    if (std::ferror(f)) ok = false;
    std::fclose(f);
    if (!ok) out.clear();
    return ok;
}

void ParseVerilogPara(const char* text, uint64_t length, SQxVerilogPara& p) {
    std::vector<std::string> lines;
    ForEachLine(text, length, [&](uint32_t number, const std::string& line) {
        // The highest line used below is 26, so later lines need not be stored.
        if (number <= 32) lines.push_back(line.substr(0, 256));
    });
    auto line = [&](uint32_t n) -> const std::string* { return n >= 1 && n <= lines.size() ? &lines[n - 1] : nullptr; };
    auto read = [&](uint32_t n, uint32_t& field) {
        uint32_t v = 0;
        const std::string* s = line(n);
        field = s && ParseU32(*s, v) ? v : 0;
    };
    uint32_t(&w)[4][4] = p.nWindow;
    const std::string* six = line(6);
    const bool older = six && six->size() > 4;
    read(1, w[0][0]);
    read(2, w[1][0]);
    uint32_t shift = 0;
    if (older) {
        read(3, w[0][1]);
        // The older file has one y start for both windows, where the newer one has a line for
        // each; this is the line it lacks.
        w[1][1] = w[0][1];
        read(4, w[0][2]);
        w[1][2] = w[0][2];
        read(5, w[0][3]);
        w[1][3] = w[0][3];
        shift = 1;  // the older file's line n is the newer file's line n + 1
    } else {
        read(3, w[0][1]);
        read(4, w[1][1]);
        read(5, w[0][2]);
        w[1][2] = w[0][2];
        read(6, w[0][3]);
        w[1][3] = w[0][3];
    }
    auto at = [&](uint32_t newer, uint32_t& field) { read(newer - shift, field); };
    at(11, p.nRefX);
    at(12, p.nRefY);
    at(13, p.nRefZ);
    for (uint32_t k = 0; k < 4; ++k) {
        at(14 + k, w[2][k]);
        at(18 + k, w[3][k]);
    }
    at(24, p.nImageValueA);
    at(26, p.nImageValueB);
}

int LoadVerilogPara(const char* path, SQxVerilogPara& p) {
    if (!FileExists(path)) return keErrorCode_BadRecord;
    std::vector<uint8_t> bytes;
    if (!ReadFile(path, bytes)) return 0;
    ParseVerilogPara(reinterpret_cast<const char*>(bytes.data()), bytes.size(), p);
    return 0;
}

bool LoadOtherParam(const char* path, uint32_t wh[2], OtherParam& o) {
    std::vector<uint8_t> bytes;
    if (!ReadFile(path, bytes)) return false;
    // Cleared only once the file has been read, so a failed read leaves wh as it was. Fields of o
    // whose key does not appear keep their values, and of repeated keys the last one wins.
    wh[0] = wh[1] = 0;
    ForEachLine(reinterpret_cast<const char*>(bytes.data()), bytes.size(), [&](uint32_t, const std::string& line) {
        const size_t eq = line.find('=');
        if (eq == std::string::npos) return;
        std::string key = line.substr(0, eq);
        // Blanks go everywhere in the key, so "Run Speed = 2" sets RunSpeed.
        key.erase(std::remove_if(key.begin(), key.end(), [](char c) { return c == ' ' || c == '\t'; }), key.end());
        double v = 0;
        if (ParseNumbers(line.substr(eq + 1), &v, 1) != 1 || !std::isfinite(v)) return;
        // The range test comes before the cast because converting a double outside the target
        // range is undefined; such values become 0, and fractions are cut off.
        auto u32 = [&]() { return v >= 0 && v <= 4294967295.0 ? uint32_t(v) : 0u; };
        if (key == "Width")
            wh[0] = u32();
        else if (key == "Height")
            wh[1] = u32();
        else if (key == "RunDirection")
            o.eRunDirect = u32();
        else if (key == "PointCloudProcMode")
            o.ePointCloudProcMode = u32();
        else if (key == "RunSpeed")
            o.dRunSpeed = v;
        else if (key == "FixedStep")
            o.dFixedStep = v;
        else if (key == "EncodeParamType")
            o.eEncodeParamType = u32();
        else if (key == "RollerRadius")
            o.dRollerRadius = v;
        else if (key == "EncoderResolution")
            o.nEncoderResolution = u32();
        else if (key == "EncoderDistancePerPulse")
            o.dEncoderDistancePerPulse = v;
    });
    return true;
}

bool LoadQMatrix(const char* path, double q[16]) {
    std::vector<uint8_t> bytes;
    if (!ReadFile(path, bytes)) return false;
    const std::string text(bytes.begin(), bytes.end());
    const size_t open = text.find("<data>");
    const size_t close = open == std::string::npos ? open : text.find("</data>", open);
    if (close == std::string::npos) return false;
    // 6 is the length of "<data>", so inner holds just the text between the tags.
    std::string inner = text.substr(open + 6, close - open - 6);
    std::replace(inner.begin(), inner.end(), '\n', ' ');
    // One slot more than the matrix needs: a seventeenth number makes the count 17 and the file is
    // refused instead of being cut short.
    double v[17];
    if (ParseNumbers(inner, v, 17) != 16) return false;
    for (double d : v)
        if (&d != &v[16] && !std::isfinite(d)) return false;
    // q is written only after the count and all sixteen values have passed.
    std::memcpy(q, v, 16 * sizeof(double));
    return true;
}

int64_t ParseMapData(const char* text, uint64_t length, std::vector<uint8_t>& out) {
    out.clear();
    // Declared outside the line callback so that a value missing from a line is taken from the
    // line before. "1.5, 2" gives 1536 and 2048; a following "3" gives 3072 and again 2048.
    double x = 0, y = 0;
    ForEachLine(text, length, [&](uint32_t, const std::string& line) {
        double v[2];
        const uint32_t n = ParseNumbers(line.substr(0, 511), v, 2);
        if (n >= 1) x = v[0];
        if (n >= 2) y = v[1];
        Put32(out, uint32_t(MapValue(x)));
        Put32(out, uint32_t(MapValue(y)));
    });
    return out.empty() ? -1 : int64_t(out.size());
}

int64_t LoadMapData(const char* path, std::vector<uint8_t>& out) {
    std::vector<uint8_t> bytes;
    out.clear();
    if (!ReadFile(path, bytes)) return -1;
    return ParseMapData(reinterpret_cast<const char*>(bytes.data()), bytes.size(), out);
}

int64_t ParseSparseMapData(const char* text, uint64_t length, std::vector<uint8_t>& out) {
    out.clear();
    ForEachLine(text, length, [&](uint32_t, const std::string& line) {
        // Set to zero anew for each line, unlike the map text, so nothing carries over; an empty
        // line still yields 64 bytes and later lines keep their place.
        double v[16] = {};
        ParseNumbers(line.substr(0, 511), v, 16);
        for (double d : v) {
            const float f = float(d);
            uint32_t bits;
            std::memcpy(&bits, &f, 4);
            Put32(out, bits);
        }
    });
    return out.empty() ? -1 : int64_t(out.size());
}

int64_t LoadSparseMapData(const char* path, std::vector<uint8_t>& out) {
    std::vector<uint8_t> bytes;
    out.clear();
    if (!ReadFile(path, bytes)) return -1;
    return ParseSparseMapData(reinterpret_cast<const char*>(bytes.data()), bytes.size(), out);
}

bool ParseStaticPanelParam(const char* text, uint64_t length, float& value, std::vector<SQxPanelCalibData>& records) {
    records.clear();
    bool ok = true, first = true;
    ForEachLine(text, length, [&](uint32_t, const std::string& line) {
        // The callback cannot stop ForEachLine, so after the first error ok stays false and the
        // remaining lines are skipped. Blank lines count neither as the first line nor as a
        // record.
        if (!ok || line.find_first_not_of(" \t") == std::string::npos) return;
        // Six slots for five numbers, so that a surplus number shows in the count.
        double v[6];
        const uint32_t n = ParseNumbers(line, v, 6);
        for (uint32_t i = 0; i < n; ++i) ok = ok && std::isfinite(v[i]);
        if (first) {
            ok = ok && n == 1;
            value = float(v[0]);
            first = false;
            return;
        }
        ok = ok && n == 5 && records.size() < QxSwingPanelPacker::kSwingPanelMaxRecords;
        if (ok) records.push_back({float(v[0]), {float(v[1]), float(v[2]), float(v[3]), float(v[4])}});
    });
    // One bad line discards the records already collected; a table with just its first line is
    // valid and has none.
    if (!ok || first) records.clear();
    return ok && !first;
}

bool LoadStaticPanelParam(const char* path, float& value, std::vector<SQxPanelCalibData>& records) {
    std::vector<uint8_t> bytes;
    if (!ReadFile(path, bytes)) return false;
    return ParseStaticPanelParam(reinterpret_cast<const char*>(bytes.data()), bytes.size(), value, records);
}

bool LoadFloats(const char* path, float* out, uint32_t n) {
    std::vector<uint8_t> bytes;
    // The limit of 64 keeps the n + 1 numbers asked for below within v.
    if (!ReadFile(path, bytes) || n > 64) return false;
    std::string text(bytes.begin(), bytes.end());
    std::replace(text.begin(), text.end(), '\n', ' ');
    double v[65];
    if (ParseNumbers(text, v, n + 1) != n) return false;
    for (uint32_t i = 0; i < n; ++i) {
        if (!std::isfinite(v[i])) return false;
        out[i] = float(v[i]);
    }
    return true;
}

bool ParseBmpGrey(const uint8_t* d, uint64_t length, std::vector<uint8_t>& pixels, uint32_t& width, uint32_t& height) {
    QxBmpDecoder::SQxBmpImage bmp;
    if (QxBmpDecoder::Decode(d, length, bmp, nullptr) != 0) return false;
    // Luma of each palette entry or pixel, rounded.
    auto luma = [](const uint8_t rgb[3]) {
        // The weights add up to 1000 and 500 rounds to nearest, so white gives 255 and still fits
        // a byte; pure red gives 76745 / 1000 = 76.
        return uint8_t((299u * rgb[0] + 587u * rgb[1] + 114u * rgb[2] + 500u) / 1000u);
    };
    uint8_t palette[256];
    // Converting the palette once makes each 8-bit pixel a table lookup, and a byte index cannot
    // leave the 256 entries.
    for (int i = 0; i < 256; ++i) palette[i] = luma(bmp.palette[i]);
    pixels.assign(size_t(uint64_t(bmp.nWidth) * bmp.nHeight), 0);
    for (uint64_t row = 0; row < bmp.nHeight; ++row) {
        const uint8_t* src = bmp.Row(row);
        uint8_t* dst = pixels.data() + row * bmp.nWidth;
        for (uint64_t x = 0; x < bmp.nWidth; ++x) {
            uint8_t rgb[3], alpha = 0;
            if (bmp.nBits == 8) {
                dst[x] = palette[src[x]];
                continue;
            }
            bmp.Pixel(src, x, rgb, alpha);
            dst[x] = luma(rgb);
        }
    }
    width = bmp.nWidth;
    height = bmp.nHeight;
    return true;
}

bool LoadBmpGrey(const char* path, std::vector<uint8_t>& pixels, uint32_t& width, uint32_t& height) {
    std::vector<uint8_t> bytes;
    if (!ReadFile(path, bytes)) return false;
    return ParseBmpGrey(bytes.data(), bytes.size(), pixels, width, height);
}

// Reversing the buffer turns both axes because a pixel is one byte and rows have no padding: in a
// 3 x 2 image index 1 (x 1, y 0) moves to index 4 (x 1, y 1).
void RotateHalfTurn(std::vector<uint8_t>& pixels) { std::reverse(pixels.begin(), pixels.end()); }

}  // namespace QxEmulationFiles
