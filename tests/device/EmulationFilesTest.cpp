// The readers of the emulation files on small fixtures: the acquisition
// parameters in both layouts, map and sparse map texts, and bitmaps (kinds
// read, and what is refused).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "QxLvDetect.h"
#include "device/QxEmulationFiles.h"

namespace {

namespace F = QxEmulationFiles;

SQxVerilogPara Parse(const std::string& text) {
    SQxVerilogPara p;
    F::ParseVerilogPara(text.data(), text.size(), p);
    return p;
}

TEST(EmulationFiles, ParameterFileInBothLayouts) {
    std::string newer = "1\n2\n3\n4\n50\n60\n";
    for (int line = 7; line <= 26; ++line) newer += std::to_string(line * 10) + "\n";
    SQxVerilogPara p = Parse(newer);
    const uint32_t left[4] = {1, 3, 50, 60}, right[4] = {2, 4, 50, 60}, third[4] = {140, 150, 160, 170};
    EXPECT_TRUE(std::equal(left, left + 4, p.nWindow[0]));
    EXPECT_TRUE(std::equal(right, right + 4, p.nWindow[1]));
    EXPECT_TRUE(std::equal(third, third + 4, p.nWindow[2]));
    EXPECT_EQ(p.nWindow[3][3], 210u);
    EXPECT_EQ(p.nRefX, 110u);
    EXPECT_EQ(p.nRefZ, 130u);
    EXPECT_EQ(p.nImageValueA, 240u);
    EXPECT_EQ(p.nImageValueB, 260u);

    // Line 6 longer than 4 characters: one y start, width and height on lines
    // 3 to 5, every later line one earlier.
    std::string older = "1\r\n2\r\n3\r\n40\r\n50\r\n12345\r\n";
    for (int line = 7; line <= 25; ++line) older += std::to_string(line * 10) + "\r\n";
    p = Parse(older);
    const uint32_t eye[4] = {3, 40, 50};
    EXPECT_EQ(p.nWindow[0][1], eye[0]);
    EXPECT_EQ(p.nWindow[1][1], eye[0]);
    EXPECT_EQ(p.nWindow[1][2], eye[1]);
    EXPECT_EQ(p.nWindow[1][3], eye[2]);
    EXPECT_EQ(p.nRefX, 100u);         // the older file's line 10
    EXPECT_EQ(p.nImageValueA, 230u);  // its line 23
    EXPECT_EQ(p.nImageValueB, 250u);  // its line 25

    // Missing lines, words, negative and too large numbers leave 0.
    p = Parse("7\nabc\n-3\n99999999999\n");
    EXPECT_EQ(p.nWindow[0][0], 7u);
    EXPECT_EQ(p.nWindow[1][0], 0u);
    EXPECT_EQ(p.nWindow[0][1], 0u);
    EXPECT_EQ(p.nWindow[1][1], 0u);
    EXPECT_EQ(p.nRefX, 0u);
    EXPECT_EQ(F::LoadVerilogPara("/nonexistent/x_para_verilog.txt", p), keErrorCode_BadRecord);
}

std::vector<int32_t> Words(const std::vector<uint8_t>& b) {
    std::vector<int32_t> w(b.size() / 4);
    std::memcpy(w.data(), b.data(), w.size() * 4);
    return w;
}

TEST(EmulationFiles, MapTexts) {
    std::vector<uint8_t> map;
    const std::string text = "-0.5, 12.25\nnot a number\n3\n1e30, nan\n";
    // The result is the size in bytes: 4 lines of 2 words of 4 bytes. Values are scaled by 1024,
    // so 12.25 becomes 12544, while -0.5 becomes -1 and both 1e30 and nan become the largest
    // int32_t.
    ASSERT_EQ(F::ParseMapData(text.data(), text.size(), map), 32);
    // a line that does not parse repeats the one before; a partial line changes x only
    EXPECT_EQ(Words(map), (std::vector<int32_t>{-1, 12544, -1, 12544, 3072, 12544, 2147483647, 2147483647}));
    EXPECT_EQ(F::ParseMapData("", 0, map), -1);
    EXPECT_EQ(F::LoadMapData("/nonexistent/map.txt", map), -1);

    const std::string sparse = "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16\n0.5\n";
    // Each line fills 16 floats, so 2 lines give 2 * 16 * 4 = 128 bytes; this must hold before 128
    // bytes are copied out of map.
    ASSERT_EQ(F::ParseSparseMapData(sparse.data(), sparse.size(), map), 128);
    float f[32];
    std::memcpy(f, map.data(), sizeof(f));
    EXPECT_EQ(f[15], 16.0f);
    EXPECT_EQ(f[16], 0.5f);
    EXPECT_EQ(f[17], 0.0f);  // missing numbers are 0
}

// The first line holds one value alone, and each row after it an angle and four plane numbers,
// split by commas or spaces. Blank lines and CR endings are accepted, but a row with 4 or 6
// numbers or a nan refuses the whole text.
TEST(EmulationFiles, SwingPanelTable) {
    float value = 0;
    std::vector<SQxPanelCalibData> rows;
    const std::string good = "0.5\n\n10, 1, 2, 3, 4\r\n20 5 6 7 8\n";
    ASSERT_TRUE(F::ParseStaticPanelParam(good.data(), good.size(), value, rows));
    EXPECT_EQ(value, 0.5f);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].fAngle, 20.0f);
    EXPECT_EQ(rows[1].fPlane[3], 8.0f);
    for (const char* bad : {"", "1 2\n", "1\n1 2 3 4\n", "1\n1 2 3 4 5 6\n", "1\n1 2 3 4 nan\n"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(F::ParseStaticPanelParam(bad, std::strlen(bad), value, rows));
        // The good text left two rows behind, so the first refusal also proves that old rows are
        // cleared.
        EXPECT_TRUE(rows.empty());
    }
}

