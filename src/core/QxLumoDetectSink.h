// The result sink: the last step of every detection result on its way to the
// caller. It converts a tool's results into the public C records, converts
// their images into the caller's image type and size, calls the caller's
// callback synchronously and frees what it allocated once the call returns.
// Laser lines can be gathered into batches of several lines per call.
//
// All calls on one sink come from the one thread that delivers its tool's
// results; the sink takes no lock.
#pragma once
#include <cstdint>
#include <memory>

#include "QxLvDetect.h"
#include "core/QxSinkResultInterfaces.h"
#include "detect/QxDetectInterfaces.h"
#include "kernel/QxSurface.h"

class CQxLumoDeviceSink : public IQxEyeDeviceSink {
public:
    CQxLumoDeviceSink(QxLv_3DObjectResultCB cb, void* user, const SQxVideoResolution& device,
                      const SQxVideoResolution& native, IQxSurfacePool* pool);
    CQxLumoDeviceSink(QxLv_LaserPointCB cb, void* user, const SQxVideoResolution& device,
                      const SQxVideoResolution& native, IQxSurfacePool* pool);
    CQxLumoDeviceSink(QxLv_LaserLineCB cb, void* user, const SQxVideoResolution& device,
                      const SQxVideoResolution& native, IQxSurfacePool* pool);
    CQxLumoDeviceSink(QxLv_ColorMarkResultCB cb, void* user, const SQxVideoResolution& device,
                      const SQxVideoResolution& native, IQxSurfacePool* pool);
    CQxLumoDeviceSink(QxLv_GrainResultCB cb, void* user, const SQxVideoResolution& device,
                      const SQxVideoResolution& native, IQxSurfacePool* pool);
    CQxLumoDeviceSink(QxLv_AggregateResultCB cb, void* user, const SQxVideoResolution& device,
                      const SQxVideoResolution& native, IQxSurfacePool* pool);
    CQxLumoDeviceSink(QxLv_CircleMarkResultCB cb, void* user, const SQxVideoResolution& device,
                      const SQxVideoResolution& native, IQxSurfacePool* pool);
    CQxLumoDeviceSink(QxLv_CircleResultCB cb, void* user, const SQxVideoResolution& device,
                      const SQxVideoResolution& native, IQxSurfacePool* pool);
    CQxLumoDeviceSink(QxLv_LogisticsResultCB cb, void* user, const SQxVideoResolution& device,
                      const SQxVideoResolution& native, IQxSurfacePool* pool);
    CQxLumoDeviceSink(QxLv_DivRebarResultCB cb, void* user, const SQxVideoResolution& device,
                      const SQxVideoResolution& native, IQxSurfacePool* pool);
    ~CQxLumoDeviceSink() override;

    void OutputSurface(IQxSurface* left, IQxSurface* right) override;
    void OutputResult(IQxDetectResult* result) override;
    void OutputResultEx(IQxDetectResult* result, bool flush) override;

    virtual void EnableOutputZeroData(bool on) { m_bOutputZeroData = on; }
    virtual void EnableLaserTearData(uint8_t on) { m_bTearData = on; }
    // Sizes the batch buffers for lines x round(rows x 3) points; fewer than
    // 2 lines means no batching. 0 or keErrorCode_NoMemory.
    virtual int InitLaserLineBuffer(uint32_t lines, uint32_t rows, EQxResultDataType type);
    virtual void SetResultType(EQxResultDataType type) { m_eDataType = type; }

    // Points a batch buffer holds (0 without buffers).
    uint32_t GetBatchCapacity() const { return m_nCapacity; }

private:
    struct SQxImage {
        CQxRef<IQxSurface> pSurface;
        SQxLvImageData sData{};
        SQxImage() = default;
        SQxImage(const SQxImage&) = delete;
        SQxImage& operator=(const SQxImage&) = delete;
        ~SQxImage() { Reset(); }
        SQxLvImageData* Get() { return pSurface ? &sData : nullptr; }
        void Reset();
    };
    struct SQxBatchHeader {
        double dXOffset = 0, dFrameOffset = 0;
        uint64_t nFrameIndex = 0, nTimeStamp = 0;
        uint32_t nEncoderNo = 0;
        float fSwingAngle = 0;
        uint8_t bEndOnceScan = 0;
    };

    void _Init(void* user, const SQxVideoResolution& device, const SQxVideoResolution& native, IQxSurfacePool* pool);
    // Takes over the surface (one reference), converted to the target.
    void _PrepareImage(CQxRef<IQxSurface> surface, const SQxVideoResolution& target, bool ownSizeAllowed,
                       SQxImage& img);
    // The result's left and right images at the device resolution (or their own size).
    void _TakePairImages(IQxDetectResult* r, SQxImage& a, SQxImage& b);
    // Left and right at the device resolution, colour at colorTarget.
    void _TakeLineImages(IQxDetectLaserResult* r, const SQxVideoResolution& colorTarget, bool ownSizeAllowed,
                         SQxImage images[3]);
    void _OutputLaser(IQxDetectLaserResult* r);
    void _OutputLogistics(IQxDetectLaserResult* r, IQxLogisticsAdditionData* add);
    void _OutputDivRebar(IQxDetectResult* r);
    void _OutputColorMark(IQxDetectResult* r);
    void _OutputGrains(IQxDetectResult* r);
    void _OutputAggregate(IQxDetectResult* r);
    void _OutputInfraredMark(IQxDetectResult* r);
    void _OutputCircle(IQxDetectResult* r);
    void _Output3DObject(IQxDetectResult* r);
    void _Flush();
    void _ResetBatch();
    void _FreeBuffers();
    static void _FillHeader(IQxDetectLaserResult* r, SQxLaserLineData& line);

    CQxRef<IQxSurfacePool> m_pSurfacePool;
    SQxVideoResolution m_sDeviceRes{};
    SQxVideoResolution m_sNativeRes{};
    QxLv_3DObjectResultCB m_p3DObjectCB = nullptr;
    QxLv_LaserPointCB m_pLaserPointCB = nullptr;
    QxLv_LaserLineCB m_pLaserLineCB = nullptr;
    QxLv_ColorMarkResultCB m_pColorMarkCB = nullptr;
    QxLv_GrainResultCB m_pGrainCB = nullptr;
    QxLv_AggregateResultCB m_pAggregateCB = nullptr;
    QxLv_CircleMarkResultCB m_pCircleMarkCB = nullptr;
    QxLv_CircleResultCB m_pCircleCB = nullptr;
    QxLv_LogisticsResultCB m_pLogisticsCB = nullptr;
    QxLv_DivRebarResultCB m_pDivRebarCB = nullptr;
    void* m_pUser = nullptr;
    bool m_bOutputZeroData = true;
    int32_t m_nLogisticsObjState = -1;
    uint32_t m_nLogisticsObjCount = 0;
    uint8_t m_bTearData = 0;
    EQxResultDataType m_eDataType = keResultDataType_Position;
    uint32_t m_n3DPointSize = 32;
    uint32_t m_n2DPointSize = 20;
    bool m_bFirstLine = true;
    std::unique_ptr<uint8_t[]> m_p3DBuffer;
    std::unique_ptr<uint8_t[]> m_p2DBuffer;
    uint32_t m_nCapacity = 0;    // points per buffer
    uint32_t m_nBatchCount = 0;  // points gathered
    SQxBatchHeader m_sHeader;
    SQxImage m_sBatchImages[3];  // left, right, colour
};
