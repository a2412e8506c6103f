#include "link/QxFrameCutter.h"

#include <algorithm>
#include <cstring>

#include "kernel/QxLogUtils.h"

void QxMakeProtocolInfo(SQxProtocolInfo& info, const char* head, const char* tail, uint32_t lenOffset, uint32_t lenSize,
                        bool totalLength, bool bigEndian) {
    std::memset(&info, 0, sizeof(info));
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
    room = _HeaderLen() - m_nHeld;
    return m_header + m_nHeld;
}

bool CQxFrameCutter::_HeadPrefixMatches(uint32_t from) const {
    uint32_t n = std::min(m_nHeld - from, m_protocol.nHeadLen);
    return std::memcmp(m_header + from, m_protocol.byHead, n) == 0;
}

// Keeps the held bytes from the first position after `from`-1 that can start
// a head (a complete head, or a head prefix reaching the end of what is held).
void CQxFrameCutter::_Resync(uint32_t from) {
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
        const uint8_t* f = m_header + p.nLenOffset;
        for (uint32_t i = 0; i < p.nLenSize; ++i)
            value = p.bBigEndian ? (value << 8) | f[i] : value | (uint64_t(f[i]) << (8 * i));
        uint64_t frameLen = p.bTotalLength ? value : uint64_t(headerLen) + value + p.nTailLen;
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

CQxFrameCutter::EQxCutResult CQxFrameCutter::_FinishFrame(IQxMemBlock** frame) {
    m_pBlock->UnLockMemory();
    ++m_nFrames;
    if (frame)
        *frame = m_pBlock.detach();
    else
        m_pBlock.reset();
    m_pBody = nullptr;
    m_nFrameLen = m_nFilled = 0;
    return keCutResult_Frame;
}
