/*
 * Turns a byte stream into whole frames held in pool blocks. WritePtr and Commit share one state,
 * tested in the same order: bytes to skip, a body being filled, then header bytes. A complete
 * header fixes the frame length and moves the cutter to a body block, and _FinishFrame hands that
 * block out. Two finished frames of equal length let GuessPtr offer a block before the header is
 * seen. SetProtocol and a pool must be set before frames can be cut.
 */
#include "link/QxFrameCutter.h"

#include <algorithm>
#include <cstring>

#include "kernel/QxLogUtils.h"

void QxMakeProtocolInfo(SQxProtocolInfo& info, const char* head, const char* tail, uint32_t lenOffset, uint32_t lenSize,
                        bool totalLength, bool bigEndian) {
    std::memset(&info, 0, sizeof(info));
    // Markers are measured as C strings, so a head or tail cannot contain a zero byte here, and
    // longer texts are cut to the array size.
    size_t h = head ? std::min<size_t>(std::strlen(head), sizeof(info.byHead)) : 0;
    size_t t = tail ? std::min<size_t>(std::strlen(tail), sizeof(info.byTail)) : 0;
    if (h) std::memcpy(info.byHead, head, h);
    if (t) std::memcpy(info.byTail, tail, t);
    info.nHeadLen = uint32_t(h);
    info.nTailLen = uint32_t(t);
    info.nLenOffset = lenOffset;
    info.nLenSize = lenSize;
    info.bTotalLength = totalLength ? 1 : 0;
    info.bBigEndian = bigEndian ? 1 : 0;
}

bool CQxFrameCutter::IsValidProtocol(const SQxProtocolInfo& p) {
    // Added in 64 bits so a huge offset cannot wrap: 0xFFFFFFFF + 2 would be 1 in 32 bits and pass
    // the limit.
    uint64_t headerLen = uint64_t(p.nLenOffset) + p.nLenSize;
    return p.nLenSize >= 1 && p.nLenSize <= 4 && headerLen <= kHeaderBufferSize && p.nHeadLen >= 1 &&
           p.nHeadLen <= headerLen && p.nHeadLen <= sizeof(p.byHead) && p.nTailLen <= sizeof(p.byTail);
}

bool CQxFrameCutter::SetProtocol(const SQxProtocolInfo& info) {
    if (!IsValidProtocol(info)) {
        QxLogUtils::PrintLog(1, "Receive Framing Refused: head %u length %u+%u tail %u", info.nHeadLen, info.nLenOffset,
                             info.nLenSize, info.nTailLen);
        return false;
    }
    // Held bytes and partial frames were measured with the old header length, so they go before
    // the new record takes effect.
    Reset();
    m_protocol = info;
    m_bValid = true;
    return true;
}

void CQxFrameCutter::Reset() {
    if (m_pBlock) {
        m_pBlock->UnLockMemory();
        m_pBlock.reset();
    }
    m_pBody = nullptr;
    m_nHeld = 0;
    m_nFrameLen = m_nFilled = m_nSkip = 0;
    _DropGuess();
}

uint8_t* CQxFrameCutter::WritePtr(uint32_t& room) {
    if (m_nSkip > 0) {
        room = uint32_t(std::min<uint64_t>(m_nSkip, sizeof(m_scratch)));
        return m_scratch;
    }
    if (m_pBlock) {
        room = uint32_t(std::min<uint64_t>(m_nFrameLen - m_nFilled, 0x40000000u));
        return m_pBody + m_nFilled;
    }
    if (!m_bValid) {  // nothing to cut by: take and drop everything
        room = sizeof(m_scratch);
        return m_scratch;
    }
    // Never 0: _OnHeader either consumes a full header or drops at least one byte of it.
    room = _HeaderLen() - m_nHeld;
    return m_header + m_nHeld;
}

// Compares only as many bytes as are held, so a head split between two reads still counts as a
// possible match. The caller keeps from at or below m_nHeld.
bool CQxFrameCutter::_HeadPrefixMatches(uint32_t from) const {
    uint32_t n = std::min(m_nHeld - from, m_protocol.nHeadLen);
    return std::memcmp(m_header + from, m_protocol.byHead, n) == 0;
}

