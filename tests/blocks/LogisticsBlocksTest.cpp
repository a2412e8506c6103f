// The logistics blocks: raw logistics lines (kind 4), object maps (kind 3) and
// the addition data with the pushed object results (kind 2), over payloads
// the simulator builds, and the malformed payloads each of them refuses.
#include <gtest/gtest.h>

#include <cstring>

#include "BlockTestUtil.h"
#include "QxLv/QxLvErrors.h"
#include "blocks/QxLogisticsAdditionData.h"
#include "blocks/QxLogisticsLaserDataBlock.h"
#include "blocks/QxLogisticsObjInfoDataBlock.h"
#include "common/QxTestLog.h"
#include "kernel/QxSurface.h"
#include "sim/QxSimFeatures.h"
#include "sim/QxSimFrames.h"

namespace {
using blocktest::Bytes;
using blocktest::CTestMemBlock;
using blocktest::CTestPool;

CQxRef<IQxMemBlock> Mem(Bytes b) { return CQxRef<IQxMemBlock>(new CTestMemBlock(std::move(b))); }

std::vector<qxsim::Point> Line(std::initializer_list<qxsim::Point> pts) { return pts; }

// The getters checked later return these arguments, not the payload's own fields: 11 is the
// timestamp, 22 the frame index, 33 the encoder value, 5 the part, then the last-line flag set and
// the object flag clear. The closing 256 and 104 are the head lengths that the malformed cases
// vary.
CQxRef<IQxLogisticsLaserDataBlock> LaserBlock(IQxRandomMemBlockPool* pool, Bytes payload) {
    CQxRef<IQxMemBlock> mem = Mem(std::move(payload));
    CQxRef<IQxDataBlock> b;
    // EXPECT instead of ASSERT, because gtest's fatal assertions need a function returning void.
    // After a failure b is empty and the cast below yields null.
    EXPECT_TRUE(CQxLogisticsLaserDataBlock::CreateInstance(pool, mem.get(), 11, 22, 33, 5, 1, 0, 256, 104, b.put()));
    // Both local handles let go on return, so the result needs a reference of its own, and the
    // block has to keep or copy the payload, since the tests query it only afterwards.
    return CQxRef<IQxLogisticsLaserDataBlock>::Share(dynamic_cast<IQxLogisticsLaserDataBlock*>(b.get()));
}

// Same pattern for object results, except that the factory reports 0 for success instead of true.
// The floats argument tells the parser how the points are coded and has to match the flag the
// payload was built with.
CQxRef<IQxLogisticsAdditionData> Objects(Bytes payload, bool floats) {
    CQxRef<IQxMemBlock> mem = Mem(std::move(payload));
    CQxRef<IQxUnknown> a;
    EXPECT_EQ(QxLogisticsBlockFactories().pResult(floats, mem.get(), a.put()), 0);
    return CQxRef<IQxLogisticsAdditionData>::Share(dynamic_cast<IQxLogisticsAdditionData*>(a.get()));
}

// Modes 0 and 1 take the part from the low half of word2 and leave the encoder at 0; mode 0 keeps
// the whole frame word, mode 1 its low 16 bits, so 0x12345678 becomes 0x5678. Modes 2 and 3 split
// the frame word into part (high half) and frame (low half), and word2's low half is then the
// encoder: 0x00070010 with 0x01010020 gives frame 16, part 7, encoder 32 and both flags.
TEST(LogisticsBlocks, FrameHeadByFrameIdMode) {
    struct Case {
        uint32_t mode, word0, word2;
        SQxLogisticsFrameHead want;
    } cases[] = {
        {0, 0x12345678, 0x00010005, {0x12345678, 5, 0, 1, 0}},
        {0, 9, 0x0000FFFF, {9, 0xFFFF, 0, 0, 0}},
        {1, 0x12345678, 0x00000005, {0x5678, 5, 0, 0, 0}},
        {2, (7u << 16) | 16, (1u << 24) | (1u << 16) | 32, {16, 7, 32, 1, 1}},
        {3, (2u << 16) | 1, 40, {1, 2, 40, 0, 0}},
    };
    for (const Case& c : cases) {
        const SQxLogisticsFrameHead h = QxDecodeLogisticsFrameHead(c.word0, c.word2, c.mode);
        EXPECT_EQ(h.nFrameIndex, c.want.nFrameIndex) << c.mode;
        EXPECT_EQ(h.nPartIndex, c.want.nPartIndex) << c.mode;
        EXPECT_EQ(h.nEncoder, c.want.nEncoder) << c.mode;
        // Unary plus promotes the flag to int, so a failure prints a number even where the field
        // is a character-sized type.
        EXPECT_EQ(+h.bLastLine, +c.want.bLastLine) << c.mode;
        EXPECT_EQ(+h.bHasObject, +c.want.bHasObject) << c.mode;
    }
}

// Points in 1/1024 units; z <= 0 never kept; flags follow their points; the
// filters see the offset point before the flip; two queries decode once.
TEST(LogisticsBlocks, LaserLineDecodesOffsetsFiltersAndFlips) {
    CQxRef<CTestPool> pool(new CTestPool);
    // The second and third points have z of 0 and -1 and drop out, which leaves flags 10, 13 and
    // 14 out of the five.
    auto b = LaserBlock(pool.get(), qxsim::BuildLogisticsDataPayload(
                                        1, 2, 3, Line({{1, 2, 500}, {3, 4, 0}, {5, -6, -1}, {7, 8, 510}, {9, 30, 520}}),
                                        {10, 11, 12, 13, 14}));
    EXPECT_EQ(b->GetFrameIndex(), 22u);
    EXPECT_EQ(b->GetTimeStamp(), 11u);
    EXPECT_EQ(b->GetEncodeNo(), 33u);
    EXPECT_EQ(b->GetPartIndex(), 5u);
    EXPECT_TRUE(b->IsLastLine());
    EXPECT_FALSE(b->HasObject());
    int n = -1;
    const SQxLv3DPosition* p = b->Query3DPoint(n);
    ASSERT_EQ(n, 3);
    // An equal pointer shows that the second query returns the stored result; the pool record
    // below confirms it with a single request, made at the full block size although three points
    // were kept.
    EXPECT_EQ(p, b->Query3DPoint(n));
    EXPECT_EQ(pool->vecSizes, std::vector<uint32_t>{CQxLogisticsLaserDataBlock::kOutputBytes});
    // nIndex is the position among the kept points: this one was fourth in the payload but carries
    // 1.
    EXPECT_EQ(p[1].nIndex, 1);
    EXPECT_DOUBLE_EQ(p[1].x, 7);
    EXPECT_DOUBLE_EQ(p[1].y, 8);
    EXPECT_DOUBLE_EQ(p[1].z, 510);
    const uint16_t* f = b->QueryPointFlag(n);
    EXPECT_EQ(std::vector<uint16_t>(f, f + n), (std::vector<uint16_t>{10, 13, 14}));

    // Of the kept y values 2, 8 and 30 only 8 lies in the range. The point leaves as x = 7 + 100
    // and y = -8; a filter applied after the flip would have dropped it, as -8 is outside 3 to 20.
    SQxLaserResultAfterProcParam prm;
    prm.dXOffset = 100;
    prm.dFrameOffset = 2.5;
    prm.nFlip = 1;
    prm.nFilterFlags = kQxFilterKeepY;
    prm.dYRange[0] = 3;  // keeps 3 < y < 20: the unflipped y of the second and third points... and 8 only
    prm.dYRange[1] = 20;
    // New parameters make the stored result stale, so the next query decodes the payload again.
    // Pointers have to be fetched anew afterwards.
    b->ProcessResult(prm);
    EXPECT_DOUBLE_EQ(b->QueryStep(), 2.5);
    p = b->Query3DPoint(n);
    ASSERT_EQ(n, 1);
    EXPECT_DOUBLE_EQ(p[0].x, 107);
    EXPECT_DOUBLE_EQ(p[0].y, -8);
    EXPECT_EQ(b->QueryPointFlag(n)[0], 13);
    EXPECT_EQ(pool->vecSizes.size(), 2u);  // a fresh output block for the new record
}

// Points come first in the block and flags follow directly: 3072 * 32 = 98304 bytes, then 3072 * 2
// = 6144, together 104448. Changing the point limit, the record size or the flag type means
// changing kOutputBytes with it.
TEST(LogisticsBlocks, FullLineFillsTheOutputBlockExactly) {
    CQxRef<CTestPool> pool(new CTestPool);
    std::vector<qxsim::Point> pts(kQxLogisticsMaxPoints, qxsim::Point{1, 2, 3});
    std::vector<uint16_t> flags(pts.size(), 0xBEEF);
    auto b = LaserBlock(pool.get(), qxsim::BuildLogisticsDataPayload(1, 2, 3, pts, flags));
    int n = 0;
    const SQxLv3DPosition* p = b->Query3DPoint(n);
    const uint16_t* f = b->QueryPointFlag(n);
    ASSERT_EQ(n, 3072);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(f), reinterpret_cast<const uint8_t*>(p) + 3072 * 32);
    EXPECT_EQ(f[3071], 0xBEEF);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(f + 3072) - reinterpret_cast<const uint8_t*>(p),
              int64_t(CQxLogisticsLaserDataBlock::kOutputBytes));
}

