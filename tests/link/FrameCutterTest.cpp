// The frame cutter fed byte streams in pieces, as a receive thread would.
#include <numeric>

#include "LinkTestUtil.h"
#include "link/QxFrameCutter.h"

namespace {

struct SCut {
    std::vector<std::vector<uint8_t>> frames;
};

// Feeds the bytes in pieces of the given sizes (cycled), honouring the room.
SCut Feed(CQxFrameCutter& cutter, const std::vector<uint8_t>& bytes, std::vector<size_t> pieces) {
    SCut out;
    size_t pos = 0, k = 0;
    while (pos < bytes.size()) {
        size_t piece = std::min(pieces[k++ % pieces.size()], bytes.size() - pos);
        while (piece > 0) {
            uint32_t room = 0;
            uint8_t* dst = cutter.WritePtr(room);
            uint32_t n = uint32_t(std::min<size_t>(room, piece));
            std::memcpy(dst, bytes.data() + pos, n);
            pos += n;
            piece -= n;
            IQxMemBlock* f = nullptr;
            if (cutter.Commit(n, &f) == CQxFrameCutter::keCutResult_Frame) {
                SQxLockMemory mem;
                EXPECT_TRUE(f->LockMemory(mem));
                out.frames.emplace_back(mem.data, mem.data + mem.size);
                f->UnLockMemory();
                f->Release();
            }
        }
    }
    return out;
}

class FrameCutter : public ::testing::Test {
protected:
    void SetUp() override {
        SQxProtocolInfo p;
        QxMakeProtocolInfo(p, "QXEB", "QXEE", 4, 4, true, false);
        ASSERT_TRUE(cutter.SetProtocol(p));
        cutter.SetPool(pool.get());
    }
    CQxRef<IQxRandomMemBlockPool> pool = MakePool();
    CQxFrameCutter cutter;
};

TEST_F(FrameCutter, FramesInAnyPiecesComeOutWhole) {
    auto a = Frame(3, 15, 1, std::vector<uint8_t>(100, 0x11));
    auto b = Frame(2, 1, 2, {0, 0, 0, 0, 1});
    std::vector<uint8_t> stream = a;
    stream.insert(stream.end(), b.begin(), b.end());
    for (auto pieces : std::vector<std::vector<size_t>>{{1}, {3, 30, 7}, {stream.size()}, {5, 1, 200}}) {
        CQxFrameCutter c;
        c.SetProtocol(cutter.GetProtocol());
        c.SetPool(pool.get());
        SCut cut = Feed(c, stream, pieces);
        ASSERT_EQ(cut.frames.size(), 2u);
        EXPECT_EQ(cut.frames[0], a);
        EXPECT_EQ(cut.frames[1], b);
    }
}

TEST_F(FrameCutter, ResynchronisesOnTheHeadAndKeepsASplitHead) {
    auto f = Frame(3, 15, 7, {1, 2, 3, 4});
    // Garbage with a false "Q", then the frame; read as 4 | 2 | rest the head
    // arrives split "Q" | "QX" | "EB...".
    std::vector<uint8_t> stream = {'x', 'y', 'z', 'Q'};
    stream.insert(stream.end(), f.begin(), f.end());
    CLinkLog log;
    SCut cut = Feed(cutter, stream, {4, 2, 100});
    ASSERT_EQ(cut.frames.size(), 1u);
    EXPECT_EQ(cut.frames[0], f);
    EXPECT_EQ(cutter.BytesSkipped(), 4u);
    EXPECT_EQ(log.Count("Frame Head Lost"), 1);
}

TEST_F(FrameCutter, LengthsBelowTheHeaderOrAboveTheCapAreRefused) {
    cutter.SetMaxFrameLength((2u << 20) + 24);
    auto good = Frame(3, 15, 1, std::vector<uint8_t>(2u << 20, 0x22));  // 2 MiB payload passes
    for (uint32_t bad : {0u, 7u, 11u, (2u << 20) + 25, 0xFFFFFFFFu}) {
        SCOPED_TRACE(bad);
        std::vector<uint8_t> stream = {'Q', 'X', 'E', 'B'};
        auto l = U32Bytes(bad);
        stream.insert(stream.end(), l.begin(), l.end());
        stream.insert(stream.end(), good.begin(), good.end());
        CLinkLog log;
        SCut cut = Feed(cutter, stream, {4096});
        ASSERT_EQ(cut.frames.size(), 1u);
        EXPECT_EQ(cut.frames[0], good);
        EXPECT_EQ(log.Count("Refused"), 1);
    }
}

TEST_F(FrameCutter, PayloadLengthModeAddsHeaderAndTail) {
    SQxProtocolInfo p;
    QxMakeProtocolInfo(p, "cmds", "cmde", 16, 4, false, false);
    ASSERT_TRUE(cutter.SetProtocol(p));
    std::vector<uint8_t> msg = {'c', 'm', 'd', 's'};
    msg.resize(16, 0);
    auto l = U32Bytes(10);
    msg.insert(msg.end(), l.begin(), l.end());
    msg.resize(20 + 10, 0x33);
    msg.insert(msg.end(), {'c', 'm', 'd', 'e'});
    SCut cut = Feed(cutter, msg, {3});
    ASSERT_EQ(cut.frames.size(), 1u);
    EXPECT_EQ(cut.frames[0].size(), 34u);
    // Big-endian 2-byte length field.
    QxMakeProtocolInfo(p, "HD", "", 2, 2, true, true);
    ASSERT_TRUE(cutter.SetProtocol(p));
    cut = Feed(cutter, {'H', 'D', 0x00, 0x06, 0xAA, 0xBB}, {1});
    ASSERT_EQ(cut.frames.size(), 1u);
    EXPECT_EQ(cut.frames[0].size(), 6u);
}

TEST_F(FrameCutter, FramingOutsideTheLimitsIsRefused) {
    struct SCase {
        uint32_t head, offset, size, tail;
    } cases[] = {{0, 4, 4, 4}, {4, 97, 4, 4}, {4, 4, 0, 4}, {4, 4, 5, 4}, {9, 4, 4, 4}, {4, 4, 4, 129}};
    for (auto c : cases) {
        SQxProtocolInfo p{};
        p.nHeadLen = c.head, p.nLenOffset = c.offset, p.nLenSize = c.size, p.nTailLen = c.tail;
        EXPECT_FALSE(CQxFrameCutter::IsValidProtocol(p)) << c.head << " " << c.offset << " " << c.size;
    }
}

// A pool that has no memory: the frame is skipped and the next one arrives.
class CEmptyPool : public IQxRandomMemBlockPool {
public:
    bool QueryBlock(uint32_t, IQxMemBlock** out) override {
        *out = nullptr;
        return false;
    }
    bool RecoveryResource(IQxMemBlock*) override { return true; }
    void FreeUnuseMemory() override {}
    uint64_t GetMemorySize() override { return 0; }
};

TEST_F(FrameCutter, AFrameWithoutMemoryIsSkippedWhole) {
    CQxRef<IQxRandomMemBlockPool> empty(new CEmptyPool);
    cutter.SetPool(empty.get());
    auto a = Frame(3, 15, 1, std::vector<uint8_t>(5000, 'Q'));  // body full of head bytes
    SCut cut = Feed(cutter, a, {700});
    EXPECT_TRUE(cut.frames.empty());
    EXPECT_FALSE(cutter.IsMidFrame());
    cutter.SetPool(pool.get());
    auto b = Frame(3, 15, 2, {1});
    cut = Feed(cutter, b, {3});
    ASSERT_EQ(cut.frames.size(), 1u);
    EXPECT_EQ(cut.frames[0], b);
}

}  // namespace

