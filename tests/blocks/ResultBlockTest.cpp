/*
 * Tests the path from raw laser frame bytes to decoded points. A test describes a frame in an
 * SFrameSpec, and the fixture's Make builds the bytes, parses them and wraps them in a result
 * block; fmt and src must be set up before that call. ProcessData then hands the block a
 * processing record, and the Get calls decode on demand and cache the result. Lock counts on the
 * frame and the pool's list of allocation sizes show whether a call decoded or allocated again.
 * The last tests compare a block decoded ahead of time with one decoded on request, byte for byte.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "BlockTestUtil.h"
#include "QxLv/QxLvErrors.h"
#include "kernel/QxGlobalSetting.h"
#include "device/QxXilinxDeviceFrameParamData.h"

using namespace blocktest;

namespace {

const double kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Holds what blocks are made from: pool, frame parameters, format and source. Blocks are locals of
// the test bodies, so they are gone before these members are destroyed.
class ResultBlock : public ::testing::Test {
protected:
    ResultBlock() {
        // Puts the image centre at (320, 240) with a focal length of 500, so a point at x 0, y 0
        // falls on pixel (320, 240).
        const double q[16] = {0, 0, 0, -320, 0, 0, 0, -240, 0, 0, 0, 500, 0, 0, 0.02, 0};
        fp.UpdateQMatrix(q);
        // Identity matrices leave the coordinates as they were built, so tests can compare decoded
        // values directly with the spec.
        fp.SetInverseRT(kIdentity);
        fp.SetResultRT(kIdentity);
        fmt.nProjectType = 1;
        fmt.nImageLimit = 2048;
        src.pPool = pool;
        src.nCapacity = 16;
        src.pFrameParam = &fp;
    }
    ~ResultBlock() override { pool->Release(); }

    // Parses and wraps a built frame; rc receives the code.
    CQxRef<CQxXilinxLumoResultBlock> Make(const SFrameSpec& s, int32_t* rc = nullptr, CTestMemBlock** mem = nullptr) {
        // The pointer returned through mem carries no reference of its own: the local one is
        // released below, and the frame then lives through the block. Read it while the returned
        // block is alive.
        SBuiltFrame f = BuildFrame(s);
        auto* frame = new CTestMemBlock(f.bytes);
        SQxLumoLaserFrameInfo info;
        int32_t r = QxParseLumoLaserFrame(frame->Data().data(), frame->Data().size(), fmt, info);
        IQxDataBlock* out = nullptr;
        // Creation is skipped when parsing fails; out then stays null and the caller gets an empty
        // reference.
        if (r == 0) r = QxCreateLumoLaserBlock(frame, info, src, &out);
        if (rc) *rc = r;
        if (mem) *mem = frame;
        frame->Release();
        return CQxRef<CQxXilinxLumoResultBlock>(static_cast<CQxXilinxLumoResultBlock*>(out));
    }

    // Point i sits at x = i, y = 0, so a decoded x tells which source point it came from.
    static SFrameSpec Points(int n, float z = 1000) {
        SFrameSpec s;
        for (int i = 0; i < n; ++i) AddPlain(s.points, float(i), 0, z);
        s.count = uint16_t(n);
        return s;
    }

    CTestPool* pool = new CTestPool;
    CQxXilinxDeviceFrameParamData fp;
    SQxLumoFrameFormat fmt;
    SQxLumoBlockSource src;
};

}  // namespace

TEST_F(ResultBlock, DecodesOnceUntilTheRecordChanges) {
    CTestMemBlock* frame = nullptr;
    auto b = Make(Points(5), nullptr, &frame);
    ASSERT_TRUE(b);
    int32_t n = 0;
    const auto* p = static_cast<const SQxLv3DPosition*>(b->Get3DResult(EQxResultDataType(0), n));
    ASSERT_EQ(n, 5);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[4].x, 4.0);
    // Decoding has to lock the frame, so an unchanged lock count means the cached result was
    // served.
    const int locks = frame->nLocks;
    EXPECT_EQ(b->Get3DResult(EQxResultDataType(0), n), p);
    EXPECT_EQ(frame->nLocks, locks);  // cached: no second decode

    SQxLaserResultAfterProcParam prm;
    // A record equal to the one in force must not drop the cache, even though ProcessData was
    // called.
    b->ProcessData(prm);  // equal to the block's defaults
    b->Get3DResult(EQxResultDataType(0), n);
    EXPECT_EQ(frame->nLocks, locks);

    prm.dXOffset = 10;
    b->ProcessData(prm);
    p = static_cast<const SQxLv3DPosition*>(b->Get3DResult(EQxResultDataType(0), n));
    // This block was decoded on request, and there a new X offset costs a second decode; after
    // DecodeAhead the same change is expected to need no further lock.
    EXPECT_GT(frame->nLocks, locks);
    EXPECT_EQ(p[4].x, 14.0);
    // The start values differ from the expected 10 and 0, which proves that both outputs are
    // written.
    double xo = 0, fo = 1;
    EXPECT_EQ(b->GetXOffset(xo, fo), 0);
    EXPECT_EQ(xo, 10.0);
    EXPECT_EQ(fo, 0.0);

    // A keep-front change alone still re-decodes.
    prm.bKeepFrontPoint = 0;
    const int before = frame->nLocks;
    b->ProcessData(prm);
    b->Get3DResult(EQxResultDataType(0), n);
    EXPECT_GT(frame->nLocks, before);
}

TEST_F(ResultBlock, OutputBufferReusedAndGrown) {
    auto b = Make(Points(3));
    int32_t n = 0;
    b->Get3DResult(EQxResultDataType(1), n);  // 28 bytes a point
    ASSERT_EQ(pool->vecSizes.size(), 1u);
    // The buffer is sized by the capacity of 16 and not by the 3 points present: 16 * 28 + 1024 =
    // 1472 bytes. Layout 2 needs 16 * 32 + 1024 = 1536, so it cannot reuse that buffer, while
    // going back to layout 1 can.
    EXPECT_EQ(pool->vecSizes[0], 16u * 28 + 1024);
    b->Get3DResult(EQxResultDataType(2), n);  // 32: grows
    ASSERT_EQ(pool->vecSizes.size(), 2u);
    b->Get3DResult(EQxResultDataType(1), n);  // fits
    EXPECT_EQ(pool->vecSizes.size(), 2u);
    const auto* p2 = static_cast<const SQxLv2DPosition*>(b->Get2DResult(EQxResultDataType(0), n));
    ASSERT_EQ(pool->vecSizes.size(), 3u);
    EXPECT_EQ(pool->vecSizes[2], 16u * 52 + 1024);
    ASSERT_EQ(n, 3);
    EXPECT_EQ(p2[2].nIndex, 2);
    // Point 2 has x 2 and z 1000, so its pixel is 2 * 500 / 1000 + 320 = 321.
    EXPECT_EQ(p2[2].left.x, 321);
    b->Get3DResult(EQxResultDataType(7), n);
    EXPECT_EQ(pool->vecSizes.size(), 3u);
}

TEST_F(ResultBlock, NoOutputMemoryGivesNothing) {
    pool->bFail = true;
    auto b = Make(Points(3));
    // Starts at 7 so that the zero below must come from the call; a caller may rely on the count
    // even when the pointer is null.
    int32_t n = 7;
    EXPECT_EQ(b->Get3DResult(EQxResultDataType(0), n), nullptr);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(b->Get3DResult(EQxResultDataType(7), n), nullptr);
    EXPECT_EQ(n, 0);
}

TEST_F(ResultBlock, RawCountAboveCapacityDecodesNothing) {
    // The block is still created with 5 points against a capacity of 4, but each layout gives
    // nothing instead of the first 4 points. The empty pool list shows that the check comes before
    // any allocation.
    src.nCapacity = 4;
    auto b = Make(Points(5));
    ASSERT_TRUE(b);
    for (int t = 0; t <= 7; ++t) {
        int32_t n = -1;
        EXPECT_EQ(b->Get3DResult(EQxResultDataType(t), n), nullptr);
        EXPECT_EQ(n, 0);
        EXPECT_EQ(b->Get2DResult(EQxResultDataType(t), n), nullptr);
    }
    EXPECT_TRUE(pool->vecSizes.empty());
}

TEST_F(ResultBlock, CallerArraysLeaveTheCacheAlone) {
    auto b = Make(Points(4));
    int32_t n = 0;
    b->Get3DResult(EQxResultDataType(0), n);
    SQxLaserResultAfterProcParam prm;
    // An interval of 2 keeps points 0 and 2 of the four, hence a count of 2 and x 2 in the second
    // slot.
    prm.nCaptureInterval = 2;
    b->ProcessData(prm);
    std::vector<SQxLv3DPointF> p3(16);
    std::vector<SQxLv2DLRPoint> p2(16);
    int32_t m = 0;
    EXPECT_EQ(b->GetResult(EQxResultDataType(1), p3.data(), p2.data(), m), 0);
    EXPECT_EQ(m, 2);
    EXPECT_EQ(p3[1].x, 2.0f);
    // The return code is 0 here as well, so the count is what tells a caller that nothing was
    // delivered.
    EXPECT_EQ(b->GetResult(EQxResultDataType(1), p3.data(), nullptr, m), 0);  // one array: refused
    EXPECT_EQ(m, 0);
    // Passing no arrays at all is accepted, unlike passing one, and still reports the 2 points of
    // the current record.
    EXPECT_EQ(b->GetResult(EQxResultDataType(0), nullptr, nullptr, m), 0);
    EXPECT_EQ(m, 2);
}

TEST_F(ResultBlock, HalfPresentImages) {
    SFrameSpec s = Points(1);
    s.left = true;
    // A frame with a left image makes a block even when the source has no surface for it.
    auto b = Make(s);
    ASSERT_TRUE(b);
    auto* l = new CTestSurface(4, 2, keLvImageType_Mono8, 1);
    src.pLeft = l;
    auto b2 = Make(s);
    // The test gives up its own reference here but still uses src.pLeft below; b2 keeps the
    // surface alive, so it has to stay in scope until the end.
    l->Release();
    // Marker addresses that are compared but not dereferenced. With just one of the two images the
    // query must fail and leave both outputs as they were.
    IQxSurface* a = reinterpret_cast<IQxSurface*>(0x1);
    IQxSurface* c = reinterpret_cast<IQxSurface*>(0x2);
    EXPECT_FALSE(b2->QuerySurface(&a, &c));
    EXPECT_EQ(a, reinterpret_cast<IQxSurface*>(0x1));
    EXPECT_EQ(c, reinterpret_cast<IQxSurface*>(0x2));
    auto* r = new CTestSurface(4, 2, keLvImageType_Mono8, 1);
    src.pRight = r;
    auto b3 = Make(s);
    r->Release();
    ASSERT_TRUE(b3->QuerySurface(&a, &c));
    EXPECT_EQ(a, src.pLeft);
    // A successful query hands out a reference on each surface, which the caller has to release.
    QxSafeRelease(&a);
    QxSafeRelease(&c);
}

TEST_F(ResultBlock, HeaderFieldsAndDefaults) {
    for (bool prefix : {false, true}) {
        for (bool h40 : {true, false}) {
            // The header form and the project type have to change together, as the parser chooses
            // the layout from fmt while BuildFrame follows the spec.
            fmt.nProjectType = h40 ? 2 : 0;
            fmt.bPushPrefix = prefix;
            SFrameSpec s = Points(2);
            s.prefix = prefix;
            s.header40 = h40;
            s.frameWord = 0x00050009;
            s.encoderWord = (1u << 16) | 77;
            s.timeStamp = 1234;
            auto b = Make(s);
            ASSERT_TRUE(b);
            EXPECT_EQ(b->GetOriFrameIndex(), 0x00050009u);
            EXPECT_EQ(b->IsEndAngle(), 1);
            EXPECT_EQ(b->IsLastLine(), 1);
            EXPECT_EQ(b->GetOriTimeStamp(), 1234u);
            EXPECT_EQ(b->GetOriPointCount(), 2u);
            EXPECT_EQ(b->IsEndOnceScan(), 1);
            EXPECT_EQ(b->IsValidFrameIndex(), 1);
            // The frame word has 5 in its upper half, yet the id is 0 because bAppAlgorithm is
            // off; the next test turns it on.
            EXPECT_EQ(b->GetBlockID(), 0);
            SQxCoalBlockData v;
            // Filled with ones first, so the comparison with zero fails if GetVolume leaves any
            // byte unwritten.
            std::memset(&v, 0xFF, sizeof(v));
            b->GetVolume(&v, nullptr);
            const SQxCoalBlockData zero{};
            EXPECT_EQ(std::memcmp(&v, &zero, sizeof(v)), 0);
            int32_t n = 0;
            b->Get3DResult(EQxResultDataType(1), n);
            EXPECT_EQ(n, 2) << prefix << h40;
        }
    }
}

TEST_F(ResultBlock, AppAlgorithmVolumeAndBlockId) {
    // This setting is shared by the whole process. It has to be back at 0 when the test ends, or
    // the zero id and volume expected in HeaderFieldsAndDefaults would depend on the test order.
    QxGlobalSetting::GetSetting()->bAppAlgorithm = 1;
    SFrameSpec s = Points(1);
    s.frameWord = 0xABCD0001;
    s.word24 = 3;  // volume count
    s.volumeSum = 12.0f;
    s.volumeDivisor = 4;
    auto b = Make(s);
    QxGlobalSetting::GetSetting()->bAppAlgorithm = 1;
    int32_t n = 0;
    b->Get3DResult(EQxResultDataType(0), n);
    QxGlobalSetting::GetSetting()->bAppAlgorithm = 0;
    // The id is the upper half of the frame word 0xABCD0001. It and the volume are read after the
    // setting was cleared, so the block must have taken them earlier.
    EXPECT_EQ(b->GetBlockID(), 0xABCD);
    SQxCoalBlockData v;
    b->GetVolume(&v, nullptr);
    // The sum is divided by the divisor: 12 / 4 = 3.
    EXPECT_EQ(v.fValue, 3.0f);
    EXPECT_EQ(v.nCount, 3u);
}

TEST_F(ResultBlock, SingleEyeCountsAndTearCap) {
    fmt.nCapability = kQxLumoCapSingleEye;
    SFrameSpec s;
    // Raw indices 0..6, first eye 0..2; indices 1 and 5 have no z.
    for (int k = 0; k < 7; ++k) AddSingle(s.points, 0, (k == 1 || k == 5) ? 0.0f : 1000.0f);
    // In a single-eye frame count covers the first eye and word24 the second, 3 + 4 = 7 points.
    // Without raw indices 1 and 5 the first eye keeps 0 and 2, the second 3, 4 and 6, which gives
    // the 2, 3 and total of 5 checked below.
    s.count = 3;
    s.word24 = 4;
    s.tear = true;
    // Claims 40 tear points while 64 floats make 32 pairs; the result must stop at 32.
    s.tearCount[0] = 40;
    s.tearCount[1] = 2;
    for (int i = 0; i < 64; ++i) s.tearPairs[0].push_back(float(i));
    s.tearPairs[1] = {100, 101, 102, 103};
    auto b = Make(s);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->IsSingleEye(), 1);
    uint32_t tc = 9;
    // Tear points exist only after a decode. Until then the call returns null and sets the count
    // to 0, replacing the 9.
    EXPECT_EQ(b->GetSingleEyeTearPoint(1, tc), nullptr);  // no own arrays yet
    EXPECT_EQ(tc, 0u);
    SQxLaserResultAfterProcParam prm;
    prm.dXOffset = 2.5;
    b->ProcessData(prm);
    int32_t n = 0;
    b->Get3DResult(EQxResultDataType(2), n);
    EXPECT_EQ(n, 5);
    EXPECT_EQ(b->GetSingleEyePoint(1), 2);
    EXPECT_EQ(b->GetSingleEyePoint(0), 3);
    const auto* t1 = static_cast<const SQxLumoTearPoint*>(b->GetSingleEyeTearPoint(1, tc));
    ASSERT_EQ(tc, 32u);
    // Tear points carry y and z in the frame, and x comes from the record's X offset. Pair 31 is
    // floats 62 and 63.
    EXPECT_EQ(t1[31].x, 2.5f);
    EXPECT_EQ(t1[31].y, 62.0f);
    EXPECT_EQ(t1[31].z, 63.0f);
    const auto* t2 = static_cast<const SQxLumoTearPoint*>(b->GetSingleEyeTearPoint(0, tc));
    ASSERT_EQ(tc, 2u);
    EXPECT_EQ(t2[1].y, 102.0f);
}

TEST_F(ResultBlock, ColourImageLockedOncePerDecode) {
    auto* img = new CTestSurface(700, 500, keLvImageType_BGR24, 3);
    img->Pixel(325, 250)[2] = 0x44;
    src.pColorLookup = img;
    src.bColor2D = 1;
    auto b = Make(Points(8));
    int32_t n = 0;
    const auto* p = static_cast<const SQxLvPointXYZRGBA*>(b->Get3DResult(EQxResultDataType(3), n));
    ASSERT_EQ(n, 8);
    // Eight points need a colour, but the image is locked and unlocked once around the whole
    // decode, not once for each point.
    EXPECT_EQ(img->nLocks, 1);
    EXPECT_EQ(img->nUnlocks, 1);
    EXPECT_EQ(p[0].rgba, 0u);                 // pixel (320, 240): black
    b->Get3DResult(EQxResultDataType(0), n);  // no colour word: not locked
    EXPECT_EQ(img->nLocks, 1);
    img->Release();
}

TEST_F(ResultBlock, AdditionData) {
    auto b = Make(Points(1));
    IQxUnknown* got = reinterpret_cast<IQxUnknown*>(0x1);
    EXPECT_FALSE(b->QueryAdditionData(&got));
    auto* extra = new CTestMemBlock({});
    b->SetAdditionData(extra);
    EXPECT_TRUE(b->QueryAdditionData(&got));
    EXPECT_EQ(got, extra);
    // One reference each for the test, the block and the query result. Releasing got and setting
    // null takes away two, which leaves the test's own.
    EXPECT_EQ(extra->GetRefCount(), 3u);
    QxSafeRelease(&got);
    b->SetAdditionData(nullptr);
    EXPECT_EQ(extra->GetRefCount(), 1u);
    extra->Release();
}

// Malformed frames: each refused with its code, none makes a block.
TEST_F(ResultBlock, MalformedFramesRefused) {
    // spec changes the description before the frame is built, so the bytes agree with it; cut
    // damages the finished bytes. Lengths and offsets that contradict the data need one or the
    // other.
    struct Case {
        const char* name;
        std::function<void(SFrameSpec&, SQxLumoFrameFormat&)> spec;
        std::function<void(Bytes&)> cut;
        int32_t code;
    };
    auto truncateBy = [](size_t n) { return [n](Bytes& b) { b.resize(b.size() - n); }; };
    auto none = [](Bytes&) {};
    auto single = [](SFrameSpec& s, SQxLumoFrameFormat& f) {
        f.nCapability = kQxLumoCapSingleEye;
        s.points.clear();
        for (int i = 0; i < 2; ++i) AddSingle(s.points, 0, 1000);
        s.count = 2;
        s.tear = true;
    };
    const Case cases[] = {
        {"head only 200 bytes", [](SFrameSpec&, SQxLumoFrameFormat&) {}, [](Bytes& b) { b.resize(200); },
         keErrorCode_NoData},
        {"points cut by one byte", [](SFrameSpec&, SQxLumoFrameFormat&) {}, truncateBy(1), keErrorCode_NoData},
        {"point offset past the end", [](SFrameSpec& s, SQxLumoFrameFormat&) { s.pointOffsetDelta = 1 << 20; }, none,
         keErrorCode_NoData},
        {"point offset near 4 GiB", [](SFrameSpec& s, SQxLumoFrameFormat&) { s.pointOffsetDelta = 0xFFFFFF00ll; }, none,
         keErrorCode_NoData},
        {"count above the points", [](SFrameSpec& s, SQxLumoFrameFormat&) { s.count = 0xFFFF; }, none,
         keErrorCode_NoData},
        {"delta stream too short",
         [](SFrameSpec& s, SQxLumoFrameFormat& f) {
             f.nCapability = kQxLumoCapDelta;
             s.flags = 1;
             // The bytes are still those of three plain points, far too few for 60000 encoded
             // ones.
             s.count = 60000;
         },
         none, keErrorCode_NoData},
        {"3D kind 3", [](SFrameSpec& s, SQxLumoFrameFormat&) { s.kind = 3; }, none, keErrorCode_BadBlockType},
        {"left image kind 0",
         [](SFrameSpec& s, SQxLumoFrameFormat&) {
             s.left = true;
             s.leftImage.kind = 0;
         },
         none, keErrorCode_BadBlockType},
        {"right image kind 3",
         [](SFrameSpec& s, SQxLumoFrameFormat&) {
             s.right = true;
             s.rightImage.kind = 3;
         },
         none, keErrorCode_BadBlockType},
        {"image wider than the sensor",
         [](SFrameSpec& s, SQxLumoFrameFormat& f) {
             s.left = true;
             f.nImageLimit = 3;
         },
         none, keErrorCode_ImageSizeOutOfRange},
        {"image y + height beyond",
         [](SFrameSpec& s, SQxLumoFrameFormat& f) {
             s.right = true;
             // y alone is inside the limit of 2048; the sum with the image height is what goes
             // over.
             s.rightImage.y = 2047;
             f.nImageLimit = 2048;
         },
         none, keErrorCode_ImageSizeOutOfRange},
        {"image pixels cut",
         [](SFrameSpec& s, SQxLumoFrameFormat&) {
             s.left = true;
             // Without points the image is the last part of the frame, so cutting one byte hits
             // its pixels.
             s.hasPoints = false;
             s.count = 0;
         },
         truncateBy(1), keErrorCode_NoData},
        {"16-bit image pixels missing",
         [](SFrameSpec& s, SQxLumoFrameFormat& f) {
             s.left = true;
             s.hasPoints = false;
             s.count = 0;
             // The spec still builds 8-bit pixels, so the parser asks for twice the bytes that are
             // there.
             f.nImageBytesPerSample = 2;
         },
         none, keErrorCode_NoData},
        {"tear area cut", single, truncateBy(1), keErrorCode_NoData},
    };
    for (const Case& c : cases) {
        // Each case starts from a good three-point frame and a copy of the format, so no change
        // carries over to the next.
        SFrameSpec s = Points(3);
        SQxLumoFrameFormat f = fmt;
        c.spec(s, f);
        SBuiltFrame built = BuildFrame(s);
        c.cut(built.bytes);
        SQxLumoLaserFrameInfo info;
        EXPECT_EQ(QxParseLumoLaserFrame(built.bytes.data(), built.bytes.size(), f, info), c.code) << c.name;
    }
    // A frame that cannot be locked.
    auto* frame = new CTestMemBlock(BuildFrame(Points(1)).bytes);
    SQxLumoLaserFrameInfo info;
    ASSERT_EQ(QxParseLumoLaserFrame(frame->Data().data(), frame->Data().size(), fmt, info), 0);
    // Set after the parse, which reads the bytes directly; the lock is first needed when the block
    // is created. A failed creation must also overwrite the marker in out with null.
    frame->bFailLock = true;
    IQxDataBlock* out = reinterpret_cast<IQxDataBlock*>(0x1);
    EXPECT_EQ(QxCreateLumoLaserBlock(frame, info, src, &out), keErrorCode_NoData);
    EXPECT_EQ(out, nullptr);
    frame->Release();
}

TEST_F(ResultBlock, DeltaFrameDecodes) {
    fmt.nCapability = kQxLumoCapDelta;
    SFrameSpec s;
    CBitWriter w;
    // Coordinates are stored in 1/256 units, and the second point is a difference from the first:
    // z is (25600 + 2) / 256 = 100.0078125.
    w.Key(256, -512, 25600);
    w.Delta(1, -1, 2);
    s.points = w.Data();
    s.count = 2;
    s.flags = 1;
    auto b = Make(s);
    ASSERT_TRUE(b);
    int32_t n = 0;
    const auto* p = static_cast<const SQxLvPointRGBA_D*>(b->Get3DResult(EQxResultDataType(6), n));
    ASSERT_EQ(n, 2);
    EXPECT_EQ(p[1].z, 100.0078125);
}

// A block decoded ahead (on a worker, with the consumer's last layout and
// record) gives the consumer the same bytes as one decoded on request; with
// an offset-last record a new X offset is added without decoding again.
namespace {
// One parameter set for DecodeAhead. filter also decides the expected outcome: with 0 the early
// decode must be reused, otherwise the frame must be locked again.
struct SAheadCase {
    const char* name;
    bool delta;
    bool matrices;  // inverse and result matrices (not the common path)
    uint32_t flip;
    uint32_t interval;
    uint32_t filter;  // a range filter looks at the shifted x: decodes again
};
class DecodeAhead : public ResultBlock, public ::testing::WithParamInterface<SAheadCase> {};
}  // namespace

TEST_P(DecodeAhead, SameBytesAsADecodeOnRequest) {
    const SAheadCase c = GetParam();
    // Has the same Q matrix as the fixture's fp but no inverse or result matrix set, since even
    // identity matrices leave the common path. Declared before the blocks, so it outlives them.
    CQxXilinxDeviceFrameParamData plainFp;
    const double q[16] = {0, 0, 0, -320, 0, 0, 0, -240, 0, 0, 0, 500, 0, 0, 0.02, 0};
    plainFp.UpdateQMatrix(q);
    if (!c.matrices) src.pFrameParam = &plainFp;
    src.nCapacity = 200;
    SFrameSpec s;
    if (c.delta) {
        fmt.nCapability = kQxLumoCapDelta;
        s.flags = 1;
        CBitWriter w;
        for (int i = 0; i < 150; ++i) {
            // A new key at 0, 37, 74, 111 and 148 makes the decoder restart from absolute values
            // in the middle of the stream as well as add up differences.
            if (i % 37 == 0)
                w.Key(-3 * i - 1, 40 * i - 3000, uint32_t(25600 + 7 * i));
            else
                w.Delta(i % 5 - 2, 40 + (i & 3), (i % 11) - 5);
        }
        s.points = w.Data();
        s.count = 150;
    } else {
        for (int i = 0; i < 150; ++i)
            AddPlain(s.points, 0.25f * float(i % 9) - 1.0f, float(i) - 75.5f, 900.0f + float(i));
        s.count = 150;
    }
    SQxLaserResultAfterProcParam ahead;
    ahead.nFlip = c.flip;
    ahead.nCaptureInterval = c.interval;
    ahead.nFilterFlags = c.filter;
    ahead.dYRange[0] = -50;
    ahead.dYRange[1] = 50;
    ahead.dXOffset = 123.0;  // the previous line's offset
    // Differs from ahead in the two offsets alone, so without a range filter the early decode
    // stays usable.
    SQxLaserResultAfterProcParam want = ahead;
    // Taking 123 back out of finished values and adding 7.4 could round differently from adding
    // 7.4 once, and the byte comparison would catch it.
    want.dXOffset = 0.1 + 7.3;  // not representable exactly: rounding must match
    want.dFrameOffset = 7.3;
    for (int32_t layout = 0; layout <= 7; ++layout) {
        CTestMemBlock* frameA = nullptr;
        auto a = Make(s, nullptr, &frameA);
        auto b = Make(s);
        ASSERT_TRUE(a && b);
        int32_t type = -1;
        SQxLaserResultAfterProcParam asked;
        EXPECT_FALSE(a->QueryDecodeRequest(type, asked)) << "nothing asked yet";
        a->DecodeAhead(layout, ahead);
        // Taken after the early decode, so further locks come from the requests below.
        const int locks = frameA->nLocks;
        a->ProcessData(want);
        b->ProcessData(want);
        int32_t na = 0, nb = 0, ma = 0, mb = 0;
        const void* pa = a->Get3DResult(EQxResultDataType(layout), na);
        const void* pb = b->Get3DResult(EQxResultDataType(layout), nb);
        const void* qa = a->Get2DResult(EQxResultDataType(layout), ma);
        const void* qb = b->Get2DResult(EQxResultDataType(layout), mb);
        ASSERT_EQ(na, nb) << c.name << " layout " << layout;
        ASSERT_GT(na, 0) << c.name << " layout " << layout;
        // Compares raw bytes without a tolerance, over the returned points and not the whole
        // buffer.
        EXPECT_EQ(std::memcmp(pa, pb, size_t(na) * QxLumo3DRecordSize(layout)), 0) << c.name << " layout " << layout;
        EXPECT_EQ(std::memcmp(qa, qb, size_t(ma) * QxLumo2DRecordSize(layout)), 0) << c.name << " layout " << layout;
        double xa = 0, fa = 0;
        a->GetXOffset(xa, fa);
        EXPECT_EQ(xa, want.dXOffset);
        const bool offsetOnly = c.filter == 0;
        // Checked after both the 3D and the 2D request, so one early decode has to serve both.
        // Equality works both ways: the filter case fails if the frame is not locked again.
        EXPECT_EQ(frameA->nLocks == locks, offsetOnly) << c.name << " layout " << layout << ": decoded again";
        // Reports the layout and record the consumer last asked for, not the guess given to
        // DecodeAhead; this pair is what a caller can pass on to decode the next block ahead.
        ASSERT_TRUE(a->QueryDecodeRequest(type, asked));
        EXPECT_EQ(type, layout);
        EXPECT_TRUE(asked == want);
    }
}

// The names become part of the test names, where GoogleTest accepts letters, digits and
// underscores, so they contain no spaces.
INSTANTIATE_TEST_SUITE_P(Records, DecodeAhead,
                         ::testing::Values(SAheadCase{"PlainCommonPath", false, false, 0, 0, 0},
                                           SAheadCase{"DeltaCommonPath", true, false, 0, 0, 0},
                                           SAheadCase{"DeltaFlipThinned", true, false, 1, 3, 0},
                                           SAheadCase{"PlainMatrices", false, true, 1, 2, 0},
                                           SAheadCase{"DeltaRangeFilter", true, false, 0, 0, kQxFilterKeepY}),
                         [](const auto& i) { return std::string(i.param.name); });
