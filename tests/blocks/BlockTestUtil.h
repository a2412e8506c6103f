// Test doubles (memory blocks, pool, surfaces) and a laser-frame builder
// with exact control over every byte, for the result-block tests, the fuzz
// seeds and the benchmark.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "blocks/QxLumoLaserBlockFactory.h"
#include "blocks/QxXilinxLumoResultBlock.h"
#include "kernel/QxMemBlock.h"
#include "kernel/QxSurface.h"

namespace blocktest {

using Bytes = std::vector<uint8_t>;

// Copies bytes in host order, so the offset need not be aligned. It overwrites only, and b must
// already reach past the value.
inline void PutU16(Bytes& b, size_t at, uint16_t v) { std::memcpy(&b[at], &v, 2); }
inline void PutU32(Bytes& b, size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); }
inline void PutF32(Bytes& b, size_t at, float v) { std::memcpy(&b[at], &v, 4); }
// Grows the buffer first, because PutF32 needs its four bytes to exist.
inline void AddF32(Bytes& b, float v) {
    b.resize(b.size() + 4);
    PutF32(b, b.size() - 4, v);
}
inline void AddU32(Bytes& b, uint32_t v) {
    b.resize(b.size() + 4);
    PutU32(b, b.size() - 4, v);
}

// A heap block; counts its locks.
class CTestMemBlock : public IQxMemBlock {
public:
    explicit CTestMemBlock(Bytes data) : m_data(std::move(data)) {}
    bool LockMemory(SQxLockMemory& mem) override {
        // A refused lock leaves mem and nLocks alone, so nLocks counts granted locks only and can
        // be compared with nUnlocks.
        if (bFailLock) return false;
        ++nLocks;
        mem.data = m_data.data();
        mem.size = uint32_t(m_data.size());
        return true;
    }
    void UnLockMemory() override { ++nUnlocks; }
    std::chrono::system_clock::time_point GetRecoveryTime() override { return {}; }
    void ClearResource() override {}
    Bytes& Data() { return m_data; }
    bool bFailLock = false;
    int nLocks = 0, nUnlocks = 0;

private:
    Bytes m_data;
};

// Hands out fresh heap blocks and records the sizes asked for.
class CTestPool : public IQxRandomMemBlockPool {
public:
    bool QueryBlock(uint32_t size, IQxMemBlock** out) override {
        // Recorded before the failure check, so refused and zero-size requests show up in vecSizes
        // too.
        vecSizes.push_back(size);
        if (bFail || size == 0) return false;
        *out = new CTestMemBlock(Bytes(size, 0xCD));  // not zero: shows unwritten members
        return true;
    }
    bool RecoveryResource(IQxMemBlock*) override { return false; }
    void FreeUnuseMemory() override {}
    uint64_t GetMemorySize() override { return 0; }
    std::vector<uint32_t> vecSizes;
    bool bFail = false;
};

class CTestSurface : public IQxSurface {
public:
    // bpp is in bytes, and rows carry no padding: 4 x 2 pixels at 3 bytes give a pitch of 12 and
    // 24 zeroed bytes.
    CTestSurface(uint32_t w, uint32_t h, uint32_t type, uint32_t bpp) : m_data(size_t(w) * h * bpp, 0) {
        m_desc.nWidth = w;
        m_desc.nHeight = h;
        m_desc.eImageType = type;
        m_desc.nPitch = w * bpp;
    }
    void GetDesc(SQxSurfaceDesc& d) override { d = m_desc; }
    bool LockSurface(SQxLockMemory& mem) override {
        ++nLocks;
        mem.data = m_data.data();
        mem.size = uint32_t(m_data.size());
        return true;
    }
    void UnLockSurface() override { ++nUnlocks; }
    uint64_t GetTimeStamp() override { return 0; }
    void SetTimeStamp(uint64_t) override {}
    uint64_t GetFrameIndex() override { return 0; }
    void SetFrameIndex(uint64_t) override {}
    uint64_t GetEncoder() override { return 0; }
    void SetEncoder(uint64_t) override {}
    // Steps three bytes per pixel whatever the image type, so it fits surfaces built with bpp 3.
    uint8_t* Pixel(uint32_t x, uint32_t y) { return &m_data[size_t(y) * m_desc.nPitch + x * 3]; }
    int nLocks = 0, nUnlocks = 0;

private:
    SQxSurfaceDesc m_desc;
    Bytes m_data;
};

