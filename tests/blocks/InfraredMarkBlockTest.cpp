// The infrared-mark data block: marks of a mark frame (sorted, tagged), of a
// trace result (as sent), its images and the files SaveFile writes.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "BlockTestUtil.h"
#include "blocks/QxLumoIRMarkDataBlock.h"
#include "common/QxTestFiles.h"

namespace {
using blocktest::Bytes;

// Copied as raw 16-byte records, so the field order and sizes are the record layout and must not
// change.
struct SMark {
    float x, y, z;
    uint32_t tag;
};

Bytes Marks(const std::vector<SMark>& ms) {
    Bytes b(ms.size() * 16);
    // An empty vector may return a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!ms.empty()) std::memcpy(b.data(), ms.data(), b.size());
    return b;
}

CQxRef<IQxSurface> Surface(Bytes pixels, uint32_t w, uint32_t h) {
    CQxRef<IQxMemBlock> mem(new blocktest::CTestMemBlock(std::move(pixels)));
    SQxLockMemory m;
    // The lock supplies the pixel address that the surface is created over.
    mem->LockMemory(m);
    CQxRef<IQxSurface> s;
    EXPECT_TRUE(QxCreateCustomSurface(mem.get(), m.data, w, h, keLvImageType_Mono8, 0, s.put()));
    mem->UnLockMemory();
    return s;
}

CQxRef<IQxXilinxInfraredMarkDataBlock> Block(const Bytes& marks, IQxSurface* l, IQxSurface* r) {
    CQxRef<IQxDataBlock> b;
    // The factory takes a record count, not a byte count, hence the division by 16.
    EXPECT_TRUE(CQxXilinxInfraredMarkDataBlock::CreateInstance(marks.data(), uint32_t(marks.size() / 16), nullptr, 0, l,
                                                               r, nullptr, b.put()));
    // b still owns the reference from CreateInstance and drops it on return, so the result needs
    // one of its own.
    return CQxRef<IQxXilinxInfraredMarkDataBlock>::Share(dynamic_cast<IQxXilinxInfraredMarkDataBlock*>(b.get()));
}

std::string Read(const std::string& path) {
    // Binary mode keeps line ends as written. A file that cannot be opened reads as an empty
    // string.
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

TEST(InfraredMarkBlock, FrameMarksSortedWithTagsAndNoFrameIds) {
    // The order is by y first: the mark with y = 1 leads although its x is the largest. The two
    // with y = 2 are then ordered by x.
    auto b = Block(Marks({{1, 2, 0, 0x1234}, {0, 2, 0, 7}, {5, 1, 9, 8}}), nullptr, nullptr);
    int n = -1;
    SQxCircleMarkPosInfo* m = b->QueryInfraredMarkCount(n);
    ASSERT_EQ(n, 3);
    const double want[3][3] = {{5, 1, 9}, {0, 2, 0}, {1, 2, 0}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(m[i].x, want[i][0]);
        EXPECT_EQ(m[i].y, want[i][1]);
        EXPECT_EQ(m[i].z, want[i][2]);
        EXPECT_EQ(m[i].nSeqId, -1);
    }
    EXPECT_EQ(m[2].nTag, 0x1234u);
    // The low byte of 0x1234.
    EXPECT_EQ(m[2].nTagLow, 0x34u);
    EXPECT_EQ(b->GetFrameIndex(), 0u);
    EXPECT_EQ(b->GetTimeStamp(), 0u);
    // A marker address that is never dereferenced; it only shows whether the call wrote to the
    // pointer.
    IQxSurface* colour = reinterpret_cast<IQxSurface*>(0x1);
    b->QueryColorSurface(&colour);
    EXPECT_EQ(colour, reinterpret_cast<IQxSurface*>(0x1));  // left as it was
}

TEST(InfraredMarkBlock, TraceKeepsOrderAndRefusesEmptyData) {
    // Twelve header bytes with the count at byte 8, then two 16-byte records of an id followed by
    // x, y and z.
    Bytes t(12 + 32, 0);
    blocktest::PutU32(t, 8, 2);
    const uint32_t ids[2] = {9, 4};
    const float xyz[2][3] = {{3, 2, 1}, {1, 1, 1}};
    for (int i = 0; i < 2; ++i) {
        blocktest::PutU32(t, 12 + 16 * i, ids[i]);
        std::memcpy(&t[16 + 16 * i], xyz[i], 12);
    }
    CQxRef<IQxDataBlock> raw;
    ASSERT_TRUE(CQxXilinxInfraredMarkDataBlock::CreateInstance(t.data(), uint32_t(t.size()), raw.put()));
    auto* b = dynamic_cast<IQxXilinxInfraredMarkDataBlock*>(raw.get());
    int n = 0;
    SQxCircleMarkPosInfo* m = b->QueryInfraredMarkCount(n);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(m[0].nSeqId, 9);
    // A trace id lands in both nSeqId and nTagLow, while nTag stays 0.
    EXPECT_EQ(m[0].nTagLow, 9u);
    EXPECT_EQ(m[0].nTag, 0u);
    EXPECT_EQ(m[0].x, 3);
    EXPECT_EQ(m[1].nSeqId, 4);
    // Starts non-null, so the null seen afterwards proves that a refused call clears the pointer.
    IQxDataBlock* out = reinterpret_cast<IQxDataBlock*>(0x1);
    EXPECT_FALSE(CQxXilinxInfraredMarkDataBlock::CreateInstance(nullptr, 16, &out));
    EXPECT_EQ(out, nullptr);
    out = reinterpret_cast<IQxDataBlock*>(0x1);
    EXPECT_FALSE(CQxXilinxInfraredMarkDataBlock::CreateInstance(t.data(), 0, &out));
    EXPECT_EQ(out, nullptr);
    // The count still says 2, which needs 44 bytes, and 43 are left.
    t.pop_back();  // the last record cut
    EXPECT_FALSE(CQxXilinxInfraredMarkDataBlock::CreateInstance(t.data(), uint32_t(t.size()), raw.put()));
}

TEST(InfraredMarkBlock, QuerySurfaceHandsOutWhatExists) {
    auto left = Surface(Bytes{1, 2, 3, 4}, 2, 2);
    auto b = Block({}, left.get(), nullptr);
    // Taken after the block was built, so the block's own hold on the surface is already counted
    // and the extra one belongs to the query.
    const uint32_t before = left->GetRefCount();
    IQxSurface* l = nullptr;
    IQxSurface* r = reinterpret_cast<IQxSurface*>(0x1);
    // False because one of the requested surfaces is missing. The left one is handed out all the
    // same, with a reference the caller must release.
    EXPECT_FALSE(b->QuerySurface(&l, &r));
    EXPECT_EQ(l, left.get());
    EXPECT_EQ(r, nullptr);
    EXPECT_EQ(left->GetRefCount(), before + 1);
    l->Release();
    // A null argument means that side is not requested, so the missing right image no longer makes
    // the call fail.
    EXPECT_TRUE(b->QuerySurface(&l, nullptr));  // only the left one asked
    l->Release();
    // Starts at -1 so that the 0 must come from the call.
    int n = -1;
    b->QueryInfraredMarkCount(n);
    EXPECT_EQ(n, 0);
}

TEST(InfraredMarkBlock, SaveFileWritesImagesAndDumps) {
    qxtest::CQxTempDir dir;
    auto left = Surface(Bytes{0x0A, 0x0B, 0x0C, 0x0D}, 2, 2);
    auto right = Surface(Bytes{0xF0, 0x01, 0xFF, 0x00}, 2, 2);
    // The path is a stem to which each file's suffix is added.
    Block({}, left.get(), right.get())->SaveFile(dir.File("shot").c_str());
    // One pixel per line as two lowercase hex digits, with no line end after the last.
    EXPECT_EQ(Read(dir.File("shot_L_verilog.txt")), "0a\n0b\n0c\n0d");
    EXPECT_EQ(Read(dir.File("shot_R_verilog.txt")), "f0\n01\nff\n00");
    EXPECT_TRUE(std::filesystem::exists(dir.File("shot_L.bmp")));
    EXPECT_TRUE(std::filesystem::exists(dir.File("shot_R.bmp")));
    // One image: only that image, no dump.
    Block({}, nullptr, right.get())->SaveFile(dir.File("one").c_str());
    EXPECT_TRUE(std::filesystem::exists(dir.File("one_R.bmp")));
    EXPECT_FALSE(std::filesystem::exists(dir.File("one_L.bmp")));
    EXPECT_FALSE(std::filesystem::exists(dir.File("one_R_verilog.txt")));
}
}  // namespace
