// Provisions the algorithm data of a sensor: product id, kernel data,
// library images with free-space management, the control blocks and the
// multi-device record and order. Loads the table from its device once, on
// first need (attaching another device loads it again), and writes the whole
// table back after every change. No lock of its own.
#pragma once
#include <vector>

#include "algo/QxEyeAlgoInterfaces.h"

class CQxEyeProductDataWriter : public IQxEyeProductDataWriter {
public:
    static bool CreateInstance(IQxEyeProductDataWriter** out);

    int AttachDevice(IQxDevice* device) override;
    void DetachDevice() override;
    int WriteProductID(const unsigned char* id) override;
    int WriteKernelData(const unsigned char* data, uint32_t length,
                        IQxEyeProductDataWriteProgressNotify* notify) override;
    int WriteInnerLib(const SQxEyeInnerAlgoLibInfo& info, const unsigned char* data, uint32_t size, uint32_t tableIndex,
                      uint32_t controlWord, IQxEyeProductDataWriteProgressNotify* notify) override;
    int ClearInnerLib() override;
    int RemoveInnerLib(const char* name) override;
    int WriteMulDevData(uint32_t index, const double transform[12], const double range[2]) override;
    int WriteMulDevOrder(int order) override;
    int WriteOriOffsetVal(const double offset[3]) override;
    int QueryInnerLibInfo(SQxEyeInnerAlgoLibInfo* infos, uint32_t& count) override;
    int QueryFreeSpaceBlockCount(uint32_t& freeBlocks, uint32_t& endBlock) override;
    int WriteFunctionControlData(const uint32_t* idsA, uint16_t countA, const uint32_t* idsB, uint16_t countB) override;
    void WriteInnerLibVersion(int version) override { m_nVersion = version; }

    // The free ranges of the library region (tests).
    int QueryFreeRanges(std::vector<SQxBlockRange>& free, uint32_t& count);

private:
    ~CQxEyeProductDataWriter() override;
    int _ReadLibHead();
    int _WriteLibHead();
    int _WriteBlockData(int kind, const unsigned char* data, uint64_t length, const std::vector<SQxBlockRange>& ranges,
                        IQxEyeProductDataWriteProgressNotify* notify);
    int _ReadMulDevBlock(uint8_t* block);
    int _WriteMulDevBlock(const uint8_t* block);

    CQxRef<IQxDevice> m_pDevice;
    bool m_bLoaded = false;
    int m_nVersion = -1;
    uint32_t m_nFirstBlock = 56;
    uint32_t m_nEndBlock = 1024;
    std::vector<SQxEyeInnerAlgoLibInfoEx> m_vecTable;
};
