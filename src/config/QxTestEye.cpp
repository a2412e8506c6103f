/*
 * Checks that a storage area of the sensor keeps what is written to it. Both tests only prepare a
 * pattern and leave the work to TestArea, which needs an attached device and secures the old
 * contents before its first write.
 */
#include "config/QxTestEye.h"

#include <cstdlib>
#include <ctime>
#include <new>

#include "kernel/QxLogUtils.h"

bool CQxTestEye::CreateInstance(IQxTestEye** out) { return QxHandOut(new (std::nothrow) CQxTestEye(), out); }

void CQxTestEye::AttachDevice(IQxEyeDevice* device) { m_pDevice = QxShare(device); }

int CQxTestEye::TestStandardFun() {
    std::vector<uint8_t> p(108);
    for (size_t i = 0; i < p.size(); ++i) p[i] = uint8_t(i);
    return TestArea(keOpDataType_LaserStandard, p);
}

int CQxTestEye::TestKernelFun() {
    std::vector<uint8_t> p(0x40000);
    srand(unsigned(time(nullptr)));
    for (uint8_t& b : p) b = uint8_t(rand());
    return TestArea(keOpDataType_KernelData, p);
}

int CQxTestEye::TestArea(EQxOpDataType area, const std::vector<uint8_t>& pattern) {
    if (!m_pDevice) return keErrorCode_NotSupported;
    // What the area holds now, to be written back whatever happens next.
    uint32_t stored = 0;
    // A read without a buffer asks for the size. Nothing has been written yet, so this failure and
    // the next can return without a restore.
    if (int rc = m_pDevice->ReadData(area, nullptr, 0, &stored)) return rc;
    // At least as long as the pattern, so that writing it back covers every byte the test
    // overwrote.
    std::vector<uint8_t> original(std::max<size_t>(stored, pattern.size()));
    uint32_t got = 0;
    if (int rc = m_pDevice->ReadData(area, original.data(), uint32_t(original.size()), &got)) return rc;

    int rc = m_pDevice->WriteData(area, pattern.data(), uint32_t(pattern.size()));
    uint32_t size = 0;
    if (rc == 0) rc = m_pDevice->ReadData(area, nullptr, 0, &size);
    std::vector<uint8_t> back;
    if (rc == 0) {
        back.resize(size);
        uint32_t n = 0;
        rc = m_pDevice->ReadData(area, back.data(), size, &n);
    }
    // The comparison includes the length, so a read-back of another size fails too.
    if (rc == 0 && back != pattern) rc = keErrorCode_DataVerifyFailed;

    const int restore = m_pDevice->WriteData(area, original.data(), uint32_t(original.size()));
    if (restore != 0) QxLogUtils::PrintLog(1, "Restore Data Area %d Failed: %d", int(area), restore);
    return rc != 0 ? rc : restore;
}
