/* Records and callbacks through which detection results reach the caller.
 *
 * Every record, array and image handed to a callback belongs to the library
 * and is valid only until the callback returns. */
#ifndef QXLVDETECTION_H
#define QXLVDETECTION_H
#include "QxLvPlatform.h"
#include <stdint.h>

#include "QxLvCore.h"
#include "QxLvTypes.h"

/* Records whose layout belongs to a detector family; passed through as
 * pointers. */
typedef struct SQxLvColorMarkResult SQxLvColorMarkResult;   /* 80 bytes */
typedef struct SQxCircleMarkPosInfo SQxCircleMarkPosInfo;   /* 176 bytes */
typedef struct SQxLv3DCircleObjectResult SQxLv3DCircleObjectResult;
typedef struct SQxLv2DCircleObjectResult SQxLv2DCircleObjectResult;
typedef struct SQxLaserGrainsData SQxLaserGrainsData;
typedef struct SQxLogisticsObjInfo SQxLogisticsObjInfo;     /* 304 bytes */

/* Framing of a batch of lines (aggregates, grains). */
typedef enum EQxAggerateLaserStatus {
    keAggerateLaserStatus_Unknown = 0,
    keAggerateLaserStatus_BeginWork = 1,
    keAggerateLaserStatus_Work = 2,
    keAggerateLaserStatus_EndWork = 3
} EQxAggerateLaserStatus;

typedef enum EQxGrainLaserStatus {
    keGrainLaserStatus_Unknown = 0,
    keGrainLaserStatus_BeginWork = 1,
    keGrainLaserStatus_Work = 2,
    keGrainLaserStatus_EndWork = 3
} EQxGrainLaserStatus;

/* Work status of a logistics line: 1 an object begins, 2 in progress,
 * 3 the object's results are ready. */
typedef enum EQxLogisticsResultStatus {
    keLogisticsResultStatus_ObjBegin = 1,
    keLogisticsResultStatus_Working = 2,
    keLogisticsResultStatus_ObjResult = 3
} EQxLogisticsResultStatus;

#define QXLV_HAS_SQXLASERLINEDATA 1
/* One laser line. p3DPoints/p2DPoints hold nPointCount points in the layout of the data type
 * (3D: 32 bytes for types 0, 5, 6; 12 for 1; 16 for 2-4. 2D: SQxLv2DPosition
 * for type 0, 16 bytes starting with x, y otherwise). */
typedef struct SQxLaserLineData {
    const void* p3DPoints;
    const void* p2DPoints;
    uint32_t nPointCount;
    double dXOffset;        /* accumulated X offset, added to every point's x (coordinate unit) */
    double dFrameOffset;    /* X offset of this frame (coordinate unit) */
    uint64_t nFrameIndex;   /* the sensor's frame counter, unwrapped */
    uint64_t nTimeStamp;    /* the sensor's time stamp, unwrapped and converted to microseconds */
    uint32_t nEncoderNo;    /* encoder count of the frame */
    float fSwingAngle;      /* swing-motor angle (unit not stated by the sensor) */
    uint8_t bEndOnceScan;   /* 1 on the last line of one scan */
} SQxLaserLineData;

/* What QxLv_LaserLineCB receives with images (tear data off, and every
 * gathered call). pResult is the line's result object (opaque), null in a
 * gathered call. */
typedef struct SQxLaserLineImageData {
    SQxLaserLineData sLine;
    SQxLvImageData* pLeft;
    SQxLvImageData* pRight;
    SQxLvImageData* pColor;
    void* pResult;
} SQxLaserLineImageData;

/* What QxLv_LaserLineCB receives with tear data on (one line per call).
 * Tear points are pairs of floats {y, z}. */
typedef struct SQxLaserLineTearData {
    SQxLaserLineData sLine;
    uint32_t nLeftSingleEyePoints;
    uint32_t nRightSingleEyePoints;
    const void* pLeftTearPoints;
    const void* pRightTearPoints;
    uint32_t nLeftTearCount;
    uint32_t nRightTearCount;
} SQxLaserLineTearData;

/* One logistics line. nFlags bit 0: points, bit 1: objects, bit 2: colour image. */
typedef struct SQxLogisticsResultData {
    uint32_t nFlags;
    uint64_t nTimeStamp;
    uint64_t nEncoder;
    SQxLv3DPosition* pPoints;
    int32_t nPointCount;
    double dXOffset;
    int32_t nObjCount;
    SQxLogisticsObjInfo* pObjs;
    uint8_t bResetOffset;
    SQxLvImageData* pColorImage;
    uint32_t nColorTimeStamp;
} SQxLogisticsResultData;

typedef struct SQxLvDivRebarBlockData {
    uint32_t nReserved; /* 0 */
    SQxLaserLineData* pLines;
    uint32_t nLineCount;
} SQxLvDivRebarBlockData;

typedef struct SQxDetectGrainsLaserResult {
    SQxLv3DPosition* pPoints;
    int32_t nCount;
} SQxDetectGrainsLaserResult;

typedef struct SQxDetectGrainResult {
    SQxLaserGrainsData* pGrains;
    int32_t nCount;
} SQxDetectGrainResult;

/* Two point indices. */
typedef struct SQxLv3DObjectLine {
    uint32_t nStart;
    uint32_t nEnd;
} SQxLv3DObjectLine;

typedef struct SQxLv3DObjectPanel {
    int32_t nIndexCount;
    uint32_t* pIndices;
} SQxLv3DObjectPanel;

