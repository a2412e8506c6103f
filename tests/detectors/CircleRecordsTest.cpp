// What a control board hands the circle detector: its parameter list (the
// answer to the list query) and its circle blocks, read by the circle result
// of the detect factory; a table of malformed records refused whole; the
// factory's circle pool, also under concurrent acquire and release and when
// the factory goes while results are still held.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "common/QxBoardBlocks.h"
#include "detect/QxDetectFactory.h"
#include "detectors/QxDetectCircle.h"
#include "kernel/QxImageCompress.h"
#include "kernel/QxMatrixUtils.h"

namespace {

using qxtest::CBytes;

// ---- the parameter list ----

TEST(CircleParamList, WrittenAndReadBack) {
    std::vector<SQx3DCircleParam> list(2), back;
    // Entries of one and three values, so the second entry is found only if the reader steps by
    // each entry's own count.
    list[0] = {3, {25}, {5}};
    list[1] = {4, {10, 20, 30}, {8, 8, 8}};
    std::vector<uint8_t> bytes;
    QxCircleParamList::Write(list, bytes);
    // Version and count take 8 bytes. Each entry then has 8 bytes for type and value count,
    // followed by its values and deviations: 2 x 4 = 8 for the first entry and 6 x 4 = 24 for the
    // second, 56 in all.
    ASSERT_EQ(bytes.size(), 8u + 8 + 8 + 8 + 24);
    ASSERT_EQ(QxCircleParamList::Read(bytes.data(), bytes.size(), back), 0);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[1].eType, 4);
    EXPECT_EQ(back[1].vecValues, (std::vector<int32_t>{10, 20, 30}));
    EXPECT_EQ(back[1].vecDeviations, (std::vector<int32_t>{8, 8, 8}));
    bytes.clear();
    QxCircleParamList::Write({}, bytes);
    ASSERT_EQ(QxCircleParamList::Read(bytes.data(), bytes.size(), back), 0);  // the version word and count 0
    EXPECT_TRUE(back.empty());
}

// Each row breaks one count or cuts the list at one place. Counts such as 0x40000000 are also
// chosen so that multiplying by the element size of 4 overflows 32 bits; the reader has to refuse
// them and not wrap to a small size.
TEST(CircleParamList, MalformedListsAreRefusedAndLeaveTheListAlone) {
    const std::vector<uint8_t> erased(64, 0xFF);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"version only", CBytes().Put(1u).b},
        {"negative count", CBytes().Put(1u).Put(-1).b},
        {"count beyond the bytes", CBytes().Put(1u).Put(0x7FFFFFFF).Put(3).Put(0).b},
        {"negative value count", CBytes().Put(1u).Put(1).Put(3).Put(-2).b},
        {"values beyond the bytes", CBytes().Put(1u).Put(1).Put(3).Put(0x40000000).Put(7).Put(5).b},
        {"deviations cut", CBytes().Put(1u).Put(1).Put(3).Put(2).Put(7).Put(8).Put(5).b},
        {"second entry cut", CBytes().Put(1u).Put(2).Put(3).Put(1).Put(7).Put(5).Put(3).b},
        {"erased storage", erased},
    };
    for (const auto& c : cases) {
        std::vector<SQx3DCircleParam> list(1);
        // A recognisable entry is put in first. A reader that filled the caller's list while still
        // parsing would have replaced the 9 by the time it met the bad field.
        list[0] = {3, {9}, {1}};
        EXPECT_EQ(QxCircleParamList::Read(c.bytes.data(), c.bytes.size(), list), keErrorCode_ParseFailed) << c.what;
        ASSERT_EQ(list.size(), 1u) << c.what;
        EXPECT_EQ(list[0].vecValues[0], 9) << c.what;
    }
    std::vector<SQx3DCircleParam> list;
    // A null pointer is refused even though the length of 8 would be enough for the version and
    // count.
    EXPECT_EQ(QxCircleParamList::Read(nullptr, 8, list), keErrorCode_ParseFailed);
}

// ---- circle blocks ----

CQxRef<IQxSurfacePool> SurfacePool() { return qxtest::BoardSurfacePool(); }
std::vector<uint8_t> Image(uint8_t v) { return qxtest::BoardImage(v); }

// f = 1000, principal point (320, 240), baseline 100; images 4 x 2.
SQxBoardLaserParam Param() {
    SQxBoardLaserParam p;
    // Row-major 4 x 4 matrix from image position and disparity to space. Depth is 1000 / (0.01 x
    // disparity), so the depth of 500 used in the block below belongs to a disparity of 200.
    const double q[16] = {1, 0, 0, -320, 0, 1, 0, -240, 0, 0, 0, 1000, 0, 0, 0.01, 0};
    std::memcpy(p.dQ, q, sizeof q);
    p.nTimeStamp = 1234;
    p.nFrameIndex = 56;
    p.sLeftROI = {4, 0, 2, 0};
    p.sRightROI = {4, 0, 2, 0};
    // The same 7 is written out in Projected() and is copied to nFixedDistance by FactoryParam();
    // the expected pixels match only while all three agree.
    p.nProjection = 7;
    return p;
}