// Malformed raw lines: the header not all there, a point offset past the end,
// more points announced than present or than a line holds. Each keeps what is
// there and no more, and the payload bytes past the end are never read.
TEST(LogisticsBlocks, MalformedLaserLinesHoldOnlyWhatIsThere) {
    qxtest::CQxLogCapture log;
    // Ten points with positive z, so the z rule removes none and a lower count in the table comes
    // from the damage alone. The records are 16 bytes and end the payload, which is why cutting 8
    // bytes costs exactly one point.
    const Bytes good =
        qxsim::BuildLogisticsDataPayload(1, 2, 3, std::vector<qxsim::Point>(10, qxsim::Point{1, 1, 1}), {});
    struct Case {
        const char* what;
        std::function<void(Bytes&)> change;
        uint32_t headLength, headTail;
        int want;
    } cases[] = {
        {"as built", [](Bytes&) {}, 256, 104, 10},
        {"header cut", [](Bytes& b) { b.resize(150); }, 256, 104, 0},
        {"head lengths before the table", [](Bytes&) {}, 104, 104, 0},
        {"head lengths past the end", [](Bytes&) {}, 0xFFFFFFFF, 0, 0},
        {"point offset past the end", [](Bytes& b) { blocktest::PutU32(b, 12, 0xFFFFFFF0); }, 256, 104, 0},
        {"count above the records", [](Bytes& b) { blocktest::PutU16(b, 160, 11); }, 256, 104, 10},
        {"records cut inside", [](Bytes& b) { b.resize(b.size() - 8); }, 256, 104, 9},
        {"count above a line",
         [](Bytes& b) {
             // The ten built records and 3990 appended ones make 4000 that are really present, so
             // the limit of a line is what stops the count at 3072. The 0x01 filler reads as a
             // positive z; zero bytes would be dropped as points without depth.
             blocktest::PutU16(b, 160, 4000);
             b.resize(b.size() + 16 * 3990, 0x01);
         },
         256, 104, 3072},
    };
    // Every case damages its own copy of the good payload and gets its own pool, so no case
    // depends on an earlier one.
    for (const Case& c : cases) {
        Bytes b = good;
        c.change(b);
        CQxRef<CTestPool> pool(new CTestPool);
        CQxRef<IQxMemBlock> mem = Mem(b);
        CQxRef<IQxDataBlock> d;
        // Creation succeeds even for a damaged line; the damage shows up as a smaller count when
        // the points are queried. Object maps and object results differ here, as they are refused
        // at creation.
        ASSERT_TRUE(CQxLogisticsLaserDataBlock::CreateInstance(pool.get(), mem.get(), 0, 0, 0, 0, 0, 0, c.headLength,
                                                               c.headTail, d.put()));
        // Starting from -1 keeps a count that was left unwritten from passing as the 0 that
        // several cases expect.
        int n = -1;
        dynamic_cast<IQxLogisticsLaserDataBlock*>(d.get())->Query3DPoint(n);
        EXPECT_EQ(n, c.want) << c.what;
    }
    CQxRef<IQxDataBlock> none;
    // A null payload is the case that creation itself refuses, and the output handle stays empty.
    EXPECT_FALSE(CQxLogisticsLaserDataBlock::CreateInstance(nullptr, nullptr, 0, 0, 0, 0, 0, 0, 256, 104, none.put()));
    EXPECT_FALSE(none);
}

