// The infrared-mark results: the wrapper of a sensor's mark block, and the
// result of a control board's mark block with its malformed-block table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "common/QxTestLog.h"
#include "detect/QxPubDetectInfraredMarkResult.h"

namespace {
using Bytes = std::vector<uint8_t>;

void Put32(Bytes& b, uint32_t v) {
    // The vector grows first, because resize may move the bytes and an address taken earlier would
    // dangle. The value is stored in the byte order of the host.
    b.resize(b.size() + 4);
    std::memcpy(&b[b.size() - 4], &v, 4);
}

TEST(InfraredMarkResult, WrapsTheBlock) {
    IQxDetectInfraredMarkResult* r = reinterpret_cast<IQxDetectInfraredMarkResult*>(0x1);
    EXPECT_FALSE(CQxPubDetectInfraredMarkResult::CreateInstance(nullptr, &r));
    EXPECT_EQ(r, reinterpret_cast<IQxDetectInfraredMarkResult*>(0x1));  // nothing made

    CQxRef<IQxDataBlock> raw;
    // No marks, images or other data are passed, yet a block is made. That is enough here, as the
    // test is about references and forwarded values.
    ASSERT_TRUE(
        CQxXilinxInfraredMarkDataBlock::CreateInstance(nullptr, 0, nullptr, 0, nullptr, nullptr, nullptr, raw.put()));
    auto* block = dynamic_cast<IQxXilinxInfraredMarkDataBlock*>(raw.get());
    // Taken as a baseline, so the checks below measure only what the wrapper adds and gives back.
    const uint32_t before = block->GetRefCount();
    ASSERT_TRUE(CQxPubDetectInfraredMarkResult::CreateInstance(block, &r));
    EXPECT_EQ(block->GetRefCount(), before + 1);
    EXPECT_EQ(r->GetRefCount(), 1u);
    EXPECT_EQ(r->GetType(), uint32_t(keDetectType_InfraredMark1));
    auto* own = static_cast<CQxPubDetectInfraredMarkResult*>(r);
    // The call has no effect on the answer: the result still reports itself as valid.
    own->ValidResult(false);
    EXPECT_TRUE(own->IsValidResult());
    EXPECT_EQ(r->GetTimeStamp(), 0u);
    EXPECT_EQ(r->GetFrameIndex(), 0u);
    int n = -1;
    // Both calls write n and may run in either order. That does no harm, since the wrapper has to
    // give the block's own pointer and count.
    EXPECT_EQ(r->GetMarkPos(n), block->QueryInfraredMarkCount(n));
    EXPECT_EQ(n, 0);
    IQxSurface* l = reinterpret_cast<IQxSurface*>(0x1);
    EXPECT_FALSE(r->GetSurface(&l, nullptr));
    // This failed call does clear its out pointer, unlike the refused creation above, which left
    // the marker alone.
    EXPECT_EQ(l, nullptr);
    r->ClearResource();
    // The block is let go at ClearResource already, while r is still alive and waits for its own
    // Release.
    EXPECT_EQ(block->GetRefCount(), before);
    r->Release();
}

// A board block: optional prefix, u32 n, n / 5 records, optional images.
Bytes Board(const std::vector<double>& ys, uint32_t prefix = 0, bool withPrefix = false, uint32_t countWord = 0) {
    Bytes b;
    if (withPrefix) {
        Put32(b, prefix);
        // The low 24 bits decide the prefix length. 0x01000001 has a 1 there and stays at 4 bytes;
        // 0x02000000 has none, so 8 more follow for 12 in all.
        if ((prefix & 0xFFFFFFu) == 0) b.resize(b.size() + 8, 0);
    }
    // The count word is five times the number of marks, so two marks give 10. A countWord other
    // than 0 replaces it: 12 / 5 still means two marks.
    Put32(b, countWord ? countWord : uint32_t(ys.size() * 5));
    for (double y : ys) {
        SQxCircleMarkPosInfo m{};
        m.y = y;
        m.reserved1[0] = 0x77;  // passed through
        const uint8_t* p = reinterpret_cast<const uint8_t*>(&m);
        b.insert(b.end(), p, p + sizeof m);
    }
    return b;
}

TEST(InfraredMarkResult, BoardBlocks) {
    struct Case {
        const char* what;
        Bytes bytes;
        int code;
        std::vector<double> ys;  // expected marks, in order
    };
    auto withImages = Board({2, 1});
    // One image with its length of 3 and its three bytes, then a second one with length 0 and no
    // bytes.
    Put32(withImages, 3);
    withImages.insert(withImages.end(), {1, 2, 3});
    Put32(withImages, 0);
    auto imageCut = Board({1});
    // Announces 9 image bytes, of which one follows.
    Put32(imageCut, 9);
    imageCut.push_back(1);
    auto recordCut = Board({1, 2});
    // One byte short is enough to refuse the whole block, including the complete first record.
    recordCut.pop_back();
    // The count 0xFFFFFFF0 would mean 858993456 records, so it has to be checked against the bytes
    // present before anything is copied.
    const Case cases[] = {
        {"count word 12 holds 2 marks, sorted", Board({3, 1}, 0, false, 12), 0, {1, 3}},
        {"ends right after the marks", Board({5}), 0, {5}},
        {"4-byte prefix", Board({2, 1}, 0x01000001, true), 0, {1, 2}},
        {"12-byte prefix", Board({2, 1}, 0x02000000, true), 0, {1, 2}},
        {"images after the marks", withImages, 0, {1, 2}},
        {"image runs past the end", imageCut, keErrorCode_ParseFailed, {}},
        {"last record cut", recordCut, keErrorCode_ParseFailed, {}},
        {"count over the bytes", Board({}, 0, false, 0xFFFFFFF0u), keErrorCode_ParseFailed, {}},
        {"erased", Bytes(64, 0xFF), keErrorCode_ParseFailed, {}},
        {"prefix only", Bytes{0, 0, 0, 0x80}, keErrorCode_ParseFailed, {}},
    };
    for (const Case& c : cases) {
        // A new capture for each case, so that log lines from one block do not count for the next.
        qxtest::CQxLogCapture log;
        CQxRef<CQxDetectInfraredMarkResult> r(new CQxDetectInfraredMarkResult());
        EXPECT_EQ(r->SetResultData(c.bytes.data(), c.bytes.size(), nullptr, {}, {}, 7, 8), c.code) << c.what;
        int n = -1;
        auto* m = static_cast<const SQxCircleMarkPosInfo*>(r->GetMarkPos(n));
        // Must be fatal: the loop indexes both m and c.ys with n. For refused blocks n is 0, and m
        // is not read.
        ASSERT_EQ(n, int(c.ys.size())) << c.what;
        for (int i = 0; i < n; ++i) {
            // Marks come out in rising y, whatever their order in the block: 3, 1 becomes 1, 3.
            EXPECT_EQ(m[i].y, c.ys[i]) << c.what;
            EXPECT_EQ(m[i].reserved1[0], 0x77) << c.what;
        }
        EXPECT_EQ(r->GetTimeStamp(), c.code == 0 ? 7u : 0u) << c.what;
        // A refused block logs exactly one matching line, and a good one logs none.
        EXPECT_EQ(log.Count("Infrared Mark:"), c.code == 0 ? 0 : 1) << c.what;
        EXPECT_FALSE(r->GetSurface(nullptr, nullptr));
        r->ClearResource();
        r->GetMarkPos(n);
        EXPECT_EQ(n, 0);
        EXPECT_EQ(r->GetTimeStamp(), 0u);
    }
    CQxRef<CQxDetectInfraredMarkResult> r(new CQxDetectInfraredMarkResult());
    // Null data has its own code, apart from the parse failure that malformed bytes give.
    EXPECT_EQ(r->SetResultData(nullptr, 0, nullptr, {}, {}, 1, 1), keErrorCode_NullParam);
}
}  // namespace
