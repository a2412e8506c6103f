// The result interfaces of the application detectors and the logistics
// addition data, as far as the result sink reads them. They stand here until
// the detectors' and the blocks' own headers provide them; the sink finds a
// result's interface with a checked downcast.
#pragma once
#include <cstdint>
#include <vector>

#include "QxLvDetect.h"
#include "detect/QxDetectInterfaces.h"
#include "device/QxLogisticsDataBlocks.h"       // the logistics addition data
#include "detectors/QxDetectAggregateResult.h"  // aggregate detector
#include "detectors/QxDetectColorMarkResult.h"  // colour-mark detector
#include "detectors/QxDetectDivRebarResult.h"   // divided-rebar detector
#include "detectors/QxDetectGrainsResult.h"     // grain detector

class IQxDetectCircleResult : public IQxDetectResult {
public:
    virtual int GetCircleResultCnt() = 0;
    virtual SQxLv3DCircleObjectResult* GetCircle3DResult(int& count) = 0;
    virtual SQxLv2DCircleObjectResult* GetCircle2DResult(int& count) = 0;
};

// One face of a 3D object: indices into its point array.
using SQx3DObjectPanelInfo = std::vector<uint32_t>;

struct SQx3DObjectInfo {
    SQxLv3DPoint sGrabPoint{};
    std::vector<SQxLv3DPoint> vecPoints;
    std::vector<SQxLv3DObjectLine> vecLines;
    std::vector<SQx3DObjectPanelInfo> vecPanels;
};

struct SQx3DObject2DInfo {
    SQxLv2DPoint sLeftGrabPoint{};
    SQxLv2DPoint sRightGrabPoint{};
    std::vector<SQxLv2DPoint> vecLeftPoints;
    std::vector<SQxLv2DPoint> vecRightPoints;
    std::vector<SQxLv3DObjectLine> vecLines;
    std::vector<SQx3DObjectPanelInfo> vecPanels;
};

class IQxDetect3DObjectResult : public IQxDetectResult {
public:
    virtual int Get3DObjectResultCnt() = 0;
    virtual const SQx3DObjectInfo* Get3DObjectResult(int index) = 0;
    virtual const SQx3DObject2DInfo* Get2DObjectResult(int index) = 0;
    // 3D-object results: the type of object index (-1 outside), the record
    // whose first 24 bytes are its grab point, and the line results.
    virtual int Get3DObjectType(int /*index*/) { return -1; }
    virtual const SQx3DObjectInfo* Get3DObjectGrabPoint(int index) { return Get3DObjectResult(index); }
    virtual const SQxLv3DLineResult* Get3DLineResult(int& count) { return count = 0, nullptr; }
    virtual const SQxLv2DLineResult* Get2DLineResult(int& count) { return count = 0, nullptr; }
};