// The map reports 1024 words even though three are given. Its first word is shared: the low half
// holds the part index, the high half keeps the caller's bits, so 0xABCD0001 with part 9 reads
// back as 0xABCD0009.
TEST(LogisticsBlocks, ObjectMapPartIndexAndLength) {
    CQxRef<IQxMemBlock> mem = Mem(qxsim::BuildLogisticsObjInfoPayload(9, {0xABCD0001, 2, 3}));
    CQxRef<IQxDataBlock> d;
    ASSERT_TRUE(CQxLogisticsObjInfoDataBlock::CreateInstance(mem.get(), d.put()));
    auto* m = dynamic_cast<IQxLogisticsObjInfoDataBlock*>(d.get());
    uint32_t count = 0;
    const uint32_t* map = m->QueryObjectMap(&count);
    EXPECT_EQ(count, 1024u);
    EXPECT_EQ(m->GetPartIndex(), 9u);
    EXPECT_EQ(map[0] & 0xFFFF, m->GetPartIndex());
    EXPECT_EQ(map[0] >> 16, 0xABCDu);
    EXPECT_EQ(map[2], 3u);
    Bytes cut = qxsim::BuildLogisticsObjInfoPayload(9, {});
    // One missing byte is enough for refusal: a map has a fixed length and is not shortened to the
    // words present.
    cut.pop_back();
    CQxRef<IQxMemBlock> shortMem = Mem(cut);
    CQxRef<IQxDataBlock> refused;
    EXPECT_FALSE(CQxLogisticsObjInfoDataBlock::CreateInstance(shortMem.get(), refused.put()));
    EXPECT_FALSE(refused);
}

