// Pieces of the tests of control-board result blocks: a little-endian block
// builder, a surface pool, a board window over a copy of the bytes and a
// small compressed image.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <vector>

#include "detect/QxBoardLaserResults.h"
#include "kernel/QxImageCompress.h"

namespace qxtest {

struct CBytes {
    std::vector<uint8_t> b;
    template <class T>
    CBytes& Put(T v) {
        const auto* p = reinterpret_cast<const uint8_t*>(&v);
        b.insert(b.end(), p, p + sizeof v);
        return *this;
    }
    CBytes& Append(const std::vector<uint8_t>& o) {
        b.insert(b.end(), o.begin(), o.end());
        return *this;
    }
    CBytes& Floats(std::initializer_list<float> v) {
        for (float f : v) Put(f);
        return *this;
    }
    // One board point block: left (lx, ly), right (rx, ry), 3D (x, y, z).
    CBytes& Point(double lx, double ly, double rx, double ry, double x, double y, double z, int32_t word = 0) {
        double d[13] = {0, lx, ly, 0, rx, ry, 0, x, y, z, 0, 0, 0};
        const size_t at = b.size();
        for (double v : d) Put(v);
        std::memcpy(&b[at], &word, 4);
        return *this;
    }
};

// Malformed blocks made from a good one: a copy with the 32-bit value v
// written at byte at, and its first n bytes.
inline std::vector<uint8_t> PatchedU32(const std::vector<uint8_t>& good, size_t at, uint32_t v) {
    auto b = good;
    std::memcpy(&b[at], &v, 4);
    return b;
}
inline std::vector<uint8_t> FirstBytes(const std::vector<uint8_t>& good, size_t n) {
    return std::vector<uint8_t>(good.begin(), good.begin() + long(n));
}

inline CQxRef<IQxSurfacePool> BoardSurfacePool() {
    static CQxRef<IQxRandomMemBlockPool> mem = [] {
        IQxRandomMemBlockPool* p = nullptr;
        QxCreateRandomMemPool(5.0, &p);
        return CQxRef<IQxRandomMemBlockPool>(p);
    }();
    IQxSurfacePool* s = nullptr;
    QxCreateSurfacePool(mem.get(), &s);
    return CQxRef<IQxSurfacePool>(s);
}

// A window over a copy of bytes, at offset 8 of a larger block.
inline CQxRef<IQxNubraResultDataMemBlock> BoardWindow(const std::vector<uint8_t>& bytes) {
    IQxMemBlock* block = nullptr;
    EXPECT_TRUE(QxCreateCustomMemBlock(uint32_t(bytes.size() + 16), &block));
    SQxLockMemory m;
    block->LockMemory(m);
    std::memset(m.data, 0xEE, m.size);
    std::memcpy(m.data + 8, bytes.data(), bytes.size());
    block->UnLockMemory();
    IQxNubraResultDataMemBlock* w = nullptr;
    EXPECT_TRUE(QxCreateNubraDataMemBlock(block, 8, uint32_t(bytes.size()), &w));
    block->Release();
    return CQxRef<IQxNubraResultDataMemBlock>(w);
}

// A 4 x 2 mono image, compressed.
inline std::vector<uint8_t> BoardImage(uint8_t v) {
    const uint8_t px[8] = {v, v, v, v, 1, 2, 3, 4};
    return QxImageUtils::CompressPixels(px, 4, 2, keLvImageType_Mono8);
}

}  // namespace qxtest
