// The control board's shape tools (lines, rectangles, triangles), its object
// tools (workpiece slots, cow nipples, red dates, asparagus) and their
// results, as the rest of the library sees them. Declaration order is
// virtual-table order: never reorder.
#pragma once
#include <vector>

#include "QxLvDetect.h"
#include "detect/QxDetectInterfaces.h"

// A tool that asks a board for shapes in a distance window.
class IQxDetectShape : public IQxDetect {
public:
    virtual int SetDetectDistance(int minDistance, int maxDistance) = 0;
    virtual void GetDetectDistance(int& minDistance, int& maxDistance) = 0;
    virtual void SetCheckShapeCount(int count) = 0;
    virtual int GetCheckShapeCount() = 0;
};

class IQxDetectLine : public IQxDetectShape {};

class IQxDetectRect : public IQxDetectShape {
public:
    virtual int SetDetectRectParam(const std::vector<SQxLvSizeD>& sizes) = 0;
    virtual void GetDetectRectParam(std::vector<SQxLvSizeD>& sizes) = 0;
};

class IQxDetectTriangle : public IQxDetectShape {
public:
    virtual int SetDetectTriangleParam(const std::vector<SQxLvTriangleInfo>& triangles) = 0;
    virtual void GetDetectTriangleParam(std::vector<SQxLvTriangleInfo>& triangles) = 0;
};

// The board's object tools (detection types 7 to 10).
class IQxDetectWorkPieceSlot : public IQxDetectShape {
public:
    virtual void SetCatchDirect(uint8_t direction) = 0;
    virtual uint8_t GetCatchDirect() = 0;
    virtual void SendWorkpieceStandardFile(const char* path) = 0;
    virtual void SendMachineDataFile(const char* path) = 0;
};

class IQxDetectCowNipple : public IQxDetect {
public:
    virtual int SetDetectCowNippleParam(int first, int second) = 0;
    virtual int GetDetectCowNippleParam(int& first, int& second) = 0;
};

class IQxDetectRedDates : public IQxDetect {
public:
    virtual int SetTargetWidth(double width) = 0;
};

class IQxDetectAsparagus : public IQxDetect {
public:
    virtual int SetTargetWidth(double width) = 0;
};

// The shapes of one board answer: equal numbers of 3D and 2D records.
template <class R3, class R2, uint32_t kType>
class IQxDetectShapeResult : public IQxDetectResult {
public:
    using Result3D = R3;
    using Result2D = R2;
    static constexpr uint32_t kDetectType = kType;
    uint32_t GetType() override { return kType; }
    virtual const R3* Get3DResult(int& count) = 0;
    virtual const R2* Get2DResult(int& count) = 0;
};

class IQxDetectLineResult : public IQxDetectShapeResult<SQxLv3DLineResult, SQxLv2DLineResult, keDetectType_Line> {};
class IQxDetectRectResult : public IQxDetectShapeResult<SQxLv3DRectResult, SQxLv2DRectResult, keDetectType_Rect> {};
class IQxDetectTriangleResult
    : public IQxDetectShapeResult<SQxLv3DTriangleResult, SQxLv2DTriangleResult, keDetectType_Triangle> {};

// The board's object results (detection types 7 to 10).
class IQxDetectWorkPieceSlotResult : public IQxDetectResult {
public:
    uint32_t GetType() override { return keDetectType_WorkpieceSlot; }
    virtual const SQxLv3DLineResult* Get3DLineResult(int& count) = 0;
    virtual const SQxLv2DLineResult* Get2DLineResult(int& count) = 0;
    virtual const SQxLv3DPosition* Get3DConnerPointResult(int& count) = 0;
    virtual const SQxLv2DPosition* Get2DConnerPointResult(int& count) = 0;
};
class IQxDetectCowNippleResult : public IQxDetectResult {
public:
    uint32_t GetType() override { return keDetectType_CowNipple; }
    virtual const SQxLv3DPosition* Get3DResult(int& count) = 0;
    virtual const SQxLv2DPosition* Get2DResult(int& count) = 0;
};
class IQxDetectRedResult : public IQxDetectResult {
public:
    uint32_t GetType() override { return keDetectType_RedDates; }
    virtual double GetRedDatesAcreage() = 0;
    virtual void GetRedDateSize(double& a, double& b, double& c) = 0;
    virtual void GetRedDateObjBox(SQxLvROIRect& box) = 0;
};
class IQxDetectAsparagusResult : public IQxDetectResult {
public:
    uint32_t GetType() override { return keDetectType_Asparagus; }
    virtual void GetObjectPos(int& first, int& second) = 0;
    virtual double GetObjectLength() = 0;
};
