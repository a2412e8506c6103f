/*
 * Answers a laser line's queries by forwarding them to the device result block it holds, with null
 * checks only where a pointer may be absent. CreateInstance vets its arguments, so the constructor
 * gets a real block to share. The single-eye queries take a second route, through an interface the
 * block may not implement, and then answer 0 or null.
 */
#include "detect/QxDetectLaserLineResult.h"

CQxDetectLaserLineResult::CQxDetectLaserLineResult(bool flag, IQxLumoResultBlock* block)
    : m_pBlock(CQxRef<IQxLumoResultBlock>::Share(block)), m_bFlag(flag) {
    (void)m_bFlag;
}

CQxDetectLaserLineResult::~CQxDetectLaserLineResult() = default;

bool CQxDetectLaserLineResult::CreateInstance(bool flag, IQxLumoResultBlock* block, IQxDetectLaserResult** out) {
    if (!block || !out) return false;
    return QxHandOut(new (std::nothrow) CQxDetectLaserLineResult(flag, block), out);
}

bool CQxDetectLaserLineResult::GetSurface(IQxSurface** left, IQxSurface** right) {
    if (!left || !right) return false;
    // Both pointers must be set: a block that succeeds but fills only one side still yields false.
    return m_pBlock->QuerySurface(left, right) && *left && *right;
}

int CQxDetectLaserLineResult::ProcessResult(const SQxLaserResultAfterProcParam& param) {
    m_pBlock->ProcessData(param);
    return 0;
}

uint8_t CQxDetectLaserLineResult::IsSingleEye() {
    IQxSEResultIntreface* se = _SE();
    return se ? se->IsSingleEye() : 0;
}

const void* CQxDetectLaserLineResult::GetSingleEyeTearPoint(uint8_t firstEye, uint32_t& count) {
    IQxSEResultIntreface* se = _SE();
    if (!se) {
        // Without the interface nobody else would write count, so it is zeroed here.
        count = 0;
        return nullptr;
    }
    return se->GetSingleEyeTearPoint(firstEye, count);
}

uint16_t CQxDetectLaserLineResult::GetSingleEyePoint(uint8_t firstEye) {
    IQxSEResultIntreface* se = _SE();
    return se ? se->GetSingleEyePoint(firstEye) : 0;
}
