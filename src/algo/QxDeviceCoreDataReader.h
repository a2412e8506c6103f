// The device's Q matrix and kernel data for the C interface.
#pragma once
#include "algo/QxEyeAlgoInterfaces.h"

class CQxDeviceCoreDataReader : public IQxDeviceCoreDataReader {
public:
    explicit CQxDeviceCoreDataReader(IQxDevice* device) : m_pDevice(QxShare(device)) {}

    // 16 doubles, a 4 x 4 matrix; -80000 for a device kind without one here.
    int QueryQMatrix(double q[16]) override;
    // Device types 2 and 4 only: the kernel-data area (kind 3).
    int QueryKernelData(unsigned char* buffer, uint32_t length, uint32_t* read) override;

private:
    ~CQxDeviceCoreDataReader() override = default;
    CQxRef<IQxDevice> m_pDevice;
};
