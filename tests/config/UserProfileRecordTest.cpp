// The user-profile record parser and the profile name list, on bytes alone
// (no device).
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <vector>

#include "QxLvDetect.h"
#include "config/QxStoredRecord.h"
#include "config/QxUserProfile.h"
#include "config/QxUserProfileRecord.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Overwrites four bytes in place, in the host's byte order. The frame carries no checksum that the
// tests would have to renew after such a patch.
void PutU32(Bytes& b, size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); }

// A profile record of the given items, framed by the real writer.
Bytes Profile(const std::vector<std::pair<uint32_t, Bytes>>& items, std::optional<int32_t> count = {}) {
    CQxStoredRecordWriter w(QxUserProfileRecord::kMarker, QxUserProfileRecord::kBufferSize);
    w.PutI32(count.value_or(int32_t(items.size())));
    for (const auto& [tag, value] : items) {
        w.PutU32(tag);
        w.PutU32(uint32_t(value.size()));
        w.Put(value.data(), value.size());
    }
    Bytes out;
    EXPECT_EQ(w.Finish(out), 0);
    return out;
}

TEST(UserProfileRecord, TagLengthsFollowTheTable) {
    // Pairs of tag and expected length. Tags beyond the table, such as 94 and 1000, give 0, and so
    // does tag 0.
    const uint32_t cases[][2] = {{0, 0},   {1, 1},   {3, 64}, {5, 2},   {15, 8}, {19, 16},
                                 {24, 16}, {38, 4},  {71, 4}, {73, 12}, {74, 8}, {77, 52},
                                 {79, 1},  {81, 24}, {87, 1}, {93, 4},  {94, 0}, {1000, 0}};
    for (const auto& c : cases) EXPECT_EQ(QxUserProfileRecord::TagLength(c[0]), c[1]) << c[0];
}

TEST(UserProfileRecord, WholeRecordsParseAndUnknownTagsPass) {
    const Bytes expose = {0x10, 0x27, 0, 0};
    const Bytes big(2000, 0xAB);  // a later writer's tag, longer than the scratch value
    std::vector<QxUserProfileRecord::SQxItem> items;
    const Bytes rec = Profile({{4, expose}, {500, big}, {0, {}}, {12, {1}}});
    ASSERT_EQ(QxUserProfileRecord::Parse(rec.data(), rec.size(), items), 0);
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0].tag, 4u);
    EXPECT_EQ(std::memcmp(items[0].value, expose.data(), 4), 0);
    EXPECT_EQ(items[1].length, 2000u);
    const Bytes empty = Profile({});
    // The vector still holds four items from the record before; a successful parse replaces them
    // and does not append.
    EXPECT_EQ(QxUserProfileRecord::Parse(empty.data(), empty.size(), items), 0);
    EXPECT_TRUE(items.empty());
}

