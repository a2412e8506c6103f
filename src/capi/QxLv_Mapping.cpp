// Laser lines mapped onto the sensor's colour image or left/right image, and
// 3D points from stereo pixel pairs.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "capi/QxLvCallFrame.h"
#include "core/QxApplication.h"
#include "kernel/QxImageAndPointCloudMapTool.h"
#include "kernel/QxMatrixUtils.h"
#include "kernel/QxPointCloudImage.h"

using namespace QxLvFrame;

namespace {
// Turns an image and a set of laser lines into a mapped image and a point list by driving a map
// tool created afresh for each call. The two mapping entry points differ in a small SMapCall
// record and share MapOnto, which checks the arguments, creates the tool, loads its calibration,
// hands over the image and the lines, runs Map and copies the results into C allocations. Those
// results belong to the caller and go back through the release function here. The stereo point
// function needs no tool: it reads the calibration matrix and fixed disparity once and computes
// each point directly.
constexpr int kNH = keErrorCode_NullHandle;

// The colour camera's calibration: the device's colour map when it holds one
// (colour 2D points on), else the intrinsics and RT stored on the sensor.
int SetCamera(IQxDevice* device, IQxImageAndPointCloudMapTool* tool) {
    // The cast doubles as a capability test: a device of another kind gives null and ends in
    // keErrorCode_NotSupported, as does a sensor that yields no colour camera.
    auto* sensor = dynamic_cast<IQxLumotrixDevice*>(device);
    CQxRef<IQxRGBCamera> camera;
    if (!sensor || !sensor->QueryRGBCamera(camera.put()) || !camera) return keErrorCode_NotSupported;
    float k[9] = {}, rt[16] = {};
    SQxVideoResolution res{};
    SQxLv2DPointShortU* map = nullptr;
    if (sensor->GetRGBCalibParam(k, rt, &res, &map) == 0) {
        // Picks four of the nine values: read row by row as a 3x3 camera matrix, positions 0, 2, 4
        // and 5 hold fx, cx, fy and cy. The fallback below fills its four values directly, so both
        // ways give the tool the same layout.
        const float in[4] = {k[0], k[2], k[4], k[5]};
        const int rc = tool->SetCamera(in, rt, res.nWidth, res.nHeight, map);
        // The map is released after the tool has taken its parameters, whatever code SetCamera
        // gave, so rc is held until then.
        sensor->ReleaseRGBMapData(&map);
        return rc;
    }
    // The failed query may still have written map, so it is released on this path too before the
    // stored calibration is tried.
    sensor->ReleaseRGBMapData(&map);
    CQxRef<IQxDeviceCalibDataOpera> calib;
    if (!sensor->QueryCalibDataOpera(calib.put()) || !calib) return keErrorCode_NotSupported;
    float in[4] = {};
    int rc = calib->GetRGBCalibCamInfo(in);
    if (rc == 0) rc = calib->GetRGBCalibRTMatrixData(rt);
    // The stored calibration comes without a resolution or a map, hence the zeros and the null
    // pointer.
    return rc != 0 ? rc : tool->SetCamera(in, rt, 0, 0, nullptr);
}

// Loads the stereo calibration through the public getters, so it needs the handle and not the
// device object. The tool is left untouched when either getter fails.
int SetStereo(void* handle, IQxImageAndPointCloudMapTool* tool) {
    double q[16] = {};
    int fixed = 0;
    int rc = QxLv_GetImageCalibMatrix(handle, q);
    if (rc == 0) rc = QxLv_GetFixDisparity(handle, &fixed);
    return rc != 0 ? rc : tool->SetStereo(q, fixed);
}

// The input image as a surface with rows padded to 4 bytes; a stated size
// larger than the surface is cut to it.
int ImageSurface(IQxRandomMemBlockPool* pool, const SQxLvImageData* image, IQxSurface** out) {
    const uint64_t bpp = QxImageBytesPerPixel(image->eImageType);
    // Rounds the row's bits up to whole 32-bit words, then turns words into bytes. A row of 5
    // pixels at 3 bytes is 120 bits: (120 + 31) >> 5 is 4 words, so the pitch is 16 bytes instead
    // of 15.
    const uint64_t pitch = ((uint64_t(image->nWidth) * bpp * 8 + 31) >> 5) << 2;
    CQxRef<IQxMemBlock> block;
    SQxLockMemory mem;
    if (!pool->QueryBlock(uint32_t(pitch * image->nHeight), block.put()) || !block || !block->LockMemory(mem))
        return keErrorCode_NoMemory;
    // Clearing first gives defined pixels to the part of the surface that a shorter input does not
    // reach.
    std::memset(mem.data, 0, mem.size);
    const size_t n = std::min<size_t>(image->nSize, mem.size);
    // The bytes are copied in one run, not row by row, so the input's rows must already have the
    // padded pitch computed above. Data may be null here only with a size of 0, which MapOnto
    // checks beforehand.
    if (n > 0) std::memcpy(mem.data, image->pData, n);
    block->UnLockMemory();
    return QxCreateCustomSurface(block.get(), nullptr, image->nWidth, image->nHeight, image->eImageType,
                                 uint32_t(pitch), out)
               ? 0
               : keErrorCode_NoMemory;
}

// A new image record (C allocator) with a copy of the surface's pixels.
SQxLvImageData* CopyImage(const char* name, IQxSurface* surface, const SQxLv2DPoint& origin) {
    // Zeroed memory means that a failed lock or pixel allocation below still returns a record with
    // its dimensions, a null pData and an nSize of 0.
    auto* rec = static_cast<SQxLvImageData*>(std::calloc(1, sizeof(SQxLvImageData)));
    if (!rec) return nullptr;
    SQxSurfaceDesc d;
    surface->GetDesc(d);
    rec->nOriginX = uint32_t(origin.x);
    rec->nOriginY = uint32_t(origin.y);
    rec->nWidth = d.nWidth;
    rec->nHeight = d.nHeight;
    rec->eImageType = d.eImageType;
    rec->nBitsPerChannel = d.nBitsPerChannel;
    rec->nChannels = d.nChannels;
    SQxLockMemory m;
    if (surface->LockSurface(m)) {
        QxLogUtils::PrintLog(3,
                             "%s: sSurfaceLock: nFrameWidth: %d, nFrameHeight: %d, eSurfaceFormat: %d, nDataSize: %d",
                             name, int(d.nWidth), int(d.nHeight), int(d.eImageType), int(m.size));
        // Counts whole rows of the surface's pitch, so any row padding is copied along; a reader
        // must not assume rows of exactly width times pixel size.
        const size_t n = std::min<size_t>(size_t(d.nPitch) * d.nHeight, m.size);
        rec->pData = n > 0 ? static_cast<uint8_t*>(std::malloc(n)) : nullptr;
        if (rec->pData) {
            std::memcpy(rec->pData, m.data, n);
            // The size is set only once the pixels are there, so a non-zero nSize implies a valid
            // pData.
            rec->nSize = uint32_t(n);
        }
        surface->UnLockSurface();
    }
    return rec;
}

// What distinguishes one mapping entry point from the other: the name and message used in logs,
// the choice of tool, and the sensor index, which is read only when stereo is set.
struct SMapCall {
    const char* name;
    const char* createFailed;
    bool stereo;
    uint8_t sensor;
};

int MapOnto(const SMapCall& c, void* handle, const SQxLvImageData* image, EQxResultDataType type, int nLines,
            const SQxLaserLineData* lines, uint8_t clip, SQxLvImageData** outImage, uint32_t* outCount,
            void** outPoints) {
    // Tested ahead of the shared checks because the next statements already write through the
    // three output pointers. From there on, an early return leaves null results and a count of 0.
    if (!handle || !image || !lines || !outImage || !outCount || !outPoints) return kNH;
    *outImage = nullptr;
    *outCount = 0;
    *outPoints = nullptr;
    const int64_t bpp = QxImageBytesPerPixel(image->eImageType);
    // These limits protect the later steps: a known pixel size and bounded sides for the surface
    // arithmetic, and a non-negative line count for the cast to unsigned. A stereo call accepts
    // sensor 0 or 1; an empty image with null data and size 0 passes.
    const SQxChecks checks = {
        {QxPointCloudImage::ElementSize(type) == 0, keErrorCode_BadDataType},
        {nLines < 0 || (c.stereo && c.sensor > 1), keErrorCode_InvalidParam},
        {image->nWidth == 0 || image->nHeight == 0 || image->nWidth > QxPointCloudImage::kMaxSide ||
             image->nHeight > QxPointCloudImage::kMaxSide || bpp == 0 || (!image->pData && image->nSize > 0),
         keErrorCode_InvalidParam},
    };
    return Call<Device<IQxDevice>>(
        {c.name, kNH, keErrorCode_DeviceNotFound}, handle, checks,
        [&](IQxDevice* device) {
            CQxApplication* app = QxSDKAppHelper::GetApp();
            CQxRef<IQxRandomMemBlockPool> memPool;
            CQxRef<IQxSurfacePool> surfacePool;
            if (!app->QueryMemoryPool(memPool.put()) || !memPool || !app->QuerySurfacePool(surfacePool.put()) ||
                !surfacePool)
                return int(keErrorCode_NoMemory);
            CQxRef<IQxImageAndPointCloudMapTool> tool;
            // Both factories fill the same interface, so everything after this choice is common
            // except the calibration and SetSensor.
            const bool made = c.stereo
                                  ? QxCreateLRImageAndPointCloudMapTool(memPool.get(), surfacePool.get(), tool.put())
                                  : QxCreateRGBImageAndPointCloudMapTool(memPool.get(), surfacePool.get(), tool.put());
            if (!made || !tool) {
                QxLogUtils::PrintLog(1, "%s", c.createFailed);
                return int(keErrorCode_CreateToolFailed);
            }
            int rc = c.stereo ? SetStereo(handle, tool.get()) : SetCamera(device, tool.get());
            if (rc != 0) return rc;
            {
                // The inner scope drops this function's reference to the input surface before the
                // mapping runs.
                CQxRef<IQxSurface> input;
                rc = ImageSurface(memPool.get(), image, input.put());
                if (rc != 0) return rc;
                rc = tool->SetImage(input.get(), int(type));
                // The sensor is chosen only after the image was accepted, and never for the colour
                // tool.
                if (rc == 0 && c.stereo) rc = tool->SetSensor(c.sensor);
                if (rc != 0) return rc;
            }
            tool->SetLaserLines(uint32_t(nLines), lines);
            rc = tool->Map();
            if (rc != 0) return rc;
            CQxRef<IQxSurface> mapped;
            CQxRef<IQxMemBlock> block;
            SQxLv2DPoint origin{0, 0};
            uint32_t count = 0;
            // The tool gives its results as a surface and a memory block of its own types; both
            // are copied below because the caller frees C allocations.
            rc = tool->GetMappedResult(clip != 0, mapped.put(), origin, block.put(), count);
            if (rc != 0) return rc;
            // No mapped surface is not an error: the output stays null and the call can still
            // return 0, so callers must test the pointer.
            if (mapped) *outImage = CopyImage(c.name, mapped.get(), origin);
            SQxLockMemory m;
            if (block && count > 0 && block->LockMemory(m)) {
                *outPoints = std::malloc(m.size);
                if (*outPoints) {
                    // Copies the block's whole locked size. The count is set together with the
                    // list, so a non-zero count comes with a valid pointer.
                    std::memcpy(*outPoints, m.data, m.size);
                    *outCount = count;
                } else {
                    QxLogUtils::PrintLog(1, "%s: malloc pOutPointList Failed!", c.name);
                }
                block->UnLockMemory();
            }
            return 0;
        },
        image, int(type), nLines, lines, clip);
}
}  // namespace