// Two objects: a single circle (value 25, centre (1, 2, 500), two point
// pairs) and concentric circles without circles; then both images.
CBytes Block(std::vector<uint32_t> head = {}, bool images = true) {
    // Builds the block in wire order: optional head words, object count, objects, then the images.
    // The offsets listed in the malformed-block test are counted from this layout without a head,
    // so a field added or moved here shifts them.
    CBytes c;
    for (uint32_t h : head) c.Put(h);
    c.Put(2);
    // Type, two rectangles of 16 bytes and the circle count: with the object count in front, the
    // circle count lands at 4 + 4 + 32 = 40.
    c.Put(3).Put(SQxLvROIRect{1, 2, 3, 4}).Put(SQxLvROIRect{5, 6, 7, 8}).Put(1);
    // The value and three points make 40 bytes after offset 44, which puts the point count at 84.
    // That count is in pairs, so 2 announces four points.
    c.Put(25.0f).Floats({1, 2, 500, 26, 2, 500, 1, 27, 500}).Put(2);
    c.Floats({26, 2, 500, 26, 2, 501, 1, 27, 500, 1, 27, 501});
    c.Put(4).Put(SQxLvROIRect{}).Put(SQxLvROIRect{}).Put(0);
    if (images) {
        const auto l = Image(9), r = Image(8);
        // Each image is preceded by its length in bytes, the left one first.
        c.Put(uint32_t(l.size()));
        c.b.insert(c.b.end(), l.begin(), l.end());
        c.Put(uint32_t(r.size()));
        c.b.insert(c.b.end(), r.begin(), r.end());
    }
    return c;
}

// Expected pixels come from the library's own projection, so they can be compared exactly as
// integers. These tests therefore check that the result projects the right point with the right
// matrix, and not the projection formula itself.
SQxLv2DPoint Projected(float x, float y, float z, bool right) {
    int32_t l[2] = {}, r[2] = {};
    EXPECT_TRUE(QxMatrixUtils::Calc2DFrom3D(Param().dQ, x, y, z, 7, l, r));
    return right ? SQxLv2DPoint{r[0], r[1]} : SQxLv2DPoint{l[0], l[1]};
}