// Keeps the held bytes from the first position after `from`-1 that can start
// a head (a complete head, or a head prefix reaching the end of what is held).
void CQxFrameCutter::_Resync(uint32_t from) {
    // With head "ABC" and "AXAB" held, from = 1 rejects "X", then accepts "AB" at position 2; two
    // bytes are dropped and "AB" moves to the front.
    uint32_t p = from;
    while (p < m_nHeld && !_HeadPrefixMatches(p)) ++p;
    if (!m_bLost) {
        QxLogUtils::PrintLog(2, "Frame Head Lost, Resynchronising");
        m_bLost = true;
    }
    m_nSkipped += p;
    std::memmove(m_header, m_header + p, m_nHeld - p);
    m_nHeld -= p;
}

// The branches mirror WritePtr's, so n is credited to the place the bytes were written. Nothing
// may change the state between the two calls.
CQxFrameCutter::EQxCutResult CQxFrameCutter::Commit(uint32_t n, IQxMemBlock** frame) {
    if (frame) *frame = nullptr;
    if (n == 0) return keCutResult_NeedMore;
    if (m_nSkip > 0) {
        m_nSkip -= std::min<uint64_t>(n, m_nSkip);
        return keCutResult_NeedMore;
    }
    if (m_pBlock) {
        m_nFilled = std::min<uint64_t>(m_nFilled + n, m_nFrameLen);
        return m_nFilled == m_nFrameLen ? _FinishFrame(frame) : keCutResult_NeedMore;
    }
    if (!m_bValid) return keCutResult_NeedMore;
    m_nHeld = std::min<uint32_t>(m_nHeld + n, _HeaderLen());
    return _OnHeader(frame);
}

// Example: offset 4, size 2, tail 2, field bytes 01 2C. Big-endian gives 300, little-endian 11265.
// As a payload length, 300 means a frame of 6 + 300 + 2 = 308 bytes; as a total length it is 300.
uint64_t CQxFrameCutter::_FrameLength(const uint8_t* header, uint64_t& value) const {
    const SQxProtocolInfo& p = m_protocol;
    value = 0;
    const uint8_t* f = header + p.nLenOffset;
    for (uint32_t i = 0; i < p.nLenSize; ++i)
        value = p.bBigEndian ? (value << 8) | f[i] : value | (uint64_t(f[i]) << (8 * i));
    return p.bTotalLength ? value : uint64_t(_HeaderLen()) + value + p.nTailLen;
}

// Loops because a resync can leave bytes that need judging again. Each pass that continues has
// dropped at least one byte, so the loop ends.
CQxFrameCutter::EQxCutResult CQxFrameCutter::_OnHeader(IQxMemBlock** frame) {
    const SQxProtocolInfo& p = m_protocol;
    const uint32_t headerLen = _HeaderLen();
    for (;;) {
        if (m_nHeld == 0) return keCutResult_NeedMore;
        if (!_HeadPrefixMatches(0)) {
            _Resync(1);
            continue;
        }
        if (m_nHeld < headerLen) return keCutResult_NeedMore;
        if (m_bLost) {
            QxLogUtils::PrintLog(3, "Frame Head Found Again");
            m_bLost = false;
        }
        uint64_t value = 0;
        const uint64_t frameLen = _FrameLength(m_header, value);
        // The lower bound keeps the body count from going negative, and the cap keeps the length
        // within the 32-bit block size.
        if (frameLen < uint64_t(headerLen) + p.nTailLen || frameLen > m_nMaxFrame) {
            ++m_nRefused;
            QxLogUtils::PrintLog(1, "Frame Length %llu Refused", (unsigned long long)value);
            _Resync(1);
            continue;
        }
        CQxRef<IQxMemBlock> block;
        SQxLockMemory mem;
        if (!m_pPool || !m_pPool->QueryBlock(uint32_t(frameLen), block.put()) || !block) {
            QxLogUtils::PrintLog(1, "No Memory For Frame Of %llu Bytes, Skipped", (unsigned long long)frameLen);
            // The header is already consumed, so only the rest is discarded and the stream stays
            // aligned on the next frame. With a 6-byte header and a 10000-byte frame, 9994 bytes
            // are skipped.
            m_nSkip = frameLen - headerLen;
            m_nHeld = 0;
            return keCutResult_NeedMore;
        }
        if (!block->LockMemory(mem) || !mem.data || mem.size != frameLen) {
            if (mem.data) block->UnLockMemory();
            QxLogUtils::PrintLog(1, "No Memory For Frame Of %llu Bytes, Skipped", (unsigned long long)frameLen);
            m_nSkip = frameLen - headerLen;
            m_nHeld = 0;
            return keCutResult_NeedMore;
        }
        std::memcpy(mem.data, m_header, headerLen);
        m_pBlock = std::move(block);
        m_pBody = mem.data;
        m_nFrameLen = frameLen;
        m_nFilled = headerLen;
        m_nHeld = 0;
        return m_nFilled == m_nFrameLen ? _FinishFrame(frame) : keCutResult_NeedMore;
    }
}

