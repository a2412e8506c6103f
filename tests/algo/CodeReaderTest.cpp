// The stand-in code-reading package "codereader", loaded through the real
// algorithm factory as the logistics tool loads it: it reads the texts of
// labels of grey bands painted into a grey image, along rows and columns.
#include <cstring>
#include <string>
#include <vector>

#include "AlgoStubFixture.h"
#include "algo/QxEyeAlgoInterfaces.h"
#include "detectors/QxLogisticsCodeReader.h"

namespace {
// Paints a label of text from (x, y) along a row (or a column), each band
// `band` pixels long and `thick` pixels across.
void PaintLabel(std::vector<uint8_t>& img, uint32_t w, uint32_t x, uint32_t y, const std::string& text, uint32_t band,
                uint32_t thick, bool column) {
    std::vector<uint8_t> bands{255};
    for (char c : text) bands.push_back(0), bands.push_back(uint8_t(c));
    bands.push_back(0);
    bands.push_back(255);
    uint32_t at = 0;
    for (uint8_t v : bands)
        for (uint32_t i = 0; i < band; ++i, ++at)
            for (uint32_t t = 0; t < thick; ++t) {
                const uint32_t px = column ? x + t : x + at, py = column ? y + at : y + t;
                img[uint64_t(py) * w + px] = v;
            }
}

std::string Text(const SQxCodeList& l, uint32_t i) {
    const char* t = nullptr;
    std::memcpy(&t, l.pEntries + uint64_t(i) * 16 + 8, sizeof t);
    return t ? t : "";
}

class CodeReaderTest : public AlgoStubTest {};

// The reader's calls go into the loaded package (see QX_FOREIGN_CALL).
QX_FOREIGN_CALL void ReadsTheLabels(IQxCodeReader* reader);

TEST_F(CodeReaderTest, ReadsTheLabelsOfAGreyImageAtAnyScale) {
    void* obj = nullptr;
    char params[64] = {};
    ASSERT_EQ(m_factory->LoadAlgoPackage("codereader", m_dev->dev, &obj, params), 0);
    auto* reader = static_cast<IQxCodeReader*>(obj);
    ASSERT_NE(reader, nullptr);
    ReadsTheLabels(reader);
}

QX_FOREIGN_CALL void ReadsTheLabels(IQxCodeReader* reader) {
    char version[64] = {};
    reader->GetVersion(version);
    EXPECT_STRNE(version, "");

    const uint32_t w = 320, h = 200;
    std::vector<uint8_t> img(uint64_t(w) * h);
    for (uint32_t i = 0; i < img.size(); ++i) img[i] = uint8_t(60 + (i % w) / 8);  // a background gradient
    PaintLabel(img, w, 10, 20, "QX-0042", 3, 6, false);
    PaintLabel(img, w, 20, 60, "PARCEL 7", 2, 4, false);
    PaintLabel(img, w, 290, 10, "V9", 5, 3, true);
    const char byteLabel[] =
        "QXCL\x05"
        "BYTES";  // the simulator's form, one byte a pixel
    std::memcpy(&img[uint64_t(150) * w + 40], byteLabel, 10);
    SQxLvImageData rec{img.data(), uint32_t(img.size()), 0, 0, w, h, 7, 8, 1};

    SQxCodeList rows = reader->ReadCodeList1(rec);
    ASSERT_EQ(rows.nCount, 3u);
    EXPECT_EQ(Text(rows, 0), "QX-0042");
    EXPECT_EQ(Text(rows, 1), "PARCEL 7");
    EXPECT_EQ(Text(rows, 2), "BYTES");
    int32_t cw = 0, ch = 0;
    ASSERT_TRUE(reader->GetCodeImage(0, &cw, &ch, nullptr));
    EXPECT_EQ(cw, int32_t(3 * (2 * 7 + 3)));
    EXPECT_EQ(ch, 6);
    std::vector<uint8_t> pixels(uint64_t(cw) * ch);
    ASSERT_TRUE(reader->GetCodeImage(0, &cw, &ch, pixels.data()));
    EXPECT_EQ(pixels[0], 255);
    EXPECT_EQ(pixels[3 * 2], 'Q');
    EXPECT_FALSE(reader->GetCodeImage(3, &cw, &ch, nullptr));

    SQxCodeList columns = reader->ReadCodeList2(rec);
    ASSERT_EQ(columns.nCount, 1u);
    EXPECT_EQ(Text(columns, 0), "V9");

    // No label, another image type, a short buffer: nothing read.
    std::vector<uint8_t> plain(uint64_t(w) * h, 90);
    SQxLvImageData none{plain.data(), uint32_t(plain.size()), 0, 0, w, h, 7, 8, 1};
    EXPECT_EQ(reader->ReadCodeList1(none).nCount, 0u);
    SQxLvImageData rgb = rec;
    rgb.eImageType = 1;
    EXPECT_EQ(reader->ReadCodeList1(rgb).nCount, 0u);
    SQxLvImageData shortBuffer = rec;
    shortBuffer.nSize = 100;
    EXPECT_EQ(reader->ReadCodeList1(shortBuffer).nCount, 0u);
    const uint8_t cfg[3] = {1, 2, 3};
    EXPECT_TRUE(reader->LoadConfig(cfg, 3, cfg, 0, nullptr, 0, cfg, 1));
}
}  // namespace