// Reads the same block behind different heads and checks the 3D objects, their 2D counterparts,
// the images and the copied parameters, then that clearing empties the result.
TEST(CircleResult, BlockWithHeadsObjectsProjectionsAndImages) {
    auto pool = SurfacePool();
    // The object count sits at byte 0, 4 or 12 depending on the head, and the objects read must be
    // the same in all three cases.
    const std::vector<uint32_t> heads[] = {{}, {0x1000005u}, {0x1000000u, 0xAAAAAAAAu, 0xBBBBBBBBu}};
    for (const auto& head : heads) {
        CQxDetectCircleResult r;
        const auto b = Block(head).b;
        ASSERT_EQ(r.SetResultData(b.data(), b.size(), pool.get(), Param()), 0) << head.size();
        EXPECT_EQ(r.GetType(), uint32_t(keDetectType_Circle));
        EXPECT_EQ(r.GetCircleResultCnt(), 2);
        int n3 = 0, n2 = 0;
        SQxLv3DCircleObjectResult* o3 = r.GetCircle3DResult(n3);
        SQxLv2DCircleObjectResult* o2 = r.GetCircle2DResult(n2);
        ASSERT_EQ(n3, 2);
        ASSERT_EQ(n2, 2);
        EXPECT_EQ(o3[0].eType, 3);
        EXPECT_EQ(o2[0].sRect2.nBottom, 8);
        ASSERT_EQ(o3[0].nCircleCount, 1);
        const SQxLv3DCircleResult& c = o3[0].pCircles[0];
        EXPECT_EQ(c.fValue, 25.0f);
        EXPECT_EQ(c.sCenter.z, 500.0f);
        EXPECT_EQ(c.sPoint3.y, 27.0f);
        ASSERT_EQ(c.nPointCount, 2);
        EXPECT_EQ(c.pPoints1[1].y, 27.0f);
        EXPECT_EQ(c.pPoints2[1].z, 501.0f);  // pairs alternate between the two lists
        const SQxLv2DCircleResult& d = o2[0].pCircles[0];
        EXPECT_EQ(d.dValue, 25.0);
        EXPECT_EQ(d.sLeftCenter.x, Projected(1, 2, 500, false).x);
        EXPECT_EQ(d.sRightCenter.x, Projected(1, 2, 500, true).x);
        ASSERT_EQ(d.nPointCount, 2);
        // The expected left and right pixels are both projected from the first point of a pair,
        // the one at depth 500.
        EXPECT_EQ(d.pLeftPoints[1].y, Projected(1, 27, 500, false).y);
        EXPECT_EQ(d.pRightPoints[0].x, Projected(26, 2, 500, true).x);
        EXPECT_EQ(o3[1].nCircleCount, 0);
        EXPECT_EQ(o3[1].pCircles, nullptr);
        CQxRef<IQxSurface> left, right;
        EXPECT_TRUE(r.GetSurface(left.put(), right.put()));
        ASSERT_TRUE(left && right);
        EXPECT_EQ(r.GetTimeStamp(), 1234u);
        EXPECT_EQ(r.GetFrameIndex(), 56u);
        // Clearing drops objects, images, time stamp and matrix, whose element 3 was -320 before.
        // IsValidResult() still answers 1 afterwards, so it does not tell a filled result from a
        // cleared one.
        r.ClearResource();
        EXPECT_EQ(r.GetCircleResultCnt(), 0);
        EXPECT_FALSE(r.GetSurface(left.put(), right.put()));
        EXPECT_EQ(r.GetTimeStamp(), 0u);
        EXPECT_EQ(r.GetMatrix()[3], 0.0);
        EXPECT_EQ(r.IsValidResult(), 1);
    }
    // Without images, or zero-filled storage (no objects, empty image lengths).
    CQxDetectCircleResult r;
    const auto plain = Block({}, false).b;
    ASSERT_EQ(r.SetResultData(plain.data(), plain.size(), pool.get(), Param()), 0);
    CQxRef<IQxSurface> left;
    EXPECT_FALSE(r.GetSurface(left.put(), nullptr));
    const std::vector<uint8_t> zeros(64, 0);
    // The result is reused without clearing, so the two objects of the previous block must give
    // way to none. Count and two image lengths use 12 of the 64 zero bytes; the remaining bytes
    // are no error.
    ASSERT_EQ(r.SetResultData(zeros.data(), zeros.size(), pool.get(), Param()), 0);
    EXPECT_EQ(r.GetCircleResultCnt(), 0);
}

TEST(CircleResult, MalformedBlocksAreRefusedWhole) {
    const auto good = Block().b;
    // Overwrites one 32-bit field of the good block and keeps its length, so each such row differs
    // from an accepted block in a single count.
    auto with = [&](size_t at, int32_t v) { return qxtest::PatchedU32(good, at, uint32_t(v)); };
    auto cut = [&](size_t n) { return qxtest::FirstBytes(good, n); };
    // Offsets of the good block: object count 0, first circle count 40, its
    // point count 84, second object's circle count 172, left image length 176.
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"three bytes", {1, 2, 3}},
        {"head without a count", CBytes().Put(0x1000000u).Put(0u).Put(0u).b},
        {"negative object count", with(0, -1)},
        {"object count beyond the bytes", with(0, 0x7FFFFFFF)},
        {"one object more than present", with(0, 3)},
        {"negative circle count", with(40, -2)},
        {"circle count beyond the bytes", with(40, 0x40000000)},
        {"negative point count", with(84, -1)},
        {"point count beyond the bytes", with(84, 0x7FFFFFFF)},
        {"point pairs cut", cut(100)},
        {"second object cut", cut(150)},
        {"left image beyond the block", with(176, 0x7FFFFFFF)},
        {"erased storage", std::vector<uint8_t>(64, 0xFF)},
    };
    auto pool = SurfacePool();
    for (const auto& c : cases) {
        CQxDetectCircleResult r;
        // The result holds a good block before the bad one arrives. A refusal must therefore also
        // remove the earlier objects and images, which a fresh result could not show.
        ASSERT_EQ(r.SetResultData(good.data(), good.size(), pool.get(), Param()), 0);
        EXPECT_EQ(r.SetResultData(c.bytes.data(), c.bytes.size(), pool.get(), Param()), keErrorCode_DataTooShort)
            << c.what;
        // Starts at -1 so that the 0 expected below has to be written by the call.
        int n = -1;
        EXPECT_EQ(r.GetCircle3DResult(n), nullptr) << c.what;
        EXPECT_EQ(n, 0) << c.what;
        CQxRef<IQxSurface> left;
        EXPECT_FALSE(r.GetSurface(left.put(), nullptr)) << c.what;
    }
    CQxDetectCircleResult r;
    // Null data or a length of zero is reported as an invalid parameter, distinct from the
    // too-short code for bytes that fail to parse.
    EXPECT_EQ(r.SetResultData(nullptr, 8, nullptr, Param()), keErrorCode_InvalidParam);
    EXPECT_EQ(r.SetResultData(good.data(), 0, nullptr, Param()), keErrorCode_InvalidParam);
}