// Two objects, the first without points: the second record begins 212 bytes
// after the first; values in the order w3, w0, w1, w2; integers unscaled.
TEST(LogisticsBlocks, ObjectResultsParseIntegerAndFloatPoints) {
    const qxsim::SimParcel a{100, 50, 30, 10, 0, 0}, b{80, 40, 20, 300, 5, 0};
    Bytes payload = qxsim::BuildLogisticsResultPayload(4, {a, b}, false);
    // The first object without points.
    const uint32_t m0 = qxsim::LoadU32(&payload[12 + 208]);
    // The payload has a 12-byte head, then a 212-byte record whose last word, at 208, is the point
    // count, then 16 bytes per point. Points and count must change together, because the parser
    // finds the second record by stepping over the first one's points.
    payload.erase(payload.begin() + 12 + 212, payload.begin() + 12 + 212 + 16 * m0);
    qxsim::StoreU32(&payload[12 + 208], 0);
    // The second's first point (1000, -5, 2048).
    const size_t p1 = 12 + 212 + 212;
    // The first object has no points left, so the second one's begin at 12 + 212 + 212 = 436, with
    // x, y and z at 0, 4 and 8. The negative y is stored as its two's complement bits.
    qxsim::StoreU32(&payload[p1], 1000);
    qxsim::StoreU32(&payload[p1 + 4], uint32_t(-5));
    qxsim::StoreU32(&payload[p1 + 8], 2048);
    auto add = Objects(payload, false);
    EXPECT_EQ(add->GetWorkStatus(), IQxLogisticsAdditionData::keLogisticsStatus_ObjectEnd);
    int n = 0;
    SQxLogisticsObjInfo* o = add->GetLogisticsResult(&n);
    ASSERT_EQ(n, 2);
    // An object without points has a null pointer, so readers must go by the count before touching
    // pPoints.
    EXPECT_EQ(o[0].pPoints, nullptr);
    EXPECT_EQ(o[0].nPointCount, 0u);
    EXPECT_EQ(o[1].nValue3, 0x4C4F4749u);
    EXPECT_EQ(o[1].nValue0, 4u);
    EXPECT_EQ(o[1].nValue1, 1u);
    ASSERT_EQ(o[1].nPointCount, 32u);
    EXPECT_EQ(o[1].nValue2, 32u);
    EXPECT_DOUBLE_EQ(o[1].pPoints[0].x, 1000.0);
    EXPECT_DOUBLE_EQ(o[1].pPoints[0].y, -5.0);
    EXPECT_DOUBLE_EQ(o[1].pPoints[0].z, 2048.0);
    const auto corners = qxsim::SimParcelCorners(b);
    for (int k = 0; k < 8; ++k) {
        EXPECT_DOUBLE_EQ(o[1].sCorners[k].x, corners[k].x);
        EXPECT_DOUBLE_EQ(o[1].sCorners[k].z, corners[k].z);
    }
    auto floats = Objects(qxsim::BuildLogisticsResultPayload(4, {b}, true), true);
    o = floats->GetLogisticsResult(&n);
    ASSERT_EQ(n, 1);
    // A tolerance instead of exact equality leaves room for the rounding of coordinates to float.
    EXPECT_NEAR(o[0].pPoints[1].x, qxsim::SimParcelPoints(b)[1].x, 1e-4);
}