// Whole receive buffers handed over at once: every frame in them comes out,
// in order, also when a buffer ends inside a head, a length or a body.
TEST_F(FrameCutter, FeedCutsEveryFrameOfABufferAndKeepsTheRest) {
    std::vector<std::vector<uint8_t>> frames;
    std::vector<uint8_t> stream;
    for (uint32_t i = 0; i < 12; ++i) {
        frames.push_back(Frame(3, 15, i, std::vector<uint8_t>(i * 997 % 5000, uint8_t(i))));
        stream.insert(stream.end(), frames.back().begin(), frames.back().end());
    }
    for (size_t piece : {size_t(1), size_t(7), size_t(4096), size_t(9999), stream.size()}) {
        CQxFrameCutter c;
        c.SetProtocol(cutter.GetProtocol());
        c.SetPool(pool.get());
        std::vector<std::vector<uint8_t>> out;
        for (size_t pos = 0; pos < stream.size(); pos += piece)
            c.Feed(stream.data() + pos, std::min(piece, stream.size() - pos), [&](IQxMemBlock* f) {
                SQxLockMemory mem;
                ASSERT_TRUE(f->LockMemory(mem));
                out.emplace_back(mem.data, mem.data + mem.size);
                f->UnLockMemory();
            });
        EXPECT_EQ(out, frames) << "pieces of " << piece;
        EXPECT_FALSE(c.IsMidFrame());
    }
}

