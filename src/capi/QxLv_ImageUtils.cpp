// Image utilities without a handle: depth-map and grey images of point
// arrays, loading image files, loading and saving depth maps as TIFF. The
// records handed out are freed with QxLv_ReleaseImage.
#include <new>

#include "capi/QxLvCallFrame.h"
#include "core/QxApplication.h"
#include "core/QxImageConvertUtils.h"
#include "kernel/QxDepthMapImage.h"
#include "kernel/QxImageFiles.h"

using namespace QxLvFrame;

namespace {
// A surface handed out as a new record with a copy of its pixels.
int HandOut(int rc, IQxSurface* surface, SQxLvImageData** image) {
    if (rc != 0) return rc;
    return QxSDKAppHelper::CreateImageData(surface, image) ? 0 : int(keErrorCode_NoMemory);
}
}  // namespace

QXLV_API int QxLv_CreateDepthMapImage(EQxResultDataType type, const void* points, uint32_t count,
                                      const SQxDepthMapImgCtlPara* para, SQxLvImageData** image) {
    return Free(
        __func__, int(keErrorCode_NotSupported),
        [&]() -> int {
            if (!image) return keErrorCode_PCEmptyInput;
            uint32_t w = 0, h = 0;
            if (int c = QxImageUtils::GetDepthMapImageSize(int(type), points, count, para, w, h)) return c;
            auto* rec = new (std::nothrow) SQxLvImageData();
            if (!rec) return keErrorCode_PCNoMemory;
            const uint64_t size = para->nBitDepth == 8    ? uint64_t(w) * h
                                  : para->nBitDepth == 16 ? uint64_t(w) * h * 2
                                                          : 0;
            if (size == 0) {
                *image = rec;
                return 0;
            }
            rec->pData = new (std::nothrow) uint8_t[size];
            if (!rec->pData) {
                delete rec;
                *image = nullptr;
                return keErrorCode_PCNoMemory;
            }
            rec->nSize = uint32_t(size);
            rec->nWidth = w;
            rec->nHeight = h;
            const int rc = QxImageUtils::GenerateDepthMapImage(int(type), points, count, para, rec);
            if (rc != 0) QxImageConvertUtils::ReleaseImageData(&rec);
            *image = rec;
            return rc;
        },
        int(type), points, count, para, image);
}

QXLV_API int QxLv_CreateGrayImage(EQxResultDataType type, const void* points, uint32_t count, SQxLvImageData** image,
                                  float value) {
    SQxFrame f{__func__};
    f.noApp = keErrorCode_InvalidParam;
    return App(
        f, {},
        [&]() -> int {
            CQxRef<IQxSurfacePool> pool;
            if (!QxSDKAppHelper::GetApp()->QuerySurfacePool(pool.put()) || !pool) return keErrorCode_InvalidParam;
            if (image) *image = nullptr;
            CQxRef<IQxSurface> s;
            const int rc = QxImageUtils::GenerateGrayImage(int(type), points, count, pool.get(), value, s.put());
            return image ? HandOut(rc, s.get(), image) : int(keErrorCode_PCEmptyInput);
        },
        int(type), points, count, image, value);
}

QXLV_API int QxLv_LoadImageFromFile(const char* path, SQxLvImageData** image) {
    return Free(
        __func__, int(keErrorCode_NotSupported),
        [&]() -> int {
            if (!image) return keErrorCode_NullParam;
            *image = nullptr;
            CQxRef<IQxSurface> s;
            const int rc = QxImageUtils::LoadImage(path, nullptr, s.put());
            return HandOut(rc, s.get(), image);
        },
        path, image);
}

QXLV_API int QxLv_LoadDepthMapTiffImage(const char* path, uint32_t* width, uint32_t* height, SQxLv3DPointF* points,
                                        uint32_t* count) {
    return App(
        {__func__}, {}, [&] { return QxImageUtils::LoadDepthMapTiffImage(path, width, height, points, count); }, path,
        width, height, points, count);
}

QXLV_API int QxLv_SaveDepthMapTiffImage(const char* path, uint32_t width, uint32_t height, EQxResultDataType type,
                                        const void* points) {
    return App(
        {__func__}, {}, [&] { return QxImageUtils::SaveDepthMapTiffImage(path, width, height, int(type), points); },
        path, width, height, int(type), points);
}