// A new X offset moves every corner and point and keeps what the detector
// attached (codes, clip), which the addition data frees with itself.
TEST(LogisticsBlocks, XOffsetReparsesAndKeepsAttachedCodes) {
    auto add = Objects(qxsim::BuildLogisticsResultPayload(1, {{100, 50, 30, 10, 0, 0}}, true), true);
    int n = 0;
    SQxLogisticsObjInfo* o = add->GetLogisticsResult(&n);
    ASSERT_EQ(n, 1);
    // Copied as values, because the reparse may rewrite the records that o points to.
    const double x0 = o[0].sCorners[3].x, p0 = o[0].pPoints[5].x;
    // The array passes to the addition data, so the test does not free it. The count beside it has
    // to match the allocated length.
    o[0].pCodeInfo1 = QxNewLogisticsCodes(2);
    o[0].nCodeCount1 = 2;
    std::strcpy(o[0].pCodeInfo1[1].szCode, "PARCEL-1");
    CQxRef<IQxSurface> clip(new blocktest::CTestSurface(4, 4, keLvImageType_Mono8, 1));
    o[0].pClipSurface = clip.get();
    // pClipSurface is a raw pointer, and the addition data gives back one reference when it goes.
    // Without this AddRef it would give back the one that clip holds.
    clip->AddRef();
    o[0].bHasClipImage = 1;
    add->SetXOffset(100.0);
    // ResetOffset does not undo the shift: the corners checked below are still 100 further on, and
    // what changes is the answer of IsResetOffset.
    add->ResetOffset();
    o = add->GetLogisticsResult(&n);
    ASSERT_EQ(n, 1);
    EXPECT_DOUBLE_EQ(o[0].sCorners[3].x, x0 + 100.0);
    EXPECT_DOUBLE_EQ(o[0].pPoints[5].x, p0 + 100.0);
    EXPECT_STREQ(o[0].pCodeInfo1[1].szCode, "PARCEL-1");
    EXPECT_EQ(o[0].pClipSurface, clip.get());
    EXPECT_TRUE(add->IsResetOffset());
    // The counts are compared relative to each other, so the test relies only on the addition data
    // dropping exactly one reference.
    const uint32_t before = clip->GetRefCount();
    add.reset();
    EXPECT_EQ(clip->GetRefCount(), before - 1);
}

