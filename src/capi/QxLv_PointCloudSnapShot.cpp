// One complete scan of the handle's laser tool, handed out at once: the
// points of every cached line in one flat array and the sensor's colour
// image clipped to the scanned area.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "capi/QxLvFrameHelpers.h"
#include "kernel/QxClock.h"
#include "kernel/QxGlobalSetting.h"
#include "kernel/QxPointCloudImage.h"

using namespace QxLvFrame;

namespace {
// Runs a whole laser scan as one blocking call and returns its lines as a flat point array, with
// an image if the colour camera is enabled. The entry point makes sure the point cloud cache is
// on, and Scan starts detection, polls until it ends and reads the cached lines. From there the
// data is either clipped and flattened, or mapped onto an image through the mapping functions.
// Results are C allocations owned by the caller, and on failure whatever was already made is
// released, so callers get all or nothing.
constexpr const char* kName = "QxLv_PointCloudSnapShort";
// The largest signed 32-bit value, since the point count is handed out as an int.
constexpr uint64_t kMaxPoints = 0x7FFFFFFF;

// Starting detection takes a line callback, but the snapshot reads its lines from the cache
// afterwards, so this one ignores them.
int NoLineCallback(EQxResultDataType, SQxLaserLineData*, void*) { return 0; }

// The edges are stored as left, right, top, bottom, which matters for the brace initialisers
// below. ClipImage takes right minus left as the width and bottom minus top as the height.
struct SRect {
    int32_t left, right, top, bottom;
};

// Pixel of a point's left image position: layout 0 has 20-byte records with
// the index first, the others 16-byte left/right records.
template <class T>
void Widen(const T& p, int32_t& x, int32_t& y) {
    x = p.left.x;
    y = p.left.y;
}

int BoundingRect(EQxResultDataType type, uint32_t nLines, const SQxLaserLineData* lines, SRect& r) {
    r = {0, 0, 0, 0};
    // Checked first because the loop treats each type other than Position as left/right records;
    // an unknown type would be read with the wrong record size.
    if (QxPointCloudImage::ElementSize(type) == 0) {
        QxLogUtils::PrintLog(1, "_get2DImageRectFromPointCloud: Invalid DataType: %d", int(type));
        return keErrorCode_BadDataType;
    }
    // The minimums start high and the maximums at 0, so the first usable pixel replaces the start
    // values. Pixels (12, 40) and (300, 8) give left 12, right 300, top 8, bottom 40.
    int32_t minX = 9999, maxX = 0, minY = 9999, maxY = 0;
    for (uint32_t i = 0; i < nLines; ++i) {
        if (!lines[i].p2DPoints) continue;
        for (uint32_t k = 0; k < lines[i].nPointCount; ++k) {
            int32_t x = 0, y = 0;
            if (type == keResultDataType_Position)
                Widen(static_cast<const SQxLv2DPosition*>(lines[i].p2DPoints)[k], x, y);
            else
                Widen(static_cast<const SQxLv2DLRPoint*>(lines[i].p2DPoints)[k], x, y);
            // A negative coordinate drops the whole point, so neither of its values affects the
            // rectangle.
            if (x < 0 || y < 0) continue;
            minX = std::min(minX, x), maxX = std::max(maxX, x);
            minY = std::min(minY, y), maxY = std::max(maxY, y);
        }
    }
    // Without a usable pixel the minimums still hold 9999 and become 0, which gives an all-zero
    // rectangle and later an image of 0 x 0 pixels instead of an error.
    r = {minX == 9999 ? 0 : minX, maxX, minY == 9999 ? 0 : minY, maxY};
    return 0;
}

// Bytes of one pixel of a handed-out image: by its type, else its channels
// of nBitsPerChannel bits (a 16-bit grey pixel is one channel of 2 bytes).
int64_t PixelBytes(const SQxLvImageData* im) {
    if (const uint32_t n = QxImageBytesPerPixel(im->eImageType)) return n;
    // Bits are rounded up to whole bytes for each channel: 3 channels of 10 bits take 3 * ((10 +
    // 7) / 8) = 6 bytes.
    return int64_t(im->nChannels) * ((int64_t(im->nBitsPerChannel) + 7) / 8);
}

// A new image of the source's pixels inside r, clamped to the source.
int ClipImage(const SQxLvImageData* src, SRect r, SQxLvImageData** out) {
    *out = nullptr;
    if (!src) return keErrorCode_NullBuffer;
    const int64_t sw = src->nWidth, sh = src->nHeight, bpp = PixelBytes(src);
    const int64_t left = std::clamp<int64_t>(r.left, 0, sw), top = std::clamp<int64_t>(r.top, 0, sh);
    // The lower bounds are the clamped left and top, so a reversed rectangle collapses to zero
    // size and never gives a negative one.
    const int64_t right = std::clamp<int64_t>(r.right, left, sw), bottom = std::clamp<int64_t>(r.bottom, top, sh);
    // The width is cut down to a multiple of 4 pixels, so rows without padding still end on a
    // 4-byte boundary for any pixel size. Left 10 and right 25 give 15, cut to 12.
    int64_t w = (right - left) / 4 * 4, h = bottom - top;
    // Rows the source's buffer does not hold are not read.
    const int64_t rowBytes = sw * bpp;
    // With 1920 bytes a row and 192000 bytes in the buffer, 100 rows exist; a top of 30 then
    // limits the height to 70. The inner max keeps the limit at 0 when top lies beyond the last
    // full row.
    if (rowBytes > 0) h = std::min<int64_t>(h, std::max<int64_t>(int64_t(src->nSize) / rowBytes - top, 0));
    // A source without pixels still yields an image record, but an empty one.
    if (!src->pData) w = h = 0;
    auto* img = static_cast<SQxLvImageData*>(std::calloc(1, sizeof(SQxLvImageData)));
    if (!img) {
        QxLogUtils::PrintLog(1, "_getClipImageFromSourceImage: malloc SQxLvImageData Failed");
        return keErrorCode_AllocFailed;
    }
    // The clamped corner is recorded so that a pixel of the clip can be placed in the full image
    // again.
    img->nOriginX = uint32_t(left);
    img->nOriginY = uint32_t(top);
    img->nWidth = uint32_t(w);
    img->nHeight = uint32_t(h);
    img->eImageType = src->eImageType;
    img->nBitsPerChannel = src->nBitsPerChannel;
    img->nChannels = src->nChannels;
    const size_t size = size_t(w * bpp * h);
    if (size > 0) {
        // Stays null for an empty clip, which counts as success; readers must go by nSize.
        img->pData = static_cast<uint8_t*>(std::calloc(size, 1));
        if (!img->pData) {
            // The record has not been handed out yet, so it is freed here or it would leak.
            std::free(img);
            QxLogUtils::PrintLog(1, "_getClipImageFromSourceImage: malloc pClipImage->pBuffer Failed");
            return keErrorCode_AllocFailed;
        }
        // Copied row by row because the strides differ: a source row spans its full width, a clip
        // row just w pixels. Source rows are taken to follow each other without padding.
        for (int64_t row = 0; row < h; ++row)
            std::memcpy(img->pData + row * w * bpp, src->pData + (top + row) * rowBytes + left * bpp, size_t(w * bpp));
    }
    img->nSize = uint32_t(size);
    *out = img;
    return 0;
}

// Joins the lines' points in line order; the boundaries between lines are lost. Lines of 3 and 5
// points give 8 records, the second line starting at index 3.
int Flatten(EQxResultDataType type, uint32_t nLines, const SQxLaserLineData* lines, int* count, void** points) {
    *count = 0;
    *points = nullptr;
    const size_t es = QxPointCloudImage::ElementSize(type);
    if (es == 0) return keErrorCode_BadDataType;
    // Summed in 64 bits so that many 32-bit counts cannot wrap around before the limit is tested.
    uint64_t total = 0;
    for (uint32_t i = 0; i < nLines; ++i)
        if (lines[i].p3DPoints) total += lines[i].nPointCount;
    if (total > kMaxPoints) {
        QxLogUtils::PrintLog(1, "_getPointListFormLaserLineList: malloc pPointList Failed");
        return keErrorCode_AllocFailed;
    }
    // A scan without points is a success with a null list and a count of 0.
    if (total == 0) return 0;
    auto* dst = static_cast<uint8_t*>(std::calloc(size_t(total), es));
    if (!dst) {
        QxLogUtils::PrintLog(1, "_getPointListFormLaserLineList: malloc pPointList Failed");
        return keErrorCode_AllocFailed;
    }
    size_t at = 0;
    for (uint32_t i = 0; i < nLines; ++i) {
        // Skips the lines that added nothing to the total, so the copies fill the allocation
        // exactly.
        if (!lines[i].p3DPoints || lines[i].nPointCount == 0) continue;
        std::memcpy(dst + at * es, lines[i].p3DPoints, size_t(lines[i].nPointCount) * es);
        at += lines[i].nPointCount;
    }
    *points = dst;
    *count = int(total);
    return 0;
}

// ---- mapping onto an image (own block of the mapping family)
// The lines mapped onto the colour image: the mapped image and points.
int MapOntoColourImage(void* handle, const SQxLvImageData* colour, EQxResultDataType type, uint32_t nLines,
                       const SQxLaserLineData* lines, uint8_t clip, SQxLvImageData** image, int* count, void** points) {
    // The mapping call counts in uint32_t and the snapshot in int, so the count passes through a
    // local and is capped at INT32_MAX.
    uint32_t n = 0;
    const int rc = QxLv_GetMappedRGBImageAndPointCloud(handle, colour, type, int(std::min<uint32_t>(nLines, INT32_MAX)),
                                                       lines, clip != 0, image, &n, points);
    *count = int(std::min<uint32_t>(n, INT32_MAX));
    return rc;
}

// Without a colour image: the lines mapped onto an empty left image of the
// calibration resolution (pixels in the global output image type, 8-bit
// grey when that type has no pixel size); only the mapped points are kept.
int MapOntoLeftImage(void* handle, IQxLumotrixDevice* device, EQxResultDataType type, uint32_t nLines,
                     const SQxLaserLineData* lines, uint8_t clip, int* count, void** points) {
    SQxVideoResolution res{};
    device->GetCalibResolution(res);
    uint32_t imageType = QxGlobalSetting::GetSetting()->eOutputImageType.load();
    if (QxImageBytesPerPixel(imageType) == 0) imageType = keLvImageType_Mono8;
    const uint64_t bpp = QxImageBytesPerPixel(imageType);
    // Refused before the allocation: a zero side would give an empty buffer, and the upper limit
    // bounds the size computed from both sides.
    if (res.nWidth == 0 || res.nHeight == 0 || res.nWidth > QxPointCloudImage::kMaxSide ||
        res.nHeight > QxPointCloudImage::kMaxSide) {
        QxLogUtils::PrintLog(1, "QxLv_PointCloudSnapShort: calibration resolution %u x %u refused", res.nWidth,
                             res.nHeight);
        return keErrorCode_InvalidParam;
    }
    SQxLvImageData empty{};
    empty.nWidth = res.nWidth;
    empty.nHeight = res.nHeight;
    empty.eImageType = imageType;
    empty.nBitsPerChannel = 8;
    empty.nChannels = QxImageChannelCount(imageType);
    // Zeroed pixels serve as the blank picture, which exists only to give the mapping its
    // dimensions and format.
    empty.pData = static_cast<uint8_t*>(std::calloc(size_t(res.nWidth) * res.nHeight, size_t(bpp)));
    if (!empty.pData) {
        QxLogUtils::PrintLog(1, "QxLv_PointCloudSnapShort: _createEmptySQxLvImage: Failed");
        return keErrorCode_AllocFailed;
    }
    empty.nSize = uint32_t(uint64_t(res.nWidth) * res.nHeight * bpp);
    SQxLvImageData* mapped = nullptr;
    uint32_t n = 0;
    // Sensor 0 selects the left image. The points go straight to the caller's pointer, while the
    // mapped image lands in a local to be discarded.
    const int rc = QxLv_GetMappedLRImageAndPointCloud(
        handle, 0, &empty, type, int(std::min<uint32_t>(nLines, INT32_MAX)), lines, clip != 0, &mapped, &n, points);
    *count = int(std::min<uint32_t>(n, INT32_MAX));
    // Reached on success and failure alike, since rc is returned only after the cleanup.
    std::free(empty.pData);
    // The null second argument keeps the points, which by now belong to the caller.
    QxLv_ReleaseImageAndPointCloudMappedResult(&mapped, nullptr);
    return rc;
}
// ---- end of the mapping block

int Scan(void* handle, IQxDevice* device, EQxResultDataType type, uint32_t flip, uint8_t map, uint8_t clip,
         SQxLvImageData** image, int* count, void** points) {
    // Held for the whole scan because the same tool later provides the cached lines and takes them
    // back.
    CQxRef<IQxDetectLaser> tool;
    if (!QxSDKAppHelper::QueryDetectTool(handle, keDetectType_Laser, tool.put()) || !tool) {
        QxLogUtils::PrintLog(1, "QxLv_PointCloudSnapShort: QueryDetectTool Failed!");
        return keErrorCode_ToolNotBound;
    }
    // A detection that is already running is left alone: the snapshot needs a scan of its own from
    // start to end.
    if (tool->IsAutoDetecting()) {
        QxLogUtils::PrintLog(1, "QxLv_PointCloudSnapShort: IsAutoDetecting!");
        return keErrorCode_Busy;
    }
    auto* lumotrix = dynamic_cast<IQxLumotrixDevice*>(device);
    if (!lumotrix) {
        QxLogUtils::PrintLog(1, "QxLv_PointCloudSnapShort: ConvertDetectDevice Failed, not a LumotrixDevice");
        return keErrorCode_NullHandle;
    }
    // Read before the scan starts; it decides afterwards whether a colour image is fetched, and a
    // sensor without a camera simply counts as having none.
    bool rgb = false;
    {
        CQxRef<IQxRGBCamera> camera;
        if (lumotrix->QueryRGBCamera(camera.put()) && camera) rgb = camera->IsEnable() != 0;
    }
    int rc = QxLv_StartAutoDetectEx(handle, type, flip, NoLineCallback, nullptr);
    if (rc != 0) {
        QxLogUtils::PrintLog(1, "QxLv_PointCloudSnapShort: QxLv_StartAutoDetectEx Failed: nRet: %d", rc);
        return rc;
    }
    // Blocks the calling thread until detection ends, looking every 100 ms. The first look also
    // comes after a pause, so a snapshot takes at least about that long.
    for (;;) {
        QxClock::SleepMs(100);
        int code = 0;
        const uint8_t on = QxLv_IsAutoDetecting(handle, &code);
        if (code != 0) {
            QxLogUtils::PrintLog(1, "QxLv_PointCloudSnapShort: QxLv_IsAutoDetecting Failed: nRet: %d", code);
            return code;
        }
        if (on != 1) break;
    }
    // Replaced by the type the cache reports. Everything after the read uses this value, because
    // it describes the layout of the cached records.
    EQxResultDataType cached = type;
    uint32_t nLines = 0;
    SQxLaserLineData* lines = nullptr;
    rc = tool->GetCachedPointCloudData(&cached, &nLines, &lines);
    if (rc != 0) {
        QxLogUtils::PrintLog(1, "QxLv_PointCloudSnapShort: GetCachedPointCloudData Failed: nRet: %d", rc);
    } else if (rgb) {
        SQxLvImageData* colour = nullptr;
        rc = QxLv_GetAutoDetectResultSurface(handle, &colour);
        if (rc != 0 || !colour) {
            // Success without an image is turned into an error, so the steps below can rely on
            // colour being set.
            if (rc == 0) rc = keErrorCode_NoResult;
            QxLogUtils::PrintLog(1, "QxLv_PointCloudSnapShort: QxLv_GetAutoDetectResultSurface Failed: nRet: %d", rc);
        } else {
            QxLogUtils::PrintLog(
                3, "QxLv_PointCloudSnapShort: pRGBImage: width: %d, height: %d, channel: %d, nBufSize: %d",
                int(colour->nWidth), int(colour->nHeight), int(colour->nChannels), int(colour->nSize));
            if (map == 1) {
                rc = MapOntoColourImage(handle, colour, cached, nLines, lines, clip, image, count, points);
            } else {
                // Starts as the full image; clip equal to 1 narrows it to the area the points
                // cover. The mapping branch instead passes clip on as a yes or no.
                SRect r{0, int32_t(colour->nWidth), 0, int32_t(colour->nHeight)};
                if (clip == 1) rc = BoundingRect(cached, nLines, lines, r);
                QxLogUtils::PrintLog(3, "QxLv_PointCloudSnapShort: sImageRect: {%d, %d, %d, %d}", r.left, r.right,
                                     r.top, r.bottom);
                if (rc == 0) rc = ClipImage(colour, r, image);
                // Runs only if the clip succeeded. Should it fail, the image already made is
                // released by the entry point.
                if (rc == 0) rc = Flatten(cached, nLines, lines, count, points);
            }
            // The clip or mapped image is a copy of its own, so the source can go before
            // returning.
            QxLv_ReleaseImage(&colour);
        }
    } else if (map == 1) {
        // There is no colour image on this path, so the image output stays null even on success.
        rc = MapOntoLeftImage(handle, lumotrix, cached, nLines, lines, clip, count, points);
    } else {
        rc = Flatten(cached, nLines, lines, count, points);
        if (rc != 0) QxLogUtils::PrintLog(1, "QxLv_PointCloudSnapShort: _getPointListFormLaserLineList: Failed");
    }
    // Comes after the last read of the lines and covers the error paths behind the cache read as
    // well; rc was saved beforehand.
    if (lines) tool->ReleaseCachedPointCloudData(nLines, &lines);
    return rc;
}
}  // namespace

