// Reads a sensor's multi-device data (its index in the group, transform into
// the master's frame, Y range and order) from the last block of its custom
// data area. Stands in for the product-data reader of the algorithm factory,
// whose interface lives above this folder.
#pragma once
#include <cstdint>

#include "device/QxDeviceInterfaces.h"
#include "multidevice/QxMulDevRecord.h"

// The block of a control board through its multi-device data interface:
// -80000 for a device that is no board or has no such interface, -89997 when
// the board gives fewer bytes than a block; else the board's code.
int QxReadBoardMulDevBlock(IQxDevice* device, uint8_t block[QxMulDevRecord::kBlockSize]);
int QxWriteBoardMulDevBlock(IQxDevice* device, const uint8_t block[QxMulDevRecord::kBlockSize]);
bool QxIsBoardDevice(IQxDevice* device);

class CQxMulDevDataReader {
public:
    CQxMulDevDataReader() = default;
    ~CQxMulDevDataReader() { DetachDevice(); }
    CQxMulDevDataReader(const CQxMulDevDataReader&) = delete;
    CQxMulDevDataReader& operator=(const CQxMulDevDataReader&) = delete;

    // 0 for a device (kept with a reference), -1 for null.
    int AttachDevice(IQxDevice* device);
    void DetachDevice();
    // The stored index (0 = master) with the 12 doubles of the transform, or -1
    // when nothing is stored, the block cannot be read or the kind has none.
    int GetMultiDeviceIdx(double matrix[12]);
    // 0 with the stored range, or the open range when the record does not
    // decode; the read's code; -1 for a device that is neither a sensor nor a board; -80000 for
    // a laser-eye device of hardware version 5 or less.
    int ReadMultiDeviceYRange(double range[2]);
    // The read's code; order is set only when label 1 holds four bytes.
    int ReadMultiDeviceOrder(int& order);

private:
    int _ReadBlock(uint8_t* block, bool retry);

    CQxRef<IQxDevice> m_pDevice;
};
