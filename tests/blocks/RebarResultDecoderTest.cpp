// The rebar result block decoder: both item sizes, the position entry, a
// table of malformed blocks that are refused with nothing written, and the
// compressed image after the marks (unpacked, or logged and left out with the
// count kept).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "blocks/QxRebarResultDecoder.h"
#include "kernel/QxImageCompress.h"
#include "kernel/QxSurface.h"

namespace {

struct SQxBlock {
    std::vector<uint8_t> bytes;
    // Appends the object bytes of v in host order. A literal's type therefore fixes the field
    // width: uint32_t(7) takes 4 bytes, 0.0 takes 8. Returning *this lets one statement spell out
    // a run of fields.
    template <class T>
    SQxBlock& Add(const T& v) {
        const auto* p = reinterpret_cast<const uint8_t*>(&v);
        bytes.insert(bytes.end(), p, p + sizeof v);
        return *this;
    }
    SQxBlock& Zeros(size_t n) {
        bytes.insert(bytes.end(), n, 0);
        return *this;
    }
    // A negative length stands for the whole block, so a test that wants a negative length to
    // reach the decoder has to call QxParseRebarResult itself.
    int Parse(int version, SQxRebarResult& r, int length = -1) const {
        // Rounds up to whole words and adds one, which keeps the data aligned for uint32_t access
        // and data() non-null for an empty block. 10 bytes give 3 + 1 = 4 words.
        std::vector<uint32_t> words((bytes.size() + 3) / 4 + 1);
        memcpy(words.data(), bytes.data(), bytes.size());
        return QxParseRebarResult(version, words.data(), length < 0 ? int(bytes.size()) : length, 0, &r);
    }
};

// A 48-byte item with recognisable values.
void AddShortItem(SQxBlock& b, uint32_t id) {
    // Two words, a double and two words make 24 bytes, and the three doubles below add 24 more. Id
    // 1 is written as 1, 101, 1.5, 7, 8, 1.25, 1.5, 1.75.
    b.Add(id).Add(uint32_t(id + 100)).Add(double(id) * 1.5).Add(uint32_t(7)).Add(uint32_t(8));
    b.Add(double(id) + 0.25).Add(double(id) + 0.5).Add(double(id) + 0.75);
}
// Writes 104 bytes of point data (13 doubles, the first slot split into two words) and 56 bytes of
// marks, 11 to 77. The length sums in the malformed cases rest on these sizes.
void AddPointAndMarks(SQxBlock& b) {
    b.Add(uint32_t(42)).Add(uint32_t(0));  // first word, rest of double 0
    const double rest[12] = {10.9, 20.2, 0, -30.7, 40.0, 0, 1.5, 2.5, 3.5, 0, 0, 0};
    for (double d : rest) b.Add(d);
    for (uint64_t m = 1; m <= 7; ++m) b.Add(m * 11);
}

TEST(RebarResultDecoder, ShortItemsOfVersion3AreWidened) {
    SQxBlock b;
    // The version 3 head is 8 bytes: item count, then time stamp.
    b.Add(uint32_t(2)).Add(uint32_t(777));
    AddShortItem(b, 1);
    AddShortItem(b, 2);
    AddPointAndMarks(b);
    SQxRebarResult r;
    ASSERT_EQ(b.Parse(3, r), 1);
    EXPECT_EQ(r.nTimeStamp, 777u);
    ASSERT_EQ(r.vecItems.size(), 2u);
    for (uint32_t k = 0; k < 2; ++k) {
        const SQxLvCounterItem& i = r.vecItems[k];
        EXPECT_EQ(i.nWord0, k + 1);
        EXPECT_EQ(i.nWord1, k + 101);
        // The short item has no bytes for this field, so widening has to fill in -1.
        EXPECT_EQ(i.fValue, -1.0f);
        // Unary plus makes a temporary, because EXPECT_EQ takes its arguments by reference and a
        // reference cannot bind to a packed field.
        EXPECT_EQ(+i.dValue, (k + 1) * 1.5);  // a packed field: compared by value
        EXPECT_EQ(i.nWord5, 7u);
        EXPECT_EQ(i.nWord6, 8u);
        EXPECT_EQ(i.dValues[2], k + 1.75);
    }
    ASSERT_EQ(r.vecPositions.size(), 1u);
    const SQxLvPosition& p = r.vecPositions[0];
    EXPECT_EQ(p.nId, 42u);
    EXPECT_EQ(p.nLeftX, 10);
    EXPECT_EQ(p.nLeftY, 20);
    // -30.7 becomes -30, so the conversion drops the fraction towards zero; rounding or flooring
    // would give -31.
    EXPECT_EQ(p.nRightX, -30);
    EXPECT_EQ(p.nRightY, 40);
    EXPECT_EQ(p.dX, 1.5);
    EXPECT_EQ(p.dY, 2.5);
    EXPECT_EQ(p.dZ, 3.5);
    EXPECT_EQ(r.nMarkBlock[6], 77u);
}

TEST(RebarResultDecoder, FullItemsOfVersion4AreCopied) {
    SQxBlock b;
    // Version 4 puts a flag word before the count, which makes the head 12 bytes.
    b.Add(uint32_t(1)).Add(uint32_t(1)).Add(uint32_t(5));
    SQxLvCounterItem item{};
    item.nWord0 = 9;
    item.fValue = 3.0f;
    item.dValues[0] = 12.5;
    b.Add(item);
    AddPointAndMarks(b);
    b.Zeros(10);  // not an image: logged, the count kept
    SQxRebarResult r;
    ASSERT_EQ(b.Parse(4, r), 1);
    ASSERT_EQ(r.vecItems.size(), 1u);
    // Comparing whole items also covers the fields left at zero, so a full item must arrive byte
    // for byte.
    EXPECT_EQ(memcmp(&r.vecItems[0], &item, sizeof item), 0);
    EXPECT_EQ(r.pImage, nullptr);
}

// The bytes after the mark block: a compressed image is unpacked into the
// record; a malformed one leaves the record's image as it was and the count
// decoded.
TEST(RebarResultDecoder, TrailingImageIsUnpackedOrLeftOut) {
    const uint8_t pixels[6] = {1, 1, 1, 200, 7, 7};  // 3 x 2, mono
    const std::vector<uint8_t> image = QxImageUtils::CompressPixels(pixels, 3, 2, keLvImageType_Mono8);
    // Builds a good one-item version 3 block and puts the tail right behind its marks, so the tail
    // alone decides how a case ends.
    auto with = [&](std::vector<uint8_t> tail) {
        SQxBlock b;
        b.Add(uint32_t(1)).Add(uint32_t(5));
        AddShortItem(b, 1);
        AddPointAndMarks(b);
        b.bytes.insert(b.bytes.end(), tail.begin(), tail.end());
        return b;
    };
    // Changes one byte in a copy of the good image. Width 3 fits in its low byte at offset 4, so
    // clearing that byte gives width 0.
    auto edit = [&](size_t at, uint8_t v) {
        std::vector<uint8_t> t = image;
        t[at] = v;
        return t;
    };
    std::vector<uint8_t> cut = image, longer = image, big = image;
    cut.pop_back();
    longer.push_back(0);
    longer.push_back(9);
    big[5] = 0x40;  // width 3 + 0x4000: beyond the largest side
    struct {
        const char* what;
        std::vector<uint8_t> tail;
        bool image;
    } cases[] = {
        {"the image", image, true},
        {"cut in the last run", cut, false},
        {"a run more than the pixels", longer, false},
        {"another magic", edit(0, 'X'), false},
        {"width 0", edit(4, 0), false},
        {"unknown pixel type", edit(12, 0xEE), false},
        {"a width beyond 16384", big, false},
        {"the head alone", std::vector<uint8_t>(image.begin(), image.begin() + 16), false},
        {"one byte", {0x51}, false},
    };
    for (auto& c : cases) {
        SQxRebarResult r;
        ASSERT_EQ(with(c.tail).Parse(3, r), 1) << c.what;
        ASSERT_EQ(r.vecItems.size(), 1u) << c.what;  // the count is kept either way
        EXPECT_EQ(r.nTimeStamp, 5u) << c.what;
        EXPECT_EQ(r.pImage != nullptr, c.image) << c.what;
        // Cases without an image end here; the rest checks pixels and replacement.
        if (!r.pImage) continue;
        SQxSurfaceDesc d;
        r.pImage->GetDesc(d);
        EXPECT_EQ(d.nWidth, 3u);
        EXPECT_EQ(d.nHeight, 2u);
        EXPECT_EQ(d.eImageType, uint32_t(keLvImageType_Mono8));
        SQxLockMemory m;
        ASSERT_TRUE(r.pImage->LockSurface(m));
        // Rows are stepped by nPitch, which may be larger than the 3 bytes a row holds.
        for (uint32_t y = 0; y < 2; ++y)
            for (uint32_t x = 0; x < 3; ++x) EXPECT_EQ(m.data[y * d.nPitch + x], pixels[y * 3 + x]) << x << "," << y;
        // Unlock before the next Parse, since that parse drops the record's reference to this
        // surface.
        r.pImage->UnLockSurface();
        // A second image replaces the first (whose reference is released).
        ASSERT_EQ(with(image).Parse(3, r), 1);
        EXPECT_NE(r.pImage, nullptr);
        QxSafeRelease(&r.pImage);
    }
}

// Malformed blocks: refused, the record untouched.
TEST(RebarResultDecoder, MalformedBlocksAreRefused) {
    SQxBlock ok;
    ok.Add(uint32_t(1)).Add(uint32_t(3));
    AddShortItem(ok, 1);
    AddPointAndMarks(ok);
    // 0x40000000 items of 48 bytes are 12 * 2^32 bytes, which is 0 in 32 bits. The 160 zeros are
    // exactly the point and mark blocks (104 + 56), so a size check done in 32 bits would accept
    // this block.
    SQxBlock huge;  // a count whose items would wrap 32 bits
    huge.Add(uint32_t(0x40000000)).Add(uint32_t(0)).Zeros(160);
    SQxBlock erased;  // erased storage: every count 0xFFFFFFFF
    erased.bytes.assign(200, 0xFF);
    struct {
        const char* what;
        const SQxBlock* block;
        // The cut lengths stop one byte short of a part's end: 7 of the 8-byte head, 55 of 56 with
        // the item, 159 of 160 with the points. Length 0 has a different code from the other short
        // lengths.
        int version, length, code;
    } cases[] = {
        {"empty", &ok, 3, 0, keErrorCode_NullParam},
        {"negative length", &ok, 3, -8, keErrorCode_InsufficientData},
        {"no head", &ok, 3, 7, keErrorCode_InsufficientData},
        {"no flag word (version 4)", &ok, 4, 11, keErrorCode_InsufficientData},
        {"cut in the item", &ok, 3, 8 + 47, keErrorCode_InsufficientData},
        {"cut in the point block", &ok, 3, 8 + 48 + 103, keErrorCode_InsufficientData},
        {"cut in the mark block", &ok, 3, int(ok.bytes.size()) - 1, keErrorCode_InsufficientData},
        {"read as version 4: flag 1, count 3", &ok, 4, int(ok.bytes.size()), keErrorCode_InsufficientData},
        {"count beyond the bytes", &huge, 3, int(huge.bytes.size()), keErrorCode_InsufficientData},
        {"erased block", &erased, 4, int(erased.bytes.size()), keErrorCode_InsufficientData},
    };
    for (auto& c : cases) {
        SQxRebarResult r;
        // A marker that none of the blocks carries as its time stamp, so a write before the
        // refusal would show.
        r.nTimeStamp = 99;
        std::vector<uint32_t> words((c.block->bytes.size() + 3) / 4 + 1);
        memcpy(words.data(), c.block->bytes.data(), c.block->bytes.size());
        EXPECT_EQ(QxParseRebarResult(c.version, words.data(), c.length, 0, &r), c.code) << c.what;
        EXPECT_EQ(r.nTimeStamp, 99u) << c.what;
        EXPECT_TRUE(r.vecItems.empty()) << c.what;
    }
    SQxRebarResult r;
    EXPECT_EQ(QxParseRebarResult(3, nullptr, 8, 0, &r), keErrorCode_NullParam);
    // Positions the board writes as non-finite or out-of-range doubles.
    SQxBlock odd;
    odd.Add(uint32_t(0)).Add(uint32_t(1));  // no items
    // These fill doubles 0 to 4: left x is NaN, left y 1e300 and right x -1e300. A plain cast of
    // such values to int32_t is undefined in C++, so the decoder has to map them: NaN to 0, the
    // others to the nearest limit.
    odd.Add(0.0).Add(std::numeric_limits<double>::quiet_NaN()).Add(1e300).Add(0.0).Add(-1e300);
    // Five doubles (40 bytes) of the 104-byte point block are already written; this adds the other
    // 64 and the 56 bytes of marks.
    odd.Zeros(104 - 40 + 56);
    ASSERT_EQ(odd.Parse(3, r), 1);
    EXPECT_EQ(r.vecPositions[0].nLeftX, 0);
    EXPECT_EQ(r.vecPositions[0].nLeftY, std::numeric_limits<int32_t>::max());
    EXPECT_EQ(r.vecPositions[0].nRightX, std::numeric_limits<int32_t>::min());
}

}  // namespace
