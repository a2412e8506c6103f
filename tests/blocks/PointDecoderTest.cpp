#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "BlockTestUtil.h"
#include "blocks/QxLumoPointDecoder.h"
#include "hardware/QxXilinxPointConvertor.h"

using namespace blocktest;

namespace {

// Q with q3 = -320, q7 = -240, q11 = 500, q14 = 0.02: a point at z = 1000
// lands on column x / 2 + 320, row y / 2 + 240; the right column is 25 less.
struct Decoder {
    double q[16] = {0, 0, 0, -320, 0, 0, 0, -240, 0, 0, 0, 500, 0, 0, 0.02, 0};
    SQxLaserResultAfterProcParam prm;
    SQxLumoDecodeContext ctx;
    std::vector<uint8_t> out3D, out2D;
    Decoder(uint32_t slots = 64) : out3D(slots * 32, 0xCD), out2D(slots * 20, 0xCD) {
        ctx.pParam = &prm;
        ctx.pQ = q;
        ctx.nMaxSlots = slots;
    }
    int32_t Run(int32_t layout, const Bytes& raw, uint32_t n, bool delta = false) {
        return QxLumoDecodePoints(ctx, layout, delta, raw.data(), raw.size(), n, out3D.data(), out2D.data());
    }
    template <class T>
    const T* P3() const {
        return reinterpret_cast<const T*>(out3D.data());
    }
    template <class T>
    const T* P2() const {
        return reinterpret_cast<const T*>(out2D.data());
    }
};

float RowY(int row) { return float(2 * (row - 240)); }  // y that projects onto `row` at z = 1000

}  // namespace

TEST(PointDecoder, DeltaGoldenStream) {
    CBitWriter w;
    w.Key(256, -512, 25600);
    w.Delta(1, -1, 2);
    w.Delta(0, 0, 256);
    const Bytes& s = w.Data();
    const uint8_t golden[] = {0x01, 0x02, 0x00, 0x00, 0xFE, 0xFF, 0x00, 0x64, 0x00, 0x02, 0xF0, 0x7F, 0x01};
    ASSERT_GE(s.size(), sizeof(golden) + 1);
    EXPECT_EQ(0, std::memcmp(s.data(), golden, sizeof(golden)));
    EXPECT_EQ(s[13] & 0x0F, 0);  // low half of byte 13 ends the delta record

    Decoder d;
    ASSERT_EQ(d.Run(1, s, 3, true), 3);
    const auto* p = d.P3<SQxLv3DPointF>();
    EXPECT_EQ(p[0].x, 1.0f);
    EXPECT_EQ(p[0].y, -2.0f);
    EXPECT_EQ(p[0].z, 100.0f);
    EXPECT_EQ(p[1].x, 1.00390625f);
    EXPECT_EQ(p[1].y, -2.00390625f);
    EXPECT_EQ(p[1].z, 100.0078125f);
    EXPECT_EQ(p[2].z, 101.0078125f);  // third record began at bit 4 of byte 13
}

TEST(PointDecoder, DeltaReaderStopsAtWindowEnd) {
    CBitWriter w;
    w.Key(256, 256, 25600);
    for (int i = 0; i < 10; ++i) w.Delta(1, 1, 1);
    Bytes s = w.Data();
    s.resize(9 + 5);  // the key, one delta record and part of the next
    Decoder d;
    EXPECT_EQ(d.Run(1, s, 11, true), 2);
    s.resize(5);  // not even the key record
    EXPECT_EQ(d.Run(1, s, 11, true), 0);
}

