// The local map cache file and the stereo map object: the file layout, every
// refusal of a file that does not hold what it claims, the names, and the
// maps the map store takes or refuses.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "common/QxTestFiles.h"
#include "device/QxMapCacheFile.h"
#include "kernel/QxMapData.h"
#include "kernel/QxMemBlock.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A file that cannot be opened gives an empty result. The extra parentheses keep the line from
// being read as a function declaration.
Bytes FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
void PutBytes(const std::string& path, const Bytes& b) {
    // The stream is a temporary, so the file is flushed and closed by the end of this statement,
    // before anything reads it back.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}
// Asks for exactly as many bytes as out holds. The size of the buffer is therefore the claim that
// the file is checked against.
int ReadOne(const std::string& path, Bytes& out) {
    uint8_t* p = out.data();
    const uint32_t n = uint32_t(out.size());
    return QxMapCacheFile::Read(path.c_str(), &p, &n, 1);
}
bool WriteOne(const std::string& path, const Bytes& b) {
    const uint8_t* p = b.data();
    const uint32_t n = uint32_t(b.size());
    return QxMapCacheFile::Write(path.c_str(), &p, &n, 1);
}

TEST(MapCacheFile, LayoutOfSmallMaps) {
    qxtest::CQxTempDir dir("qx-mapcache");
    const std::string f = dir.File("m.dat");
    ASSERT_TRUE(WriteOne(f, {1, 2, 3, 4}));
    const Bytes b = FileBytes(f);
    // 16 bytes of start mark, 4 of length, 4 of map and 16 of end mark make 40. The stored length
    // covers itself and the map: 4 + 4 = 8.
    ASSERT_EQ(b.size(), 40u);
    EXPECT_EQ(0, std::memcmp(b.data(), "CameraDataStart\0", 16));
    EXPECT_EQ(b[16], 8);  // S = T - 32
    EXPECT_EQ(Bytes(b.begin() + 20, b.begin() + 24), Bytes({1, 2, 3, 4}));
    EXPECT_EQ(0, std::memcmp(b.data() + 24, "CameraDataEnd\0\0\0", 16));
    Bytes back(4);
    EXPECT_EQ(ReadOne(f, back), 0);
    EXPECT_EQ(back, Bytes({1, 2, 3, 4}));
    // Five bytes: T = 44, S = 12; the padding may be read, no more.
    ASSERT_TRUE(WriteOne(f, {1, 2, 3, 4, 5}));
    EXPECT_EQ(FileBytes(f).size(), 44u);
    // Five bytes are padded to eight, so the file has 16 + 4 + 8 + 16 = 44 bytes. The real length
    // is not stored, which is why a read of eight passes and only nine is too many.
    Bytes eight(8), nine(9);
    EXPECT_EQ(ReadOne(f, eight), 0);
    EXPECT_EQ(ReadOne(f, nine), QxMapCacheFile::keCache_TooLittleData);
    // No temporary file is left beside it.
    size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path)) files += e.is_regular_file();
    EXPECT_EQ(files, 1u);
}

TEST(MapCacheFile, FilesThatDoNotHoldWhatTheyClaimAreRefused) {
    qxtest::CQxTempDir dir("qx-mapcache");
    const std::string f = dir.File("m.dat");
    const Bytes map(64, 7);
    ASSERT_TRUE(WriteOne(f, map));
    const Bytes good = FileBytes(f);
    struct SCase {
        const char* name;
        Bytes file;
        int outcome;
    };
    // The good file has 64 + 36 = 100 bytes and stores the length 68. Adding 1 to that length or
    // one byte to the file breaks the same equation, so both give BadLength. The bare 64-byte map
    // lacks the 36 bytes around it and is too short.
    Bytes badStart = good, badEnd = good, badS = good, longer = good, erased(good.size(), 0xFF), zeros(good.size(), 0);
    badStart[0] = 'X';
    // The end mark takes up the last 16 bytes, so this changes its first letter.
    badEnd[good.size() - 16] = 'X';
    badS[16] += 1;
    longer.push_back(0);  // S now disagrees with the length by one
    const SCase cases[] = {
        {"bad start", badStart, QxMapCacheFile::keCache_BadStart},
        {"bad end", badEnd, QxMapCacheFile::keCache_BadEnd},
        {"S off by one", badS, QxMapCacheFile::keCache_BadLength},
        {"one byte longer", longer, QxMapCacheFile::keCache_BadLength},
        {"exactly the map", Bytes(64, 7), QxMapCacheFile::keCache_TooShort},
        {"erased 0xFF", erased, QxMapCacheFile::keCache_BadStart},
        {"erased 0x00", zeros, QxMapCacheFile::keCache_BadStart},
        {"empty", Bytes(), QxMapCacheFile::keCache_TooShort},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        PutBytes(f, c.file);
        // The pattern shows whether a refused read has touched the caller's buffer.
        Bytes out(64, 0xA5);
        EXPECT_EQ(ReadOne(f, out), c.outcome);
        EXPECT_EQ(out, Bytes(64, 0xA5));  // nothing copied
    }
    Bytes out(4);
    EXPECT_NE(ReadOne(dir.File("missing.dat"), out), 0);
}