std::vector<uint8_t> Bmp(int32_t w, int32_t h, uint16_t bits, uint32_t colours = 0) {
    // Rows are padded to 4 bytes: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 = 3 words, so 12
    // bytes. A negative height gives its absolute value as row count but keeps its sign in the
    // header.
    const uint32_t stride = (uint32_t(w) * bits + 31) / 32 * 4, rows = uint32_t(h < 0 ? -h : h);
    const uint32_t palette = bits == 8 ? 4 * (colours ? colours : 256) : 0;
    std::vector<uint8_t> b(54 + palette + stride * rows, 0);
    auto put = [&](size_t at, uint32_t v, int n) {
        for (int i = 0; i < n; ++i) b[at + i] = uint8_t(v >> (8 * i));
    };
    // Fields not set here stay 0, among them the compression at offset 30, which the compressed
    // case patches.
    b[0] = 'B', b[1] = 'M';
    put(2, uint32_t(b.size()), 4);
    put(10, 54 + palette, 4);
    put(14, 40, 4);
    put(18, uint32_t(w), 4);
    put(22, uint32_t(h), 4);
    put(26, 1, 2);
    put(28, bits, 2);
    put(46, colours, 4);
    // Entry i is the grey i, so an 8-bit pixel's index and its grey are the same number.
    for (uint32_t i = 0; i < palette / 4; ++i) b[54 + 4 * i] = b[55 + 4 * i] = b[56 + 4 * i] = uint8_t(i);
    for (uint32_t r = 0; r < rows; ++r)
        for (uint32_t x = 0; x < uint32_t(w); ++x)
            for (uint32_t c = 0; c < bits / 8u; ++c)
                b[54 + palette + r * stride + x * (bits / 8) + c] = uint8_t(r * 16 + x);
    return b;
}

TEST(EmulationFiles, Bitmaps) {
    std::vector<uint8_t> px;
    uint32_t w = 0, h = 0;
    // bottom-up: the last stored row comes first
    auto b = Bmp(3, 2, 24);
    ASSERT_TRUE(F::ParseBmpGrey(b.data(), b.size(), px, w, h));
    EXPECT_EQ(w, 3u);
    EXPECT_EQ(h, 2u);
    EXPECT_EQ(px, (std::vector<uint8_t>{16, 17, 18, 0, 1, 2}));
    // A negative height marks rows stored top-down, so the output keeps the stored order.
    b = Bmp(3, -2, 32);
    ASSERT_TRUE(F::ParseBmpGrey(b.data(), b.size(), px, w, h));
    EXPECT_EQ(px, (std::vector<uint8_t>{0, 1, 2, 16, 17, 18}));
    b = Bmp(2, 1, 8);
    ASSERT_TRUE(F::ParseBmpGrey(b.data(), b.size(), px, w, h));
    EXPECT_EQ(px, (std::vector<uint8_t>{0, 1}));
    // A half turn equals reversing the pixel order, so it needs neither width nor height.
    F::RotateHalfTurn(px);
    EXPECT_EQ(px, (std::vector<uint8_t>{1, 0}));

    struct Bad {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Bad> bad = {
        {"cut short",
         [] {
             // The dropped byte is only padding, since 9 of the 12 bytes in a row are pixels, yet
             // its absence is enough for a refusal.
             auto v = Bmp(3, 2, 24);
             v.pop_back();
             return v;
         }()},
        {"16 bits", Bmp(3, 2, 16)},
        {"no width", Bmp(0, 2, 24)},
        {"too wide", Bmp(F::kMaxImageSide + 1, 1, 8, 2)},
        {"palette beyond the data",
         [] {
             // The 2-entry palette puts the pixels at 54 + 8 = 62; an offset of 54 makes them
             // overlap the palette.
             auto v = Bmp(2, 1, 8, 2);
             v[10] = 54;
             return v;
         }()},
        {"palette of 300 entries",
         [] {
             auto v = Bmp(2, 1, 8);
             v[46] = 300 & 0xFF, v[47] = 300 >> 8;
             return v;
         }()},
        {"compressed",
         [] {
             auto v = Bmp(2, 1, 24);
             v[30] = 1;
             return v;
         }()},
        {"not a bitmap", {'P', 'K', 3, 4}},
    };
    for (const Bad& c : bad) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(F::ParseBmpGrey(c.bytes.data(), c.bytes.size(), px, w, h));
    }
}

}  // namespace
