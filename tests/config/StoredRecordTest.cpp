// Framing of stored records: the writer's layout, fill and capacity, and the
// reader refusing every damaged or foreign frame (erased storage of either
// value among them) without reading past the bytes present.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "QxLv/QxLvErrors.h"
#include "config/QxStoredRecord.h"

namespace {

// The braced text is 38 characters long: 32 hex digits, 4 dashes and 2 braces. The offsets in the
// tests below build on that length, which leaves out the terminating zero.
const char kMarker[] = "{00112233-4455-6677-8899-AABBCCDDEEFF}";
// Differs from kMarker only in the last hex digit, so a reader that compared a shorter prefix
// would accept the foreign frame.
const char kOther[] = "{00112233-4455-6677-8899-AABBCCDDEEF0}";

// The body counts up from 1, so a read that is off by one position shows in the value. EndBody has
// to come between body and tail: the stored length covers what was put before it, and the tail
// lies outside that length, ahead of the closing marker.
std::vector<uint8_t> Build(uint32_t bodyBytes, uint32_t tailBytes = 0, uint32_t capacity = 0x20000) {
    CQxStoredRecordWriter w(kMarker, capacity);
    for (uint32_t i = 0; i < bodyBytes; ++i) w.PutU8(uint8_t(i + 1));
    w.EndBody();
    for (uint32_t i = 0; i < tailBytes; ++i) w.PutU8(0xEE);
    std::vector<uint8_t> out;
    EXPECT_EQ(w.Finish(out), 0);
    return out;
}

// Copied with memcpy because the int32 fields sit at offsets 38 and 42, which are not multiples of
// four.
int32_t I32At(const std::vector<uint8_t>& b, size_t at) {
    int32_t v;
    std::memcpy(&v, &b[at], 4);
    return v;
}

TEST(StoredRecord, LayoutAndFill) {
    // Ten body bytes and four tail bytes give: marker 0..37, version 38..41, body length 42..45,
    // body 46..55, tail 56..59, closing marker 60..97, then zeros up to 512.
    const std::vector<uint8_t> r = Build(10, 4);
    ASSERT_EQ(r.size(), 512u);
    EXPECT_EQ(std::memcmp(r.data(), kMarker, 38), 0);
    EXPECT_EQ(I32At(r, 38), 1);
    EXPECT_EQ(I32At(r, 42), 10);
    EXPECT_EQ(r[46], 1);
    EXPECT_EQ(std::memcmp(&r[56], "\xEE\xEE\xEE\xEE", 4), 0);
    EXPECT_EQ(std::memcmp(&r[60], kMarker, 38), 0);
    for (size_t i = 98; i < r.size(); ++i) ASSERT_EQ(r[i], 0) << i;
    // 46 + body + 38 = 512 exactly: a whole further 512 bytes of fill.
    EXPECT_EQ(Build(512 - 84).size(), 1024u);
    EXPECT_EQ(QxStoredRecord::StoredLength(511), 512u);
    EXPECT_EQ(QxStoredRecord::StoredLength(512), 1024u);
}

TEST(StoredRecord, WriterRefusesWhatDoesNotFit) {
    // Capacity 1024: the written bytes must stay below it (at least one byte of fill).
    for (uint32_t body : {1024u - 85u, 1024u - 84u, 5000u}) {
        CQxStoredRecordWriter w(kMarker, 1024);
        std::vector<uint8_t> big(body, 7);
        w.Put(big.data(), big.size());
        std::vector<uint8_t> out;
        // Marker, version, length and closing marker cost 84 bytes, so a body of 939 makes 1023
        // bytes and fits, while 940 makes 1024 and is refused. Finish works here without a call to
        // EndBody.
        const int rc = w.Finish(out);
        EXPECT_EQ(rc, body == 1024u - 85u ? 0 : keErrorCode_InvalidParam) << body;
        if (rc == 0) {
            EXPECT_EQ(out.size(), 1024u);
        }
    }
}

TEST(StoredRecord, ReaderRoundTripAndRefusals) {
    const std::vector<uint8_t> good = Build(10, 4);
    CQxStoredRecordReader rd;
    ASSERT_EQ(rd.Open(kMarker, good.data(), good.size()), 0);
    EXPECT_EQ(rd.BodyEnd(), 56u);
    uint8_t body[10];
    ASSERT_TRUE(rd.Read(body, 10));
    EXPECT_EQ(body[9], 10);
    EXPECT_TRUE(rd.Skip(4));
    EXPECT_EQ(rd.CheckClosingMarker(), 0);
    EXPECT_FALSE(rd.Skip(good.size()));  // never past the bytes present

    struct Case {
        const char* name;
        void (*damage)(std::vector<uint8_t>&);
    };
    // "Length past the end" turns 10 into 0x7F0A, or 32522, in a frame of 512 bytes. 0x7FFFFFFF
    // would overflow an int32 as soon as the 46 header bytes were added. 45 bytes lack the last
    // byte of the length field, and 97 lack the last byte of the closing marker.
    const Case cases[] = {
        {"erased 0xFF", [](std::vector<uint8_t>& b) { std::fill(b.begin(), b.end(), 0xFF); }},
        {"erased 0x00", [](std::vector<uint8_t>& b) { std::fill(b.begin(), b.end(), 0x00); }},
        {"other marker", [](std::vector<uint8_t>& b) { std::memcpy(b.data(), kOther, 38); }},
        {"version 0", [](std::vector<uint8_t>& b) { b[38] = 0; }},
        {"version 2", [](std::vector<uint8_t>& b) { b[38] = 2; }},
        {"version -1", [](std::vector<uint8_t>& b) { std::memset(&b[38], 0xFF, 4); }},
        {"negative length", [](std::vector<uint8_t>& b) { std::memset(&b[42], 0xFF, 4); }},
        {"length past the end", [](std::vector<uint8_t>& b) { b[43] = 0x7F; }},
        {"length 0x7FFFFFFF", [](std::vector<uint8_t>& b) { std::memcpy(&b[42], "\xFF\xFF\xFF\x7F", 4); }},
        {"truncated header", [](std::vector<uint8_t>& b) { b.resize(45); }},
        {"truncated before the closing marker", [](std::vector<uint8_t>& b) { b.resize(60 + 37); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> b = good;
        c.damage(b);
        CQxStoredRecordReader r;
        // Either call may be the one that refuses, depending on where the damage sits; the loop
        // asks only that the frame does not pass both.
        int rc = r.Open(kMarker, b.data(), b.size());
        if (rc == 0) {
            r.Seek(r.BodyEnd() + 4);
            rc = r.CheckClosingMarker();
        }
        EXPECT_EQ(rc, keErrorCode_BadRecord);
    }
    // A damaged closing marker is found once the tail has been read.
    std::vector<uint8_t> b = good;
    // Open succeeds on this frame, so a caller that stops after the body does not learn of the
    // damage; CheckClosingMarker must be called at the end of the tail.
    b[60 + 10] ^= 1;  // inside the closing marker
    ASSERT_EQ(rd.Open(kMarker, b.data(), b.size()), 0);
    rd.Seek(rd.BodyEnd() + 4);
    EXPECT_EQ(rd.CheckClosingMarker(), keErrorCode_BadRecord);
    EXPECT_EQ(rd.Open(kMarker, nullptr, 100), keErrorCode_BadRecord);
}

}  // namespace