typedef struct SQxLv3DObjectDesc {
    uint64_t nReserved;          /* not written by the library */
    SQxLv3DPoint* pGrabPoint;    /* one point */
    int32_t nGrabPointCount;     /* 1 when the entry is valid */
    SQxLv3DPoint* pPoints;
    int32_t nPointCount;
    SQxLv3DObjectLine* pLines;
    int32_t nLineCount;
    SQxLv3DObjectPanel* pPanels;
    int32_t nPanelCount;
} SQxLv3DObjectDesc;

typedef struct SQxLv3DObject2DResult {
    SQxLv2DPoint* pLeftGrabPoint;
    SQxLv2DPoint* pRightGrabPoint;
    int32_t bValid;              /* 1 when the entry is valid */
    SQxLv2DPoint* pLeftPoints;
    SQxLv2DPoint* pRightPoints;
    int32_t nLeftPointCount;
    SQxLv3DObjectLine* pLines;
    int32_t nLineCount;
    SQxLv3DObjectPanel* pPanels;
    int32_t nPanelCount;
} SQxLv3DObject2DResult;

/* Result callbacks, each with the caller's user pointer last. They run on a
 * sensor's receive or processing thread, one at a time and in frame order
 * (multi-device tools: the tool's capture thread);
 * what they may call back, and what that returns: see QxLvDetect.h. */
typedef int (*QxLv_LaserPointCB)(SQxLv3DPosition* points3D, SQxLv2DPosition* points2D, int count,
                                 uint64_t timeStamp, double xOffset, double frameXOffset,
                                 SQxLvImageData* left, SQxLvImageData* right, void* user);
/* line points to an SQxLaserLineImageData or an SQxLaserLineTearData. */
typedef int (*QxLv_LaserLineCB)(EQxResultDataType type, SQxLaserLineData* line, void* user);
typedef int (*QxLv_3DObjectResultCB)(SQxLv3DObjectDesc* objects, SQxLv3DObject2DResult* results2D, int count,
                                     void* user);
typedef int (*QxLv_CircleMarkResultCB)(SQxCircleMarkPosInfo* marks, int count, void* user);
typedef int (*QxLv_ColorMarkResultCB)(SQxLvColorMarkResult* results, int count, SQxLvImageData* image1,
                                      SQxLvImageData* image2, void* user);
typedef int (*QxLv_GrainResultCB)(SQxDetectGrainsLaserResult* laser, SQxDetectGrainsLaserResult* processed,
                                  EQxGrainLaserStatus status, SQxDetectGrainResult* grains, void* user);
typedef int (*QxLv_AggregateResultCB)(EQxAggerateLaserStatus status, SQxLv3DPosition* points, int count,
                                      void* user);
typedef int (*QxLv_CircleResultCB)(SQxLv3DCircleObjectResult* circles3D, SQxLv2DCircleObjectResult* circles2D,
                                   int count, SQxLvImageData* image1, SQxLvImageData* image2, void* user);
typedef int (*QxLv_LogisticsResultCB)(EQxLogisticsResultStatus status, SQxLogisticsResultData* data, void* user);
typedef void (*QxLv_DivRebarResultCB)(SQxLvDivRebarBlockData* block, void* user);

QXLV_STATIC_ASSERT(sizeof(SQxLaserLineData) == 72, "SQxLaserLineData is 72 bytes");
QXLV_STATIC_ASSERT(offsetof(SQxLaserLineData, dXOffset) == 24, "dXOffset at 24");
QXLV_STATIC_ASSERT(offsetof(SQxLaserLineData, nEncoderNo) == 56, "nEncoderNo at 56");
QXLV_STATIC_ASSERT(offsetof(SQxLaserLineData, bEndOnceScan) == 64, "bEndOnceScan at 64");
QXLV_STATIC_ASSERT(sizeof(SQxLaserLineImageData) == 104, "SQxLaserLineImageData is 104 bytes");
QXLV_STATIC_ASSERT(sizeof(SQxLaserLineTearData) == 104, "SQxLaserLineTearData is 104 bytes");
QXLV_STATIC_ASSERT(sizeof(SQxLogisticsResultData) == 88, "SQxLogisticsResultData is 88 bytes");
QXLV_STATIC_ASSERT(offsetof(SQxLogisticsResultData, pColorImage) == 72, "pColorImage at 72");
QXLV_STATIC_ASSERT(sizeof(SQxLvDivRebarBlockData) == 24, "SQxLvDivRebarBlockData is 24 bytes");
QXLV_STATIC_ASSERT(sizeof(SQxDetectGrainsLaserResult) == 16, "SQxDetectGrainsLaserResult is 16 bytes");
QXLV_STATIC_ASSERT(sizeof(SQxDetectGrainResult) == 16, "SQxDetectGrainResult is 16 bytes");
QXLV_STATIC_ASSERT(sizeof(SQxLv3DObjectLine) == 8, "SQxLv3DObjectLine is 8 bytes");
QXLV_STATIC_ASSERT(sizeof(SQxLv3DObjectPanel) == 16, "SQxLv3DObjectPanel is 16 bytes");
QXLV_STATIC_ASSERT(sizeof(SQxLv3DObjectDesc) == 72, "SQxLv3DObjectDesc is 72 bytes");
QXLV_STATIC_ASSERT(offsetof(SQxLv3DObjectDesc, pPanels) == 56, "pPanels at 56");
QXLV_STATIC_ASSERT(sizeof(SQxLv3DObject2DResult) == 80, "SQxLv3DObject2DResult is 80 bytes");
QXLV_STATIC_ASSERT(offsetof(SQxLv3DObject2DResult, nLeftPointCount) == 40, "nLeftPointCount at 40");
QXLV_STATIC_ASSERT(offsetof(SQxLv3DObject2DResult, nPanelCount) == 72, "nPanelCount at 72");
#undef QXLV_DET_ASSERT

#endif
