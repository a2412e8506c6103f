// Delivery of a stream in logistics mode (project type 2, detection type 22):
// every laser line gets its work status as addition data; the line that ends
// a part waits until the sensor pushes that part's object results (kind 2),
// which overtake the laser lines queued meanwhile, and goes out carrying them.
// Raw logistics lines (kind 4) and object maps (kind 3) go out as they come.
// Everything here runs on the processing thread.
#include "QxLv/QxLvErrors.h"
#include "device/QxBlockView.h"
#include "device/QxLumoBytes.h"
#include "device/QxXilinxLumoDevice.h"
#include "kernel/QxLogUtils.h"

using QxLumoBytes::U32;

namespace {
// Lines taken while a finished line waits for its result; beyond this the
// line goes out without objects (a sensor that never sends the result must
// not hold the stream).
constexpr size_t kMaxDeferred = 1024;
// Results kept for parts whose last line has not come yet.
constexpr size_t kMaxResults = 64;
}  // namespace

void CQxXilinxLumoDevice::_ResetLogistics() {
    m_Logistics.pPending.reset();
    m_Logistics.deferred.clear();
    m_Logistics.results.clear();
    m_Logistics.nPartIndex = 0;
    m_Logistics.nState = IQxLogisticsAdditionData::keLogisticsStatus_ObjectEnd;
}

void CQxXilinxLumoDevice::_PumpLogistics() {
    SQxLogisticsDelivery& L = m_Logistics;
    for (;;) {
        if (!m_pDataCallBack || !_StreamGoesOn()) return;
        SQxXilinxPushDataEle e;
        if (L.pPending) {
            if (!m_PushQueue.Pop(e)) return;
            if (e.nType != keXilinxPushDataType_LogisticsResult) {
                L.deferred.push_back(std::move(e));
                if (L.deferred.size() > kMaxDeferred) {
                    QxLogUtils::PrintLog(2, "Logistics Part %u Result Not Received", L.nPartIndex);
                    _DeliverLogisticsPending(nullptr);
                }
                continue;
            }
        } else if (!L.deferred.empty()) {
            e = std::move(L.deferred.front());
            L.deferred.pop_front();
        } else if (!m_PushQueue.Pop(e)) {
            return;
        }
        if (e.nType == keXilinxPushDataType_LaserData)
            _OnLogisticsLine(e.pBlock.get());
        else
            _ProcessElement(e);
        _PairLogistics();
    }
}

void CQxXilinxLumoDevice::_OnLogisticsLine(IQxMemBlock* frame) {
    SQxLogisticsDelivery& L = m_Logistics;
    CQxRef<IQxDataBlock> out;
    uint32_t word0 = 0, word2 = 0;
    int rc = _CreateCustomResultBlock(false, frame, false, out.put());
    if (rc == 0) {
        CQxBlockView v(frame);
        SQxLumoLaserFrameInfo info;
        rc = v.Ok() ? QxParseLumoLaserFrame(v.Data(), v.Size(), _FrameFormat(false), info) : keErrorCode_NoData;
        if (rc == 0) {
            word0 = U32(v.Data() + info.nHeaderOffset);
            word2 = U32(v.Data() + info.nHeaderOffset + 8);
        }
    }
    auto line = CQxRef<IQxLumoResultBlock>::Share(rc == 0 ? dynamic_cast<IQxLumoResultBlock*>(out.get()) : nullptr);
    if (!line) {
        m_Counters.nMalformed++;
        return;
    }
    const SQxLogisticsFrameHead h = QxDecodeLogisticsFrameHead(word0, word2, m_nFrameIdMode);
    if (h.nPartIndex != 0) L.nPartIndex = h.nPartIndex;
    if (h.bLastLine) {
        if (L.pPending) _DeliverLogisticsPending(nullptr);
        L.nState = IQxLogisticsAdditionData::keLogisticsStatus_ObjectEnd;
        L.pPending = std::move(line);
        return;
    }
    L.nState = L.nState == IQxLogisticsAdditionData::keLogisticsStatus_ObjectEnd
                   ? IQxLogisticsAdditionData::keLogisticsStatus_ObjectBegin
                   : IQxLogisticsAdditionData::keLogisticsStatus_ObjectScan;
    CQxRef<IQxUnknown> status;
    const auto& make = QxDeviceServices::GetLogisticsFactories();
    if (make.pStatus) make.pStatus(L.nState, status.put());
    line->SetAdditionData(status.get());
    _OnNormalModeOutputData(line.get());  // counts the delivery
}

// The front result for the waiting line's part goes with it; one of a later
// part means this part's result never came (the line goes out without
// objects); older ones are dropped.
void CQxXilinxLumoDevice::_PairLogistics() {
    SQxLogisticsDelivery& L = m_Logistics;
    while (L.pPending && !L.results.empty()) {
        auto& front = L.results.front();
        if (front.second == L.nPartIndex) {
            CQxRef<IQxUnknown> objects = std::move(front.first);
            L.results.pop_front();
            _DeliverLogisticsPending(objects.get());
            return;
        }
        if (front.second > L.nPartIndex) {
            _DeliverLogisticsPending(nullptr);
            return;
        }
        L.results.pop_front();
    }
}

