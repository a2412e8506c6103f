// The fused result over fake sensor blocks: lazy parsing, re-parsing on new
// parameters or fusion data, the clamp of oversized blocks, and the
// per-line values it reports.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "FusionTestUtil.h"
#include "MulDevFakes.h"
#include "multidevice/QxLumoDetectMulDevLaserResult.h"

namespace {

// Checks the fused result through fake blocks whose decode counter shows when a parse really
// happened. SetUp makes a fresh pool for each test; Make wraps the blocks in pairs and builds the
// result from them. A parse runs only when points are asked for, so the tests change parameters,
// layout or fusion data and then request points again. The result holds its own reference to each
// block, so a test releases both the result and the blocks it made, before TearDown drops the
// pool.
struct Fixture : ::testing::Test {
    IQxRandomMemBlockPool* pool = nullptr;
    void SetUp() override { ASSERT_TRUE(QxCreateRandomMemPool(1.0, &pool)); }
    void TearDown() override { QxSafeRelease(&pool); }
    // Pairs over blocks; device pointers are only compared, never called.
    CQxLumoDetectMulDevLaserResult* Make(std::vector<CFakeBlock*> blocks, std::vector<bool> matrix, int type = 0,
                                         IQxRandomMemBlockPool* p = reinterpret_cast<IQxRandomMemBlockPool*>(1)) {
        std::vector<SQxBlockResultPair> pairs;
        for (size_t i = 0; i < blocks.size(); ++i) {
            SQxBlockResultPair pr;
            // The pair takes a reference of its own, so the caller still owns, and must release,
            // the block it passed in.
            pr.pResultBlock = QxShare(blocks[i]);
            pr.bHasMatrix = matrix[i];
            // Identity as three rows of four, the fourth number of a row being the translation:
            // points keep their coordinates even when bHasMatrix is set.
            const double id[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
            std::memcpy(pr.dMatrix, id, sizeof id);
            pr.dYRangeMin = -kQxMulDevYRangeOpen;
            pr.dYRangeMax = kQxMulDevYRangeOpen;
            pairs.push_back(pr);
        }
        IQxDetectResult* r = nullptr;
        // Address 1 is a marker for the fixture's pool, since a default argument cannot name a
        // non-static member. That leaves nullptr free to mean a result without a pool.
        EXPECT_TRUE(
            CQxLumoDetectMulDevLaserResult::CreateInstance(p == reinterpret_cast<IQxRandomMemBlockPool*>(1) ? pool : p,
                                                           pairs, 1, 0, EQxMulDevOverlayProcessType(type), &r));
        return static_cast<CQxLumoDetectMulDevLaserResult*>(r);
    }
};

TEST_F(Fixture, ParsesOnceUntilParametersChange) {
    // The blocks carry different numbers (7, 70, 700 against 8, 80, 800), so the checks below tell
    // which block a value came from.
    auto* a = new CFakeBlock({0, 1, 2}, 7, 70, 700);
    auto* b = new CFakeBlock({5, 6}, 8, 80, 800);
    auto* r = Make({a, b}, {true, false});
    int n = 0;
    auto* p3 = static_cast<const SQxLv3DPosition*>(r->Get3DResult(EQxResultDataType(0), n));
    ASSERT_EQ(n, 5);
    // Index 3 is the first point of b, behind the three points of a.
    EXPECT_EQ(p3[3].y, 5.0);
    int n2 = 0;
    auto* p2 = static_cast<const SQxLv2DPosition*>(r->Get2DResult(EQxResultDataType(0), n2));
    EXPECT_EQ(n2, 5);
    // Both record arrays share one buffer: the 2D records start right behind the five 3D records
    // of 32 bytes, 160 bytes in.
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(p2), reinterpret_cast<const uint8_t*>(p3) + 5 * 32);
    EXPECT_EQ(a->decodes, 1) << "a second request with unchanged parameters parses nothing";
    SQxLaserResultAfterProcParam prm;
    prm.Reset();
    r->ProcessResult(prm);  // equal parameters still parse again
    r->Get3DResult(EQxResultDataType(0), n);
    EXPECT_EQ(a->decodes, 2);
    r->Get3DResult(EQxResultDataType(3), n);  // another layout parses again
    EXPECT_EQ(a->decodes, 3);
    EXPECT_EQ(r->GetFrameIdx(), 8u);
    EXPECT_EQ(r->GetTimeStamp(), 80u);
    EXPECT_EQ(r->GetFrameIndex(), 0u);
    EXPECT_EQ(r->GetEncodeNo(), 800u) << "the master's pair (no matrix) gives the encoder number";
    a->Release();
    b->Release();
    // Must come before the result is released: the one reference left is the result's, and it
    // keeps the block alive.
    EXPECT_EQ(a->GetRefCount(), 1u);
    r->Release();
}

TEST_F(Fixture, FusionDataOfALaterEntryWinsAndReparses) {
    auto* a = new CFakeBlock({0, 1}, 1, 1, 1);
    std::vector<SQxBlockResultPair> pairs(1);
    pairs[0].pResultBlock = QxShare(a);
    pairs[0].bHasMatrix = 1;
    pairs[0].dYRangeMin = -kQxMulDevYRangeOpen;
    pairs[0].dYRangeMax = kQxMulDevYRangeOpen;
    pairs[0].dMatrix[0] = pairs[0].dMatrix[5] = pairs[0].dMatrix[10] = 1;
    IQxDetectResult* out = nullptr;
    ASSERT_TRUE(
        CQxLumoDetectMulDevLaserResult::CreateInstance(pool, pairs, 1, 0, keMulDevOverlayProcessType_SeqFilter, &out));
    auto* r = static_cast<CQxLumoDetectMulDevLaserResult*>(out);
    // Both entries name the same null device, so both apply to the single pair and the later one
    // has to win.
    IQxDevice* devs[2] = {nullptr, nullptr};
    SQxLvDeviceFusionData fd[2] = {};
    fd[0].dMatrix[0] = fd[0].dMatrix[5] = fd[0].dMatrix[10] = 1;
    // Element 7 is the translation of the Y row, so this entry moves every y by 100.
    fd[0].dMatrix[7] = 100;
    fd[1] = fd[0];
    fd[1].dMatrix[7] = 200;
    fd[0].dYRangeMin = fd[1].dYRangeMin = -kQxMulDevYRangeOpen;
    fd[0].dYRangeMax = fd[1].dYRangeMax = kQxMulDevYRangeOpen;
    int n = 0;
    // Parses once with the first matrix, so that the request further down has old points to
    // replace.
    r->Get3DResult(EQxResultDataType(0), n);
    r->ResetResultDataType();
    EXPECT_EQ(r->SetDeviceFusionData(2, devs, fd), 0);
    auto* p = static_cast<const SQxLv3DPosition*>(r->Get3DResult(EQxResultDataType(0), n));
    ASSERT_EQ(n, 2);
    // The point at y 0 moves to 200. A value of 100 would mean the first entry won, 0 that the old
    // parse was kept.
    EXPECT_EQ(p[0].y, 200.0);
    a->Release();
    r->Release();
}

TEST_F(Fixture, EmptyUnknownLayoutAndNoPoolGiveNoPoints) {
    auto* a = new CFakeBlock({}, 1, 1, 1);
    auto* r = Make({a}, {false});
    // Starts at a value other than zero, so the check below proves that the call wrote the count.
    int n = 5;
    EXPECT_EQ(r->Get3DResult(EQxResultDataType(0), n), nullptr);
    EXPECT_EQ(n, 0);
    r->Release();
    auto* b = new CFakeBlock({1, 2}, 1, 1, 1);
    r = Make({b}, {false});
    EXPECT_EQ(r->Get3DResult(EQxResultDataType(7), n), nullptr);
    EXPECT_EQ(n, 0);
    r->Release();
    r = Make({b}, {false}, 0, nullptr);
    EXPECT_EQ(r->Get3DResult(EQxResultDataType(0), n), nullptr);
    EXPECT_EQ(n, 0);
    r->Release();
    // A made-up address that is only compared: the null check below shows that GetSurface clears
    // the pointer it is given although it returns false.
    IQxSurface* s1 = reinterpret_cast<IQxSurface*>(8);
    r = Make({b}, {false});
    EXPECT_FALSE(r->GetSurface(nullptr, &s1));
    EXPECT_FALSE(r->GetSurface(&s1, nullptr));
    EXPECT_EQ(s1, nullptr);
    r->Release();
    a->Release();
    b->Release();
}

// A block that reports more points than its original count cannot overrun
// the fused line's blocks: its points are cut to the room left.
TEST_F(Fixture, OversizedBlockIsClamped) {
    CLogLines log;
    // Eight points with an original count of 2. With the two of b, the fused line has room for
    // four.
    auto* a = new CFakeBlock({0, 1, 2, 3, 4, 5, 6, 7}, 1, 1, 1, 2);
    auto* b = new CFakeBlock({10, 11}, 1, 1, 1);
    auto* r = Make({a, b}, {true, false});
    int n = 0;
    auto* p = static_cast<const SQxLv3DPosition*>(r->Get3DResult(EQxResultDataType(0), n));
    ASSERT_EQ(n, 4);
    EXPECT_EQ(p[0].y, 0.0);
    // The cut is against the room of the whole line, not a's own count: a fills all four places
    // with 0 to 3 and b gets none.
    EXPECT_EQ(p[3].y, 3.0);
    EXPECT_GE(log.Count("exceed the room", 2), 1);
    r->Release();
    a->Release();
    b->Release();
}

}  // namespace