// Statuses 1 to 3 can exist without results and 4 is refused. Without objects the query returns
// null and writes 0 to the count, so a loop over the count needs no separate null check.
TEST(LogisticsBlocks, BareStatusesAndNoBlockHaveNoObjects) {
    for (uint32_t s : {1u, 2u, 3u}) {
        CQxRef<IQxUnknown> a;
        ASSERT_TRUE(QxLogisticsBlockFactories().pStatus(s, a.put()));
        auto* add = dynamic_cast<IQxLogisticsAdditionData*>(a.get());
        EXPECT_EQ(uint32_t(add->GetWorkStatus()), s);
        int n = -1;
        EXPECT_EQ(add->GetLogisticsResult(&n), nullptr);
        EXPECT_EQ(n, 0);
    }
    CQxRef<IQxUnknown> bad;
    EXPECT_FALSE(QxLogisticsBlockFactories().pStatus(4, bad.put()));
    CQxRef<IQxUnknown> a;
    // Unlike a raw line, addition data accepts a null block and simply holds no objects.
    ASSERT_TRUE(CQxLogisticsAdditionData::CreateInstance(0, nullptr, a.put()));
    int n = -1;
    EXPECT_EQ(dynamic_cast<IQxLogisticsAdditionData*>(a.get())->GetLogisticsResult(&n), nullptr);
    EXPECT_EQ(n, 0);
}

// Malformed object results: every record is walked against the bytes there;
// one that does not fit refuses the whole push with a code and a log line.
TEST(LogisticsBlocks, MalformedObjectResultsAreRefused) {
    const Bytes good = qxsim::BuildLogisticsResultPayload(2, {{100, 50, 30, 10, 0, 0}, {60, 30, 10, 200, 0, 0}}, false);
    // Start of the second record: 12 + 212 + 512 = 736. With its own record and 32 points the
    // payload ends at 1460 bytes, so a count of 33 asks for 16 bytes too many.
    const size_t second = 12 + 212 + 16 * 32;
    // Counts near 2^32 catch a size check done in 32 bits, where the product would wrap to a wrong
    // length. The case without objects leaves both records in place and still passes, so bytes
    // after the last announced object are no fault.
    struct Case {
        const char* what;
        std::function<void(Bytes&)> change;
        int32_t want;
    } cases[] = {
        {"as built", [](Bytes&) {}, 0},
        {"no objects", [](Bytes& b) { qxsim::StoreU32(&b[8], 0); }, 0},
        {"shorter than its head", [](Bytes& b) { b.resize(11); }, keErrorCode_DataTooShort},
        {"more objects than records", [](Bytes& b) { qxsim::StoreU32(&b[8], 3); }, keErrorCode_DataTooShort},
        {"object count near 2^32", [](Bytes& b) { qxsim::StoreU32(&b[8], 0xFFFFFFFF); }, keErrorCode_DataTooShort},
        {"second record cut in its head", [&](Bytes& b) { b.resize(second + 100); }, keErrorCode_DataTooShort},
        {"point count past the end", [&](Bytes& b) { qxsim::StoreU32(&b[second + 208], 33); },
         keErrorCode_DataTooShort},
        {"point count near 2^32", [](Bytes& b) { qxsim::StoreU32(&b[12 + 208], 0xFFFFFFFF); },
         keErrorCode_DataTooShort},
        {"last point cut", [](Bytes& b) { b.pop_back(); }, keErrorCode_DataTooShort},
    };
    for (const Case& c : cases) {
        // A capture per case, so that a log line from an earlier refusal cannot satisfy the check
        // below.
        qxtest::CQxLogCapture log;
        Bytes b = good;
        c.change(b);
        // The check and the factory must agree on the code, and the factory may hand out an object
        // only when that code is 0.
        EXPECT_EQ(CQxLogisticsAdditionData::CheckPayload(b.data(), b.size()), c.want) << c.what;
        CQxRef<IQxMemBlock> mem = Mem(b);
        CQxRef<IQxUnknown> a;
        EXPECT_EQ(QxLogisticsBlockFactories().pResult(0, mem.get(), a.put()), c.want) << c.what;
        EXPECT_EQ(bool(a), c.want == 0) << c.what;
        if (c.want != 0) {
            EXPECT_GT(log.Count("Logistics Result"), 0) << c.what;
        }
    }
}

}  // namespace