TEST(PointDecoder, ProjectionVector) {
    Bytes raw;
    AddPlain(raw, 10, 20, 1000);
    Decoder d;
    ASSERT_EQ(d.Run(0, raw, 1), 1);
    const auto* p2 = d.P2<SQxLv2DPosition>();
    EXPECT_EQ(p2[0].left.x, 325);
    EXPECT_EQ(p2[0].left.y, 250);
    EXPECT_EQ(p2[0].right.x, 300);
    EXPECT_EQ(p2[0].right.y, 250);
    EXPECT_EQ(p2[0].nIndex, 0);
    ASSERT_EQ(d.Run(7, raw, 1), 1);
    const auto* pf = d.P2<SQxLv2DPositionF>();
    EXPECT_EQ(pf[0].left.x, 325.0f);
    EXPECT_EQ(pf[0].left.y, 250.0f);
    EXPECT_EQ(pf[0].right.x, 300.0f);
    d.ctx.nFixedDisparity = 7;
    d.ctx.bBinMode = true;
    d.ctx.bCMode = true;  // C mode: column doubled, row of the doubled y
    ASSERT_EQ(d.Run(1, raw, 1), 1);
    const auto* lr = d.P2<SQxLv2DLRPoint>();
    EXPECT_EQ(lr[0].left.x, 650);
    EXPECT_EQ(lr[0].left.y, 260);
    EXPECT_EQ(lr[0].right.x, 7 + 625);
}

TEST(PointDecoder, NonFiniteProjectionDropsThePoint) {
    Bytes raw;
    AddPlain(raw, 10, 20, 1000);
    AddPlain(raw, 1e30f, 20, 1000);  // column beyond 32 bits
    Decoder d;
    d.q[14] = 0;  // disparity infinite for every point
    for (int layout = 0; layout <= 7; ++layout) EXPECT_EQ(d.Run(layout, raw, 2), 0) << layout;
    d.q[14] = 0.02;
    for (int layout = 0; layout <= 6; ++layout) EXPECT_EQ(d.Run(layout, raw, 2), 1) << layout;
}

TEST(PointDecoder, ZThreshold) {
    Bytes raw;
    AddPlain(raw, 1, 1, -1);
    AddPlain(raw, 1, 1, 1e-8f);
    AddPlain(raw, 1, 1, 0.001f);
    AddPlain(raw, 1, 1, std::numeric_limits<float>::quiet_NaN());
    Decoder d;
    for (int layout = 0; layout <= 7; ++layout) {
        ASSERT_EQ(d.Run(layout, raw, 4), 1) << layout;
    }
    EXPECT_EQ(d.P3<SQxLv3DPosition>()[0].z, double(0.001f));
}

TEST(PointDecoder, AttributeColourAndIntensity) {
    Bytes raw;
    AddPlain(raw, 0, 0, 1000, 48u | (32u << 8) | (16u << 16) | (128u << 24));
    Decoder d;
    ASSERT_EQ(d.Run(3, raw, 1), 1);
    EXPECT_EQ(d.P3<SQxLvPointXYZRGBA>()[0].rgba, 0x102030u);
    ASSERT_EQ(d.Run(5, raw, 1), 1);
    EXPECT_EQ(d.P3<SQxLvPointXYZI>()[0].rgba, 0x102030u);
    EXPECT_EQ(d.P3<SQxLvPointXYZI>()[0].intensity, 128.0f);
    d.ctx.bGrayAttr = true;
    ASSERT_EQ(d.Run(4, raw, 1), 1);
    EXPECT_EQ(d.P3<SQxLvPointXYZGray>()[0].gray, 48u);
    ASSERT_EQ(d.Run(5, raw, 1), 1);
    EXPECT_EQ(d.P3<SQxLvPointXYZI>()[0].rgba, 48u);
    EXPECT_EQ(d.P3<SQxLvPointXYZI>()[0].intensity, 48.0f);
    ASSERT_EQ(d.Run(6, raw, 1), 1);
    EXPECT_EQ(d.P3<SQxLvPointRGBA_D>()[0].rgba, 48u);
    // Layout 2's fourth member is not written.
    Decoder fresh;
    ASSERT_EQ(fresh.Run(2, raw, 1), 1);
    EXPECT_EQ(fresh.P3<SQxLvPointXYZ>()[0].nReserved, 0xCDCDCDCDu);
}

