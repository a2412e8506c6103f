/*
 * Writes and reads the two package kinds. Both writers build the head with an empty length field,
 * fill that in once the data size is known, and pass head, data and trailing sign to WriteAll. The
 * suite's readers all go through ReadLayout, which checks the fields against the file size before
 * any data is touched. That check covers the layout only; the digest of the data is a separate
 * step, DigestData.
 */
#include "device/QxUpdatePackageSuite.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "QxLv/QxLvErrors.h"
#include "kernel/QxLogUtils.h"
#include "kernel/QxVerifyUtils.h"

namespace QxPackage {

namespace {
// Need not be a multiple of the mask length, because DigestData hands ApplyMask the running
// offset.
constexpr uint32_t kiChunk = 0x8000;

// Built from single bytes, so it needs no alignment and gives the same value on any host; the
// casts keep the shift by 24 out of signed int.
uint32_t LoadU32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
// Copies 32 bytes whatever the capacity, which must therefore be at least 32. A 33-byte target
// always ends in a zero; a 32-byte one has no terminator when the field is full.
void CopyField(char* out, size_t capacity, const uint8_t* field) {
    memset(out, 0, capacity);
    memcpy(out, field, 32);
}
int Bad(const char* why) {
    QxLogUtils::PrintLog(2, "Package file refused: %s", why);
    return keErrorCode_BadRecord;
}
}  // namespace

// Sets eKind as soon as the leading sign matches, before the other checks, so a caller must test
// the return code before it trusts the kind.
int ReadLayout(IQxFile& file, SQxLayout& out) {
    out = SQxLayout{};
    const int64_t fileSize = file.GetSize();
    uint8_t head[kiSignLength + 4];
    // A file too short for a sign, or one whose start cannot be read, counts as "not a package"
    // and not as a damaged one.
    if (fileSize < int64_t(kiSignLength) || QxFileUtils::ReadAt(file, 0, head, kiSignLength) != 0) return 0;
    const char* sign = nullptr;
    if (memcmp(head, kImageSign, kiSignLength) == 0) {
        out.eKind = keKind_Image;
        sign = kImageSign;
    } else if (memcmp(head, kUpdateSign, kiSignLength) == 0) {
        out.eKind = keKind_Update;
        sign = kUpdateSign;
    } else {
        return 0;
    }
    if (fileSize < int64_t(sizeof head) || QxFileUtils::ReadAt(file, kiSignLength, head + kiSignLength, 4) != 0)
        return Bad("no length field");
    const uint64_t length = LoadU32(head + kiSignLength);
    const uint64_t overhead = out.eKind == keKind_Image ? kiImageOverhead : kiUpdateOverhead;
    // Together with the size check below, this ensures that the header read at 42 ends before the
    // trailing sign.
    if (length < overhead) return Bad("length field below the header size");
    // For an image of 1000 data bytes, L is 1117: the data ends at 159 + 1000 = 1159 = 42 + L,
    // where the sign starts, and the file has 1197 bytes. The sum is 64-bit and cannot wrap.
    if (uint64_t(fileSize) != 42 + length + kiSignLength) return Bad("length field does not match the file size");
    uint8_t tail[kiSignLength];
    if (QxFileUtils::ReadAt(file, 42 + length, tail, kiSignLength) != 0 || memcmp(tail, sign, kiSignLength) != 0)
        return Bad("trailing sign missing");
    uint8_t h[117];  // offsets 42 .. 158 of an image package, 42 .. 154 of an update package
    const uint32_t headerSize = out.eKind == keKind_Image ? 117 : 113;
    if (QxFileUtils::ReadAt(file, 42, h, headerSize) != 0) return Bad("header unreadable");
    // An index into h is the file offset minus 42, so h + 1 skips the version byte and h + 97 is
    // the type at 139.
    CopyField(out.sInfo.szMD5, sizeof out.sInfo.szMD5, h + 1);
    CopyField(out.sInfo.szProject, sizeof out.sInfo.szProject, h + 33);
    CopyField(out.sInfo.szVersion, sizeof out.sInfo.szVersion, h + 65);
    out.sInfo.nType = LoadU32(h + 97);
    if (out.eKind == keKind_Image) {
        // File offsets 151 and 155. Widening n to 64 bits keeps the sum below from wrapping.
        const uint64_t offset = LoadU32(h + 109), n = LoadU32(h + 113);
        if (offset != kiImageDataPos) return Bad("data offset is not 159");
        if (length != kiImageOverhead + n) return Bad("length field does not equal 117 + data size");
        out.nDataPos = offset;
        out.nDataSize = n;
    } else {
        memcpy(out.mask, h + 101, 8);
        const uint64_t n = LoadU32(h + 109);
        if (length != kiUpdateOverhead + n) return Bad("length field does not equal 113 + payload size");
        out.nDataPos = kiUpdateDataPos;
        out.nDataSize = n;
    }
    return 0;
}

// XOR is its own inverse, so the same call masks and unmasks. The mask index follows the payload
// offset and not the buffer index: with start 3, data[0] meets mask[3].
void ApplyMask(uint8_t* data, uint64_t n, const uint8_t mask[8], uint64_t start) {
    for (uint64_t i = 0; i < n; ++i) data[i] ^= mask[(start + i) % 8];
}

// Expects a layout that ReadLayout accepted. md5 is an empty text until everything has succeeded.
bool DigestData(IQxFile& file, const SQxLayout& layout, char md5[33]) {
    md5[0] = 0;
    QxVerifyUtils::SQxMD5Context* ctx = QxVerifyUtils::BeginCalcMD5(layout.nDataSize);
    if (!ctx) return false;
    std::vector<uint8_t> buffer(kiChunk);
    bool ok = file.Seek(int64_t(layout.nDataPos)) == 0;
    for (uint64_t done = 0; ok && done < layout.nDataSize;) {
        const uint32_t n = uint32_t(std::min<uint64_t>(kiChunk, layout.nDataSize - done));
        uint32_t got = 0;
        // A short read is a failure, since the layout promised these bytes.
        ok = file.Read(buffer.data(), n, &got) == 0 && got == n;
        if (!ok) break;
        // The stored MD5 is that of the plain data, so the chunk is unmasked before it is hashed;
        // done is its payload offset.
        if (layout.eKind == keKind_Update) ApplyMask(buffer.data(), n, layout.mask, done);
        ok = QxVerifyUtils::CalcMD5(ctx, buffer.data(), n);
        done += n;
    }
    char text[33] = {};
    // Called after a failed read as well, so that the context opened above is always ended.
    const bool ended = QxVerifyUtils::EndCalcMD5(ctx, text);
    if (!ok || !ended) return false;
    memcpy(md5, text, 33);
    return true;
}

}  // namespace QxPackage