// Key and delta records of the delta point stream, written bit by bit.
class CBitWriter {
public:
    // Writes the lowest bit first and fills each byte from bit 0 up. The position carries over
    // between calls, so Put(1, 1) followed by Put(2, 2) leaves one byte with value 5.
    void Put(uint64_t v, int bits) {
        for (int i = 0; i < bits; ++i, ++m_n) {
            // A byte is added only when its first bit is due; the unused high bits of the last
            // byte stay 0.
            if ((m_n & 7) == 0) m_out.push_back(0);
            if ((v >> i) & 1) m_out.back() |= uint8_t(1u << (m_n & 7));
        }
    }
    // A key takes 1 + 23 + 24 + 24 = 72 bits, exactly 9 bytes. The masks keep the low two's
    // complement bits, so x = -1 is stored as 0x7FFFFF.
    void Key(int32_t x, int32_t y, uint32_t z) {
        Put(1, 1);
        Put(uint32_t(x) & 0x7FFFFF, 23);
        Put(uint32_t(y) & 0xFFFFFF, 24);
        Put(z & 0xFFFFFF, 24);
    }
    // A delta takes 1 + 11 + 11 + 13 = 36 bits, so a single one ends in mid-byte and the next
    // record starts there. As signed values, dx and dy fit from -1024 to 1023 and dz from -4096 to
    // 4095; beyond that the high bits are lost.
    void Delta(int32_t dx, int32_t dy, int32_t dz) {
        Put(0, 1);
        Put(uint32_t(dx) & 0x7FF, 11);
        Put(uint32_t(dy) & 0x7FF, 11);
        Put(uint32_t(dz) & 0x1FFF, 13);
    }
    const Bytes& Data() const { return m_out; }
    // The exact length, where Data() is rounded up to whole bytes: one delta gives 36 bits in 5
    // bytes.
    uint64_t Bits() const { return m_n; }

private:
    Bytes m_out;
    uint64_t m_n = 0;
};

struct SImage {
    uint32_t kind = 1;
    uint16_t w = 4, h = 2, x = 0, y = 0;
};

// One laser frame. Data areas follow the 256-byte head in the order left,
// right, points, tear; offsets are written from H.
struct SFrameSpec {
    bool prefix = false;   // push-type-6 word in front
    bool header40 = true;  // 40-byte header at F+132, else 32 bytes at F+140
    uint32_t frameWord = 7;
    uint32_t kind = 4;
    uint32_t encoderWord = 0;
    uint32_t timeStamp = 0;
    uint16_t word24 = 0;  // second-eye count (single eye)
    uint16_t count = 0;   // points (first eye)
    uint16_t flags = 0;
    float volumeSum = 0;
    uint32_t volumeDivisor = 0;
    Bytes points;  // raw records or the delta stream
    bool hasPoints = true;
    bool left = false, right = false;
    SImage leftImage, rightImage;
    bool tear = false;
    // Written as given and not derived from tearPairs, so a test can make count and pairs
    // disagree.
    uint32_t tearCount[2] = {0, 0};
    std::vector<float> tearPairs[2];  // y, z, y, z, ...
    int64_t pointOffsetDelta = 0;     // added to the written point offset (malformed frames)
};

