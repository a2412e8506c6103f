/*
 * Checks the two infrared payload parsers and the mark ordering on byte buffers built in memory.
 * MarkFrame and Trace make well-formed payloads, which the tests parse as they are or after
 * damaging a copy by cutting it or overwriting a count or offset. Frame marks must come out sorted
 * by QxInfraredMarkLess, trace records in the order sent. A refused payload must give a negative
 * code and one log line and leave the output vector as it was.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "blocks/QxLumoIRMarkParse.h"
#include "common/QxTestLog.h"

namespace {

// Four 4-byte fields without padding. MarkFrame copies them whole as a 16-byte record, so their
// order matters.
struct SMark {
    float x, y, z;
    uint32_t tag;
};

void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); }

// A mark frame's payload: header, then the marks right after it.
std::vector<uint8_t> MarkFrame(const std::vector<SMark>& marks, uint32_t kind = 4) {
    std::vector<uint8_t> b(228 + marks.size() * 16, 0);
    // The mark offset counts from byte 132, so 96 points at byte 228, right behind the header.
    Put32(b, 12, 228 - 132);
    Put32(b, 136, kind);
    // The count is 16 bits, low byte first: 200 marks give 0xC8 and 0, 300 would give 0x2C and 1.
    b[160] = uint8_t(marks.size());
    b[161] = uint8_t(marks.size() >> 8);
    for (size_t i = 0; i < marks.size(); ++i) std::memcpy(&b[228 + i * 16], &marks[i], 16);
    return b;
}

// A trace result from its byte 4 on: 8 bytes, count, records.
std::vector<uint8_t> Trace(const std::vector<SMark>& recs) {
    std::vector<uint8_t> b(12 + recs.size() * 16, 0);
    Put32(b, 8, uint32_t(recs.size()));
    for (size_t i = 0; i < recs.size(); ++i) {
        const SMark& r = recs[i];  // tag carries the id
        const float xyz[3] = {r.x, r.y, r.z};
        // In a trace record the id comes before the coordinates; in a frame mark the tag comes
        // after them.
        Put32(b, 12 + i * 16, r.tag);
        std::memcpy(&b[16 + i * 16], xyz, 12);
    }
    return b;
}

// Looks only at the reserved and padding bytes; the callers check the value fields themselves.
bool AllZeroBut(const SQxCircleMarkPosInfo& m) {
    for (uint8_t c : m.reserved0)
        if (c) return false;
    for (uint8_t c : m.reserved1)
        if (c) return false;
    for (uint8_t c : m.padding)
        if (c) return false;
    return true;
}

TEST(InfraredMarkParse, FrameMarksSortedAndTagged) {
    std::vector<SQxCircleMarkPosInfo> out;
    auto frame = MarkFrame({{1, 2, 0, 0x1234}, {0, 2, 0, 7}, {5, 1, 9, 0xAB}});
    ASSERT_EQ(QxParseInfraredMarkFrame(frame.data(), frame.size(), out), 0);
    ASSERT_EQ(out.size(), 3u);
    const double expect[3][3] = {{5, 1, 9}, {0, 2, 0}, {1, 2, 0}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(out[i].x, expect[i][0]);
        EXPECT_EQ(out[i].y, expect[i][1]);
        EXPECT_EQ(out[i].z, expect[i][2]);
        EXPECT_EQ(out[i].nSeqId, -1);
        EXPECT_TRUE(AllZeroBut(out[i]));
    }
    EXPECT_EQ(out[2].nTag, 0x1234u);
    EXPECT_EQ(out[2].nTagLow, 0x34u);
}

TEST(InfraredMarkParse, TraceKeepsOrderAndIds) {
    std::vector<SQxCircleMarkPosInfo> out;
    // The first record has the larger y, so sorting would swap the two; the order checked below
    // shows that traces are not sorted.
    auto trace = Trace({{3, 1, 1, 42}, {1, 0, 2, 7}});
    ASSERT_EQ(QxParseInfraredTrace(trace.data(), trace.size(), out), 0);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].nSeqId, 42);
    EXPECT_EQ(out[0].nTagLow, 42u);
    EXPECT_EQ(out[0].nTag, 0u);
    EXPECT_EQ(out[0].x, 3);
    EXPECT_EQ(out[1].nSeqId, 7);
    EXPECT_EQ(out[1].z, 2);
    EXPECT_TRUE(AllZeroBut(out[1]));
}

// std::sort needs this property. With a plain < on doubles, NaN would be equivalent to both 1 and
// 2 although 1 < 2, so equivalence would not be transitive.
TEST(InfraredMarkParse, ComparatorIsStrictWeakOrderWithNaN) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    // Seven y values with two x and two z values each give 28 marks, and the loops below try each
    // triple of them.
    const double values[] = {nan, -inf, -1, -0.0, 0, 2, inf};
    std::vector<SQxCircleMarkPosInfo> ms;
    for (double y : values)
        for (double x : {nan, 1.0})
            for (double z : {nan, 0.0}) {
                SQxCircleMarkPosInfo m{};
                m.x = x, m.y = y, m.z = z;
                ms.push_back(m);
            }
    auto less = QxInfraredMarkLess;
    auto equiv = [&](auto& a, auto& b) { return !less(a, b) && !less(b, a); };
    for (auto& a : ms) {
        EXPECT_FALSE(less(a, a));
        for (auto& b : ms)
            for (auto& c : ms) {
                // An implication written as "not the premise, or the conclusion": if a < b and b <
                // c, then a < c.
                EXPECT_TRUE(!(less(a, b) && less(b, c)) || less(a, c));
                EXPECT_TRUE(!(equiv(a, b) && equiv(b, c)) || equiv(a, c));
            }
    }
    std::vector<SMark> marks;
    // Every third mark has y = NaN, and the small remainders produce many equal keys.
    for (int i = 0; i < 200; ++i) marks.push_back({float(i % 7), i % 3 ? float(i % 5) : NAN, float(i % 2), 0});
    auto frame = MarkFrame(marks);
    std::vector<SQxCircleMarkPosInfo> out;
    ASSERT_EQ(QxParseInfraredMarkFrame(frame.data(), frame.size(), out), 0);
    EXPECT_TRUE(std::is_sorted(out.begin(), out.end(), less));
    // Marks whose y is NaN belong at the end.
    EXPECT_TRUE(std::isnan(out.back().y));
}

TEST(InfraredMarkParse, MalformedRefusedTable) {
    struct Case {
        const char* what;
        bool trace;
        std::vector<uint8_t> bytes;
    };
    auto frame2 = MarkFrame({{1, 1, 1, 1}, {2, 2, 2, 2}});
    auto shortMarks = frame2;
    shortMarks.pop_back();  // the second mark lacks a byte
    auto countOver = MarkFrame({{1, 1, 1, 1}});
    // Claims two marks where the bytes of only one follow.
    countOver[160] = 2;
    auto offsetPast = frame2;
    // The offset is taken from byte 132, so 260 leads to 392, beyond the 260 bytes present.
    Put32(offsetPast, 12, uint32_t(offsetPast.size()));
    auto offsetHuge = frame2;
    // In 32 bits the sum would wrap to 131, which looks like a place inside the frame.
    Put32(offsetHuge, 12, 0xFFFFFFFFu);  // 132 + offset overflows 32 bits
    auto erased = std::vector<uint8_t>(300, 0xFF);
    auto trace1 = Trace({{1, 2, 3, 4}});
    auto traceShort = trace1;
    traceShort.pop_back();
    auto traceHuge = trace1;
    Put32(traceHuge, 8, 0xFFFFFFFFu);
    // The header cuts leave 227 and 11 bytes, one less than the 228 and 12 that the headers take.
    const Case cases[] = {
        {"header cut", false, std::vector<uint8_t>(frame2.begin(), frame2.begin() + 227)},
        {"kind 3", false, MarkFrame({{1, 1, 1, 1}}, 3)},
        {"erased frame", false, erased},
        {"last mark cut", false, shortMarks},
        {"count over bytes", false, countOver},
        {"offset past end", false, offsetPast},
        {"offset overflows", false, offsetHuge},
        {"trace header cut", true, std::vector<uint8_t>(11, 0)},
        {"trace record cut", true, traceShort},
        {"trace count huge", true, traceHuge},
        {"trace erased", true, erased},
    };
    for (const Case& c : cases) {
        qxtest::CQxLogCapture log;
        // One marked entry makes it visible if a refused parse clears, grows or overwrites the
        // output.
        std::vector<SQxCircleMarkPosInfo> out(1);
        out[0].x = 99;
        int code = c.trace ? QxParseInfraredTrace(c.bytes.data(), c.bytes.size(), out)
                           : QxParseInfraredMarkFrame(c.bytes.data(), c.bytes.size(), out);
        EXPECT_LT(code, 0) << c.what;
        ASSERT_EQ(out.size(), 1u) << c.what;  // untouched
        EXPECT_EQ(out[0].x, 99) << c.what;
        EXPECT_EQ(log.Count("Infrared Mark:"), 1) << c.what;
    }
    std::vector<SQxCircleMarkPosInfo> out;
    EXPECT_LT(QxParseInfraredMarkFrame(nullptr, 0, out), 0);
    EXPECT_LT(QxParseInfraredTrace(nullptr, 0, out), 0);
    auto empty = Trace({});
    EXPECT_EQ(QxParseInfraredTrace(empty.data(), empty.size(), out), 0);  // exact fits pass
    EXPECT_TRUE(out.empty());
    // The damaged variants were copies, so the intact frame must still pass; the refusals above
    // come from the damage alone.
    EXPECT_EQ(QxParseInfraredMarkFrame(frame2.data(), frame2.size(), out), 0);
    EXPECT_EQ(out.size(), 2u);
}

}  // namespace