TEST(PointDecoder, ColourLookupThroughConvertor) {
    CTestSurface img(8, 8, keLvImageType_BGR24, 3);
    uint8_t* px = img.Pixel(2, 3);
    px[0] = 0x11;
    px[1] = 0x22;
    px[2] = 0x33;
    CQxXilinxPointConvertor* conv = nullptr;
    ASSERT_TRUE(CQxXilinxPointConvertor::CreateInstance(&conv));
    // Identity extrinsics; the point (0.2, 0.3, 1) lands on pixel (2, 3);
    // the map sends every pixel to itself.
    const float intr[4] = {10, 0, 10, 0};
    const float extr[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    conv->SetRGBCalcParam(intr, extr);
    std::vector<SQxLv2DPointShortU> map(64);
    for (uint16_t u = 0; u < 8; ++u)
        for (uint16_t v = 0; v < 8; ++v) map[u * 8 + v] = {u, v};
    ASSERT_TRUE(conv->SetRGBMap(8, 8, map.data()));

    Bytes raw;
    AddPlain(raw, 0.2f, 0.3f, 1, 0x00AABBCC);
    AddPlain(raw, -5, 0.3f, 1, 0x00AABBCC);  // left of the colour image: (-1, -1)
    Decoder d;
    d.ctx.bColor2D = true;
    d.ctx.pConvertor = conv;
    SQxLockMemory mem;
    img.LockSurface(mem);
    d.ctx.sColor = {mem.data, 24, 8, 8, 0, 0};
    ASSERT_EQ(d.Run(3, raw, 2), 2);
    const auto* p = d.P3<SQxLvPointXYZRGBA>();
    EXPECT_EQ(p[0].rgba, 0x112233u);
    EXPECT_EQ(p[1].rgba, 0u);
    const auto* p2 = d.P2<SQxLv2DLRPoint>();
    EXPECT_EQ(p2[0].left.x, 2);
    EXPECT_EQ(p2[0].left.y, 3);
    EXPECT_EQ(p2[0].right.x, 0);
    EXPECT_EQ(p2[1].left.x, -1);
    conv->Release();
}

struct FillCase {
    uint8_t keepFront;
    float zRow12b;    // z of the second row-12 point
    float zSlot2;     // z expected in slot 2
    bool row11Fills;  // the late row-11 point fills slot 1
};

class FillRows : public ::testing::TestWithParam<FillCase> {};

TEST_P(FillRows, OneSlotPerRow) {
    const FillCase c = GetParam();
    for (int layout : {0, 1, 5, 6}) {
        Bytes raw;
        AddPlain(raw, 1, RowY(12), 1000);
        AddPlain(raw, 2, RowY(12), c.zRow12b);  // another row for this z? keep the row: adjust y
        AddPlain(raw, 3, RowY(15), 1000);
        AddPlain(raw, 4, RowY(11), 1000);
        AddPlain(raw, 5, RowY(25), 1000);  // beyond the end row
        // The second point must stay on row 12 at its own z: y scales with z.
        PutF32(raw, 16 + 4, RowY(12) * c.zRow12b / 1000.0f);
        Decoder d;
        d.prm.bFillPoint = 1;
        d.prm.nFillBeginRow = 10;
        d.prm.nFillEndRow = 20;
        d.prm.bKeepFrontPoint = c.keepFront;
        ASSERT_EQ(d.Run(layout, raw, 5), 10) << layout;
        auto z = [&](int slot) {
            if (layout == 0) return double(d.P3<SQxLv3DPosition>()[slot].z);
            if (layout == 6) return d.P3<SQxLvPointRGBA_D>()[slot].z;
            if (layout == 5) return double(d.P3<SQxLvPointXYZI>()[slot].z);
            return double(d.P3<SQxLv3DPointF>()[slot].z);
        };
        for (int s : {0, 3, 4, 6, 7, 8, 9}) EXPECT_EQ(z(s), 0.0) << "slot " << s << " layout " << layout;
        EXPECT_FLOAT_EQ(float(z(2)), c.zSlot2) << layout;
        EXPECT_EQ(z(5), 1000.0) << layout;
        EXPECT_EQ(z(1), c.row11Fills ? 1000.0 : 0.0) << layout;
        if (layout == 0) {
            EXPECT_EQ(d.P3<SQxLv3DPosition>()[2].nIndex, 2);
            EXPECT_EQ(d.P3<SQxLv3DPosition>()[5].nIndex, 5);
            EXPECT_EQ(d.P3<SQxLv3DPosition>()[4].nIndex, 0);  // zero-filled
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Keep, FillRows,
                         ::testing::Values(FillCase{1, 900.0f, 900.0f, false}, FillCase{0, 900.0f, 1000.0f, true},
                                           FillCase{0, 1100.0f, 1100.0f, true}, FillCase{1, 1100.0f, 1000.0f, false}));

TEST(PointDecoder, FillSpanClampedToArray) {
    Bytes raw;
    AddPlain(raw, 1, RowY(300), 1000);
    Decoder d(8);
    d.prm.bFillPoint = 1;
    d.prm.nFillBeginRow = 0;
    d.prm.nFillEndRow = 1 << 30;
    EXPECT_EQ(d.Run(0, raw, 1), 8);
    d.prm.nFillBeginRow = 50;
    d.prm.nFillEndRow = 10;  // reversed: nothing
    EXPECT_EQ(d.Run(0, raw, 1), 0);
}

TEST(PointDecoder, FlipWithFillPlainAndDelta) {
    // Two points on row 12; the second (smaller z) replaces the first.
    Bytes plain;
    AddPlain(plain, 1, RowY(12), 1000);
    AddPlain(plain, 1, RowY(12) * 0.5f, 500);
    CBitWriter w;
    w.Key(256, int32_t(RowY(12) * 256), 1000 * 256);
    w.Key(256, int32_t(RowY(12) * 0.5f * 256), 500 * 256);
    for (bool delta : {false, true}) {
        for (int layout : {0, 7, 1}) {
            Decoder d;
            d.prm.bFillPoint = 1;
            d.prm.nFillBeginRow = 10;
            d.prm.nFillEndRow = 14;
            d.prm.nFlip = 1;
            ASSERT_EQ(d.Run(layout, delta ? w.Data() : plain, 2, delta), 4);
            if (layout == 1) {
                EXPECT_EQ(d.P3<SQxLv3DPointF>()[2].y, -RowY(12) * 0.5f);
                EXPECT_EQ(d.P3<SQxLv3DPointF>()[2].z, 500.0f);
            } else {
                EXPECT_EQ(d.P3<SQxLv3DPosition>()[2].y, -double(RowY(12) * 0.5f)) << layout;
                EXPECT_EQ(d.P3<SQxLv3DPosition>()[2].nIndex, 2);
            }
        }
    }
}

// Layout 7 places points by floor(row) and never moves back.
TEST(PointDecoder, FloatRowsNeverMoveBackwards) {
    Bytes raw;
    AddPlain(raw, 1, RowY(12) + 1.2f, 1000);  // row 12.6
    AddPlain(raw, 2, RowY(12) + 0.4f, 900);   // row 12.2 at smaller z: same row, replaces
    AddPlain(raw, 3, RowY(13) + 0.2f, 1000);  // row 13.1
    Decoder d;
    d.prm.bFillPoint = 1;
    d.prm.nFillBeginRow = 10;
    d.prm.nFillEndRow = 16;
    // Give the second point its row at its own z.
    PutF32(raw, 16 + 4, (RowY(12) + 0.4f) * 0.9f);
    ASSERT_EQ(d.Run(7, raw, 3), 6);
    const auto* p = d.P3<SQxLv3DPosition>();
    EXPECT_EQ(p[2].x, 2.0);
    EXPECT_EQ(p[3].x, 3.0);
    EXPECT_EQ(p[4].z, 0.0);
}

TEST(PointDecoder, ThinningKeepsEveryNth) {
    Bytes raw;
    for (int i = 0; i < 10; ++i) AddPlain(raw, float(i), 0, 1000);
    for (uint32_t interval : {0u, 1u, 3u}) {
        Decoder d;
        d.prm.nCaptureInterval = interval;
        const int32_t want = interval == 3 ? 4 : 10;
        ASSERT_EQ(d.Run(0, raw, 10), want);
        if (interval == 3) {
            const auto* p = d.P3<SQxLv3DPosition>();
            const auto* p2 = d.P2<SQxLv2DPosition>();
            for (int k = 0; k < 4; ++k) {
                EXPECT_EQ(p[k].x, 3.0 * k);
                EXPECT_EQ(p[k].nIndex, 3 * k);
                EXPECT_EQ(p2[k].nIndex, 3 * k);
            }
        }
    }
}

TEST(PointDecoder, SingleEyeKeptCounts) {
    Bytes raw;
    for (int k = 0; k < 7; ++k) AddSingle(raw, 0, (k == 1 || k == 5) ? 0.0f : 1000.0f);
    Decoder d;
    d.ctx.bSingleEye = true;
    d.ctx.nFirstEyeRaw = 3;
    ASSERT_EQ(d.Run(2, raw, 7, /*delta flag ignored*/ true), 5);
    EXPECT_EQ(d.ctx.nKeptFirstEye, 2u);
    EXPECT_EQ(d.ctx.nKeptSecondEye, 3u);
    EXPECT_EQ(d.P3<SQxLvPointXYZ>()[0].x, 0.0f);
}

// Float layouts add a float-rounded X offset and run in float; the double
// layouts keep doubles.
TEST(PointDecoder, RecordSizesAndUnknownLayouts) {
    const uint32_t size3D[8] = {32, 12, 16, 16, 16, 32, 32, 32}, size2D[8] = {20, 16, 16, 16, 16, 16, 16, 20};
    for (int32_t layout = 0; layout < 8; ++layout) {
        EXPECT_EQ(QxLumo3DRecordSize(layout), size3D[layout]) << layout;
        EXPECT_EQ(QxLumo2DRecordSize(layout), size2D[layout]) << layout;
    }
    Bytes raw;
    AddPlain(raw, 1.0f, 0, 1000);
    for (int32_t layout : {-1, 8, 1 << 30}) {
        Decoder d;
        EXPECT_EQ(QxLumo3DRecordSize(layout), 0u);
        EXPECT_EQ(QxLumo2DRecordSize(layout), 0u);
        EXPECT_EQ(d.Run(layout, raw, 1), -1) << layout;
        QxLumoAddXOffset(layout, d.out3D.data(), 1, 1.0);  // nothing is touched
        EXPECT_EQ(d.out3D[0], 0xCD);
    }
}

TEST(PointDecoder, PrecisionPerLayout) {
    Bytes raw;
    AddPlain(raw, 1.0f, 0, 1000);
    Decoder d;
    d.prm.dXOffset = 0.1;
    const double dbl = 1.0 + 0.1;
    const float flt = 1.0f + float(0.1);
    ASSERT_EQ(d.Run(0, raw, 1), 1);
    EXPECT_EQ(d.P3<SQxLv3DPosition>()[0].x, dbl);
    ASSERT_EQ(d.Run(7, raw, 1), 1);
    EXPECT_EQ(d.P3<SQxLv3DPosition>()[0].x, dbl);
    ASSERT_EQ(d.Run(6, raw, 1), 1);
    EXPECT_EQ(d.P3<SQxLvPointRGBA_D>()[0].x, dbl);
    for (int layout = 1; layout <= 5; ++layout) {
        ASSERT_EQ(d.Run(layout, raw, 1), 1);
        EXPECT_EQ(d.P3<SQxLv3DPointF>()[0].x, flt) << layout;
    }
    EXPECT_NE(double(flt), dbl);
}

TEST(PointDecoder, MatricesAndZCompensation) {
    Bytes raw;
    AddPlain(raw, 1, 2, 1000);
    Decoder d;
    const double shift[12] = {1, 0, 0, 10, 0, 1, 0, 20, 0, 0, 1, 30};
    d.ctx.pResultRT = shift;
    d.ctx.pStereo2Left = shift;
    SQxLumoZCompensateData zc[2] = {{0, 100, 1}, {1000, 2000, 5}};
    d.ctx.pZComp = zc;
    d.ctx.nZComp = 2;
    ASSERT_EQ(d.Run(0, raw, 1), 1);
    const auto& p = d.P3<SQxLv3DPosition>()[0];
    EXPECT_EQ(p.x, 21.0);
    EXPECT_EQ(p.y, 42.0);
    EXPECT_EQ(p.z, 1065.0);
    // The projection saw the sensor point, not the moved one.
    EXPECT_EQ(d.P2<SQxLv2DPosition>()[0].left.x, 321);
}

// The vector and scalar paths of the decoder give the same bytes, and the
// points of a delta stream equal a bit-by-bit reading of it, on a table of
// streams: keys every 1, 2, 3, 5, 64 and 65 records (so key/delta
// boundaries fall on every record position of a read block and on both
// nibble phases of a byte), streams of 63 to 600 records (ending inside and
// at the edges of the blocks of 64 and 256 records), windows cut at every
// byte near the end, and a run of deltas long enough to leave 32 bits.
namespace {

struct SRefPoint {
    int64_t x, y, z;
};

// Bit-by-bit reading, written from the record layout.
std::vector<SRefPoint> ReadBits(const Bytes& s, uint32_t n) {
    auto bit = [&](uint64_t i) { return (s[i >> 3] >> (i & 7)) & 1; };
    auto field = [&](uint64_t at, int bits, bool sign) {
        int64_t v = 0;
        for (int k = 0; k < bits; ++k) v |= int64_t(bit(at + k)) << k;
        if (sign && (v >> (bits - 1)) & 1) v -= int64_t(1) << bits;
        return v;
    };
    std::vector<SRefPoint> out;
    SRefPoint c{0, 0, 0};
    for (uint64_t at = 0; out.size() < n && at + 36 <= s.size() * 8;) {
        if (bit(at)) {
            if (at + 72 > s.size() * 8) break;
            c = {field(at + 1, 23, true), field(at + 24, 24, true), field(at + 48, 24, false)};
            at += 72;
        } else {
            c.x += field(at + 1, 11, true);
            c.y += field(at + 12, 11, true);
            c.z += field(at + 23, 13, true);
            at += 36;
        }
        out.push_back(c);
    }
    return out;
}

struct SStream {
    std::string name;
    Bytes bytes;
    uint32_t count;
};

std::vector<SStream> DeltaStreams() {
    std::vector<SStream> v;
    for (uint32_t every : {1u, 2u, 3u, 5u, 7u, 8u, 9u, 64u, 65u})
        for (uint32_t count : {63u, 64u, 65u, 129u, 255u, 256u, 257u, 600u}) {
            CBitWriter w;
            for (uint32_t i = 0; i < count; ++i) {
                if (i % every == 0)
                    w.Key(int32_t(i * 37 % 2000) - 1000, int32_t(i * 977 % 40000) - 20000, 25600 + i * 3);
                else
                    w.Delta(int32_t(i % 7) - 3, int32_t(i * 97 % 2047) - 1023,
                            (i & 1) ? 4095 : -4096);  // z stays above 0
            }
            v.push_back({"key every " + std::to_string(every) + ", " + std::to_string(count), w.Data(), count});
        }
    // Every field at both ends of its range, in runs that start at either
    // nibble phase of a byte.
    for (uint32_t every : {8u, 64u, 65u}) {
        CBitWriter w;
        constexpr int32_t kDx[] = {-1024, 1023, 0, -1, 1, -1023};
        constexpr int32_t kDy[] = {1023, -1024, -1, 0, -1023, 1};
        for (uint32_t i = 0; i < 200; ++i) {
            if (i % every == 0)
                w.Key(int32_t(i) - 4194304, 8388607 - int32_t(i), 16777215 - 9000 * i);  // the key ends of x, y, z
            else
                w.Delta(kDx[i % 6], kDy[i % 6], (i & 1) ? -4096 : 4095);
        }
        v.push_back({"ends of the ranges, key every " + std::to_string(every), w.Data(), 200});
    }
    // Cut windows: every length from 20 bytes short to the full stream, of
    // streams that end in the first and in the second block of 256.
    std::vector<SStream> cuts;
    for (const SStream& base : v)
        if (base.name == "key every 65, 64" || base.name == "key every 65, 257")
            for (size_t cut = 1; cut <= 20; ++cut) {
                SStream s = base;
                s.bytes.resize(s.bytes.size() - cut);
                s.name += ", cut " + std::to_string(cut);
                cuts.push_back(s);
            }
    v.insert(v.end(), cuts.begin(), cuts.end());
    // 300,000 deltas of +4095 in z after one key: beyond 2^30 the values no
    // longer fit 32 bits.
    CBitWriter w;
    w.Key(-1000, 5000, 25600);
    for (int i = 0; i < 300000; ++i) w.Delta(1, -1, 4095);
    v.push_back({"long run", w.Data(), 300001});
    return v;
}

}  // namespace

TEST(PointDecoder, VectorAndScalarDeltaPathsEqualABitByBitReading) {
    for (const SStream& s : DeltaStreams()) {
        const std::vector<SRefPoint> ref = ReadBits(s.bytes, s.count);
        for (int32_t layout = 0; layout <= 7; ++layout) {
            Decoder vec(s.count), sca(s.count);
            vec.q[11] = sca.q[11] = 1e9;  // far plane: every point projects inside 32 bits
            vec.prm.dXOffset = sca.prm.dXOffset = 0.75;
            QxLumoUseVectorDecode(true);
            const int32_t nv = vec.Run(layout, s.bytes, s.count, true);
            QxLumoUseVectorDecode(false);
            const int32_t ns = sca.Run(layout, s.bytes, s.count, true);
            QxLumoUseVectorDecode(true);
            ASSERT_EQ(nv, ns) << s.name << " layout " << layout;
            EXPECT_EQ(std::memcmp(vec.out3D.data(), sca.out3D.data(), size_t(nv) * QxLumo3DRecordSize(layout)), 0)
                << s.name << " layout " << layout;
            EXPECT_EQ(std::memcmp(vec.out2D.data(), sca.out2D.data(), size_t(nv) * QxLumo2DRecordSize(layout)), 0)
                << s.name << " layout " << layout;
            if (layout != 2) continue;
            // z > 0 everywhere here, so every record gives a point.
            ASSERT_EQ(size_t(nv), ref.size()) << s.name;
            const auto* p = vec.P3<SQxLvPointXYZ>();
            for (size_t k = 0; k < ref.size(); ++k) {
                ASSERT_EQ(p[k].x, float(ref[k].x) / 256.0f + 0.75f) << s.name << " point " << k;
                ASSERT_EQ(p[k].y, float(ref[k].y) / 256.0f) << s.name << " point " << k;
                ASSERT_EQ(p[k].z, float(ref[k].z) / 256.0f) << s.name << " point " << k;
            }
        }
    }
}

// Plain records, with points the projection refuses (non-finite, beyond 32
// bits, at the z threshold) at every position of a vector step and counts
// that are not a multiple of four, flipped and not: both paths give the
// same bytes.
TEST(PointDecoder, VectorAndScalarPlainPathsAgree) {
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(), 1e-7f, 0.0f, -5.0f, 1e-30f, 1000.0f};
    for (uint32_t n : {1u, 2u, 3u, 5u, 7u, 64u, 65u, 131u, 262u})
        for (uint32_t at = n > 256 ? 252 : 0; at < (n > 256 ? 262 : 8) && at < n; ++at)  // around a block edge
            for (float z : bad) {
                Bytes raw;
                for (uint32_t i = 0; i < n; ++i)
                    AddPlain(raw, i == at + 1 ? 3e9f : float(i), float(i) - 40.0f, i == at ? z : 1000.0f + float(i));
                for (int32_t flip = 0; flip <= 1; ++flip)
                    for (int32_t layout = 0; layout <= 7; ++layout) {
                        Decoder vec(n), sca(n);
                        vec.prm.nFlip = sca.prm.nFlip = flip;
                        QxLumoUseVectorDecode(true);
                        const int32_t nv = vec.Run(layout, raw, n);
                        QxLumoUseVectorDecode(false);
                        const int32_t ns = sca.Run(layout, raw, n);
                        QxLumoUseVectorDecode(true);
                        const std::string what = "n " + std::to_string(n) + " at " + std::to_string(at) + " z " +
                                                 std::to_string(z) + " layout " + std::to_string(layout) + " flip " +
                                                 std::to_string(flip);
                        ASSERT_EQ(nv, ns) << what;
                        ASSERT_EQ(vec.out3D, sca.out3D) << what;
                        for (int32_t k = 0; (layout == 0 || layout == 7) && k < nv;
                             ++k)  // zero padding after the index
                            ASSERT_EQ(std::memcmp(vec.out3D.data() + 32 * k + 4, "\0\0\0\0", 4), 0) << k;
                        ASSERT_EQ(vec.out2D, sca.out2D) << what;
                    }
            }
}

// Columns and rows that land on either side of the 32-bit edges (the left
// and right columns apart): both paths keep and drop the same points.
TEST(PointDecoder, VectorAndScalarPathsAgreeAtThe32BitEdges) {
    Bytes raw;
    uint32_t n = 0;
    for (double edge : {2147483648.0, -2147483648.0})
        for (int k = -12; k <= 12; ++k)
            for (float z : {500.0f, 470.0f, 530.0f}) {
                const float far = float(edge + 64.0 * k);
                AddPlain(raw, far, 3.0f, z);  // the columns near the edge
                AddPlain(raw, 5.0f, far, z);  // the row near the edge
                n += 2;
            }
    for (int32_t layout = 0; layout <= 7; ++layout) {
        Decoder vec(n), sca(n);
        QxLumoUseVectorDecode(true);
        const int32_t nv = vec.Run(layout, raw, n);
        QxLumoUseVectorDecode(false);
        const int32_t ns = sca.Run(layout, raw, n);
        QxLumoUseVectorDecode(true);
        ASSERT_EQ(nv, ns) << "layout " << layout;
        EXPECT_GT(nv, 0) << "layout " << layout;
        if (layout != 7) {  // 7 has sub-pixel positions
            EXPECT_LT(nv, int32_t(n)) << "layout " << layout;
        }
        EXPECT_EQ(vec.out3D, sca.out3D) << "layout " << layout;
        EXPECT_EQ(vec.out2D, sca.out2D) << "layout " << layout;
    }
}

// Fewer slots than points: both paths stop at the same point with the same
// bytes, whether the room ends inside or at the edge of a vector step.
TEST(PointDecoder, VectorAndScalarPathsStopWhereTheRoomEnds) {
    constexpr uint32_t n = 300;
    Bytes plain;
    CBitWriter w;
    for (uint32_t i = 0; i < n; ++i) {
        AddPlain(plain, float(i), float(i) - 40.0f, i == 6 ? 0.0f : 1000.0f + float(i));
        if (i % 50 == 0)
            w.Key(int32_t(i), 256 * 40, 256000);
        else
            w.Delta(1, -1, i == 6 ? -4000 : 3);
    }
    for (bool delta : {false, true})
        for (uint32_t slots : {1u, 3u, 4u, 5u, 8u, 64u, 67u, 130u, 255u, 256u, 257u, 299u})
            for (int32_t layout = 0; layout <= 7; ++layout) {
                Decoder vec(slots), sca(slots);
                QxLumoUseVectorDecode(true);
                const int32_t nv = vec.Run(layout, delta ? w.Data() : plain, n, delta);
                QxLumoUseVectorDecode(false);
                const int32_t ns = sca.Run(layout, delta ? w.Data() : plain, n, delta);
                QxLumoUseVectorDecode(true);
                ASSERT_EQ(nv, ns) << "delta " << delta << " slots " << slots << " layout " << layout;
                ASSERT_EQ(nv, int32_t(slots)) << "delta " << delta << " slots " << slots << " layout " << layout;
                ASSERT_EQ(vec.out3D, sca.out3D) << "delta " << delta << " slots " << slots << " layout " << layout;
                ASSERT_EQ(vec.out2D, sca.out2D) << "delta " << delta << " slots " << slots << " layout " << layout;
            }
}