TEST(MapCacheFile, NamesComeFromTheSanitisedId) {
    char path[256];
    ASSERT_TRUE(QxMapCacheFile::MakePath("QX-01_a", "_SMap.dat", path));
    EXPECT_STREQ(path, "./MapData/QX-01_a_SMap.dat");
    // Dots, slashes and the space each become an underscore, while letters, digits, '-' and '_'
    // stay. The six characters of "../../" give six underscores, so such an ID cannot lead out of
    // the map folder.
    ASSERT_TRUE(QxMapCacheFile::MakePath("../../etc/x y", "_RMap.dat", path));
    EXPECT_STREQ(path, "./MapData/______etc_x_y_RMap.dat");
    // Without an ID there is no name, so devices lacking one do not end up sharing a file.
    EXPECT_FALSE(QxMapCacheFile::MakePath("", "_SMap.dat", path));
    EXPECT_FALSE(QxMapCacheFile::MakePath(nullptr, "_SMap.dat", path));
}

// A block over bytes of our own.
CQxRef<IQxMemBlock> Block(const Bytes& b) {
    CQxRef<IQxMemBlock> block;
    EXPECT_TRUE(QxCreateCustomMemBlock(uint32_t(b.size()), block.put()));
    SQxLockMemory mem;
    if (block && block->LockMemory(mem)) {
        std::memcpy(mem.data, b.data(), b.size());
        block->UnLockMemory();
    }
    return block;
}

// Row by row: cell (i, j) of a W x H map sits at sensor (i * s + dx, j * s + dy).
Bytes ShiftMap(uint32_t W, uint32_t H, uint32_t s, int32_t dx, int32_t dy) {
    // Each cell takes 8 bytes: two 32-bit integers, x before y.
    Bytes b(size_t(W) * H * 8);
    for (uint32_t j = 0; j < H; ++j)
        for (uint32_t i = 0; i < W; ++i) {
            const int32_t p[2] = {int32_t(i * s) + dx, int32_t(j * s) + dy};
            std::memcpy(&b[(size_t(j) * W + i) * 8], p, 8);
        }
    return b;
}

TEST(MapData, ConvertsWindowsAndRefusesDegenerateMaps) {
    CQxRef<IQxMapDataStore> store;
    ASSERT_TRUE(QxCreateMapStore(256, 128, 16, 0, store.put()));  // scale 0 counts as 1
    CQxRef<IQxMapDataStore> scaled;
    ASSERT_TRUE(QxCreateMapStore(256, 128, 16, 16, scaled.put()));
    // 16 x 8 cells with a step of 16 cover the 256 x 128 picture. The two maps differ only in
    // their x shift, 16 against 4, which shows later which of them a conversion used.
    const Bytes left = ShiftMap(16, 8, 16, 16, 8), right = ShiftMap(16, 8, 16, 4, 8);
    CQxRef<IQxMapData> map;
    ASSERT_TRUE(scaled->CreateMapData(Block(left).get(), Block(right).get(), 2, nullptr, map.put()));
    SQxVideoResolution res{};
    ASSERT_TRUE(map->GetResolution(res));
    EXPECT_EQ(res.nWidth, 256u);
    EXPECT_EQ(res.nHeight, 128u);
    SQxLvROIRect out{};
    // The window is given as left, right, top, bottom and covers columns 0 to 3 and rows 0 and 1.
    // The last column starts at 48 + 16 = 64 and extends 16 further, to 80; the last row starts at
    // 16 + 8 = 24 and ends at 40.
    ASSERT_EQ(map->ConvertROI(1, {0, 64, 0, 32}, out), 0);
    EXPECT_EQ(out.nLeft, 16);
    EXPECT_EQ(out.nRight, 16 + 48 + 16);
    EXPECT_EQ(out.nTop, 8);
    EXPECT_EQ(out.nBottom, 8 + 16 + 16);
    // Selector 0 takes the second map, hence the left edge of 4; selector 1 above took the first.
    ASSERT_EQ(map->ConvertROI(0, {0, 64, 0, 32}, out), 0);
    EXPECT_EQ(out.nLeft, 4);
    EXPECT_EQ(map->ConvertROI(2, {0, 64, 0, 32}, out), keErrorCode_InvalidParam);
    // One past the width of 256 is refused rather than clipped; the next line does the same with a
    // window of zero width.
    EXPECT_EQ(map->ConvertROI(1, {0, 257, 0, 32}, out), keErrorCode_InvalidParam);
    EXPECT_EQ(map->ConvertROI(1, {10, 10, 0, 32}, out), keErrorCode_InvalidParam);

    // Erased storage of either value, a wrong size, and entries all outside the sensor.
    struct SCase {
        const char* name;
        Bytes first;
    };
    // Filled with 0xFF, every entry reads as (-1, -1), and filled with zeros every cell falls on
    // the same point. The short map has 1023 of its 1024 bytes. In the last one x starts at 5000.
    const SCase refused[] = {
        {"erased 0xFF", Bytes(left.size(), 0xFF)},
        {"erased 0x00", Bytes(left.size(), 0x00)},
        {"one byte short", Bytes(left.begin(), left.end() - 1)},
        {"outside the sensor", ShiftMap(16, 8, 16, 5000, 0)},
    };
    for (const SCase& c : refused) {
        SCOPED_TRACE(c.name);
        CQxRef<IQxMapData> m;
        // The second map is a good one, so the refusal can only come from the first.
        EXPECT_FALSE(scaled->CreateMapData(Block(c.first).get(), Block(right).get(), 2, nullptr, m.put()));
        EXPECT_FALSE(m);
    }
    // A picture of 8 x 8 is smaller than one step of 16.
    EXPECT_FALSE(QxCreateMapStore(8, 8, 16, 16, store.put()));  // no cell at all
}

}  // namespace