// Read as the receive thread does: the rest of a body straight into its
// block, else into the guessed block when one is offered, else into a read
// buffer handed over whole. Frames of one length
// then land in the very block offered (no copy); a frame of another length
// or bytes that are no frame go the buffer's way, in order, nothing lost.
TEST_F(FrameCutter, FramesOfOneLengthAreReadIntoTheBlockOffered) {
    std::vector<std::vector<uint8_t>> frames;
    std::vector<uint8_t> stream;
    auto add = [&](std::vector<uint8_t> f, bool frame = true) {
        if (frame) frames.push_back(f);
        stream.insert(stream.end(), f.begin(), f.end());
    };
    for (uint32_t i = 0; i < 4; ++i) add(Frame(3, 15, i, std::vector<uint8_t>(5000, uint8_t(i))));
    add(Frame(3, 15, 4, {9}));  // another length where the long one is guessed
    for (uint32_t i = 5; i < 8; ++i) add(Frame(3, 15, i, std::vector<uint8_t>(5000, uint8_t(i))));
    add({'x', 'y'}, false);  // no head where the guess expects one
    for (uint32_t i = 8; i < 12; ++i) add(Frame(3, 15, i, std::vector<uint8_t>(5000, uint8_t(i))));
    add(Frame(3, 15, 12, std::vector<uint8_t>(3000, 7)));  // shorter than the guess
    for (size_t piece : {size_t(7000), size_t(1000), size_t(5024)}) {
        CQxFrameCutter c;
        c.SetProtocol(cutter.GetProtocol());
        c.SetPool(pool.get());
        std::vector<std::vector<uint8_t>> out;
        int inPlace = 0;
        const uint8_t* offered = nullptr;
        auto take = [&](IQxMemBlock* f) {
            SQxLockMemory mem;
            ASSERT_TRUE(f->LockMemory(mem));
            out.emplace_back(mem.data, mem.data + mem.size);
            inPlace += mem.data == offered;
            f->UnLockMemory();
        };
        for (size_t pos = 0; pos < stream.size();) {
            uint32_t room = 0;
            uint8_t* body = c.WritePtr(room);
            if (c.InBody()) {
                const uint32_t n = uint32_t(std::min<size_t>(room, stream.size() - pos));
                std::memcpy(body, stream.data() + pos, n);
                pos += n;
                CQxRef<IQxMemBlock> f;
                if (c.Commit(n, f.put()) == CQxFrameCutter::keCutResult_Frame) take(f.get());
                continue;
            }
            uint8_t* guess = c.GuessPtr(room);
            const size_t n = std::min({piece, stream.size() - pos, size_t(guess ? room : piece)});
            if (guess) {
                offered = guess;
                std::memcpy(guess, stream.data() + pos, n);
                c.CommitGuess(uint32_t(n), take);
            } else {
                c.Feed(stream.data() + pos, n, take);
            }
            pos += n;
        }
        EXPECT_EQ(out, frames) << "pieces of " << piece;
        EXPECT_FALSE(c.IsMidFrame());
        EXPECT_GE(inPlace, 5) << "pieces of " << piece;
        uint32_t room = 0;
        EXPECT_EQ(c.GuessPtr(room), nullptr);  // the last two frames differ in length
    }
}

// The copy that avoids memcpy's slow 4 KiB case gives memcpy's bytes for
// every distance of the two buffers modulo a page and every tail length.
TEST(StreamCopy, EqualsMemcpyAtEveryPagePhase) {
    std::vector<uint8_t> src(3 * 4096), dst(4 * 4096);
    std::iota(src.begin(), src.end(), uint8_t(0));
    for (uint32_t phase : {0u, 1u, 8u, 16u, 31u, 32u, 63u, 64u, 100u, 4095u})
        for (uint64_t n : {0ull, 1ull, 255ull, 256ull, 300ull, 4096ull, 8191ull}) {
            std::fill(dst.begin(), dst.end(), 0xEE);
            const uintptr_t s = reinterpret_cast<uintptr_t>(src.data());
            const uintptr_t d0 = reinterpret_cast<uintptr_t>(dst.data());
            const uintptr_t d = d0 + ((s + phase - d0) & 4095u);  // (d - s) mod 4096 == phase
            uint8_t* to = reinterpret_cast<uint8_t*>(d);
            QxCopyBytes(to, src.data(), n);
            EXPECT_EQ(std::memcmp(to, src.data(), n), 0) << phase << " " << n;
            EXPECT_EQ(to[n], 0xEE) << phase << " " << n;
            if (to > dst.data()) {
                EXPECT_EQ(to[-1], 0xEE) << phase << " " << n;
            }
        }
}