struct SBuiltFrame {
    Bytes bytes;
    uint64_t h = 0;  // H from F
    // Positions from the start of bytes. 0 means the area is absent, since a real area starts at
    // 256 or later.
    uint64_t pointPos = 0, tearPos = 0, leftPos = 0, rightPos = 0;
};

// Fills the fixed head in place, then appends the areas, so each position is simply the buffer
// size at that moment. Counts are not checked against the data, which lets tests build
// inconsistent frames.
inline SBuiltFrame BuildFrame(const SFrameSpec& s) {
    SBuiltFrame f;
    // The prefix word moves only the four-entry offset table (left, right, points, tear); the
    // headers keep their places.
    const uint64_t p = s.prefix ? 4 : 0;
    const uint64_t h = s.header40 ? 132 : 140;
    f.h = h;
    Bytes& b = f.bytes;
    b.assign(256, 0);
    if (s.prefix) PutU32(b, 0, 6);
    PutU32(b, h + 0, s.frameWord);
    PutU32(b, h + 4, s.kind);
    PutU32(b, h + 8, s.encoderWord);
    PutU32(b, h + 12, s.timeStamp);
    PutU16(b, h + 24, s.word24);
    PutU16(b, h + 28, s.count);
    PutU16(b, h + 30, s.flags);
    // Both header forms end at byte 172, where the left image header begins. With the 32-byte
    // form, h + 32 would already be that header.
    if (s.header40) {
        PutF32(b, h + 32, s.volumeSum);
        PutU32(b, h + 36, s.volumeDivisor);
    }
    auto image = [&](bool on, const SImage& im, uint64_t hdr, uint64_t tableAt, uint64_t& pos) {
        if (!on) return;
        PutU32(b, hdr + 0, s.frameWord);
        PutU32(b, hdr + 4, im.kind);
        PutU16(b, hdr + 8, im.w);
        PutU16(b, hdr + 10, im.h);
        PutU16(b, hdr + 20, im.x);
        PutU16(b, hdr + 22, im.y);
        pos = b.size();
        // Offsets count from the header, not from the frame start: a first area at 256 with the
        // 40-byte header is written as 256 - 132 = 124.
        PutU32(b, p + tableAt, uint32_t(pos - h));
        b.resize(b.size() + size_t(im.w) * im.h, 0x5A);
    };
    image(s.left, s.leftImage, 172, 0, f.leftPos);
    image(s.right, s.rightImage, 204, 4, f.rightPos);
    if (s.hasPoints) {
        f.pointPos = b.size();
        // Added as a signed number before the cut to 32 bits, so a negative shift works too.
        PutU32(b, p + 8, uint32_t(int64_t(f.pointPos - h) + s.pointOffsetDelta));
        b.insert(b.end(), s.points.begin(), s.points.end());
    }
    if (s.tear) {
        f.tearPos = b.size();
        PutU32(b, p + 12, uint32_t(f.tearPos - h));
        b.resize(b.size() + kQxLumoTearAreaSize, 0);
        PutU32(b, f.tearPos, s.tearCount[0]);
        PutU32(b, f.tearPos + 4, s.tearCount[1]);
        // Each eye has room for 64 floats, or 32 pairs. The first eye starts after the two counts
        // at 8 and ends at 8 + 256 = 264, where the second begins, so the limit of 64 keeps them
        // apart.
        for (int e = 0; e < 2; ++e)
            for (size_t i = 0; i < s.tearPairs[e].size() && i < 64; ++i)
                PutF32(b, f.tearPos + (e ? 264 : 8) + 4 * i, s.tearPairs[e][i]);
    }
    return f;
}

// One 16-byte point record, with the attribute word last.
inline void AddPlain(Bytes& b, float x, float y, float z, uint32_t attr = 0) {
    AddF32(b, x);
    AddF32(b, y);
    AddF32(b, z);
    AddU32(b, attr);
}
inline void AddSingle(Bytes& b, float y, float z) {
    AddF32(b, y);
    AddF32(b, z);
}

}  // namespace blocktest
