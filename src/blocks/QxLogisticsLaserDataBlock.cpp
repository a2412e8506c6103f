/*
 * Turns the raw 16-byte records of one laser line into 3D positions, with a flag for each kept
 * point. Creation stores references and header values, and ProcessResult stores new parameters and
 * marks the line dirty. The first query after either runs _Decode, which checks the header, takes
 * a pool block and filters and transforms the records into it. Both point queries then serve that
 * one result, so their counts agree.
 */
#include "blocks/QxLogisticsLaserDataBlock.h"

#include <algorithm>
#include <cmath>

#include "blocks/QxLumoInnerUtils.h"
#include "device/QxBlockView.h"
#include "device/QxLumoBytes.h"
#include "kernel/QxLogUtils.h"

using QxLumoBytes::U16;
using QxLumoBytes::U32;

bool CQxLogisticsLaserDataBlock::CreateInstance(IQxRandomMemBlockPool* pool, IQxMemBlock* block, uint64_t timeStamp,
                                                uint64_t frameIndex, uint32_t encoder, uint32_t partIndex,
                                                unsigned char lastLine, unsigned char hasObject, uint32_t headLength,
                                                uint32_t headTail, IQxDataBlock** out) {
    if (!out) return false;
    *out = nullptr;
    if (!block) return false;
    auto* b = new (std::nothrow) CQxLogisticsLaserDataBlock();
    if (!b) return false;
    b->m_pSource = QxShare(block);
    b->m_pPool = QxShare(pool);
    b->m_nTimeStamp = timeStamp;
    b->m_nFrameIndex = frameIndex;
    b->m_nEncoder = encoder;
    b->m_nPartIndex = partIndex;
    b->m_bLastLine = lastLine;
    b->m_bHasObject = hasObject;
    b->m_nHeadLength = headLength;
    b->m_nHeadTail = headTail;
    b->m_sParam.Reset();
    *out = b;
    return true;
}

int CQxLogisticsLaserDataBlock::ProcessResult(const SQxLaserResultAfterProcParam& param) {
    m_sParam = param;
    m_bDirty = 1;
    return 0;
}

bool CQxLogisticsLaserDataBlock::QueryAdditionData(IQxUnknown** out) {
    if (!out) return false;
    *out = QxSafeAddRef(m_pAddition.get());
    return *out != nullptr;
}

const SQxLv3DPosition* CQxLogisticsLaserDataBlock::Query3DPoint(int& count) {
    if (m_bDirty && m_pSource) _Decode();
    count = int(m_nKept);
    return m_pPoints;
}

const uint16_t* CQxLogisticsLaserDataBlock::QueryPointFlag(int& count) {
    if (m_bDirty && m_pSource) _Decode();
    count = int(m_nKept);
    return m_pFlags;
}

void CQxLogisticsLaserDataBlock::_Decode() {
    // Cleared before anything can fail, so a refused line is not decoded and logged again by the
    // next query; ProcessResult makes it try again.
    m_bDirty = 0;
    m_pOutput.reset();
    m_pPoints = nullptr;
    m_pFlags = nullptr;
    m_nKept = 0;
    CQxBlockView v(m_pSource.get());
    uint64_t g = 0;
    const int32_t rc = v.Ok() ? QxLocateLogisticsHeader(v.Size(), m_nHeadLength, m_nHeadTail, g) : -1;
    if (rc != 0) {
        QxLogUtils::PrintLog(3, "Logistics Line %llu Refused %d (%u bytes)", (unsigned long long)m_nFrameIndex, rc,
                             v.Size());
        return;
    }
    const uint8_t* d = v.Data();
    const uint64_t n = U16(d + g + 28);
    const uint64_t start = g + uint64_t(U32(d + 12));
    // Whole records behind the point offset: start 360 in 1000 bytes leaves 640 / 16 = 40. A start
    // past the end gives 0 instead of a wrapped difference.
    const uint64_t room = start < v.Size() ? (v.Size() - start) / 16 : 0;
    const uint64_t take = std::min<uint64_t>({n, kQxLogisticsMaxPoints, room});
    if (take < n)
        QxLogUtils::PrintLog(3, "Logistics Line %llu Holds %llu Of %llu Points", (unsigned long long)m_nFrameIndex,
                             (unsigned long long)take, (unsigned long long)n);
    if (!m_pPool || !m_pPool->QueryBlock(kOutputBytes, m_pOutput.put()) || !m_pOutput) {
        QxLogUtils::PrintLog(1, "Logistics Line %llu No Output Block", (unsigned long long)m_nFrameIndex);
        m_pOutput.reset();
        return;
    }
    SQxLockMemory out;
    if (!m_pOutput->LockMemory(out) || !out.data || out.size < kOutputBytes) {
        m_pOutput.reset();
        return;
    }
    m_pOutput->UnLockMemory();
    m_pPoints = reinterpret_cast<SQxLv3DPosition*>(out.data);
    // The flags follow room for take points, not for the kept ones: 100 records put them at byte
    // 3200 whatever the filter drops.
    m_pFlags = reinterpret_cast<uint16_t*>(out.data + take * sizeof(SQxLv3DPosition));
    const uint8_t* r = d + start;
    uint32_t k = 0;
    for (uint64_t i = 0; i < take; ++i, r += 16) {
        // Slot k is reused after a rejected record, so kept points stay contiguous and m_pFlags[k]
        // belongs to m_pPoints[k].
        SQxLv3DPosition& p = m_pPoints[k];
        p = SQxLv3DPosition{};
        p.nIndex = k;
        p.z = int32_t(U32(r + 8)) / 1024.0;
        // Raw values count in steps of 1/1024 (2048 is 2.0), so the tolerance catches just a raw
        // 0. The test uses z before calibration.
        if (p.z < 0 || std::fabs(p.z) < 1e-6) continue;
        p.y = int32_t(U32(r + 4)) / 1024.0;
        p.x = int32_t(U32(r)) / 1024.0;
        if (m_sParam.bIsCalibration) QxLumoInnerUtils::CalibLaser3DPoints(p, m_sParam.sRefLaserLine, 0.0);
        p.x += m_sParam.dXOffset;
        // The filter sees the calibrated and shifted x but the unflipped y; flipping earlier could
        // change which points pass.
        if (QxLumoInnerUtils::IsFilter3DPoint(m_sParam, p)) continue;
        if (m_sParam.nFlip == 1) p.y = -p.y;
        m_pFlags[k] = U16(r + 12);
        ++k;
    }
    m_nKept = k;
}
