// Control-board result memory: the window, the laser block and laser results
// (heads, projection, flip, filters, parse-once), the peak/valley, shape and
// object results, the laser object, a table of malformed records refused
// with nothing handed out, and the detect factory with its pools (also under
// concurrent acquire and release).
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "common/QxBoardBlocks.h"
#include "detect/QxDetectFactory.h"
#include "kernel/QxImageCompress.h"
#include "kernel/QxMatrixUtils.h"

namespace {
using namespace QxBoardRecords;

using qxtest::CBytes;
CQxRef<IQxSurfacePool> SurfacePool() { return qxtest::BoardSurfacePool(); }
CQxRef<IQxRandomMemBlockPool> MemPool() {
    IQxRandomMemBlockPool* p = nullptr;
    QxCreateRandomMemPool(5.0, &p);
    return CQxRef<IQxRandomMemBlockPool>(p);
}

CQxRef<IQxNubraResultDataMemBlock> Window(const std::vector<uint8_t>& bytes) { return qxtest::BoardWindow(bytes); }
std::vector<uint8_t> Image(uint8_t v) { return qxtest::BoardImage(v); }

// Laser block: optional head, points (x, y, z) with index words, optional images.
std::vector<uint8_t> LaserBlock(std::vector<uint32_t> head, const std::vector<SQxLv3DPoint>& pts,
                                const std::vector<std::vector<uint8_t>>& images = {}) {
    CBytes c;
    // Head words come before the count. With an empty head the count is the very first word of the
    // block.
    for (uint32_t h : head) c.Put(h);
    c.Put(int32_t(pts.size()));
    // A point record is 32 bytes: an 8-byte index word and three doubles. Two points without a
    // head therefore take 4 + 2 x 32 = 68 bytes. The word 77 is a marker that must not show up as
    // nIndex.
    for (const auto& p : pts) c.Put(uint64_t(77)).Put(p.x).Put(p.y).Put(p.z);
    // Each image is preceded by its size in bytes, which the reader must check against what is
    // left of the block.
    for (const auto& i : images) c.Put(uint32_t(i.size())).Append(i);
    return c.b;
}

// A Q matrix: f = 1000, principal point (320, 240), baseline 100.
IQxDetectFactory::SQxCreateDetectResultParam Param() {
    IQxDetectFactory::SQxCreateDetectResultParam p{};
    // Row by row. The last row makes W = 0.01 x disparity and z = 1000 / W, so z = 500 belongs to
    // a disparity of 200.
    const double q[16] = {1, 0, 0, -320, 0, 1, 0, -240, 0, 0, 0, 1000, 0, 0, 0.01, 0};
    std::memcpy(p.dQ, q, sizeof q);
    // The stamp 1234 and the frame index 56 are looked for again in the factory test, to show that
    // the parameters reach the created objects.
    p.nTimeStamp = 1234;
    p.nFrameIndex = 56;
    p.sLeftROI = {4, 0, 2, 0};  // image size 4 x 2 from the first and third values
    p.sRightROI = {4, 0, 2, 0};
    return p;
}

TEST(BoardLaser, HeadsProjectionFlipAndFiltersOfTheLaserResult) {
    const std::vector<SQxLv3DPoint> pts = {{1, 2, 500}, {3, -4, 600}, {5, 6, 700}};
    // The same points and images follow no head, a head of one word and a head of three words. All
    // must parse alike, so the reader has to tell a head word from a point count by its value.
    struct Case {
        std::vector<uint32_t> head;
    } heads[] = {{{}}, {{0x1000005u}}, {{0x1000000u, 0xAAAAAAAAu, 0xBBBBBBBBu}}};
    for (const auto& h : heads) {
        CQxDetectLaserResult r;
        auto w = Window(LaserBlock(h.head, pts, {Image(9), Image(8)}));
        SQxBoardLaserParam prm;
        std::memcpy(prm.dQ, Param().dQ, sizeof prm.dQ);
        prm.sLeftROI = prm.sRightROI = {4, 0, 2, 0};
        auto pool = SurfacePool();
        ASSERT_EQ(r.SetResultData(w.get(), pool.get(), prm), 0);
        int n = 0;
        const auto* p3 = static_cast<const SQxLv3DPosition*>(r.Get3DResult(keResultDataType_Position, n));
        ASSERT_EQ(n, 3) << h.head.size();
        EXPECT_EQ(p3[1].x, 3);
        EXPECT_EQ(p3[1].y, -4);
        // The index is the position in the list, not the word 77 stored in the block.
        EXPECT_EQ(p3[2].nIndex, 2);
        const auto* p2 = static_cast<const SQxLv2DPosition*>(r.Get2DResult(keResultDataType_Position, n));
        int32_t l[2], rr[2];
        // The expected pixels are computed from point 0, (1, 2, 500), and the matrix given to the
        // result, so a wrong matrix or a changed point would show.
        ASSERT_TRUE(QxMatrixUtils::Calc2DFrom3D(prm.dQ, 1, 2, 500, 0, l, rr));
        EXPECT_EQ(p2[0].left.x, l[0]);
        EXPECT_EQ(p2[0].right.x, rr[0]);
        IQxSurface *left = nullptr, *right = nullptr;
        EXPECT_TRUE(r.GetSurface(&left, &right));
        ASSERT_NE(left, nullptr);
        ASSERT_NE(right, nullptr);
        SQxSurfaceDesc d;
        left->GetDesc(d);
        EXPECT_EQ(d.nWidth, 4u);
        // GetSurface hands out a reference for each side, which the caller gives back.
        left->Release();
        right->Release();
    }
    // Flip after the projection, X offset, a cut filter on z: kept points close up.
    CQxDetectLaserResult r;
    // This block has no images, so the result accepts a null surface pool.
    auto w = Window(LaserBlock({}, pts));
    SQxBoardLaserParam prm;
    std::memcpy(prm.dQ, Param().dQ, sizeof prm.dQ);
    ASSERT_EQ(r.SetResultData(w.get(), nullptr, prm), 0);
    int n = 0;
    const auto* before = static_cast<const SQxLv2DPosition*>(r.Get2DResult(keResultDataType_Position, n));
    // Copied by value because ProcessResult changes the lists that the returned pointer refers to.
    const SQxLv2DPosition last2D = before[2];
    SQxLaserResultAfterProcParam after;
    after.nFlip = 1;
    after.dXOffset = 10;
    // The cut filter removes points inside the range: z = 600 lies within 550 to 650 and goes, 500
    // and 700 stay. Flip 1 negates y and the offset adds 10 to x, so (1, 2) becomes (11, -2) and
    // the last point's y turns from 6 to -6.
    after.nFilterFlags = kQxFilterCutZ;
    after.dZRange[0] = 550;
    after.dZRange[1] = 650;
    EXPECT_EQ(r.ProcessResult(after), 0);
    const auto* p3 = static_cast<const SQxLv3DPosition*>(r.Get3DResult(keResultDataType_Position, n));
    ASSERT_EQ(n, 2);
    EXPECT_EQ(p3[0].x, 11);
    EXPECT_EQ(p3[0].y, -2);
    EXPECT_EQ(p3[1].y, -6);
    EXPECT_EQ(p3[1].nIndex, 1) << "the filtered point leaves no gap";
    const auto* p2 = static_cast<const SQxLv2DPosition*>(r.Get2DResult(keResultDataType_Position, n));
    // Entry 1 now belongs to the former third point, so the 2D list is closed up in step with the
    // 3D list.
    EXPECT_EQ(p2[1].left.y, last2D.left.y) << "projected before the flip";
    double x = 0, f = 0;
    r.GetOffsetValue(x, f);
    EXPECT_EQ(x, 10);
    // This result does not serve the float layout. It returns null and also resets the count,
    // which still held 2 from the query before.
    EXPECT_EQ(r.Get3DResult(keResultDataType_PointF, n), nullptr);
    EXPECT_EQ(n, 0);
    char desc[16];
    r.GetDesc(desc);
    EXPECT_STREQ(desc, "Laser");
}

TEST(BoardLaser, TheBlockParsesOncePerLayoutAndRecord) {
    const std::vector<SQxLv3DPoint> pts = {{1, 2, 500}, {3, 4, 600}};
    std::vector<uint8_t> bytes = LaserBlock({}, pts);
    auto w = Window(bytes);
    auto mem = MemPool();
    // Created with one reference, owned by the test and given back by Release at the end.
    auto* b = new CQxNubraDetectLaserBlock();
    ASSERT_EQ(b->SetResultData(mem.get(), w.get(), nullptr, SQxBoardLaserParam{}), 0);
    int32_t n = 0;
    const auto* p = static_cast<const SQxLv3DPosition*>(b->Get3DResult(keResultDataType_Position, n));
    ASSERT_EQ(n, 2);
    EXPECT_EQ(p[1].z, 600);
    // Changing the bytes under the window shows whether a query parses again.
    SQxLockMemory m;
    w->LockMemory(m);
    const double z = 999;
    // The offset is the 4-byte count, the first 32-byte record, then the index word, x and y of
    // the second (24 bytes). Byte 60 is thus the z of point 1, changed from 600 to 999.
    std::memcpy(m.data + 4 + 32 + 24, &z, 8);
    w->UnLockMemory();
    p = static_cast<const SQxLv3DPosition*>(b->Get3DResult(keResultDataType_Position, n));
    EXPECT_EQ(p[1].z, 600) << "same layout, same record: no parse";
    SQxLaserResultAfterProcParam after;
    after.dXOffset = 1;
    // Passing a processing record that differs from the last one discards the parsed points, so
    // the next query reads the window's bytes again.
    b->ProcessData(after);
    p = static_cast<const SQxLv3DPosition*>(b->Get3DResult(keResultDataType_Position, n));
    EXPECT_EQ(p[1].z, 999) << "a new record parses again";
    const auto* f = static_cast<const SQxLv3DPointF*>(b->Get3DResult(keResultDataType_PointF, n));
    ASSERT_EQ(n, 2);
    // 1 from the block plus the offset of 1: the processing record also applies when another
    // layout is asked for.
    EXPECT_EQ(f[0].x, 2.0f);
    const auto* lr = static_cast<const SQxLv2DLRPoint*>(b->Get2DResult(keResultDataType_PointXYZ, n));
    EXPECT_NE(lr, nullptr);
    EXPECT_EQ(b->GetOriPointCount(), 2u);
    // The default parameters name no frame, and the block then reports all bits set.
    EXPECT_EQ(b->GetFrameIdx(), 0xFFFFFFFFu);
    // More than 2048 points are not parsed.
    auto big = Window(LaserBlock({}, std::vector<SQxLv3DPoint>(2049, SQxLv3DPoint{1, 1, 1})));
    // 2049 points is one above the limit. The refusal is visible at the query: null, a count of 0
    // and an out-of-range code instead of a shortened list.
    auto* b2 = new CQxNubraDetectLaserBlock();
    b2->SetResultData(mem.get(), big.get(), nullptr, SQxBoardLaserParam{});
    EXPECT_EQ(b2->Get3DResult(keResultDataType_Position, n), nullptr);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(b2->LastParseCode(), keErrorCode_OutOfRange);
    b2->Release();
    b->Release();
}

TEST(BoardShapes, RecordsBecomeShapeResults) {
    // One line: d26 = 5.5, left x 12.9 and -12.9.
    CBytes line;
    // Point takes left x and y, right x and y, then the 3D x, y and z, and fills 13 doubles (104
    // bytes). Two points and the closing value make 27 doubles, or 216 bytes, after the count.
    line.Put(int32_t(1)).Point(12.9, 3.2, 1, 2, 7, 8, 9).Point(-12.9, 4, 3, 4, 10, 11, 12).Put(5.5);
    ASSERT_EQ(line.b.size(), 4u + 216);
    CQxDetectLineResult r;
    ASSERT_EQ(r.SetResultData(line.b.data(), line.b.size(), nullptr), 0);
    int n = 0;
    const SQxLv2DLineResult* l2 = r.Get2DResult(n);
    ASSERT_EQ(n, 1);
    // Pixels are cut toward zero, not rounded down: 12.9 becomes 12 and -12.9 becomes -12, where a
    // floor would give -13.
    EXPECT_EQ(l2->sLeft[0].x, 12);
    EXPECT_EQ(l2->sLeft[1].x, -12);
    EXPECT_EQ(l2->sRight[1].y, 4);
    EXPECT_EQ(l2->dValue, 5.5);
    const SQxLv3DLineResult* l3 = r.Get3DResult(n);
    EXPECT_EQ(l3->sPoint[1].z, 12);
    EXPECT_EQ(l3->dValue, 5.5);
    EXPECT_EQ(r.GetType(), uint32_t(keDetectType_Line));
    // A rectangle with its image after the records.
    CBytes rect;
    // The image starts right after the record, at 4 + 4 x 104 + 4 x 8 = 452 bytes. No size word is
    // put before it, unlike in the laser block.
    rect.Put(int32_t(1));
    for (int j = 0; j < 4; ++j) rect.Point(j, j, j, j, j, j, j);
    rect.Put(1.0).Put(2.0).Put(3.0).Put(4.0).Append(Image(5));
    CQxDetectRectResult rr;
    auto pool = SurfacePool();
    ASSERT_EQ(rr.SetResultData(rect.b.data(), rect.b.size(), pool.get()), 0);
    EXPECT_EQ(rr.Get2DResult(n)->dValues[3], 4.0);
    IQxSurface* img = nullptr;
    // A caller that wants just the left image may pass null for the right one.
    EXPECT_TRUE(rr.GetSurface(&img, nullptr));
    ASSERT_NE(img, nullptr);
    img->Release();
    char desc[16];
    rr.GetDesc(desc);
    EXPECT_STREQ(desc, "Rect");
    // Objects: a workpiece line ending at (1, 2, 3); a cow nipple block of
    // T = 2, C = 1 with its image from byte 264; red dates of exactly 104 bytes.
    CBytes wp;
    wp.Put(uint32_t(9)).Put(uint32_t(1));
    // Entries 7 to 9 are the 3D end point (1, 2, 3) and entry 10 is the left x of the end point,
    // 40.9, which is read as 40. A shift by one entry would change all of them.
    const double e[12] = {0, 7.5, 0, 0, 0, 20.7, 30.2, 1, 2, 3, 40.9, 50.1};
    for (double v : e) wp.Put(v);
    // The corner count follows the last line record, so its place depends on the line count before
    // it.
    wp.Put(uint32_t(1)).Put(1.9).Put(2.9).Put(3.0).Put(4.0).Put(5.0);
    CQxDetectWorkPieceSlotResult wr;
    ASSERT_EQ(wr.SetResultData(wp.b.data(), wp.b.size(), nullptr), 0);
    const SQxLv3DLineResult* wl = wr.Get3DLineResult(n);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(wl->sPoint[1].x, 1);
    EXPECT_EQ(wl->sPoint[1].z, 3);
    EXPECT_EQ(wr.Get2DLineResult(n)->sLeft[1].x, 40);
    EXPECT_EQ(wr.Get2DConnerPointResult(n)->left.x, 1);
    CBytes cow;
    // The first word T counts the records stored, the second word C those that are valid. A record
    // is 104 + 3 x 8 = 128 bytes, so the image begins at 8 + 2 x 128 = 264, after all T records,
    // while the result hands out just C of them.
    cow.Put(int32_t(2)).Put(int32_t(1)).Point(1, 2, 3, 4, 5, 6, 7, 42).Put(0.0).Put(0.0).Put(0.0);
    cow.Point(0, 0, 0, 0, 0, 0, 0).Put(0.0).Put(0.0).Put(0.0).Append(Image(6));
    ASSERT_EQ(cow.b.size(), 264 + Image(6).size());
    CQxDetectCowNippleResult cr;
    ASSERT_EQ(cr.SetResultData(cow.b.data(), cow.b.size(), pool.get()), 0);
    EXPECT_EQ(cr.Get3DResult(n)->nIndex, 42);
    EXPECT_EQ(n, 1);
    EXPECT_TRUE(cr.GetSurface(&img, nullptr));
    img->Release();
    // 104 bytes is the smallest block accepted and leaves no room for an image, so GetSurface
    // answers false although a pool is given.
    std::vector<uint8_t> red(104, 0);
    const double acreage = 12.5;
    std::memcpy(red.data(), &acreage, 8);
    CQxDetectRedDatesResult rd;
    ASSERT_EQ(rd.SetResultData(red.data(), red.size(), pool.get()), 0);
    EXPECT_EQ(rd.GetRedDatesAcreage(), 12.5);
    EXPECT_FALSE(rd.GetSurface(&img, nullptr));
    CQxDetectAsparagusResult as;
    const double second = -7.8;
    // The first double of the block comes back as the second output of GetObjectPos, cut toward
    // zero from -7.8 to -7.
    std::memcpy(red.data(), &second, 8);
    ASSERT_EQ(as.SetResultData(red.data(), red.size(), nullptr), 0);
    int a = 0, b = 0;
    as.GetObjectPos(a, b);
    EXPECT_EQ(b, -7);
}

TEST(BoardRecords, MalformedRecordsAreRefusedWithNothingHandedOut) {
    CBytes twoPeaks;
    // One peak and one valley, each list with its own count: 4 + 104 + 4 + 104 = 216 bytes. The
    // eighth value of Point is the index word.
    twoPeaks.Put(uint32_t(1)).Point(1, 2, 3, 4, 5, 6, 7, 11).Put(uint32_t(1)).Point(1, 2, 3, 4, 5, 6, 7, 12);
    auto cut = [](std::vector<uint8_t> b, size_t n) {
        b.resize(n);
        return b;
    };
    // Overwrites four bytes of a copy, so one valid block can serve several rows with a single
    // field damaged.
    auto with = [](std::vector<uint8_t> b, size_t at, uint32_t v) {
        std::memcpy(&b[at], &v, 4);
        return b;
    };
    const auto laser = LaserBlock({}, {{1, 2, 3}, {4, 5, 6}});
    CBytes line;
    line.Put(int32_t(1)).Point(1, 1, 1, 1, 1, 1, 1).Point(1, 1, 1, 1, 1, 1, 1).Put(1.0);
    struct Case {
        const char* what;
        int kind;  // 0 laser result, 1 peak/valley, 2 line, 3 workpiece, 4 cow nipple, 5 red dates
        std::vector<uint8_t> b;
        // For kind 0 this is the code left by the parse, read after a query; for the other kinds
        // it is the return value of SetResultData.
        int code;
    } cases[] = {
        {"laser: 3 bytes", 0, {1, 2, 3}, keErrorCode_InvalidParam},
        {"laser: head without count", 0, {0, 0, 0, 1, 0, 0}, keErrorCode_DataTooShort},
        {"laser: points cut", 0, cut(laser, laser.size() - 1), keErrorCode_DataTooShort},
        {"laser: negative count", 0, with(LaserBlock({0x1000005u}, {{1, 2, 3}}), 4, 0xFFFFFFFFu),
         keErrorCode_DataTooShort},
        {"laser: count of erased storage", 0, std::vector<uint8_t>(64, 0xFF), keErrorCode_DataTooShort},
        {"laser: image beyond the block", 0,
         [&] {
             auto b = laser;
             CBytes c;
             // The size word promises 1000 bytes but four follow. The points before it are
             // complete, yet the whole block is refused and no points are handed out.
             c.Put(uint32_t(1000)).Put(uint32_t(0));
             b.insert(b.end(), c.b.begin(), c.b.end());
             return b;
         }(),
         keErrorCode_DataTooShort},
        {"peaks: counts beyond the length", 1, cut(twoPeaks.b, twoPeaks.b.size() - 1), keErrorCode_ParseFailed},
        {"peaks: valley count of erased storage", 1, with(twoPeaks.b, 108, 0xFFFFFFFFu), keErrorCode_ParseFailed},
        {"peaks: empty", 1, {}, keErrorCode_InvalidParam},
        {"line: count 0", 2, with(line.b, 0, 0), keErrorCode_ParseFailed},
        {"line: negative count", 2, with(line.b, 0, 0xFFFFFFFFu), keErrorCode_ParseFailed},
        {"line: record cut", 2, cut(line.b, line.b.size() - 8), keErrorCode_ParseFailed},
        {"line: count beyond the block", 2, with(line.b, 0, 2), keErrorCode_ParseFailed},
        {"workpiece: line count beyond", 3, with(std::vector<uint8_t>(12, 0), 4, 0x10000000u), -1},
        {"workpiece: corner count beyond", 3, with(std::vector<uint8_t>(12, 0), 8, 1), -1},
        {"cow nipple: C above T", 4, with(std::vector<uint8_t>(16 + 128, 0), 4, 2), -1},
        {"cow nipple: T beyond the block", 4, with(std::vector<uint8_t>(16, 0), 0, 1), -1},
        {"red dates: 103 bytes", 5, std::vector<uint8_t>(103, 0), -1},
    };
    for (const auto& c : cases) {
        // Starts at zero for each row; the getters must leave or set it at zero when they return
        // null.
        int code = 0, n = 0;
        switch (c.kind) {
            case 0: {
                CQxDetectLaserResult r;
                auto w = c.b.empty() ? CQxRef<IQxNubraResultDataMemBlock>() : Window(c.b);
                // The return value is not looked at here, because the query below may be what runs
                // the parse; the code is read after it.
                r.SetResultData(w.get(), nullptr, SQxBoardLaserParam{});
                EXPECT_EQ(r.Get3DResult(keResultDataType_Position, n), nullptr) << c.what;
                code = r.LastParseCode();
                break;
            }
            case 1: {
                CQxDetectLaserPeakValleyResult r;
                // The valley count sits at byte 108, behind the peak count and one record of 104
                // bytes. A bad value there must also withdraw the peak that was already complete.
                code = r.SetResultData(c.b.data(), c.b.size());
                EXPECT_EQ(r.Get3DPeakResult(n), nullptr) << c.what;
                break;
            }
            case 2: {
                CQxDetectLineResult r;
                // A line block must hold at least one record, so a count of 0 is refused like a
                // negative one. A count of 2 with a single record present fails on length.
                code = r.SetResultData(c.b.data(), c.b.size(), nullptr);
                EXPECT_EQ(r.Get2DResult(n), nullptr) << c.what;
                break;
            }
            case 3: {
                CQxDetectWorkPieceSlotResult r;
                // A line record is 12 doubles, 96 bytes. The row with 0x10000000 lines needs
                // 0x600000000 bytes, whose low 32 bits are zero, so a product kept in 32 bits
                // would pass as an empty list.
                code = r.SetResultData(c.b.data(), c.b.size(), nullptr);
                EXPECT_EQ(r.Get3DLineResult(n), nullptr) << c.what;
                break;
            }
            case 4: {
                CQxDetectCowNippleResult r;
                // C must not exceed T: the row with T = 0 and C = 2 has bytes to spare and is
                // still refused. With T = 1 the block would need 8 + 128 bytes, but 16 are given.
                code = r.SetResultData(c.b.data(), c.b.size(), nullptr);
                EXPECT_EQ(r.Get3DResult(n), nullptr) << c.what;
                break;
            }
            default: {
                CQxDetectRedDatesResult r;
                code = r.SetResultData(c.b.data(), c.b.size(), nullptr);
                break;
            }
        }
        EXPECT_EQ(code, c.code) << c.what;
        EXPECT_EQ(n, 0) << c.what;
    }
    // The good peak/valley block gives its records' words and points.
    CQxDetectLaserPeakValleyResult pv;
    // The uncut block must pass, which shows that the refusals above come from the damage and not
    // from the layout built here.
    ASSERT_EQ(pv.SetResultData(twoPeaks.b.data(), twoPeaks.b.size()), 0);
    int n = 0;
    EXPECT_EQ(pv.Get3DValleyResult(n)->nIndex, 12);
    EXPECT_EQ(pv.Get2DPeakResult(n)->right.y, 4);
    // A window beyond its block is not locked.
    IQxMemBlock* block = nullptr;
    ASSERT_TRUE(QxCreateCustomMemBlock(16, &block));
    IQxNubraResultDataMemBlock* w = nullptr;
    // The window covers bytes 8 to 16 of a 16-byte block, so it ends one byte too far. Creating it
    // succeeds and the lock is what refuses; a null block is already refused at creation.
    ASSERT_TRUE(QxCreateNubraDataMemBlock(block, 8, 9, &w));
    SQxLockMemory m;
    EXPECT_FALSE(w->LockMemory(m));
    EXPECT_FALSE(QxCreateNubraDataMemBlock(nullptr, 0, 1, &w));
    w->Release();
    block->Release();
    // Other list formats.
    std::vector<SQxLv3DPosition> pts;
    int used = 0;
    // Three bytes cannot hold the 4-byte count.
    EXPECT_EQ(ObjDetect3DPonitDataForDouble(reinterpret_cast<const char*>(laser.data()), 3, pts, used),
              keErrorCode_DataTooShort);
    EXPECT_EQ(ObjDetect3DPonitDataForDouble(reinterpret_cast<const char*>(laser.data()), int(laser.size()), pts, used),
              0);
    // Bytes consumed: the count and two records of 32.
    EXPECT_EQ(used, 68);
    SQxObjectList* objects = nullptr;
    CBytes head;
    head.Put(uint32_t(0x11121314u)).Put(int32_t(1)).Put(uint32_t(7));
    EXPECT_EQ(ObjDetectAndMeasure_MemBlockToObjInfoList(int(head.b.size()),
                                                        reinterpret_cast<const char*>(head.b.data()), &objects),
              1);
    // Byte 8 is the third word. With 7 there the call returns 1, with 0 it returns 2, and neither
    // call hands out a list.
    head.b = with(head.b, 8, 0);
    EXPECT_EQ(ObjDetectAndMeasure_MemBlockToObjInfoList(int(head.b.size()),
                                                        reinterpret_cast<const char*>(head.b.data()), &objects),
              2);
    EXPECT_EQ(objects, nullptr);
}

TEST(BoardLaser, TheLaserObjectCollectsLinesAboveTheGround) {
    auto line = [](double z) {
        auto* r = new CQxDetectLaserResult();
        // Each line keeps one point at z = 1, below the ground of 5, so a single point above the
        // ground must be enough to count. The local window reference ends with the lambda, so the
        // result has to hold on to what it needs.
        auto w = Window(LaserBlock({}, {{0, 0, 1}, {0, 1, z}}));
        r->SetResultData(w.get(), nullptr, SQxBoardLaserParam{});
        return CQxRef<IQxDetectLaserResult>(r);
    };
    CQxDetectLaserObjectResult o;
    o.setGroundHeight(5);
    int n = -1;
    // Each temporary reference ends with its statement, so the object must keep the line or its
    // points itself.
    for (int i = 0; i < 5; ++i) o.PushLaserResult(line(10).get());
    EXPECT_EQ(o.Get3DLaserLineResult(n), nullptr) << "in progress";
    EXPECT_EQ(n, 0);
    o.PushLaserResult(line(5).get());  // at the ground: the object ends
    const SQxLv3DLaserLine* lines = o.Get3DLaserLineResult(n);
    // Five lines above the ground plus the one that ended the object: the closing line is part of
    // it.
    ASSERT_EQ(n, 6);
    EXPECT_EQ(lines[0].nCount, 2u);
    o.PushLaserResult(line(10).get());  // a new object
    // The first line of a new object withdraws the finished one, so lines must be fetched before
    // the next push.
    EXPECT_EQ(o.Get3DLaserLineResult(n), nullptr);
    // A null line is tolerated and must not finish the object in progress.
    o.PushLaserResult(nullptr);
    EXPECT_EQ(o.Get3DLaserLineResult(n), nullptr);
    char desc[256];
    o.GetDesc(desc);
    EXPECT_STREQ(desc, "LaserObject");
}

TEST(DetectFactory, CreationByTypeAndRecycling) {
    IQxDetectFactory* f = nullptr;
    EXPECT_FALSE(QxCreateDetectFactory(nullptr));
    ASSERT_TRUE(QxCreateDetectFactory(&f));
    IQxDetect* tool = nullptr;
    // No detection tool exists for these types; the call fails and leaves the output null.
    for (uint32_t t : {0u, 1u, 3u, 11u, 24u}) EXPECT_FALSE(f->CreateDetectObj(t, nullptr, &tool)) << t;
    EXPECT_EQ(tool, nullptr);
    const auto prm = Param();
    IQxDetectResult* r = nullptr;
    for (uint32_t t : {0u, 1u, 2u, 12u, 13u, 18u, 19u})
        EXPECT_FALSE(f->CreateDetectResult(t, nullptr, nullptr, prm, &r));
    auto w = Window(LaserBlock({}, {{1, 2, 500}}));
    // These two types are refused even with a valid window, so the cause is the type and not the
    // missing data.
    for (uint32_t t : {2u, 13u}) EXPECT_FALSE(f->CreateDetectResult(t, w.get(), nullptr, prm, &r));
    EXPECT_EQ(r, nullptr);
    ASSERT_TRUE(f->CreateDetectResult(0, w.get(), nullptr, prm, &r));
    auto* laser = dynamic_cast<IQxDetectLaserResult*>(r);
    ASSERT_NE(laser, nullptr);
    int n = 0;
    EXPECT_NE(laser->Get3DResult(keResultDataType_Position, n), nullptr);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(laser->GetTimeStamp(), 1234u);
    // One reference is the caller's; the other keeps the element alive for the pool, so the single
    // Release below returns it instead of destroying it.
    EXPECT_EQ(r->GetRefCount(), 2u);
    // Kept for comparing addresses, not as a reference.
    IQxDetectResult* first = r;
    r->Release();  // back to the pool, cleared
    r = nullptr;
    // Type 17 draws on the same pool as type 0, which is why the element just released is expected
    // again.
    ASSERT_TRUE(f->CreateDetectResult(17, w.get(), nullptr, prm, &r));
    EXPECT_EQ(r, first) << "the same element comes back";
    r->Release();
    // Infrared marks of a board: a block of no marks.
    auto marks = Window({0, 0, 0, 0});
    // Four zero bytes are a count of no marks. That is a valid block here, whereas a line block
    // with count 0 is refused.
    for (uint32_t t : {18u, 19u}) {
        ASSERT_TRUE(f->CreateDetectResult(t, marks.get(), nullptr, prm, &r)) << t;
        auto* m = dynamic_cast<IQxDetectInfraredMarkResult*>(r);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->GetTimeStamp(), 1234u);
        r->Release();
        // Reset so that the next round cannot succeed on the pointer of the previous one.
        r = nullptr;
    }
    // The board laser block (not pooled) and the laser object.
    auto mem = MemPool();
    IQxLumoResultBlock* b = nullptr;
    EXPECT_FALSE(f->CreateDetectLaserBlock(nullptr, mem.get(), nullptr, prm, &b));
    ASSERT_TRUE(f->CreateDetectLaserBlock(w.get(), mem.get(), nullptr, prm, &b));
    int32_t c = 0;
    EXPECT_NE(b->Get3DResult(keResultDataType_Position, c), nullptr);
    EXPECT_EQ(b->GetFrameIndex(), 56u);
    b->Release();
    // The laser object is created through the concrete class, because CreateDetectResult refuses
    // its type, 2.
    auto* factory = static_cast<CQxDetectFactory*>(f);
    IQxDetectLaserObjectResult* o = nullptr;
    ASSERT_TRUE(factory->CreateLaserObjectResult(&o));
    EXPECT_EQ(o->GetType(), 2u);
    o->Release();
    f->Release();
}

