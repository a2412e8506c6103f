// Reads the algorithm data a sensor keeps in its custom-data area: product
// id, kernel data, stored library images (checked against their MD5 digest)
// and their table, and the multi-device record and order. Holds its device
// with one reference; no lock of its own.
#pragma once
#include <vector>

#include "algo/QxEyeAlgoInterfaces.h"
#include "multidevice/QxMulDevDataReader.h"

class CQxEyeProductDataReader : public IQxEyeProductDataReader {
public:
    static bool CreateInstance(IQxEyeProductDataReader** out);

    int AttachDevice(IQxDevice* device) override;
    void DetachDevice() override;
    int ReadProductID(unsigned char id[16]) override;
    int ReadKernelData(unsigned char* buffer, uint32_t& length) override;
    int ReadInnerLib(const char* name, unsigned char* buffer, uint32_t& length) override;
    int ReadInnerLibInfo(SQxEyeInnerAlgoLibInfo* infos, uint32_t& count) override;
    int GetMultiDeviceIdx(double transform[12]) override;
    int ReadOriOffsetVal(double offset[3]) override;
    int ReadMultiDeviceYRange(double range[2]) override;
    int ReadMultiDeviceOrder(int& order) override;

private:
    ~CQxEyeProductDataReader() override;
    int _ReadTable();

    CQxRef<IQxDevice> m_pDevice;
    CQxMulDevDataReader m_MulDev;
    std::vector<SQxEyeInnerAlgoLibInfoEx> m_vecTable;
};

// Reads a sensor's algorithm data table block and decodes it with the
// device's library region. "Algo Range Data Error" is logged as "Error Lib
// Range" and counts as success with the entries decoded before it.
int QxReadInnerLibTable(IQxDevice* device, std::vector<SQxEyeInnerAlgoLibInfoEx>& table, bool retry);
// Whether a device is a sensor family device (types 1 to 5).
bool QxIsEyeDevice(IQxDevice* device);