namespace {

using QxPackage::SQxLayout;
using SQxPackageInfo = IQxUpdatePackageSuite::SQxPackageInfo;

void PutU32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s += char(uint8_t(v >> (8 * i)));
}
// The capacity bounds the search for the terminator, because szProject may have none. Shorter text
// is padded with zeros to 32 bytes.
void PutField(std::string& s, const char* text, size_t capacity) {
    char field[32] = {};
    memcpy(field, text, std::min<size_t>(32, strnlen(text, capacity)));
    s.append(field, 32);
}
// The common head of both kinds up to the type word (offset 143).
std::string Head(const char* sign, const SQxPackageInfo& info) {
    std::string s(sign, QxPackage::kiSignLength);
    PutU32(s, 0);  // L, written at the end
    s += char(1);
    PutField(s, info.szMD5, sizeof info.szMD5);
    PutField(s, info.szProject, sizeof info.szProject);
    PutField(s, info.szVersion, sizeof info.szVersion);
    PutU32(s, info.nType);
    return s;
}

// The description of an image package, from its INI text.
bool ReadDescription(const char* iniPath, SQxPackageInfo& info) {
    // Starting from zeros lets the test at the end notice a key that never appeared.
    info = SQxPackageInfo{};
    FILE* f = fopen(iniPath, "r");
    if (!f) {
        QxLogUtils::PrintLog(1, "Read Package Info Failed");
        return false;
    }
    static const char* const kKeys[] = {"Project", "Version", "MD5", "Type"};
    bool reading = false;
    char line[258];
    // Takes at most 256 characters at a time; a longer line is handled in pieces, each like a line
    // of its own.
    while (fgets(line, 257, f)) {
        size_t len = strlen(line);
        if (len && line[len - 1] == '\n') line[--len] = 0;
        if (line[0] == '[') {
            if (len >= 2 && line[len - 1] == ']') {
                if (std::string(line + 1, len - 2) == "Global") reading = true;
            } else {
                reading = false;
            }
            continue;
        }
        if (!reading) continue;
        // The first key of kKeys found anywhere in the line claims it, so a line sets at most one
        // field.
        for (int k = 0; k < 4; ++k) {
            const char* at = strstr(line, kKeys[k]);
            if (!at) continue;
            // The value runs from the first non-space after '=' to the next space: "Version =
            // 1.2.3 beta" gives "1.2.3". Without '=' it is empty.
            const char* eq = strchr(at + strlen(kKeys[k]), '=');
            std::string value;
            if (eq) {
                const char* v = eq + 1;
                while (*v == ' ') ++v;
                while (*v && *v != ' ') value += *v++;
            }
            // 31 characters leave room for the terminator in szProject. A longer text is ignored,
            // and the field keeps what it had.
            if (k == 0 && value.size() <= 31) snprintf(info.szProject, sizeof info.szProject, "%s", value.c_str());
            if (k == 1 && value.size() <= 31) snprintf(info.szVersion, sizeof info.szVersion, "%s", value.c_str());
            if (k == 2 && value.size() == 32) memcpy(info.szMD5, value.c_str(), 33);
            // Text that is not a number gives 0, which the final test refuses.
            if (k == 3 && !value.empty()) info.nType = uint32_t(strtoul(value.c_str(), nullptr, 10));
            break;
        }
    }
    fclose(f);
    return info.nType != 0 && info.szMD5[0] && info.szProject[0] && info.szVersion[0];
}