TEST(DetectFactory, LaserResultsAcquireReleaseConcurrency) {
    IQxDetectFactory* f = nullptr;
    ASSERT_TRUE(QxCreateDetectFactory(&f));
    auto w = Window(LaserBlock({}, {{1, 2, 500}, {3, 4, 600}}));
    const auto prm = Param();
    // The threads just count failures; the one check is made after they have all been joined.
    std::atomic<int> bad{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // Factory, window and parameters are captured by reference and shared, so eight threads
        // parse the same bytes at once. They must outlive the join below.
        threads.emplace_back([&] {
            for (int i = 0; i < 300; ++i) {
                IQxDetectResult* r = nullptr;
                if (!f->CreateDetectResult(0, w.get(), nullptr, prm, &r) || !r) {
                    ++bad;
                    continue;
                }
                int n = 0;
                auto* l = static_cast<IQxDetectLaserResult*>(r);
                const auto* p = static_cast<const SQxLv3DPosition*>(l->Get3DResult(keResultDataType_Position, n));
                // The count is tested first, so p is not read when the query gave nothing. Wrong
                // data would mean that an element was lent to two threads or kept old points.
                if (n != 2 || p[1].z != 600) ++bad;
                r->Release();
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(bad.load(), 0);
    // Every element came back: nine can be out at once.
    IQxDetectLaserResult* probe[9] = {};
    auto* pool = static_cast<CQxDetectFactory*>(f)->LaserPool();
    int made = 0;
    while (made < 9 && pool->QueryPoolElement(0, nullptr, &probe[made])) ++made;
    EXPECT_EQ(made, 9);
    for (auto* p : probe)
        if (p) p->Release();
    // The factory goes last, after the borrowed elements have been given back to its pool.
    f->Release();
}

}  // namespace