QXLV_API int QxLv_PointCloudSnapShort(QxLvDeviceHandle handle, EQxResultDataType type, uint32_t flip, uint8_t map,
                                      uint8_t clip, SQxLvImageData** image, int* count, void** points) {
    const SQxFrame f{kName, keErrorCode_NullHandle, keErrorCode_NullHandle};
    return Call<Device<IQxDevice>>(
        f, handle,
        {{!image || !count || !points, keErrorCode_NullBuffer},
         {QxPointCloudImage::ElementSize(type) == 0, keErrorCode_BadDataType}},
        [&](IQxDevice* device) {
            *image = nullptr;
            *count = 0;
            *points = nullptr;
            int code = 0;
            // Remembers the caller's setting, so a cache that was already on stays on and one
            // turned on here is turned off again.
            const bool wasOn = QxLv_IsEnablePointCloudCache(handle, &code) == 1;
            if (!wasOn) QxLv_EnablePointCloudCache(handle, 1);
            const int rc = Scan(handle, device, type, flip, map, clip, image, count, points);
            // Must follow Scan, which reads the cached lines and gives them back before it
            // returns.
            if (!wasOn) QxLv_EnablePointCloudCache(handle, 0);
            if (rc != 0) {
                // A failure after a part was made hands out nothing.
                QxLv_ReleasePointCloudSnapShortResult(image, points);
                *count = 0;
            }
            if (*image)
                QxLogUtils::PrintLog(
                    3, "QxLv_PointCloudSnapShort: pOutImage: width: %d, height: %d, channel: %d, nBufSize: %d",
                    int((*image)->nWidth), int((*image)->nHeight), int((*image)->nChannels), int((*image)->nSize));
            return rc;
        },
        int(type), flip, map, clip);
}

// Also used for mapped results, so both kinds must keep to the C allocator. Each argument may be
// null, and the pointers are reset, so a repeated call finds nothing to free.
QXLV_API int QxLv_ReleasePointCloudSnapShortResult(SQxLvImageData** image, void** points) {
    return Free(
        __func__, 0,
        [&] {
            if (image && *image) {
                // Pixels first, as their address is stored in the record freed next.
                std::free((*image)->pData);
                std::free(*image);
                *image = nullptr;
            }
            if (points) {
                std::free(*points);
                *points = nullptr;
            }
            return 0;
        },
        image, points);
}
