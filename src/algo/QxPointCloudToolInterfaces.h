// The point-cloud tools that the C interface hands out behind handles: the
// depth after-process tool, the cloud-point image generator and the RGB
// cloud-point tool, with their factories. All three take laser lines as
// SQxLaserLineData records of one output layout and arrange their points in
// a grid: one row per line, one column per position along the line (see
// CQxLineColumns).
#pragma once
#include <cstdint>
#include <vector>

#include "QxLvDetect.h"
#include "detect/QxDetectInterfaces.h"
#include "device/QxDeviceInterfaces.h"
#include "kernel/QxMemBlock.h"
#include "kernel/QxPointLayouts.h"
#include "kernel/QxSurface.h"

// Largest number of points read from one pushed line, and of grid pixels a
// tool keeps.
constexpr uint64_t kQxMaxLinePoints = 65536;
constexpr uint64_t kQxMaxGridPixels = uint64_t(1) << 24;
constexpr uint32_t kQxMaxGridSide = 16384;

// Columns of the points of a line: the left-image row of the point's 2D
// position (its index when the line has no 2D positions), scaled from the
// sensor's rows to the grid's width.
class CQxLineColumns {
public:
    CQxLineColumns(uint32_t width, uint32_t sensorRows) : m_width(width), m_rows(sensorRows ? sensorRows : width) {}
    uint32_t Width() const { return m_width; }
    // The column of position pos, or -1 outside the grid.
    int64_t Column(int64_t pos) const {
        if (pos < 0 || m_rows == 0) return -1;
        const int64_t col = pos * int64_t(m_width) / int64_t(m_rows);
        return col < int64_t(m_width) ? col : -1;
    }
    // Calls fn(k, point) for every point k of line (layout type). False for a
    // layout outside 0..6, a null line or a line of more than
    // kQxMaxLinePoints points (fn not called).
    template <class Fn>
    static bool Points(const SQxLaserLineData* line, uint32_t type, Fn&& fn) {
        if (!line || QxPointLayouts::ElementBytes(int(type)) == 0 || line->nPointCount > kQxMaxLinePoints) return false;
        if (!line->p3DPoints) return line->nPointCount == 0;
        for (uint64_t k = 0; k < line->nPointCount; ++k) {
            SQxLv3DPoint p{};
            QxPointLayouts::PointAt(int(type), line->p3DPoints, k, p);
            fn(k, p);
        }
        return true;
    }
    // Calls fn(column, point) for every point of line that falls inside the
    // grid; the refusals of Points.
    template <class Fn>
    bool Visit(const SQxLaserLineData* line, uint32_t type, Fn&& fn) const {
        return Points(line, type, [&](uint64_t k, const SQxLv3DPoint& p) {
            int64_t pos = int64_t(k);
            if (line->p2DPoints)
                pos = type == keResultDataType_Position ? static_cast<const SQxLv2DPosition*>(line->p2DPoints)[k].left.y
                                                        : static_cast<const SQxLv2DLRPoint*>(line->p2DPoints)[k].left.y;
            const int64_t col = Column(pos);
            if (col >= 0) fn(uint32_t(col), p);
        });
    }

private:
    uint32_t m_width;
    uint32_t m_rows;
};

// ---- depth after-process tool ----

class IQxPointCloudDepthAPCallBack : public IQxUnknown {
public:
    // image and map are valid during the call only.
    virtual void OnOutputDepthImage(SQxLvImageData* image, SQx3DPointMapTable* map) = 0;
};

// Turns lines into depth images of width x image-height pixels (see
// SQxPointCloudDepthAPParam for the grey values) and hands each full image
// to the installed callback, on the thread whose line filled it; no lock is
// held during the call, so the callback may call the tool.
class IQxPointCloudDepthAftertProcess : public IQxUnknown {
public:
    virtual int AttachDevice(IQxDevice* device) = 0;  // holds a reference
    virtual int AttachDetectTool(IQxDetect* tool) = 0;
    virtual void Detach() = 0;
    virtual bool QueryAttachedDevice(IQxDevice** out) = 0;
    virtual bool QueryAttachedDetect(IQxDetect** out) = 0;
    // data: an SQxLaserLineData of layout type.
    virtual int SetBaseLine(const void* data, uint32_t type) = 0;
    virtual int SetParam(const SQxPointCloudDepthAPParam& param) = 0;
    virtual void GetParam(SQxPointCloudDepthAPParam& param) = 0;
    virtual uint32_t GetImageHeight() = 0;
    virtual void EnableBaseLineMode(bool on) = 0;
    virtual bool IsEnableBaseLineMode() = 0;
    virtual int SetImageWidth(uint32_t width) = 0;
    // The smallest line step the tool works with.
    virtual double GetMinLineStep() = 0;
    virtual void SetCallBack(IQxPointCloudDepthAPCallBack* callback) = 0;  // holds a reference; null removes
    virtual bool QueryCallBack(IQxPointCloudDepthAPCallBack** out) = 0;
    virtual int Begin(uint32_t type, uint32_t bits, uint32_t flags) = 0;
    virtual int Process(const void* data) = 0;
    virtual int End() = 0;
};

// Images are made in blocks of pool (plain blocks without one).
bool QxCreatePointCloudDepthAP(IQxRandomMemBlockPool* pool, IQxPointCloudDepthAftertProcess** out);

// The collecting part of the image generator and the RGB cloud-point tool:
// a begin with the lines' layout, the lines one by one, an end.
class IQxPushPointTool : public IQxUnknown {
public:
    virtual int BeginPushPoint(uint32_t type) = 0;
    virtual int PushPoint(const void* data) = 0;  // data: an SQxLaserLineData
    virtual int EndPushPoint() = 0;
};

// ---- cloud-point image generator ----

class IQxCloudPointImageGenerator : public IQxPushPointTool {
public:
    // The rendered image (one reference), false before one was rendered.
    virtual bool QueryImage(IQxSurface** out) = 0;
    virtual int SaveDepthMap(const char* path) = 0;
    virtual int Find3DPointFrom2DPos(uint32_t x, uint32_t y, SQxLv3DPoint& out) = 0;
};

// The grid's width is the device's image height; false when the device
// reports none.
bool QxCreateCloudPointImageGenerator(IQxSurfacePool* surfaces, IQxDevice* device, IQxCloudPointImageGenerator** out);

// ---- RGB cloud-point tool ----

class IQxRGBCloudPointTool : public IQxPushPointTool {
public:
    virtual int Find3DPointFrom2DPos(const SQxLv2DPoint& pos, SQxLv3DPoint& out) = 0;
    virtual int Find2DPosFrom3DPoint(const SQxLv3DPoint& point, SQxLv2DPoint& out) = 0;
};

// Projects through the sensor's colour calibration (its CalcColor2DFrom3D)
// into a colour image of resolution res.
bool QxCreateRGBCloudPointTool(IQxLumotrixDevice* device, const SQxVideoResolution& res, IQxRGBCloudPointTool** out);
