// What the aggregate library (row 8 of the library table, "GravelEngine")
// receives and answers: the chained line nodes of a batch, its object with
// the operations in their interface order, and its records.
#pragma once
#include <cstddef>
#include <cstdint>

#include "QxLvDetect.h"
#include "QxLv/QxLvAggregate.h"

// One line of a batch (40 bytes).
struct _LASERLINENODE_STRUCT_ {
    int32_t nIndex;  // within the handed-over run, from 0
    const SQxLv3DPosition* pPoints;
    int32_t nCount;
    uint64_t nTimeStamp;
    _LASERLINENODE_STRUCT_* pNext;  // null in the last node
};
static_assert(sizeof(_LASERLINENODE_STRUCT_) == 40 && offsetof(_LASERLINENODE_STRUCT_, pNext) == 32);

// The library's result image: 8-bit pixels, rows of width bytes.
struct SQxAggregateLibImage {
    uint8_t* pData;
    uint32_t nLength;
    uint32_t reserved[2];
    uint32_t nWidth;
    uint32_t nHeight;
};
static_assert(offsetof(SQxAggregateLibImage, nWidth) == 20 && offsetof(SQxAggregateLibImage, nHeight) == 24);

struct SQxAggregateLibLevel {
    int32_t a, b;
    float f1, f2, f3;
};

// The library object; operations in the order of its interface.
class IQxAggregateLibCore {
public:
    virtual int CalcAggregate(_LASERLINENODE_STRUCT_* first, int flags) = 0;  // -1 on failure
    virtual int GetAggregateCount() = 0;
    virtual int GetAggregateFeatureAt(int x, int y, SQxLaserAggregateData* out) = 0;
    virtual void Reserved4() = 0;
    virtual int GetAggregateFeature(int index, SQxLaserAggregateData* out) = 0;
    virtual int SaveImage(int index, const char* path, float a, float b, float c) = 0;
    virtual void SetBaseText1(const char* text) = 0;
    virtual const char* GetBaseText1() = 0;
    virtual void SetBaseText2(const char* text) = 0;
    virtual const char* GetBaseText2() = 0;
    virtual float GetMeanValue1() = 0;
    virtual float GetMeanValue2() = 0;
    virtual float GetMeanValue3() = 0;
    virtual float GetMeanValue4() = 0;
    virtual int GetResultImage(SQxAggregateLibImage* image) = 0;
    virtual void Reserved16() = 0;
    virtual void ReleaseResultImage(SQxAggregateLibImage* image) = 0;
    virtual SQxAggregateLibLevel GetLevelInfo(int level) = 0;
    virtual void GetVersion(int* major, int* minor, int* patch) = 0;

protected:
    ~IQxAggregateLibCore() = default;
};
