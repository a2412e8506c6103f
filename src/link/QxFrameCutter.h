// Cuts a received byte stream into frames by a head marker, a length field and
// an optional tail. The receiver asks where the next bytes go (WritePtr) and
// reports how many arrived (Commit); header bytes go to a small buffer and the
// body straight into a pool block of the frame's exact length.
//
// A stream of frames of one length (a sensor's pushed lines) can be read
// straight into the next frame's block (GuessPtr, CommitGuess): no copy out
// of a read buffer, and never more than one frame per read.
//
// No length field is trusted: a frame length below the header (plus tail) or
// above the cap, or a head that does not match, drops what is held and
// resynchronises on the next head marker, keeping a trailing partial head.
#pragma once
#include <cstdint>

#include "kernel/QxCopyBytes.h"
#include "kernel/QxMemBlock.h"

// Receive framing of a TCP byte stream (276 bytes).
struct SQxProtocolInfo {
    uint8_t byHead[128];   // head bytes every frame starts with
    uint8_t byTail[128];   // tail bytes (checked by the consumer)
    uint32_t nHeadLen;     // head bytes used
    uint32_t nTailLen;     // tail bytes
    uint32_t nLenOffset;   // offset of the length field
    uint32_t nLenSize;     // size of the length field (1 to 4)
    uint8_t bTotalLength;  // 1: the field is the frame length; 0: the payload length
    uint8_t bBigEndian;    // 1: the field is big-endian
};
static_assert(sizeof(SQxProtocolInfo) == 276);

// Fills a framing record: head and tail texts, length field, mode.
void QxMakeProtocolInfo(SQxProtocolInfo& info, const char* head, const char* tail, uint32_t lenOffset, uint32_t lenSize,
                        bool totalLength, bool bigEndian);

class CQxFrameCutter {
public:
    static constexpr uint32_t kHeaderBufferSize = 100;
    static constexpr uint64_t kDefaultMaxFrame = 32ull << 20;
    // Shortest frame length read straight into a guessed block: shorter
    // frames are cheaper to copy out of one read of many.
    static constexpr uint64_t kMinGuessBytes = 4096;

    enum EQxCutResult { keCutResult_NeedMore = 0, keCutResult_Frame = 1 };

    CQxFrameCutter() = default;
    ~CQxFrameCutter() { Reset(); }
    CQxFrameCutter(const CQxFrameCutter&) = delete;
    CQxFrameCutter& operator=(const CQxFrameCutter&) = delete;

    // Refuses (and keeps the old framing) a record whose head, tail or length
    // field breaks the limits: head 1..header bytes, header at most 100
    // bytes, tail at most 128, length field 1..4 bytes.
    static bool IsValidProtocol(const SQxProtocolInfo& info);
    bool SetProtocol(const SQxProtocolInfo& info);
    const SQxProtocolInfo& GetProtocol() const { return m_protocol; }
    // Blocks for frames come from this pool (not referenced; the owner keeps it).
    void SetPool(IQxRandomMemBlockPool* pool) { m_pPool = pool; }
    void SetMaxFrameLength(uint64_t bytes) { m_nMaxFrame = bytes < kQxMaxMemBlockSize ? bytes : kQxMaxMemBlockSize; }
    // Shortest frame length GuessPtr offers a block for (kMinGuessBytes).
    void SetGuessFloor(uint64_t bytes) { m_nGuessFloor = bytes; }