TEST(UserProfileRecord, DamagedBodiesAreRefusedWhole) {
    const Bytes four = {1, 2, 3, 4};
    struct Case {
        const char* what;
        Bytes rec;
    } cases[] = {
        {"negative count", Profile({{4, four}}, -1 - 0x7FFFFFFF)},
        {"count above the items", Profile({{4, four}}, 2)},
        {"count below the items", Profile({{4, four}, {5, {1, 2}}}, 1)},
        {"known tag with a short value", Profile({{4, {1, 2}}})},
        {"known tag with a long value", Profile({{2, {1, 2}}})},
        {"count of a huge number", Profile({}, 0x7FFFFFFF)},
    };
    std::vector<QxUserProfileRecord::SQxItem> items;
    for (auto& c : cases) {
        EXPECT_EQ(QxUserProfileRecord::Parse(c.rec.data(), c.rec.size(), items), keErrorCode_BadRecord) << c.what;
        // Holds also where the first item was sound, as with a count of 2 over one item: no
        // partial list reaches the caller.
        EXPECT_TRUE(items.empty()) << c.what;
    }
    // An item length beyond the body (also one that is negative as int32).
    for (uint32_t length : {5u, 0xFFFFFFF0u, 0x80000000u}) {
        Bytes rec = Profile({{4, four}});
        // The body starts at 46 with the count, the first tag is at 50 and its length at 54. The
        // value starts at 58 and the body ends at 62, so 5 is one byte too many; 0xFFFFFFF0 would
        // wrap around if added to a 32-bit position.
        PutU32(rec, 54, length);
        EXPECT_EQ(QxUserProfileRecord::Parse(rec.data(), rec.size(), items), keErrorCode_BadRecord) << length;
    }
    for (uint8_t erased : {uint8_t(0xFF), uint8_t(0x00)}) {
        // Fails at the marker already; a buffer of the full size shows that length alone does not
        // make a record.
        const Bytes flash(QxUserProfileRecord::kBufferSize, erased);
        EXPECT_EQ(QxUserProfileRecord::Parse(flash.data(), flash.size(), items), keErrorCode_BadRecord);
    }
}

TEST(UserProfileNameList, RoundTripAndDamage) {
    // 63 characters are the longest name that fits the 64-byte field with its terminator. The
    // map's order is the order in the record: "alpha", "beta", then the x name.
    const std::map<std::string, int32_t> names = {{"alpha", 0}, {"beta", 9}, {std::string(63, 'x'), 4}};
    Bytes rec;
    ASSERT_TRUE(CQxUserProfile::BuildNameList(names, rec));
    // 84 bytes of frame, 4 of count and three entries of 68, a 4-byte slot followed by a 64-byte
    // name: 292 bytes, stored as 512.
    EXPECT_EQ(rec.size(), QxStoredRecord::StoredLength(84 + 4 + 3 * 68));
    std::map<std::string, int32_t> got;
    ASSERT_TRUE(CQxUserProfile::ParseNameList(rec.data(), rec.size(), got));
    EXPECT_EQ(got, names);
    // Entries with a slot outside 0..9 or without a name are left out; the
    // rest of the list stays.
    Bytes odd = rec;
    PutU32(odd, 50, 10);   // first entry ("alpha") -> slot 10
    odd[50 + 68 + 4] = 0;  // second entry ("beta"): empty name
    ASSERT_TRUE(CQxUserProfile::ParseNameList(odd.data(), odd.size(), got));
    EXPECT_EQ(got.size(), 1u);
    EXPECT_EQ(got.count(std::string(63, 'x')), 1u);
    // A 64-byte name without terminator is cut to 63.
    Bytes unterminated = rec;
    // Fills the name field of the first entry, bytes 54 to 117, up to the slot of the second entry
    // at 118. A reader looking for a terminator would run on into that entry.
    std::memset(&unterminated[50 + 4], 'y', 64);
    ASSERT_TRUE(CQxUserProfile::ParseNameList(unterminated.data(), unterminated.size(), got));
    EXPECT_EQ(got.count(std::string(63, 'y')), 1u);
    // Damaged lists read as empty.
    const std::pair<size_t, uint32_t> damage[] = {{46, 4}, {46, 0xFFFFFFFF}, {42, 4 + 3 * 68 - 1}, {0, 0}};
    for (const auto& [at, value] : damage) {
        Bytes b = rec;
        PutU32(b, at, value);
        EXPECT_FALSE(CQxUserProfile::ParseNameList(b.data(), b.size(), got)) << at << " " << value;
        // The map still holds names from the parse before, so this shows that a refused list
        // clears it.
        EXPECT_TRUE(got.empty());
    }
    for (uint8_t erased : {uint8_t(0xFF), uint8_t(0x00)}) {
        const Bytes flash(0x80000, erased);
        EXPECT_FALSE(CQxUserProfile::ParseNameList(flash.data(), flash.size(), got));
    }
}

}  // namespace
