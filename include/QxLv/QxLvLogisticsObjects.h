/* The object records of a logistics line: what the sensor measured of one
 * parcel (corners, points) and what the logistics detector adds (codes read
 * on it, a clip of it from the colour image). They reach the caller inside
 * SQxLogisticsResultData of the logistics callback and, like every record
 * handed to a callback, belong to the library and are valid only until the
 * callback returns. */
#ifndef QXLV_LOGISTICS_OBJECTS_H
#define QXLV_LOGISTICS_OBJECTS_H
#include "QxLvPlatform.h"
#include <stddef.h>
#include <stdint.h>

#include "QxLvCore.h"
#include "QxLvDetection.h"
#include "QxLvPoints.h"

/* One code read on an object (312 bytes). */
typedef struct SQxLogisticsCodeInfo {
    char szCode[256];      /* the code text, NUL-terminated */
    uint8_t bHasImage;     /* 1: sImage holds the image of the code */
    SQxLvImageData sImage; /* the code's image */
    void* pImageSurface;   /* the library's image behind sImage (opaque) */
} SQxLogisticsCodeInfo;

/* One measured object (304 bytes). The four values are copied bit for bit
 * from the sensor's object record (in the order the sensor sends w0..w3 they
 * are stored w3, w0, w1, w2); their meaning is the sensor program's. Corner
 * and point coordinates are in the sensor's output unit (mm) with the line's
 * X offset added to x. */
struct SQxLogisticsObjInfo {
    uint32_t nValue3;         /* w3 of the sensor's record */
    uint32_t nValue0;         /* w0 */
    uint32_t nValue1;         /* w1 */
    uint32_t nValue2;         /* w2 */
    SQxLv3DPoint sCorners[8]; /* the object's eight corner points */
    SQxLv3DPoint* pPoints;    /* nPointCount points of the object (null when none) */
    uint32_t nPointCount;
    SQxLogisticsCodeInfo* pCodeInfo1; /* first list of codes read on the object (null when none) */
    uint32_t nCodeCount1;
    SQxLogisticsCodeInfo* pCodeInfo2; /* second list of codes */
    uint32_t nCodeCount2;
    uint8_t bHasClipImage; /* 1: sClipImage shows the object, cut from the colour image */
    SQxLvImageData sClipImage;
    void* pClipSurface; /* the library's image behind sClipImage (opaque) */
};

QXLV_STATIC_ASSERT(sizeof(SQxLogisticsCodeInfo) == 312, "SQxLogisticsCodeInfo is 312 bytes");
QXLV_STATIC_ASSERT(sizeof(struct SQxLogisticsObjInfo) == 304, "SQxLogisticsObjInfo is 304 bytes");
QXLV_STATIC_ASSERT(offsetof(struct SQxLogisticsObjInfo, pPoints) == 208, "pPoints at 208");
QXLV_STATIC_ASSERT(offsetof(struct SQxLogisticsObjInfo, sClipImage) == 256, "sClipImage at 256");

#endif
