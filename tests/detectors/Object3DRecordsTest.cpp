// The 3D-object block of a control board, read by the 3D-object result of
// the detect factory: objects with grab points, points, lines and faces,
// their image records, line results and the image; a table of malformed
// blocks refused whole; the factory's 3D-object pool.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "common/QxBoardBlocks.h"
#include "detect/QxDetectFactory.h"

namespace {
using qxtest::CBytes;

// One object: g grab points (the first (1, 2, 3)), two points, one line, one
// face of three indices.
CBytes& Object(CBytes& c, uint32_t g = 1) {
    c.Put(7u).Put(8u).Put(g);
    for (uint32_t i = 0; i < g; ++i) c.Put(1.0 + i * 10).Put(2.0).Put(3.0);
    c.Put(2u).Put(4.0).Put(5.0).Put(6.0).Put(7.0).Put(8.0).Put(9.0);
    c.Put(1u).Put(0u).Put(1u);
    return c.Put(1u).Put(3u).Put(0u).Put(1u).Put(2u);
}
// One image record of the given type: grab points, two point pairs, no lines or faces.
CBytes& Image2D(CBytes& c, uint32_t type) {
    c.Put(0u).Put(type).Put(1u).Put(10.9).Put(20.1).Put(-5.5).Put(std::numeric_limits<double>::quiet_NaN());
    c.Put(2u).Put(1.0).Put(2.0).Put(3.0).Put(4.0).Put(5.0).Put(6.0).Put(7.0).Put(8.0);
    return c.Put(0u).Put(0u);
}
// Five head words (C objects), C objects, D image records, L line results, an optional image.
std::vector<uint8_t> Block(uint32_t objects, uint32_t images, int32_t lines, bool image, uint32_t grab = 1) {
    CBytes c;
    c.Put(1u).Put(2u).Put(3u).Put(4u).Put(objects);
    for (uint32_t i = 0; i < objects; ++i) Object(c, grab);
    c.Put(images);
    for (uint32_t i = 0; i < images; ++i) Image2D(c, 40 + i);
    c.Put(lines);
    for (int32_t i = 0; i < lines; ++i)
        for (int d = 0; d < 27; ++d) c.Put(d + 0.5 + i * 100);
    if (image) c.Append(qxtest::BoardImage(3));
    return c.b;
}

TEST(Object3DResult, ObjectsImageRecordsLinesAndImage) {
    auto pool = qxtest::BoardSurfacePool();
    for (uint32_t grab : {1u, 3u}) {  // with three grab points the first counts, the next field 72 bytes later
        CQxDetect3DModelObjectResult r;
        const auto b = Block(2, 1, 2, true, grab);
        ASSERT_EQ(r.SetResultData(b.data(), b.size(), pool.get()), 0) << grab;
        ASSERT_EQ(r.Get3DObjectResultCnt(), 2);
        EXPECT_EQ(r.Get3DObjectType(0), 40);
        EXPECT_EQ(r.Get3DObjectType(1), 0);  // no image record
        EXPECT_EQ(r.Get3DObjectType(-1), -1);
        EXPECT_EQ(r.Get3DObjectType(2), -1);
        EXPECT_EQ(r.Get3DObjectResult(2), nullptr);
        EXPECT_EQ(r.Get2DObjectResult(-1), nullptr);
        const SQx3DObjectInfo* o = r.Get3DObjectResult(1);
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->sGrabPoint.x, 1.0);
        ASSERT_EQ(o->vecPoints.size(), 2u);
        EXPECT_EQ(o->vecPoints[1].z, 9.0);
        ASSERT_EQ(o->vecLines.size(), 1u);
        EXPECT_EQ(o->vecLines[0].nEnd, 1u);
        ASSERT_EQ(o->vecPanels.size(), 1u);
        EXPECT_EQ(o->vecPanels[0], (std::vector<uint32_t>{0, 1, 2}));
        EXPECT_EQ(r.Get3DObjectGrabPoint(1), o);
        const SQx3DObject2DInfo* e = r.Get2DObjectResult(0);
        EXPECT_EQ(e->sLeftGrabPoint.x, 10);  // truncated toward zero
        EXPECT_EQ(e->sLeftGrabPoint.y, 20);
        EXPECT_EQ(e->sRightGrabPoint.x, -5);
        EXPECT_EQ(e->sRightGrabPoint.y, 0);  // NaN
        ASSERT_EQ(e->vecLeftPoints.size(), 2u);
        EXPECT_EQ(e->vecRightPoints[1].x, 7);
        EXPECT_TRUE(r.Get2DObjectResult(1)->vecLeftPoints.empty());
        int n = 0;
        const SQxLv2DLineResult* l2 = r.Get2DLineResult(n);
        ASSERT_EQ(n, 2);
        // d1, d2, d14, d15 | d4, d5, d17, d18, then d26
        EXPECT_EQ(l2[1].sLeft[0].x, 101);
        EXPECT_EQ(l2[1].sLeft[1].y, 115);
        EXPECT_EQ(l2[1].sRight[0].x, 104);
        EXPECT_EQ(l2[1].sRight[1].y, 118);
        EXPECT_EQ(l2[1].dValue, 126.5);
        const SQxLv3DLineResult* l3 = r.Get3DLineResult(n);
        ASSERT_EQ(n, 2);
        EXPECT_EQ(l3[0].sPoint[0].x, 7.5);
        EXPECT_EQ(l3[0].sPoint[1].z, 22.5);
        EXPECT_EQ(l3[0].dValue, 26.5);
        CQxRef<IQxSurface> left, right;
        EXPECT_TRUE(r.GetSurface(left.put(), right.put()));
        EXPECT_TRUE(left);
        EXPECT_FALSE(right);
        char desc[256] = {};
        r.GetDesc(desc);
        EXPECT_STREQ(desc, "3DObject");
        EXPECT_EQ(r.GetFrameIndex(), 0u);
        r.ClearResource();
        EXPECT_EQ(r.Get3DObjectResultCnt(), 0);
        EXPECT_EQ(r.Get3DLineResult(n), nullptr);
        EXPECT_FALSE(r.GetSurface(left.put(), nullptr));
    }
    // No objects, no image records and nothing after them: nothing found, no image.
    CQxDetect3DModelObjectResult r;
    const auto empty = CBytes().Put(0u).Put(0u).Put(0u).Put(0u).Put(0u).Put(0u).b;
    ASSERT_EQ(r.SetResultData(empty.data(), empty.size(), pool.get()), 0);
    EXPECT_EQ(r.Get3DObjectResultCnt(), 0);
    int n = -1;
    EXPECT_EQ(r.Get2DLineResult(n), nullptr);
    EXPECT_EQ(n, 0);
    CQxRef<IQxSurface> left;
    EXPECT_FALSE(r.GetSurface(left.put(), nullptr));
}

