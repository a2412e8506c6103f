// The circle tool (detection type 12): finds single circles, concentric
// circles and steel tubes with a control board. The board detects; the tool
// keeps the list of circle parameters that tell the board what to look for,
// sends it when it changed, reads it back from the board at creation, and
// passes the output and third parameters as board commands.
#pragma once
#include <cstdint>
#include <mutex>
#include <vector>

#include "QxLvDetect.h"
#include "core/QxPluginInterfaces.h"
#include "core/QxSinkResultInterfaces.h"
#include "detect/QxDetectInterfaces.h"
#include "detectors/QxBoardDetectBase.h"

// One circle parameter: its kind (EQxLv3DCircleType, kept as an int), and
// as many deviations as values.
struct SQx3DCircleParam {
    int32_t eType = 0;
    std::vector<int32_t> vecValues;
    std::vector<int32_t> vecDeviations;
};

class IQxDetectCircle : public IQxDetect {
public:
    virtual int ClearDetectParam() = 0;
    // Appends a copy whose deviations are the maximum deviation.
    virtual int AddDetectParam(const SQx3DCircleParam& p) = 0;
    // keErrorCode_OutOfRange past the end.
    virtual int RemoveDetectParam(uint32_t index) = 0;
    // Stores the maximum deviation and sets every deviation of the list to it.
    virtual int SetMaxReviation(int deviation) = 0;
    // Sends the list when it changed; 0 without a command otherwise.
    virtual int UpdateDetectParam() = 0;
    virtual int GetDetectParam(uint32_t index, SQx3DCircleParam& p) = 0;
    virtual uint32_t GetDetectParamCount() = 0;
    virtual int SetDetectOutputParam(double value, uint8_t flag) = 0;
    virtual int GetDetectOutputParam(double& value, uint8_t& flag) = 0;
    virtual int SetThirdDetectParam(const float* values3) = 0;
    virtual int GetThirdDetectParam(float* values3) = 0;
};

// The parameter list on the wire (command 130, the board's answer 131),
// little-endian: u32 version (1 when sent), i32 count, then per parameter
// i32 type, i32 n, n values, n deviations.
namespace QxCircleParamList {
// Appends the list's bytes to out.
void Write(const std::vector<SQx3DCircleParam>& list, std::vector<uint8_t>& out);
// Reads a list; keErrorCode_ParseFailed (out untouched) when a count does not
// fit in the bytes present.
int Read(const uint8_t* data, uint64_t length, std::vector<SQx3DCircleParam>& out);
}  // namespace QxCircleParamList

class CQxDetectCircle final : public CQxBoardDetectBase<IQxDetectCircle, keDetectType_Circle>,
                              public IQxNubraDeviceCallBack {
public:
    static bool CreateInstance(const SQxCreateDetectParam& param, IQxDevice* device, IQxDetect** out);

    // Sends a changed list first.
    int Detect() override;
    int QueryAlgo(IQxEyeAlgo**) override { return keErrorCode_NotSupported; }
    int ClearDetectParam() override;
    int AddDetectParam(const SQx3DCircleParam& p) override;
    int RemoveDetectParam(uint32_t index) override;
    int SetMaxReviation(int deviation) override;
    int UpdateDetectParam() override;
    int GetDetectParam(uint32_t index, SQx3DCircleParam& p) override;
    uint32_t GetDetectParamCount() override;
    int SetDetectOutputParam(double value, uint8_t flag) override;
    int GetDetectOutputParam(double& value, uint8_t& flag) override;
    int SetThirdDetectParam(const float* values3) override;
    int GetThirdDetectParam(float* values3) override;
    // IQxNubraDeviceCallBack: the board's answers, on the plug-in's thread.
    int OnCommandProc(uint32_t code, unsigned char* data, uint32_t length) override;

private:
    struct SQxOutputParam {
        double dValue = 0;
        uint32_t nFlag = 0;
        uint32_t nPad = 0;
    };
    static_assert(sizeof(SQxOutputParam) == 16, "the board's output parameter is 16 bytes");

    CQxDetectCircle() = default;
    ~CQxDetectCircle() override;
    bool _Init(const SQxCreateDetectParam& param, IQxDevice* device);
    int _Send(uint32_t code, const void* data, uint32_t length);
    void _Changed() { m_bChanged = true, ++m_nGeneration; }  // under m_listLock

    SQxOutputParam m_sOutput;
    std::mutex m_listLock;  // the list, its flag and generation, the third parameter
    std::vector<SQx3DCircleParam> m_vecParams;
    bool m_bChanged = false;
    uint64_t m_nGeneration = 0;  // counts the changes of the list
    float m_fThird[3] = {};
    int32_t m_nMaxDeviation = 5;
    bool m_bRegistered = false;  // the board holds our callback
};

bool QxCreateDetectCircle(const SQxCreateDetectParam& param, IQxDevice* device, IQxDetect** out);