uint8_t* CQxFrameCutter::GuessPtr(uint32_t& room) {
    room = 0;
    // A guess is made only at a frame boundary, since held header, body or skipped bytes would
    // have to come first. Before any frame both lengths are 0, which the header length check
    // rejects.
    if (!m_bValid || m_bLost || IsMidFrame() || m_nLastLen != m_nPrevLen || m_nLastLen < m_nGuessFloor ||
        m_nLastLen > m_nMaxFrame || m_nLastLen < uint64_t(_HeaderLen()) + m_protocol.nTailLen)
        return nullptr;
    // A block left from an earlier guess is reused while the length still fits.
    if (m_pGuess && m_nGuessLen != m_nLastLen) _DropGuess();
    if (!m_pGuess) {
        CQxRef<IQxMemBlock> block;
        SQxLockMemory mem;
        if (!m_pPool || !m_pPool->QueryBlock(uint32_t(m_nLastLen), block.put()) || !block) return nullptr;
        if (!block->LockMemory(mem) || !mem.data || mem.size != m_nLastLen) {
            if (mem.data) block->UnLockMemory();
            return nullptr;
        }
        m_pGuess = std::move(block);
        m_pGuessData = mem.data;
        m_nGuessLen = m_nLastLen;
    }
    room = uint32_t(m_nGuessLen);
    return m_pGuessData;
}

// The guessed block holds n bytes: a frame of the guessed length is kept (and
// handed out when complete); anything else is left for Feed, the block kept
// for the next guess.
CQxFrameCutter::EQxGuess CQxFrameCutter::_TakeGuess(uint32_t n, IQxMemBlock** frame) {
    *frame = nullptr;
    if (n == 0 || !m_pGuess) return keGuess_Held;
    const SQxProtocolInfo& p = m_protocol;
    const uint32_t headerLen = _HeaderLen();
    // Fewer bytes than a header cannot prove the length, so they go through Feed even if they
    // start a valid frame.
    if (n < headerLen || std::memcmp(m_pGuessData, p.byHead, p.nHeadLen) != 0) return keGuess_Other;
    uint64_t value = 0;
    if (_FrameLength(m_pGuessData, value) != m_nGuessLen) return keGuess_Other;
    // The guessed block becomes the frame block with its lock still held; if incomplete, WritePtr
    // continues behind the n bytes already there.
    m_pBlock = std::move(m_pGuess);
    m_pBody = m_pGuessData;
    m_nFrameLen = m_nGuessLen;
    m_nFilled = std::min<uint64_t>(n, m_nFrameLen);
    m_pGuessData = nullptr;
    m_nGuessLen = 0;
    return m_nFilled == m_nFrameLen && _FinishFrame(frame) == keCutResult_Frame ? keGuess_Frame : keGuess_Held;
}

void CQxFrameCutter::_DropGuess() {
    if (!m_pGuess) return;
    m_pGuess->UnLockMemory();
    m_pGuess.reset();
    m_pGuessData = nullptr;
    m_nGuessLen = 0;
}

CQxFrameCutter::EQxCutResult CQxFrameCutter::_FinishFrame(IQxMemBlock** frame) {
    m_pBlock->UnLockMemory();
    ++m_nFrames;
    // Only finished frames enter this history, so skipped or refused ones do not affect the guess.
    m_nPrevLen = m_nLastLen;
    m_nLastLen = m_nFrameLen;
    // The caller receives the cutter's reference; without an out pointer the frame is counted and
    // released.
    if (frame)
        *frame = m_pBlock.detach();
    else
        m_pBlock.reset();
    m_pBody = nullptr;
    m_nFrameLen = m_nFilled = 0;
    return keCutResult_Frame;
}
