// The laser result block of the built-in sensor family: one frame's header
// values, images and tear points, and its raw points, decoded lazily into the
// requested layout and cached until the layout or the after-processing
// record changes. No lock: one consumer at a time (references are atomic);
// only the consumer's request record, which the producer reads back, is
// guarded.
#pragma once
#include <cstdint>
#include <mutex>

#include "device/QxLaserResultAfterProcParam.h"
#include "blocks/QxLumoPointDecoder.h"
#include "device/QxLumoResultBlock.h"
#include "device/QxSEResultIntreface.h"
#include "kernel/QxMemBlock.h"
#include "kernel/QxSurface.h"

class CQxXilinxPointConvertor;
class CQxXilinxDeviceFrameParamData;

class CQxXilinxLumoResultBlock : public IQxLumoResultBlock, public IQxSEResultIntreface {
public:
    enum EQxXilinxEyeDataCompressType : uint32_t {
        keXilinxEyeDataCompressType_Raw = 0,
        keXilinxEyeDataCompressType_Delta = 1,
    };

    // False only for a null out pointer. The block takes a reference to the
    // surfaces, the point window, the addition data and the pool; the frame
    // head, tear area, convertor, Z table and frame parameters are borrowed
    // and must outlive the block (the point window keeps the frame alive).
    // `frameHead` is the frame's 3D header (H): block id (H+0), end of angle
    // (H+8 bit 16), volume (H+24, H+32, H+36) and first-eye count (H+28) are
    // read relative to it, so 40 bytes must be readable there. `tear` points
    // at the 520-byte tear area or is null.
    static bool CreateInstance(IQxSurface* left, IQxSurface* right, IQxSurface* color, IQxMemBlock* points,
                               uint8_t binMode, uint8_t cMode, uint8_t grayAttr, uint32_t oriTimeStamp,
                               uint32_t oriFrameIndex, uint32_t oriEncoder, uint64_t timeStamp, uint64_t frameIndex,
                               uint64_t encoder, bool angleValid, float angle, uint8_t lastLine, uint8_t singleEye,
                               uint32_t pointCount, const uint8_t* frameHead, const uint8_t* tear,
                               IQxUnknown* additionData, IQxRandomMemBlockPool* pool, uint32_t capacity,
                               EQxXilinxEyeDataCompressType compress, uint8_t color2D,
                               CQxXilinxPointConvertor* convertor, IQxSurface* colorLookup,
                               SQxLumoZCompensateData* zComp, uint32_t zCompCount,
                               CQxXilinxDeviceFrameParamData* frameParam, IQxDataBlock** out);

    // IQxBaseDataBlock
    bool QuerySurface(IQxSurface** left, IQxSurface** right) override;
    void QueryColorSurface(IQxSurface** color) override;
    uint64_t GetFrameIndex() override { return m_nFrameIndex; }
    uint64_t GetTimeStamp() override { return m_nTimeStamp; }

    // IQxLumoResultBlock
    void ProcessData(const SQxLaserResultAfterProcParam& param) override;
    uint32_t GetOriTimeStamp() override { return m_nOriTimeStamp; }
    uint32_t GetOriFrameIndex() override { return m_nOriFrameIndex; }
    uint64_t GetEncodeNo() override { return m_nEncoder; }
    float GetSwingAngle(bool& present) override {
        present = m_bAngleValid;
        return m_fAngle;
    }
    void SetEndOnceScan(uint8_t end) override { m_bEndOnceScan = end; }
    uint8_t IsEndOnceScan() override { return m_bEndOnceScan; }
    uint8_t IsEndAngle() override { return m_bEndAngle; }
    int32_t GetXOffset(double& xOffset, double& frameOffset) override;
    const void* Get3DResult(EQxResultDataType type, int32_t& count) override;
    const void* Get2DResult(EQxResultDataType type, int32_t& count) override;
    int32_t GetResult(EQxResultDataType type, void* points3D, void* points2D, int32_t& count) override;
    uint8_t IsValidFrameIndex() override { return 1; }
    // The frame's debug save (blocks/QxLumoFrameDump.h); the save's code.
    uint32_t QuerySaveDataTotleSize() override;
    int SaveData(const char* path, double reportMs, IQxDebugSaveProgress* progress) override;
    uint32_t GetOriPointCount() override { return m_nOriPointCount; }
    void GetVolume(SQxCoalBlockData* out, float* unused) override;
    uint16_t GetBlockID() override { return m_nBlockId; }
    uint8_t IsLastLine() override { return m_bLastLine; }
    void SetAdditionData(IQxUnknown* data) override;
    bool QueryAdditionData(IQxUnknown** out) override;

    // IQxSEResultIntreface
    uint8_t IsSingleEye() override { return m_bSingleEye; }
    const void* GetSingleEyeTearPoint(uint8_t firstEye, uint32_t& count) override;
    uint16_t GetSingleEyePoint(uint8_t firstEye) override;