// Null: a bare end status.
void CQxXilinxLumoDevice::_DeliverLogisticsPending(IQxUnknown* addition) {
    CQxRef<IQxLumoResultBlock> line = std::move(m_Logistics.pPending);
    if (!line) return;
    CQxRef<IQxUnknown> bare;
    if (!addition) {
        const auto& make = QxDeviceServices::GetLogisticsFactories();
        if (make.pStatus) make.pStatus(IQxLogisticsAdditionData::keLogisticsStatus_ObjectEnd, bare.put());
        addition = bare.get();
    }
    line->SetAdditionData(addition);
    _OnNormalModeOutputData(line.get());  // counts the delivery
}

// Kinds 2, 3 and 4 (from _ProcessElement).
void CQxXilinxLumoDevice::_OnLogisticsElement(const SQxXilinxPushDataEle& ele) {
    IQxEyeDeviceDataCallBack* cb = m_pDataCallBack;
    const auto& make = QxDeviceServices::GetLogisticsFactories();
    CQxRef<IQxDataBlock> block;
    switch (ele.nType) {
        case keXilinxPushDataType_LogisticsResult: {
            if (!_IsLogisticsMode()) return;
            uint32_t part = 0;
            {
                CQxBlockView v(ele.pBlock.get());
                if (!v.Ok() || v.Size() < 8) {
                    QxLogUtils::PrintLog(3, "Logistics Result Refused %d (%u bytes)", keErrorCode_DataTooShort,
                                         v.Size());
                    m_Counters.nMalformed++;
                    return;
                }
                part = U32(v.Data() + 4);
            }
            CQxRef<IQxUnknown> objects;
            const int32_t rc = make.pResult
                                   ? make.pResult(m_bLogisticsFloatResult ? 1 : 0, ele.pBlock.get(), objects.put())
                                   : keErrorCode_NotSupported;
            if (rc != 0 || !objects) {
                // The part's last line still goes out, without objects.
                QxLogUtils::PrintLog(3, "Logistics Result %u Refused %d", part, rc);
                m_Counters.nMalformed++;
                objects.reset();
                if (make.pStatus) make.pStatus(IQxLogisticsAdditionData::keLogisticsStatus_ObjectEnd, objects.put());
            }
            if (m_Logistics.results.size() >= kMaxResults) {
                QxLogUtils::PrintLog(3, "Logistics Result %u Dropped", m_Logistics.results.front().second);
                m_Logistics.results.pop_front();
            }
            m_Logistics.results.push_back({std::move(objects), part});
            return;
        }
        case keXilinxPushDataType_LogisticsObjInfo:
            if (!make.pObjInfo || !make.pObjInfo(ele.pBlock.get(), block.put()) || !block) {
                m_Counters.nMalformed++;
                return;
            }
            break;
        case keXilinxPushDataType_LogisticsData:
            if (_CreateLogisticsDataBlock(ele.pBlock.get(), block.put()) != 0 || !block) {
                m_Counters.nMalformed++;
                return;
            }
            break;
        default:
            return;
    }
    if (!cb) return;
    cb->OnOutputResultBlock(block.get());
    m_Counters.nDelivered++;
}

int CQxXilinxLumoDevice::_CreateLogisticsDataBlock(IQxMemBlock* block, IQxDataBlock** out) {
    *out = nullptr;
    const auto& make = QxDeviceServices::GetLogisticsFactories();
    if (!make.pLaser) return -1;
    SQxLogisticsFrameHead h;
    uint32_t stamp = 0;
    {
        CQxBlockView v(block);
        uint64_t g = 0;
        int32_t rc =
            v.Ok() ? QxLocateLogisticsHeader(v.Size(), m_nFrameHeadSize, m_nFrameHeadTail, g) : keErrorCode_NoData;
        if (rc == 0 && U32(v.Data() + g + 4) != 4) rc = keErrorCode_BadBlockType;
        if (rc != 0) {
            QxLogUtils::PrintLog(3, "Logistics Data Refused %d (%u bytes)", rc, v.Size());
            return -1;
        }
        h = QxDecodeLogisticsFrameHead(U32(v.Data() + g), U32(v.Data() + g + 8), m_nFrameIdMode);
        stamp = U32(v.Data() + g + 12);
    }
    const uint64_t time = m_pTimeStampCheck ? m_pTimeStampCheck->Convert(stamp) : stamp;
    const uint64_t frame = m_pFrameCheck ? m_pFrameCheck->Convert(h.nFrameIndex) : h.nFrameIndex;
    return make.pLaser(m_pMemPool.get(), block, time, frame, h.nEncoder, h.nPartIndex, h.bLastLine, h.bHasObject,
                       m_nFrameHeadSize, m_nFrameHeadTail, out)
               ? 0
               : -1;
}
