// The laser line of one multi-device frame: every sensor's block of the same
// frame with its transform into the master's frame. The blocks are fused only
// when a layout is asked for, and the fused line is kept until the
// parameters change.
#pragma once
#include <cstdint>
#include <vector>

#include "detect/QxDetectInterfaces.h"
#include "device/QxDeviceInterfaces.h"
#include "kernel/QxMemBlock.h"
#include "multidevice/QxMulDevFusionTypes.h"

// One sensor's frame inside a fused result.
struct SQxBlockResultPair {
    // May be null for a sensor that has no block in this frame; the loops over the pairs test it
    // before use.
    CQxRef<IQxLumoResultBlock> pResultBlock;
    // Zero makes this sensor the preferred source of the encoder number in GetEncodeNo.
    uint8_t bHasMatrix = 0;
    double dMatrix[12] = {};  // 3 x 4, row-major, into the master's frame
    // Passed to the pipeline together with the matrix, and replaced together with it by
    // SetDeviceFusionData.
    double dYRangeMin = 0.0;
    double dYRangeMax = 0.0;
    int32_t nOrder = 0;
    // Identity of the sensor: SetDeviceFusionData compares this pointer, and GetDevice returns the
    // one of the first pair.
    CQxRef<IQxDevice> pDevice;
};

// Created through CreateInstance and held by reference count. Given its position by ProcessResult,
// it can be fused again later with other matrices as long as its pairs are kept.
class CQxLumoDetectMulDevLaserResult : public IQxDetectLaserResult {
public:
    static bool CreateInstance(IQxRandomMemBlockPool* pool, const std::vector<SQxBlockResultPair>& pairs,
                               uint8_t enableCalcMatrix, uint8_t useAllPointData,
                               EQxMulDevOverlayProcessType overlayType, IQxDetectResult** out);

    void ClearResource() override;
    bool GetSurface(IQxSurface** first, IQxSurface** second) override;
    uint64_t GetTimeStamp() override { return m_nTimeStamp; }
    uint64_t GetFrameIndex() override { return 0; }
    void GetDesc(char*) override {}
    int ProcessResult(const SQxLaserResultAfterProcParam& param) override;
    void QueryColorSurface(IQxSurface**) override {}
    const void* Get3DResult(EQxResultDataType type, int& count) override;
    const void* Get2DResult(EQxResultDataType type, int& count) override;
    void GetOffsetValue(double& xOffset, double& frameOffset) override;
    uint64_t GetEncodeNo() override;
    float GetSwingAngle(bool& endOfAngle) override {
        endOfAngle = false;
        return 0.0f;
    }
    bool IsEndOnceScan() override { return false; }
    void ClearSourceData() override {}
    void Dump(const char*) override {}
    void SetEndOnceScan(uint8_t) {}

    // The index taken from the source blocks, whereas GetFrameIndex of the interface answers 0.
    uint64_t GetFrameIdx() const { return m_nFrameIdx; }
    void SetTimeStamp(uint32_t t) { m_nTimeStamp = t; }
    uint32_t GetDValue() const { return m_nDValue; }
    // The pointer carries no reference of its own; it is null for an empty list and may be null
    // for a pair without a device.
    IQxDevice* GetDevice() const { return m_vecResultPair.empty() ? nullptr : m_vecResultPair.front().pDevice.get(); }
    // Forces the next request to fuse again although the parameters are unchanged, as needed after
    // SetDeviceFusionData.
    void ResetResultDataType() { m_eResultDataType = -1; }
    int32_t SetDeviceFusionData(uint32_t count, IQxDevice* const* devices, const SQxLvDeviceFusionData* data);

    // The reference shows the live list, which ClearResource empties.
    const std::vector<SQxBlockResultPair>& GetPairs() const { return m_vecResultPair; }

    // Utilities of the class that the pipeline does not use.
    static void _ConvertToMasterPos(const SQxLv3DPosition& in, const double* matrix, SQxLv3DPosition& out);
    static bool _GetMinMaxValue(const SQxLv3DPosition* points, int n, double& minY, double& maxY);

protected:
    CQxLumoDetectMulDevLaserResult();
    ~CQxLumoDetectMulDevLaserResult() override;

private:
    bool _Init(IQxRandomMemBlockPool* pool, const std::vector<SQxBlockResultPair>& pairs, uint8_t enableCalcMatrix,
               uint8_t useAllPointData, EQxMulDevOverlayProcessType overlayType);
    static int32_t _GetTotlePoint(const std::vector<SQxBlockResultPair>& pairs);
    void _ParseData(EQxResultDataType type);
    bool _EnsureBlock(CQxRef<IQxMemBlock>& block, uint32_t need, uint8_t*& data);
    template <class T, class F>
    void _ParseDataTo3DPoint(int32_t type, uint32_t total, uint8_t* out, uint8_t* tmp);

    // Number of points in the fused line; while it is 0 the getters return null whatever the two
    // pointers below hold.
    uint32_t m_nRealResultCount = 0;
    // Both pointers lead into m_pResultBlock and own nothing.
    void* m_p3DResult = nullptr;
    void* m_p2DResult = nullptr;
    // Layout of the cached line, or -1 when there is none.
    int32_t m_eResultDataType = -1;
    uint64_t m_nTimeStamp = 0;
    uint64_t m_nFrameIdx = 0;
    CQxRef<IQxSurface> m_pFirstSurface;
    CQxRef<IQxSurface> m_pSecondSurface;
    uint32_t m_nDValue = 0;
    std::vector<SQxBlockResultPair> m_vecResultPair;
    SQxLaserResultAfterProcParam m_sAfterProcParam;
    // Starts at 1 so that the first request fuses.
    uint8_t m_bParamChanged = 1;
    uint8_t m_bUseAllPointData = 0;
    uint8_t m_bEnableCalcMatrix = 1;
    EQxMulDevOverlayProcessType m_eOverlayProcessType = keMulDevOverlayProcessType_SeqFilter;
    // Holds the 3D records followed by the 2D records. It is kept between requests and replaced
    // when a layout needs more room.
    CQxRef<IQxMemBlock> m_pResultBlock;
    CQxRef<IQxRandomMemBlockPool> m_pMemPool;
    // Scratch space for the pipeline, with the size and split of the result block.
    CQxRef<IQxMemBlock> m_pTempBlock;
};
