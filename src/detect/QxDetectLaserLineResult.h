// A laser line over one device result block: every query is the block's.
#pragma once
#include "device/QxSEResultIntreface.h"
#include "detect/QxDetectInterfaces.h"

// One object answers through three interfaces. The constructor and destructor are private, so
// outside code gets an instance from CreateInstance and cannot put one on the stack or delete it
// through this type.
class CQxDetectLaserLineResult final : public IQxDetectLaserResult,
                                       public IQxCoalResultData,
                                       public IQxSEResultIntreface {
public:
    static bool CreateInstance(bool flag, IQxLumoResultBlock* block, IQxDetectLaserResult** out);

    // IQxDetectResult
    bool GetSurface(IQxSurface** left, IQxSurface** right) override;
    uint64_t GetTimeStamp() override { return m_pBlock->GetTimeStamp(); }
    uint64_t GetFrameIndex() override { return m_pBlock->GetFrameIndex(); }
    // Writes nothing, so the caller's buffer keeps whatever it held before.
    void GetDesc(char*) override {}
    bool QueryAdditionData(IQxUnknown** out) override { return m_pBlock->QueryAdditionData(out); }
    void ClearResource() override { m_pBlock.reset(); }
    // IQxDetectLaserResult
    int ProcessResult(const SQxLaserResultAfterProcParam& param) override;
    void QueryColorSurface(IQxSurface** color) override { m_pBlock->QueryColorSurface(color); }
    const void* Get3DResult(EQxResultDataType type, int& count) override { return m_pBlock->Get3DResult(type, count); }
    const void* Get2DResult(EQxResultDataType type, int& count) override { return m_pBlock->Get2DResult(type, count); }
    // Both offsets come from the one GetXOffset call, the frame offset as its second argument.
    void GetOffsetValue(double& xOffset, double& frameOffset) override { m_pBlock->GetXOffset(xOffset, frameOffset); }
    uint64_t GetEncodeNo() override { return m_pBlock->GetEncodeNo(); }
    float GetSwingAngle(bool& valid) override { return m_pBlock->GetSwingAngle(valid); }
    // Any nonzero answer of the block counts as true.
    bool IsEndOnceScan() override { return m_pBlock->IsEndOnceScan() != 0; }
    // Leaves the block in place, so results stay readable after this call.
    void ClearSourceData() override {}
    void Dump(const char* file) override { m_pBlock->Dump(file); }
    // Own: the time stamp is always the block's.
    virtual void SetTimeStamp(uint32_t) {}
    // IQxDetectResultDebug
    uint32_t QuerySaveDataTotleSize() override { return m_pBlock->QuerySaveDataTotleSize(); }
    int SaveData(const char* path, double reportMs, IQxDebugSaveProgress* progress) override {
        return m_pBlock->SaveData(path, reportMs, progress);
    }
    // IQxCoalResultData
    void GetVolume(SQxCoalBlockData* data, float* value) override { m_pBlock->GetVolume(data, value); }
    uint16_t GetBlockID() override { return m_pBlock->GetBlockID(); }
    // IQxSEResultIntreface
    uint8_t IsSingleEye() override;
    const void* GetSingleEyeTearPoint(uint8_t firstEye, uint32_t& count) override;
    uint16_t GetSingleEyePoint(uint8_t firstEye) override;

    // The pointer is borrowed: a caller that keeps it beyond this result's hold on the block needs
    // a reference of its own.
    IQxLumoResultBlock* GetBlock() const { return m_pBlock.get(); }  // no reference added

private:
    CQxDetectLaserLineResult(bool flag, IQxLumoResultBlock* block);
    ~CQxDetectLaserLineResult() override;
    // Casts across to an interface the block may or may not have, giving null if it does not. The
    // cast is repeated on each call instead of being cached, so no pointer can outlast the block,
    // and an empty m_pBlock also gives null.
    IQxSEResultIntreface* _SE() const { return dynamic_cast<IQxSEResultIntreface*>(m_pBlock.get()); }

    CQxRef<IQxLumoResultBlock> m_pBlock;  // never null while the result lives
    bool m_bFlag;
};