    bool QueryDecodeRequest(int32_t& type, SQxLaserResultAfterProcParam& param) override;
    // With an offset-last record (see QxLumoIsOffsetLast) the points are
    // decoded without the X offset, and a request that differs only in the
    // offsets adds it in one pass instead of decoding again.
    void DecodeAhead(int32_t type, const SQxLaserResultAfterProcParam& param) override;

    uint32_t GetCapacity() const { return m_nCapacity; }
    // The whole frame for the debug save: a window on it (one reference kept),
    // the offset table and 3D header positions in it, and the parsed image
    // areas' byte sizes.
    void SetFrameData(IQxMemBlock* frame, uint64_t tableOffset, uint64_t headerOffset, uint64_t leftAreaBytes,
                      uint64_t rightAreaBytes);

private:
    CQxXilinxLumoResultBlock();
    ~CQxXilinxLumoResultBlock() override;

    // Decodes layout t into the caller's arrays (both given) or into the
    // block's own buffer (both null).
    void _Decode(int32_t t, void* out3D, void* out2D);
    static bool _IsLayout(EQxResultDataType t) { return int32_t(t) >= 0 && int32_t(t) <= 7; }
    bool _PrepareOutput(int32_t t);
    void _SetupContext(SQxLumoDecodeContext& ctx, int32_t t, SQxLumoColorImage& color, bool& colorLocked);
    void _ReadVolume();
    void _FillTear();

    CQxRef<IQxMemBlock> m_pPoints;
    bool m_bNeedDecode = true;
    CQxRef<IQxMemBlock> m_pOutput;
    uint32_t m_nOutputSize = 0;
    void* m_p3D = nullptr;
    void* m_p2D = nullptr;
    int32_t m_nCount = 0;        // records in the block's own arrays
    int32_t m_nCallerCount = 0;  // records of the last decode into caller arrays
    CQxRef<IQxSurface> m_pLeft;
    CQxRef<IQxSurface> m_pRight;
    CQxRef<IQxSurface> m_pColor;
    CQxRef<IQxSurface> m_pColorLookup;
    SQxLaserResultAfterProcParam m_sParam;
    uint64_t m_nTimeStamp = 0;
    uint64_t m_nFrameIndex = 0;
    uint64_t m_nEncoder = 0;
    float m_fAngle = 0.0f;
    uint8_t m_bEndOnceScan = 1;
    uint32_t m_nOriTimeStamp = 0;
    uint32_t m_nOriFrameIndex = 0;
    uint32_t m_nOriEncoder = 0;
    uint32_t m_nOriPointCount = 0;
    const uint8_t* m_pHead = nullptr;
    SQxCoalBlockData m_sVolume{};
    CQxRef<IQxUnknown> m_pAddition;
    CQxRef<IQxRandomMemBlockPool> m_pPool;
    uint8_t m_bEndAngle = 0;
    uint8_t m_bLastLine = 0;
    int32_t m_nCachedType = -1;
    bool m_bAhead = false;  // own buffer decoded ahead with X offset 0, not asked for yet
    // What the consumer asked for (type and parameters of its own buffer),
    // read back by the producer after delivery, possibly while a consumer on
    // another thread (multi-sensor fusion) still works on the block.
    std::mutex m_RequestLock;
    bool m_bRequested = false;
    int32_t m_nRequestType = -1;
    SQxLaserResultAfterProcParam m_sRequestParam;
    void _NoteRequest();
    uint8_t m_bBinMode = 0;
    uint8_t m_bCMode = 0;
    uint8_t m_bGrayAttr = 0;
    uint32_t m_nCapacity = 0;
    uint16_t m_nBlockId = 0;
    uint8_t m_bSingleEye = 0;
    const uint8_t* m_pTear = nullptr;
    uint32_t m_nFirstEyeRaw = 0;
    uint32_t m_nKeptFirstEye = 0;
    uint32_t m_nKeptSecondEye = 0;
    uint32_t m_nTearCount[2] = {0, 0};
    SQxLumoTearPoint* m_pTearPoints[2] = {nullptr, nullptr};
    const SQxLumoZCompensateData* m_pZComp = nullptr;
    uint32_t m_nZComp = 0;
    EQxXilinxEyeDataCompressType m_eCompress = keXilinxEyeDataCompressType_Raw;
    uint8_t m_bColor2D = 0;
    CQxXilinxPointConvertor* m_pConvertor = nullptr;
    CQxXilinxDeviceFrameParamData* m_pFrameParam = nullptr;
    bool m_bAngleValid = false;
    // debug save
    CQxRef<IQxMemBlock> m_pFrame;
    uint64_t m_nTableOffset = 0, m_nHeaderOffset = 0, m_nLeftAreaBytes = 0, m_nRightAreaBytes = 0;
    template <class F>
    void _WithDumpSource(F&& f);
};