QXLV_API int QxLv_GetMappedRGBImageAndPointCloud(QxLvDeviceHandle handle, const SQxLvImageData* image,
                                                 EQxResultDataType type, int nLines, const SQxLaserLineData* lines,
                                                 uint8_t clip, SQxLvImageData** outImage, uint32_t* outCount,
                                                 void** outPoints) {
    return MapOnto(
        {__func__, "QxLv_GetMappedRGBImageAndPointCloud: CreateRGBImageAndPointCloudMapTool Failed!", false, 0}, handle,
        image, type, nLines, lines, clip, outImage, outCount, outPoints);
}

// Same path as the colour variant but with the stereo calibration, so no colour camera is needed.
// The sensor index selects which image of the pair the lines are mapped onto.
QXLV_API int QxLv_GetMappedLRImageAndPointCloud(QxLvDeviceHandle handle, uint8_t sensor, const SQxLvImageData* image,
                                                EQxResultDataType type, int nLines, const SQxLaserLineData* lines,
                                                uint8_t clip, SQxLvImageData** outImage, uint32_t* outCount,
                                                void** outPoints) {
    return MapOnto(
        {__func__, "QxLv_GetMappedLRImageAndPointCloud: QxCreateLRImageAndPointCloudMapTool Failed!", true, sensor},
        handle, image, type, nLines, lines, clip, outImage, outCount, outPoints);
}

