// Self-test of a sensor's data areas: a pattern is written to the area, read
// back and compared. The area's original contents are read first and written
// back afterwards, also when the test fails half way, so the sensor's
// storage ends as it was.
//   TestStandardFun: area 1 (108 bytes, the values 0..107)
//   TestKernelFun:   area 3 (0x40000 pseudo-random bytes)
// 0 when the area holds what was written; -79956 when it does not; a device
// code when a transfer fails; -80000 without a device. A failure to restore
// is logged and reported when the test itself passed.
#pragma once
#include <vector>

#include "device/QxDeviceInterfaces.h"
#include "kernel/QxTestFactory.h"

class CQxTestEye : public IQxTestEye {
public:
    static bool CreateInstance(IQxTestEye** out);

    void AttachDevice(IQxEyeDevice* device) override;
    void DetachDevice() override {}
    int TestStandardFun() override;
    int TestKernelFun() override;

    // The self-test of one area with a given pattern (tests).
    int TestArea(EQxOpDataType area, const std::vector<uint8_t>& pattern);

private:
    ~CQxTestEye() override = default;
    CQxRef<IQxEyeDevice> m_pDevice;
};
