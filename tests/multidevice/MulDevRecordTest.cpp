// The multi-device record and its label record: round trips, the layout of
// each version, and refusal of every truncated or forged record.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "multidevice/QxMulDevRecord.h"

namespace {

// The transform elements all differ (0, 1.5, 3 up to 16.5), so a swapped or shifted element cannot
// compare equal.
SQxCameraCalibrationExtData Sample(int32_t idx) {
    SQxCameraCalibrationExtData r;
    r.nDeviceIdx = idx;
    for (int i = 0; i < 12; ++i) r.dMatrix[i] = i * 1.5;
    r.dOriOffset[0] = 7;
    r.dYRange[0] = -250.0;
    r.dYRange[1] = 480.5;
    return r;
}

TEST(MulDevRecord, RoundTripKeepsEveryField) {
    // Filled with 0xFF rather than 0, so the NUL check at the end proves that the writer stored
    // that byte.
    std::vector<uint8_t> block(QxMulDevRecord::kBlockSize, 0xFF);
    ASSERT_EQ(QxMulDevRecord::WriteMultiDevInfo(Sample(2), block.data(), block.size()), 0);
    SQxCameraCalibrationExtData r;
    ASSERT_EQ(QxMulDevRecord::ReadMultiDevInfo(block.data(), block.size(), r), 0);
    EXPECT_EQ(r.nDeviceIdx, 2);
    EXPECT_EQ(0, std::memcmp(r.dMatrix, Sample(2).dMatrix, sizeof r.dMatrix));
    EXPECT_EQ(r.dYRange[0], -250.0);
    EXPECT_EQ(r.dYRange[1], 480.5);
    EXPECT_EQ(block[39], 3);                              // version byte after the 39-byte marker
    // The terms are marker, version, index, twelve doubles of transform, 24 bytes of origin
    // offset, two doubles of range, and the 38 characters before the NUL: offset 218.
    EXPECT_EQ(block[39 + 1 + 4 + 96 + 24 + 16 + 38], 0);  // tail marker's NUL
}

// With index -1 no transform is stored: the next field follows the index.
TEST(MulDevRecord, IndexMinusOneStoresNoTransform) {
    std::vector<uint8_t> block(QxMulDevRecord::kBlockSize, 0);
    ASSERT_EQ(QxMulDevRecord::WriteMultiDevInfo(Sample(-1), block.data(), block.size()), 0);
    double ori0 = 0;
    // The origin offset starts at byte 44 here, where the transform would otherwise be. memcpy is
    // used because a double cannot be assumed to be aligned there.
    std::memcpy(&ori0, &block[39 + 1 + 4], 8);
    EXPECT_EQ(ori0, 7.0);
    SQxCameraCalibrationExtData r;
    EXPECT_EQ(QxMulDevRecord::ReadMultiDevInfo(block.data(), block.size(), r), 0);
    EXPECT_EQ(r.nDeviceIdx, -1);
}

TEST(MulDevRecord, RefusesEveryTruncationAndForgery) {
    std::vector<uint8_t> block(QxMulDevRecord::kBlockSize, 0);
    ASSERT_EQ(QxMulDevRecord::WriteMultiDevInfo(Sample(0), block.data(), block.size()), 0);
    // Adds up to 219 bytes, the tail marker counted with its NUL.
    const size_t full = 39 + 1 + 4 + 96 + 24 + 16 + 39;
    SQxCameraCalibrationExtData r;
    // Each prefix from 0 to 218 bytes must fail, while exactly 219 is enough: the reader needs the
    // whole record but not the whole block.
    for (size_t n = 0; n < full; ++n) EXPECT_EQ(QxMulDevRecord::ReadMultiDevInfo(block.data(), n, r), -1) << n;
    EXPECT_EQ(QxMulDevRecord::ReadMultiDevInfo(block.data(), full, r), 0);
    // 0 and 4 lie just outside the versions 1 and 3 that these tests read successfully.
    for (uint8_t v : {0, 4, 0xFF}) {
        auto b = block;
        b[39] = v;
        EXPECT_EQ(QxMulDevRecord::ReadMultiDevInfo(b.data(), b.size(), r), -1) << int(v);
    }
    auto b = block;
    // Byte 217 is the last character before the NUL, so a reader that compared only the start of
    // the tail would miss this change.
    b[full - 2] ^= 1;  // tail marker
    EXPECT_EQ(QxMulDevRecord::ReadMultiDevInfo(b.data(), b.size(), r), -1);
    std::vector<uint8_t> blank(QxMulDevRecord::kBlockSize, 0xFF);
    EXPECT_EQ(QxMulDevRecord::ReadMultiDevInfo(blank.data(), blank.size(), r), -1);
    EXPECT_EQ(QxMulDevRecord::ReadMultiDevInfo(nullptr, 100, r), -1);
}

TEST(MulDevRecord, OlderVersionsLeaveLaterFieldsAlone) {
    // Version 1: marker, version, index, transform, tail.
    std::vector<uint8_t> b;
    const char m[] = "{96FEAE2B-C468-4B76-92FF-B81A0833D31D}";
    // 38 characters plus the terminating NUL, which is part of the stored marker.
    b.insert(b.end(), m, m + 39);
    b.push_back(1);
    int32_t idx = 1;
    b.insert(b.end(), reinterpret_cast<uint8_t*>(&idx), reinterpret_cast<uint8_t*>(&idx) + 4);
    // Index 1 is not -1, so the 96 transform bytes have to be present, even as zeros.
    b.resize(b.size() + 96, 0);
    b.insert(b.end(), m, m + 39);
    SQxCameraCalibrationExtData r;
    // A preset value that must survive: version 1 has no range, so the reader may not write this
    // field.
    r.dYRange[0] = 123;
    EXPECT_EQ(QxMulDevRecord::ReadMultiDevInfo(b.data(), b.size(), r), 0);
    EXPECT_EQ(r.nDeviceIdx, 1);
    EXPECT_EQ(r.dYRange[0], 123);
}

TEST(MulDevLabel, OrderRoundTripAndOtherLabelsSkipped) {
    std::vector<uint8_t> w(QxMulDevRecord::kLabelSize, 0);
    // A negative order shows that the sign survives the trip through the bytes.
    ASSERT_EQ(QxMulDevRecord::WriteMultiDevOrder(-3, w.data(), w.size()), 0);
    bool found = false;
    int32_t order = 0;
    ASSERT_EQ(QxMulDevRecord::ReadMultiDevOrder(w.data(), w.size(), found, order), 0);
    EXPECT_TRUE(found);
    EXPECT_EQ(order, -3);

    // Labels 2 (5 bytes) then 1: label 2 is skipped.
    std::vector<uint8_t> b;
    const char m[] = "{43A74087-9F02-4C7D-B8FB-8D145803BB8B}";
    auto put32 = [&](uint32_t v) {
        b.insert(b.end(), reinterpret_cast<uint8_t*>(&v), reinterpret_cast<uint8_t*>(&v) + 4);
    };
    b.insert(b.end(), m, m + 39);
    b.push_back(1);
    // The label count. Each label is then an id, a length and that many bytes.
    put32(2);
    put32(2), put32(5), b.insert(b.end(), 5, 0xEE);
    put32(1), put32(4), put32(7);
    b.insert(b.end(), m, m + 39);
    ASSERT_EQ(QxMulDevRecord::ReadMultiDevOrder(b.data(), b.size(), found, order), 0);
    EXPECT_TRUE(found);
    EXPECT_EQ(order, 7);
    // The record has 108 bytes. The order is complete after 69, yet longer prefixes are refused as
    // well, because the tail marker is not whole.
    for (size_t n = 0; n < b.size(); ++n)
        EXPECT_EQ(QxMulDevRecord::ReadMultiDevOrder(b.data(), n, found, order), -1) << n;
}

TEST(MulDevLabel, HugeLabelLengthIsRefusedWithoutReading) {
    std::vector<uint8_t> b;
    const char m[] = "{43A74087-9F02-4C7D-B8FB-8D145803BB8B}";
    auto put32 = [&](uint32_t v) {
        b.insert(b.end(), reinterpret_cast<uint8_t*>(&v), reinterpret_cast<uint8_t*>(&v) + 4);
    };
    b.insert(b.end(), m, m + 39);
    b.push_back(1);
    // Claims over two billion labels where one follows, so the count cannot be trusted for a loop
    // or an allocation.
    put32(0x7FFFFFFF);
    // The payload would start at byte 52. Added in 32 bits, 52 + 0xFFFFFFF0 wraps to 36, which
    // looks like a position inside the buffer; the length has to be checked against what is left.
    put32(9), put32(0xFFFFFFF0u);
    b.insert(b.end(), m, m + 39);
    // Preset to true, so the last check proves that a refused record resets it.
    bool found = true;
    int32_t order = 0;
    EXPECT_EQ(QxMulDevRecord::ReadMultiDevOrder(b.data(), b.size(), found, order), -1);
    EXPECT_FALSE(found);
}

}  // namespace
