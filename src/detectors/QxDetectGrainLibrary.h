// What the grain library (row 4 of the library table, "kornix") receives and
// answers: one point array per batch, its object with the operations in
// their interface order (positions 1, 3, 4, 5 and 8 are not called), and the
// records it fills per grain.
#pragma once
#include <cstdint>

#include "QxLvDetect.h"

// The four summary values of one grain (16 bytes).
struct SQxGrainLibSummary {
    float fValues[4];
};
static_assert(sizeof(SQxGrainLibSummary) == 16);

// The eight points of one grain (192 bytes).
struct SQxGrainLibPoints {
    SQxLv3DPoint sPoints[8];
};
static_assert(sizeof(SQxGrainLibPoints) == 192);

class IQxGrainLibCore {
public:
    virtual void Reserved1() = 0;
    // -1 on failure.
    virtual int CalcGrains(SQxLv3DPosition* points, int count, int flags) = 0;
    virtual void Reserved3() = 0;
    virtual void Reserved4() = 0;
    virtual void Reserved5() = 0;
    virtual void SaveGrainPoints(SQxLv3DPosition* points, int count, const char* name) = 0;
    virtual int GetGrainCount() = 0;
    virtual void Reserved8() = 0;
    // Fills summaries[i] and points[i] for every grain of the last count.
    virtual void GetGrainResults(SQxGrainLibSummary** summaries, SQxGrainLibPoints** points) = 0;
    virtual void GetVersion(int* major, int* minor, int* patch) = 0;

protected:
    ~IQxGrainLibCore() = default;
};