// Either argument may be null to keep that part: the snapshot code passes null points to discard
// just the image.
QXLV_API int QxLv_ReleaseImageAndPointCloudMappedResult(SQxLvImageData** image, void** points) {
    // The same C allocations as a snapshot's result.
    return App(
        {__func__}, {}, [&] { return QxLv_ReleasePointCloudSnapShortResult(image, points); }, image, points);
}

// Both arrays must hold count entries, and out[i] belongs to pairs[i]. A count of zero or less
// skips the loop and returns 0.
QXLV_API int QxLv_Cal3DPointsFromStereo2DPoints(QxLvDeviceHandle handle, int count, const SQxLv2DLRPoint* pairs,
                                                SQxLv3DPoint* out) {
    return Call<Device<IQxEyeDevice>>(
        {__func__, kNH, kNH, kNH}, handle, {{!pairs || !out, kNH}},
        [&](IQxEyeDevice*) {
            double q[16] = {};
            int fixed = 0;
            // Calibration is read once before the loop, so all points of a call share it, and a
            // failure leaves out unwritten.
            int rc = QxLv_GetImageCalibMatrix(handle, q);
            if (rc == 0) rc = QxLv_GetFixDisparity(handle, &fixed);
            if (rc != 0) return rc;
            for (int i = 0; i < count; ++i)
                out[i] = QxMatrixUtils::Calc3DFrom2D(q, pairs[i].left, pairs[i].right, fixed);
            return 0;
        },
        count, pairs, out);
}
