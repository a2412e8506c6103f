// The 3D model object tool (detection type 11): finds objects that match a
// 3D model entity in the view of a control board. The board detects; the
// tool switches the board to it and passes the distance range, thresholds,
// minimum side count and model entities as board operations.
#pragma once
#include <cstdint>

#include "detectors/QxBoardDetectBase.h"

class IQxDetect3DObject : public IQxDetect {
public:
    // The range the board looks in (the board's units); kept once the board took it.
    virtual int SetDetectDistance(int front, int back) = 0;
    virtual int GetDetectDistance(int& front, int& back) = 0;
    virtual int SetDetect3DObjectThres(double x, double y, double z) = 0;
    virtual int SetDetect3DObjectMinSide(int sides) = 0;
    virtual int Set3DEntity(const SQxLv3DObjectDesc* desc, int count) = 0;
};

class CQxDetect3DModelObject final : public CQxBoardDetectBase<IQxDetect3DObject, keDetectType_3DModelObject> {
public:
    static bool CreateInstance(const SQxCreateDetectParam& param, IQxDevice* device, IQxDetect** out);

    int Detect() override { return Request(); }
    int QueryAlgo(IQxEyeAlgo**) override { return keErrorCode_NoAlgo; }
    // The board's statuses are returned unchanged; keErrorCode_NotSupported
    // on another device.
    int SetDetectDistance(int front, int back) override;
    int GetDetectDistance(int& front, int& back) override;
    int SetDetect3DObjectThres(double x, double y, double z) override;
    int SetDetect3DObjectMinSide(int sides) override;
    // keErrorCode_InvalidParam for a negative count or null entities with a count.
    int Set3DEntity(const SQxLv3DObjectDesc* desc, int count) override;

private:
    CQxDetect3DModelObject() = default;
    ~CQxDetect3DModelObject() override { Detach(); }
    bool _Init(const SQxCreateDetectParam& param, IQxDevice* device);

    int32_t m_nDistance[2] = {0, 0};
};

bool QxCreateDetect3DModelObject(const SQxCreateDetectParam& param, IQxDevice* device, IQxDetect** out);