// ---- the factory's circle pool ----

CQxRef<IQxNubraResultDataMemBlock> Window(const std::vector<uint8_t>& bytes) { return qxtest::BoardWindow(bytes); }

IQxDetectFactory::SQxCreateDetectResultParam FactoryParam() {
    // Value-initialised, so fields not copied from Param() are zero.
    IQxDetectFactory::SQxCreateDetectResultParam p{};
    const SQxBoardLaserParam b = Param();
    std::memcpy(p.dQ, b.dQ, sizeof p.dQ);
    p.nTimeStamp = b.nTimeStamp;
    p.nFrameIndex = b.nFrameIndex;
    p.sLeftROI = b.sLeftROI;
    p.sRightROI = b.sRightROI;
    p.nFixedDistance = b.nProjection;
    return p;
}

TEST(DetectFactory, CircleResultsFromTheirPool) {
    IQxDetectFactory* f = nullptr;
    ASSERT_TRUE(QxCreateDetectFactory(&f));
    auto pool = SurfacePool();
    auto w = Window(Block().b);
    IQxDetectResult* r = nullptr;
    ASSERT_TRUE(f->CreateDetectResult(keDetectType_Circle, w.get(), pool.get(), FactoryParam(), &r));
    auto* c = dynamic_cast<IQxDetectCircleResult*>(r);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->GetCircleResultCnt(), 2);
    int n = 0;
    // Matches only if matrix and fixed distance travelled from the creation parameters into the
    // result.
    EXPECT_EQ(c->GetCircle2DResult(n)[0].pCircles[0].sRightCenter.x, Projected(1, 2, 500, true).x);
    // Kept for comparing addresses only; after the release below it must not be dereferenced.
    IQxDetectResult* first = r;
    r->Release();
    r = nullptr;
    // A malformed block hands out nothing; its element goes back.
    auto bad = Window(std::vector<uint8_t>(16, 0xFF));
    EXPECT_FALSE(f->CreateDetectResult(keDetectType_Circle, bad.get(), pool.get(), FactoryParam(), &r));
    EXPECT_EQ(r, nullptr);
    // The block still carries both images, but without a surface pool they are skipped and the
    // objects are accepted all the same.
    ASSERT_TRUE(f->CreateDetectResult(keDetectType_Circle, w.get(), nullptr, FactoryParam(), &r));
    EXPECT_EQ(r, first) << "the same element comes back";
    CQxRef<IQxSurface> left;
    EXPECT_FALSE(r->GetSurface(left.put(), nullptr)) << "no pool, no images";
    r->Release();
    f->Release();
}

// Eight threads take and give back circle results; then the factory goes
// while two are still held: they stay usable and are freed by their holders.
TEST(DetectFactory, CircleResultsAcquireReleaseConcurrency) {
    IQxDetectFactory* f = nullptr;
    ASSERT_TRUE(QxCreateDetectFactory(&f));
    auto w = Window(Block({}, false).b);
    const auto prm = FactoryParam();
    // The workers only count failures; the total is checked on the main thread once they are done.
    std::atomic<int> bad{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 300; ++i) {
                IQxDetectResult* r = nullptr;
                if (!f->CreateDetectResult(keDetectType_Circle, w.get(), nullptr, prm, &r) || !r) {
                    ++bad;
                    continue;
                }
                int n = 0;
                auto* objects = static_cast<IQxDetectCircleResult*>(r)->GetCircle3DResult(n);
                // Reading the contents would reveal an element handed to two threads at once. The
                // count is tested first, so objects is not indexed when it is not 2.
                if (n != 2 || objects[0].pCircles[0].fValue != 25.0f) ++bad;
                r->Release();
            }
        });
    }
    // The workers use the factory, window and parameters by reference, so they must finish before
    // the factory is released.
    for (auto& t : threads) t.join();
    EXPECT_EQ(bad.load(), 0);
    IQxDetectResult* held[2] = {};
    for (auto*& r : held) ASSERT_TRUE(f->CreateDetectResult(keDetectType_Circle, w.get(), nullptr, prm, &r));
    // Drops the test's factory reference while both results are out, so the memory behind them has
    // to outlive it.
    f->Release();
    // One result is given back on another thread while this one still reads the other, so either
    // release may turn out to be the last.
    std::thread other([&] { held[0]->Release(); });
    EXPECT_EQ(static_cast<IQxDetectCircleResult*>(held[1])->GetCircleResultCnt(), 2);
    held[1]->Release();
    other.join();
}

}  // namespace
