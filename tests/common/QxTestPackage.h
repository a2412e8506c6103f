// Program package files written by the tests themselves, byte by byte from
// the file layout (sign, length, header, data, sign), so that the library's
// reader is checked against an independent writer.
#pragma once
#include <openssl/evp.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace qxtest {

inline constexpr char kImageSign[] = "{10F5D689-6381-4600-ABD7-48C4FDDFAACC}";
inline constexpr char kUpdateSign[] = "{50C168CB-449D-49CC-B726-51754C560E96}";

inline std::string Md5Text(const std::string& data) {
    unsigned char d[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(data.data(), data.size(), d, &n, EVP_md5(), nullptr);
    std::string s;
    char b[3];
    for (unsigned i = 0; i < n; ++i) {
        snprintf(b, sizeof b, "%02x", d[i]);
        s += b;
    }
    return s;
}

struct SPackageSpec {
    bool update = false;
    std::string project = "QxLine", version = "2.0.1";
    uint32_t type = 3;
    std::string md5;  // empty: the digest of data
    uint8_t mask[8] = {0x5a, 0x13, 0xc7, 0x01, 0xfe, 0x80, 0x42, 0x99};
    int64_t lengthDelta = 0;  // added to the length field
};

inline void PutLE32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s += char(uint8_t(v >> (8 * i)));
}
inline void PutText32(std::string& s, const std::string& t) {
    std::string f = t.substr(0, 32);
    f.resize(32, '\0');
    s += f;
}

// The bytes of a package holding data (the plain binary).
inline std::string MakePackage(const std::string& data, const SPackageSpec& spec = {}) {
    const char* sign = spec.update ? kUpdateSign : kImageSign;
    std::string s(sign, 38);
    const uint32_t length = uint32_t(int64_t((spec.update ? 113 : 117) + data.size()) + spec.lengthDelta);
    PutLE32(s, length);
    s += char(1);
    PutText32(s, spec.md5.empty() ? Md5Text(data) : spec.md5);
    PutText32(s, spec.project);
    PutText32(s, spec.version);
    PutLE32(s, spec.type);
    if (spec.update) {
        s.append(reinterpret_cast<const char*>(spec.mask), 8);
        PutLE32(s, uint32_t(data.size()));
        for (size_t i = 0; i < data.size(); ++i) s += char(uint8_t(data[i]) ^ spec.mask[i % 8]);
    } else {
        PutLE32(s, 1);
        PutLE32(s, 0);
        PutLE32(s, 159);
        PutLE32(s, uint32_t(data.size()));
        s += data;
    }
    s.append(sign, 38);
    return s;
}

// A binary of n bytes that differs from byte to byte.
inline std::string Binary(size_t n, uint32_t seed = 1) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) {
        seed = seed * 1103515245u + 12345u;
        s[i] = char(seed >> 16);
    }
    return s;
}

}  // namespace qxtest
