// The swing-panel table of the laser algorithm: written packed to the record
// register 0x300400, read back with a register read of it and parsed; a
// table that does not parse (erased, cleared, another version, damaged) hands
// out no record and leaves the table read before in place.
#include <vector>

#include "device/QxRegisterFamily.h"
#include "hardware/QxXilinxHardwareLaserAlgo.h"
#include "kernel/QxLogUtils.h"
#include "link/QxXilinxEyeInnerUtils.h"

namespace {
constexpr uint32_t kSwingPanelRecord = 0x300400;
}  // namespace

int CQxXilinxHardwareLaserAlgo::WriteSwingPanelParam(const SQxPanelCalibData* records, uint32_t count, float value) {
    uint32_t size = 0;
    if (int rc = QxSwingPanelPacker::Package(records, count, value, nullptr, size)) return rc;
    std::vector<uint8_t> packed(size);
    if (int rc = QxSwingPanelPacker::Package(records, count, value, packed.data(), size)) return rc;
    return m_pCmdExecuter->SetRegister(kSwingPanelRecord, packed.data(), size);
}

SQxPanelCalibData* CQxXilinxHardwareLaserAlgo::ReadSwingPanelParam(uint32_t& count, int* err, float& value) {
    const uint32_t address = kSwingPanelRecord;
    std::vector<SQxPanelCalibData> records;
    float v = 0.0f;
    const int rc = QxReg::WithReply(
        *m_pCmdExecuter, keXilinxCommand_ReadRegister, &address, 4,
        [&](const uint8_t* data, uint32_t size) { return QxSwingPanelPacker::Parse(data, size, v, records); });
    if (err) *err = rc;
    if (rc != 0) return nullptr;
    std::lock_guard<std::mutex> g(m_SwingPanelLock);
    m_SwingPanel.swap(records);
    count = uint32_t(m_SwingPanel.size());
    value = v;
    return m_SwingPanel.data();
}
