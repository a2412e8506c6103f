/*
 * Composes the block 0 image of a library table in memory and computes MD5 texts that can go into
 * it. BuildAlgoLibTable appends each field to one growing buffer, leaves the total as a zero slot,
 * and fills that slot once the closing marker is in place. Digests are not worked out there: the
 * entry's md5 text is copied as given, so a caller takes it from SimMD5 or passes a wrong one on
 * purpose. No state is kept between calls.
 */
#include "sim/QxSimAlgoFlash.h"

#include <cstring>

namespace qxsim {

namespace {
const char kMarker[] = "{EE8AADB8-4B68-4ECD-A6F9-100A2E23BB12}";  // 38 characters, stored without NUL

void Put(Bytes& b, const void* p, size_t n) {
    const uint8_t* s = static_cast<const uint8_t*>(p);
    b.insert(b.end(), s, s + n);
}
// Low byte first whatever the host order: 4096 becomes 00 10 00 00.
void PutU32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

// MD5 (RFC 1321), for seeding images with their digest.
struct Md5 {
    uint32_t a = 0x67452301, b = 0xefcdab89, c = 0x98badcfe, d = 0x10325476;
    // s must stay within 1 to 31, since a shift by 32 is undefined; the S table holds 4 to 23.
    static uint32_t Rol(uint32_t x, int s) { return (x << s) | (x >> (32 - s)); }
    void Block(const uint8_t* p) {
        static const uint32_t K[64] = {
            0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
            0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
            0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
            0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
            0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
            0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
            0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
            0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
        static const int S[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                                  5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                                  4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                                  6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};
        uint32_t m[16];
        for (int i = 0; i < 16; ++i)
            m[i] = uint32_t(p[4 * i]) | uint32_t(p[4 * i + 1]) << 8 | uint32_t(p[4 * i + 2]) << 16 |
                   uint32_t(p[4 * i + 3]) << 24;
        uint32_t A = a, B = b, C = c, D = d;
        for (int i = 0; i < 64; ++i) {
            uint32_t f;
            int g;
            if (i < 16)
                f = (B & C) | (~B & D), g = i;
            else if (i < 32)
                f = (D & B) | (~D & C), g = (5 * i + 1) % 16;
            else if (i < 48)
                f = B ^ C ^ D, g = (3 * i + 5) % 16;
            else
                f = C ^ (B | ~D), g = (7 * i) % 16;
            const uint32_t t = D;
            D = C;
            C = B;
            // Needs the old A and B, so A is replaced only afterwards, from the D saved in t.
            B = B + Rol(A + f + K[i] + m[g], S[i]);
            A = t;
        }
        a += A, b += B, c += C, d += D;
    }
};
}  // namespace

// Hashes whole 64-byte blocks in place, then pads the remainder in a local buffer of one or two
// blocks. Empty input still hashes one padding block.
std::string SimMD5(const uint8_t* data, size_t n) {
    Md5 h;
    size_t i = 0;
    for (; i + 64 <= n; i += 64) h.Block(data + i);
    uint8_t tail[128] = {};
    const size_t rest = n - i;
    // Skipped when nothing is left over, so data may be null when n is 0.
    if (rest) std::memcpy(tail, data + i, rest);
    tail[rest] = 0x80;
    // The 0x80 byte and the 8-byte bit length must fit after the remainder: 55 + 1 + 8 fills 64
    // exactly, while 56 needs a second block.
    const size_t len = rest < 56 ? 64 : 128;
    const uint64_t bits = uint64_t(n) * 8;
    for (int k = 0; k < 8; ++k) tail[len - 8 + k] = uint8_t(bits >> (8 * k));
    h.Block(tail);
    if (len == 128) h.Block(tail + 64);
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (uint32_t w : {h.a, h.b, h.c, h.d})
        for (int k = 0; k < 4; ++k) {
            // Low byte first, so a word 0x67452301 prints as "01234567".
            const uint8_t byte = uint8_t(w >> (8 * k));
            out += hex[byte >> 4];
            out += hex[byte & 15];
        }
    return out;
}

Bytes BuildAlgoLibTable(uint8_t version, const std::vector<AlgoLibEntry>& entries, uint8_t erased, int64_t total,
                        int64_t count) {
    Bytes b;
    Put(b, kMarker, 38);
    PutU32(b, 0);
    b.push_back(version);
    PutU32(b, 4096);
    PutU32(b, 0x40000);
    if (version == 1) {
        // Version 1 has room for one library; further entries are ignored.
        PutU32(b, entries.empty() ? 0 : entries[0].offset);
        PutU32(b, entries.empty() ? 0 : entries[0].size);
    } else {
        // A given count replaces only this field; all entries are still written, so the two can
        // disagree.
        PutU32(b, count < 0 ? uint32_t(entries.size()) : uint32_t(count));
        for (const AlgoLibEntry& e : entries) {
            uint8_t rec[108] = {};
            // Stopping at 63 keeps the last name byte zero, so the stored name is always
            // terminated.
            std::memcpy(rec, e.name.data(), std::min<size_t>(e.name.size(), 63));
            std::memcpy(rec + 64, e.md5.data(), std::min<size_t>(e.md5.size(), 32));
            std::memcpy(rec + 100, &e.offset, 4);
            std::memcpy(rec + 104, &e.size, 4);
            Put(b, rec, sizeof rec);
            if (version >= 3) {
                PutU32(b, uint32_t(e.ranges.size()));
                for (auto& r : e.ranges) PutU32(b, r.first), PutU32(b, r.second);
            }
            if (version == 4) {
                PutU32(b, e.tableIndex);
                PutU32(b, e.controlWord);
                b.insert(b.end(), 32, 0);
            }
        }
    }
    Put(b, kMarker, 38);
    // Taken before padding, so it covers both markers: 97 bytes for version 1.
    const uint32_t t = total < 0 ? uint32_t(b.size()) : uint32_t(total);
    std::memcpy(b.data() + 38, &t, 4);
    // Also cuts a longer table: in version 2, 37 entries take 4089 bytes and fit, 38 do not.
    b.resize(4096, erased);
    return b;
}

}  // namespace qxsim

#include "sim/QxSimFeatures.h"
#include "sim/QxSimModel.h"

namespace qxsim {

// Command 100, the coal special command: {i32 code, bytes}; the sensor
// answers with what it received, so a caller can see its message arrive.
void InstallDataChannelFeature(SimModel& m) {
    m.SetCommand(100, [](const Request& f) -> Reply {
        // Four bytes are enough: a code with an empty message is valid.
        if (f.payload.size() < 4) return {kSimBadRequest, {}};
        return {0, f.payload};
    });
}

}  // namespace qxsim