    // Where the next received bytes go and how many the cutter takes at most (> 0).
    uint8_t* WritePtr(uint32_t& room);
    // n bytes (at most the room) were written at WritePtr. On a complete frame
    // returns keCutResult_Frame and hands out an owned, unlocked block.
    EQxCutResult Commit(uint32_t n, IQxMemBlock** frame);
    // Takes n received bytes (copied out: the caller's buffer is free again
    // at return) and calls onFrame(IQxMemBlock*) for each frame they complete,
    // in stream order; the block is owned by the cutter for the call.
    template <class Fn>
    void Feed(const uint8_t* data, uint64_t n, Fn&& onFrame) {
        while (n > 0) {
            uint32_t room = 0;
            uint8_t* dst = WritePtr(room);
            const uint32_t take = room < n ? room : uint32_t(n);
            if (dst != m_scratch) QxCopyBytes(dst, data, take);  // skipped bytes are never read
            data += take;
            n -= take;
            CQxRef<IQxMemBlock> frame;
            if (Commit(take, frame.put()) == keCutResult_Frame && frame) onFrame(frame.get());
        }
    }
    // Where the next bytes may go when they are likely the next frame whole:
    // with no frame held and the last two frames of one length (at least
    // kMinGuessBytes), a block of that length; room is that length. Null
    // otherwise (the bytes then go through WritePtr or Feed).
    uint8_t* GuessPtr(uint32_t& room);
    // n bytes (at most the room) were written at GuessPtr. When they begin a
    // frame of the guessed length, that block becomes the frame (onFrame is
    // called once it is complete); any other bytes are taken as by Feed.
    template <class Fn>
    void CommitGuess(uint32_t n, Fn&& onFrame) {
        CQxRef<IQxMemBlock> frame;
        const EQxGuess g = _TakeGuess(n, frame.put());
        if (g == keGuess_Frame && frame)
            onFrame(frame.get());
        else if (g == keGuess_Other)
            Feed(m_pGuessData, n, onFrame);
    }
    // A frame's body is being filled; WritePtr's room is what it still lacks.
    bool InBody() const { return m_pBlock != nullptr; }
    // Drops the held header bytes, any partial frame and the guessed block.
    void Reset();
    // A frame is partly received (header or body bytes held).
    bool IsMidFrame() const { return m_nHeld > 0 || m_pBlock || m_nSkip > 0; }

    uint64_t FramesCut() const { return m_nFrames; }
    uint64_t BytesSkipped() const { return m_nSkipped; }
    uint64_t FramesRefused() const { return m_nRefused; }

private:
    enum EQxGuess { keGuess_Other, keGuess_Held, keGuess_Frame };
    EQxGuess _TakeGuess(uint32_t n, IQxMemBlock** frame);
    void _DropGuess();
    uint32_t _HeaderLen() const { return m_protocol.nLenOffset + m_protocol.nLenSize; }
    // The frame length a complete header gives; value is its length field.
    uint64_t _FrameLength(const uint8_t* header, uint64_t& value) const;
    bool _HeadPrefixMatches(uint32_t from) const;
    void _Resync(uint32_t from);
    EQxCutResult _OnHeader(IQxMemBlock** frame);
    EQxCutResult _FinishFrame(IQxMemBlock** frame);

    SQxProtocolInfo m_protocol{};
    bool m_bValid = false;
    IQxRandomMemBlockPool* m_pPool = nullptr;
    uint64_t m_nMaxFrame = kDefaultMaxFrame;

    uint8_t m_header[kHeaderBufferSize]{};
    uint32_t m_nHeld = 0;          // header bytes held
    CQxRef<IQxMemBlock> m_pBlock;  // frame being filled (locked)
    uint8_t* m_pBody = nullptr;
    uint64_t m_nFrameLen = 0;
    uint64_t m_nFilled = 0;
    uint64_t m_nSkip = 0;  // bytes of a frame without memory, discarded
    uint8_t m_scratch[4096]{};
    bool m_bLost = false;  // skipping bytes in front of a head
    uint64_t m_nGuessFloor = kMinGuessBytes;
    uint64_t m_nLastLen = 0, m_nPrevLen = 0;  // lengths of the last two frames
    CQxRef<IQxMemBlock> m_pGuess;             // block offered by GuessPtr (locked)
    uint8_t* m_pGuessData = nullptr;
    uint64_t m_nGuessLen = 0;

    uint64_t m_nFrames = 0;
    uint64_t m_nSkipped = 0;
    uint64_t m_nRefused = 0;
};