bool WriteAll(const char* path, const std::string& head, const uint8_t* data, uint64_t n, const std::string& tail) {
    FILE* f = fopen(path, "wb");
    if (!f) return false;
    bool ok = fwrite(head.data(), 1, head.size(), f) == head.size();
    ok = ok && (n == 0 || fwrite(data, 1, size_t(n), f) == n);
    ok = ok && fwrite(tail.data(), 1, tail.size(), f) == tail.size();
    // fclose stands first so that the file is closed after a failed write too; its own result
    // counts because buffered bytes may only be written then.
    ok = (fclose(f) == 0) && ok;
    return ok;
}

// Keeps no state between calls: each query reads and checks the file anew.
class CQxUpdatePackageSuite : public IQxUpdatePackageSuite {
public:
    // The output file is opened only after the description, the size and the digest have been
    // accepted, so a refused input leaves an existing outPath untouched.
    bool CreateImagePackage(const char* iniPath, const char* binPath, const char* outPath) override {
        if (!iniPath || !binPath || !outPath) {
            QxLogUtils::PrintLog(1, "%s Input Param is NULL", "CreateImagePackage");
            return false;
        }
        SQxPackageInfo info;
        if (!ReadDescription(iniPath, info)) return false;
        int code = 0;
        auto bin = QxFileUtils::OpenRead(binPath, &code);
        if (!bin) return false;
        const int64_t size = bin->GetSize();
        // L = 117 + n must fit 32 bits, so n may be at most 4294967178. This also makes the casts
        // of size below exact.
        if (size < 0 || uint64_t(size) > UINT32_MAX - QxPackage::kiImageOverhead) return false;
        std::vector<uint8_t> data(static_cast<size_t>(size));
        if (size && QxFileUtils::ReadAt(*bin, 0, data.data(), uint32_t(size)) != 0) return false;
        const std::string md5 = QxVerifyUtils::CalcMD5(data.data(), data.size());
        // The length test comes first because memcmp reads 32 characters. The comparison is
        // case-sensitive.
        if (md5.size() != 32 || memcmp(md5.c_str(), info.szMD5, 32) != 0) {
            QxLogUtils::PrintLog(1, "Bin File MD5 No Match");
            return false;
        }
        std::string head = Head(QxPackage::kImageSign, info);
        // These four words fill offsets 143 to 158, directly before the data at 159.
        PutU32(head, 1);
        PutU32(head, 0);
        PutU32(head, QxPackage::kiImageDataPos);
        PutU32(head, uint32_t(size));
        SetLength(head, QxPackage::kiImageOverhead + uint32_t(size));
        return WriteAll(outPath, head, data.data(), data.size(), QxPackage::kImageSign);
    }
    // The MD5 text is stored as info gives it and is not compared with data; the caller supplies
    // the digest of the unmasked bytes.
    bool CreateUpdatePackage(const SQxPackageInfo& info, const uint8_t* data, uint32_t n,
                             const char* outPath) override {
        if (!data || n == 0 || !outPath) {
            QxLogUtils::PrintLog(1, "%s Input Param is NULL", "CreateUpdatePackage");
            return false;
        }
        if (n > UINT32_MAX - QxPackage::kiUpdateOverhead) return false;
        uint8_t mask[8];
        std::random_device rd;
        for (auto& b : mask) b = uint8_t(rd());
        std::string head = Head(QxPackage::kUpdateSign, info);
        head.append(reinterpret_cast<const char*>(mask), 8);
        PutU32(head, n);
        SetLength(head, QxPackage::kiUpdateOverhead + n);
        // Masks a copy, as the caller's data is const.
        std::vector<uint8_t> masked(data, data + n);
        QxPackage::ApplyMask(masked.data(), n, mask, 0);
        return WriteAll(outPath, head, masked.data(), n, QxPackage::kUpdateSign);
    }
    // On entry n is the buffer's capacity: with n = 100 and a payload of 250, 100 bytes are
    // written and n becomes 250. A null buffer asks for the description and size only. When the
    // payload read fails, info is already filled but n is unchanged.
    bool UnpackUpdatePackage(const char* path, SQxPackageInfo& info, uint8_t* buffer, uint32_t& n) override {
        SQxLayout l;
        auto f = Open(path, QxPackage::keKind_Update, l);
        if (!f) return false;
        info = l.sInfo;
        if (buffer) {
            const uint32_t take = uint32_t(std::min<uint64_t>(n, l.nDataSize));
            if (QxFileUtils::ReadAt(*f, l.nDataPos, buffer, take) != 0) return false;
            QxPackage::ApplyMask(buffer, take, l.mask, 0);
        }
        n = uint32_t(l.nDataSize);
        return true;
    }
    bool QueryUpdatePackageDataPos(const char* path, uint8_t mask[8], int& position, int& size) override {
        auto f = QxFileUtils::OpenRead(path);
        return f && QueryUpdatePackageDataPos(f.get(), mask, position, size);
    }
    bool QueryUpdatePackageDataPos(IQxFile* file, uint8_t mask[8], int& position, int& size) override {
        SQxLayout l;
        // Position and size go out as int, so a payload above INT32_MAX is refused.
        if (!Is(file, QxPackage::keKind_Update, l) || l.nDataSize > uint64_t(INT32_MAX)) return false;
        if (mask) memcpy(mask, l.mask, 8);
        position = int(l.nDataPos);
        size = int(l.nDataSize);
        return true;
    }
    bool IsValidPackage(const char* path, SQxPackageInfo* info) override {
        auto f = QxFileUtils::OpenRead(path);
        return f && IsValidPackage(f.get(), info);
    }
    bool IsValidPackage(IQxFile* file, SQxPackageInfo* info) override {
        return Describe(file, QxPackage::keKind_Image, info);
    }
    int QueryPetaVersion(const char*, SQxPackageInfo*) override { return 0; }
    bool IsUpdatePackage(const char* path, SQxPackageInfo* info) override {
        auto f = QxFileUtils::OpenRead(path);
        return f && IsUpdatePackage(f.get(), info);
    }
    bool IsUpdatePackage(IQxFile* file, SQxPackageInfo* info) override {
        return Describe(file, QxPackage::keKind_Update, info);
    }

private:
    // Overwrites the four placeholder bytes at 38 that Head wrote; the head must already contain
    // them.
    static void SetLength(std::string& head, uint32_t length) {
        for (int i = 0; i < 4; ++i) head[QxPackage::kiSignLength + i] = char(uint8_t(length >> (8 * i)));
    }
    // The return code is tested before the kind, which ReadLayout may have set on a file it
    // refused.
    static bool Is(IQxFile* file, QxPackage::EQxPackageKind kind, SQxLayout& l) {
        return file && QxPackage::ReadLayout(*file, l) == 0 && l.eKind == kind;
    }
    // info is written only when the file is of the wanted kind.
    static bool Describe(IQxFile* file, QxPackage::EQxPackageKind kind, SQxPackageInfo* info) {
        SQxLayout l;
        if (!Is(file, kind, l)) return false;
        if (info) *info = l.sInfo;
        return true;
    }
    static std::unique_ptr<IQxFile> Open(const char* path, QxPackage::EQxPackageKind kind, SQxLayout& l) {
        auto f = QxFileUtils::OpenRead(path);
        if (!f || !Is(f.get(), kind, l)) return nullptr;
        return f;
    }
};

}  // namespace

// When the allocation fails, *out is null and the result is false.
bool QxCreateUpdatePackageCreator(IQxUpdatePackageSuite** out) {
    if (!out) return false;
    *out = new (std::nothrow) CQxUpdatePackageSuite();
    return *out != nullptr;
}