TEST(Object3DResult, MalformedBlocksAreRefusedWhole) {
    const auto good = Block(1, 1, 1, false);
    auto with = [&](size_t at, uint32_t v) { return qxtest::PatchedU32(good, at, v); };
    auto cut = [&](size_t n) { return qxtest::FirstBytes(good, n); };
    // Offsets: object count 16; the object at 20: grab count 28, point count
    // 56, line count 108, face count 120, index count 124; image count 140;
    // its point count 188; line count 264.
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"head cut", CBytes().Put(1u).Put(2u).Put(3u).b},
        {"object count beyond the bytes", with(16, 0x7FFFFFFF)},
        {"grab points beyond the bytes", with(28, 0x10000000)},
        {"points beyond the bytes", with(56, 0xFFFFFFFF)},
        {"lines beyond the bytes", with(108, 0x20000000)},
        {"faces beyond the bytes", with(120, 0x40000000)},
        {"indices beyond the bytes", with(124, 0x40000000)},
        {"more image records than objects", with(140, 2)},
        {"image points beyond the bytes", with(188, 0x08000000)},
        {"negative line count", with(264, 0xFFFFFFFF)},
        {"line results beyond the bytes", with(264, 2)},
        {"object cut", cut(80)},
        {"image record cut", cut(170)},
        {"line count cut", cut(266)},
        {"erased storage", std::vector<uint8_t>(96, 0xFF)},
    };
    auto pool = qxtest::BoardSurfacePool();
    for (const auto& c : cases) {
        CQxDetect3DModelObjectResult r;
        ASSERT_EQ(r.SetResultData(good.data(), good.size(), pool.get()), 0);
        EXPECT_EQ(r.SetResultData(c.bytes.data(), c.bytes.size(), pool.get()), keErrorCode_InvalidParam) << c.what;
        EXPECT_EQ(r.Get3DObjectResultCnt(), 0) << c.what;
        int n = -1;
        EXPECT_EQ(r.Get3DLineResult(n), nullptr) << c.what;
    }
    CQxDetect3DModelObjectResult r;
    EXPECT_EQ(r.SetResultData(nullptr, 8, nullptr), keErrorCode_InvalidParam);
    EXPECT_EQ(r.SetResultData(good.data(), 0, nullptr), keErrorCode_InvalidParam);
}

TEST(DetectFactory, ObjectResultsFromTheirPool) {
    IQxDetectFactory* f = nullptr;
    ASSERT_TRUE(QxCreateDetectFactory(&f));
    auto w = qxtest::BoardWindow(Block(2, 2, 1, false));
    IQxDetectFactory::SQxCreateDetectResultParam prm{};
    prm.nTimeStamp = 0x100000007ull;  // kept in 32 bits
    IQxDetectResult* r = nullptr;
    ASSERT_TRUE(f->CreateDetectResult(keDetectType_3DModelObject, w.get(), nullptr, prm, &r));
    auto* o = dynamic_cast<IQxDetect3DObjectResult*>(r);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->Get3DObjectResultCnt(), 2);
    EXPECT_EQ(o->Get3DObjectType(1), 41);
    EXPECT_EQ(r->GetTimeStamp(), 7u);
    IQxDetectResult* first = r;
    r->Release();
    r = nullptr;
    auto bad = qxtest::BoardWindow(std::vector<uint8_t>(16, 0xFF));
    EXPECT_FALSE(f->CreateDetectResult(keDetectType_3DModelObject, bad.get(), nullptr, prm, &r));
    EXPECT_EQ(r, nullptr);
    ASSERT_TRUE(f->CreateDetectResult(keDetectType_3DModelObject, w.get(), nullptr, prm, &r));
    EXPECT_EQ(r, first) << "the same element comes back";
    r->Release();
    f->Release();
}

}  // namespace
