/*
 * Creates the tool for 3D model detection and forwards its settings to the control board. Creation
 * runs through _Init, which attaches the device and then switches the board's algorithm. The
 * setters look the board up on each call and answer keErrorCode_NotSupported when there is none.
 */
#include "detectors/QxDetectObject3D.h"

bool QxCreateDetect3DModelObject(const SQxCreateDetectParam& param, IQxDevice* device, IQxDetect** out) {
    return CQxDetect3DModelObject::CreateInstance(param, device, out);
}

bool CQxDetect3DModelObject::CreateInstance(const SQxCreateDetectParam& param, IQxDevice* device, IQxDetect** out) {
    return QxHandOut(new (std::nothrow) CQxDetect3DModelObject(), out,
                     [&](CQxDetect3DModelObject* t) { return t->_Init(param, device); });
}

bool CQxDetect3DModelObject::_Init(const SQxCreateDetectParam& param, IQxDevice* device) {
    if (!Attach(param, device, "Do not Support This Device")) return false;
    if (const int rc = Board()->SwitchAlgorithm(keDetectType_3DModelObject, nullptr, 0)) {
        QxLogUtils::PrintLog(1, "Switch 3D Model %d", rc);
        return false;
    }
    return true;
}

int CQxDetect3DModelObject::SetDetectDistance(int front, int back) {
    IQxNubraDevice* b = Board();
    if (!b) return keErrorCode_NotSupported;
    const int rc = b->SetDetectDistance(front, back);
    // Kept only after the board accepted it: if 100, 500 was taken and 100, 900 is then refused,
    // GetDetectDistance still reports 100 and 500.
    if (rc == 0) m_nDistance[0] = front, m_nDistance[1] = back;
    return rc;
}

int CQxDetect3DModelObject::GetDetectDistance(int& front, int& back) {
    front = m_nDistance[0];
    back = m_nDistance[1];
    return 0;
}

int CQxDetect3DModelObject::SetDetect3DObjectThres(double x, double y, double z) {
    IQxNubraDevice* b = Board();
    return b ? b->SetDetect3DObjectThres(x, y, z) : int(keErrorCode_NotSupported);
}

int CQxDetect3DModelObject::SetDetect3DObjectMinSide(int sides) {
    IQxNubraDevice* b = Board();
    return b ? b->SetDetect3DObjectMinSide(sides) : int(keErrorCode_NotSupported);
}

int CQxDetect3DModelObject::Set3DEntity(const SQxLv3DObjectDesc* desc, int count) {
    IQxNubraDevice* b = Board();
    if (!b) return keErrorCode_NotSupported;
    // Tested before the cast below, which would turn -1 into 4294967295. A count of 0 passes even
    // with a null desc and goes on to the board.
    if (count < 0 || (count > 0 && !desc)) return keErrorCode_InvalidParam;
    return b->Set3DEntity(desc, uint32_t(count));
}
