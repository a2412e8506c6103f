// Built by install_test.sh against the installed headers alone: what a device
// plug-in implements and hands out (a laser frame, a board's laser line and
// infrared-mark result, a surface drawn from the library's pool) and what it
// calls on the library's objects (pools, the receiver of pushed frames, the
// end signal), with nothing of the library's sources.
#include <cstring>
#include <vector>

#include "QxLv/plugin/QxLvPluginInterface.h"

namespace {

// A surface of the library's pool, filled by the plug-in.
IQxSurface* FilledSurface(IQxSurfacePool* pool, uint8_t value) {
    IQxSurface* s = nullptr;
    if (!pool || !pool->QuerySurface(4, 2, keLvImageType_Mono8, &s) || !s) return nullptr;
    SQxLockMemory m;
    if (s->LockSurface(m)) {
        std::memset(m.data, value, m.size);
        s->UnLockSurface();
    }
    SQxSurfaceDesc d;
    s->GetDesc(d);
    s->SetFrameIndex(d.nWidth);
    return s;
}

class CFrame final : public IQxLumoResultBlock {
public:
    bool QuerySurface(IQxSurface**, IQxSurface**) override { return false; }
    void QueryColorSurface(IQxSurface**) override {}
    uint64_t GetFrameIndex() override { return 0; }
    uint64_t GetTimeStamp() override { return 0; }
    void ProcessData(const SQxLaserResultAfterProcParam& p) override { m_dX = p.dXOffset; }
    uint32_t GetOriTimeStamp() override { return 0; }
    uint32_t GetOriFrameIndex() override { return 0; }
    uint64_t GetEncodeNo() override { return 0; }
    float GetSwingAngle(bool& present) override { return present = false, 0.0f; }
    void SetEndOnceScan(uint8_t) override {}
    uint8_t IsEndOnceScan() override { return 0; }
    uint8_t IsEndAngle() override { return 0; }
    int32_t GetXOffset(double& x, double& f) override { return x = m_dX, f = 0, 0; }
    const void* Get3DResult(EQxResultDataType, int32_t& n) override { return n = 1, &m_point; }
    const void* Get2DResult(EQxResultDataType, int32_t& n) override { return n = 0, nullptr; }
    int32_t GetResult(EQxResultDataType, void*, void*, int32_t& n) override { return n = 0, 0; }
    uint8_t IsValidFrameIndex() override { return 1; }
    uint32_t QuerySaveDataTotleSize() override { return 0; }
    int SaveData(const char*, double, IQxDebugSaveProgress*) override { return keErrorCode_NotSupported; }
    uint32_t GetOriPointCount() override { return 1; }
    void GetVolume(SQxCoalBlockData*, float*) override {}
    uint16_t GetBlockID() override { return 0; }
    uint8_t IsLastLine() override { return 0; }

private:
    SQxLv3DPosition m_point{};
    double m_dX = 0;
};

// What every result of a board answers, on any result interface I.
template <class I>
class CResult : public I {
public:
    bool GetSurface(IQxSurface**, IQxSurface**) override { return false; }
    uint64_t GetTimeStamp() override { return 0; }
    uint64_t GetFrameIndex() override { return 0; }
    void GetDesc(char*) override {}
    void ClearResource() override {}
};

class CLine final : public CResult<IQxDetectLaserResult> {
public:
    int ProcessResult(const SQxLaserResultAfterProcParam& p) override { return p.nFlip == 1 ? 1 : 0; }
    void QueryColorSurface(IQxSurface**) override {}
    const void* Get3DResult(EQxResultDataType, int& n) override { return n = 0, nullptr; }
    const void* Get2DResult(EQxResultDataType, int& n) override { return n = 0, nullptr; }
    void GetOffsetValue(double& x, double& f) override { x = f = 0; }
    uint64_t GetEncodeNo() override { return 0; }
    float GetSwingAngle(bool& valid) override { return valid = false, 0.0f; }
    bool IsEndOnceScan() override { return false; }
    void ClearSourceData() override {}
    void Dump(const char*) override {}
};

class CMarks final : public CResult<IQxDetectInfraredMarkResult> {
public:
    const void* GetMarkPos(int& n) override { return n = 0, nullptr; }
    int SaveFile(const char*) override { return keErrorCode_NotSupported; }
};

}  // namespace

// One pushed frame with its image pair, as a board's stream thread does.
extern "C" __attribute__((visibility("default"))) int QxPluginObjectsPush(IQxEyeDeviceDataCallBack* receiver,
                                                                          IQxSurfacePool* pool, IQxSignal* end) {
    IQxSurface* left = FilledSurface(pool, 1);
    IQxSurface* right = FilledSurface(pool, 2);
    if (receiver && left && right) receiver->OnOutputSurface(left, right, SQxOutputFrameProps{1, 2});
    if (left) left->Release();
    if (right) right->Release();
    IQxLumoResultBlock* frame = new CFrame();
    if (receiver) receiver->OnOutputResultBlock(frame);
    frame->Release();
    std::vector<IQxDetectResult*> results = {new CLine(), new CMarks()};
    for (IQxDetectResult* r : results) r->Release();
    if (end && end->Wait(0) == keSignalWait_Pending) end->Fire();
    return 0;
}
