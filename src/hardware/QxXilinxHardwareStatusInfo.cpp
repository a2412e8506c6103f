/*
 * Answers status queries by register reads on the channel that _Init stored; a repeated version
 * query is served from memory, while chip information is read anew each time.
 */
#include "hardware/QxXilinxHardwareStatusInfo.h"

#include <cstring>

#include "device/QxRegisterFamily.h"
#include "kernel/QxUnknown.h"

namespace {
using QxDevReg::kEnableChipInfo;
using QxDevReg::kPLVersion;
// GetBytes gets no buffer size, so the register width must match the 32-byte buffer in
// QueryPLVersion.
static_assert(kPLVersion.nWidth == CQxXilinxHardwareStatusInfo::kiPLVersionSize);
static_assert(QxDevReg::kChipInfo1.nWidth == 12);  // three floats
}  // namespace

bool CQxXilinxHardwareStatusInfo::CreateInstance(IQxDeviceCmdChannel* executer, IQxLumoDevice* device,
                                                 IQxHardwareStatusInfo** out) {
    return QxHandOut(new CQxXilinxHardwareStatusInfo(), out, [&](auto* obj) { return obj->_Init(executer, device); });
}

bool CQxXilinxHardwareStatusInfo::_Init(IQxDeviceCmdChannel* executer, IQxLumoDevice* device) {
    if (!executer || !device) return false;
    m_pCmdExecuter = executer;
    m_pDevice = device;
    std::memset(m_szPLVersion, 0, sizeof(m_szPLVersion));
    return true;
}

const char* CQxXilinxHardwareStatusInfo::QueryPLVersion() {
    // A non-zero first byte marks the text as already read; an empty answer is asked for again
    // next time.
    if (m_szPLVersion[0] != 0) return m_szPLVersion;
    // Read into a local first, so a failed read leaves the kept text untouched.
    char text[kiPLVersionSize] = {};
    if (QxReg::GetBytes(*m_pCmdExecuter, kPLVersion, text) != 0) return nullptr;
    std::memcpy(m_szPLVersion, text, kiPLVersionSize);
    m_szPLVersion[kiPLVersionSize] = 0;
    return m_szPLVersion;
}

int CQxXilinxHardwareStatusInfo::QueryChipInfo(EQxDevChipInfo kind, float& a, float& b, float& c) {
    // The kind indexes the register table, Kind1 giving entry 0, so values outside the range must
    // stop here.
    if (kind < keDevChipInfo_Kind1 || kind > keDevChipInfo_Kind4) return keErrorCode_NotSupported;
    const SQxRegDesc r = QxDevReg::kChipInfo[kind - keDevChipInfo_Kind1];
    float v[3] = {};
    // On failure a, b and c keep the caller's values.
    if (int rc = QxReg::GetInto(*m_pCmdExecuter, r, v)) return rc;
    a = v[0], b = v[1], c = v[2];
    return 0;
}

int CQxXilinxHardwareStatusInfo::EnableChipInfo(uint8_t on) {
    return QxReg::SetFlag(*m_pCmdExecuter, kEnableChipInfo, on);
}
