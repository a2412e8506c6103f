// What the stand-in algorithm libraries hand out, as their callers and the
// tests see it. The objects compute from their inputs (centroids, volumes,
// sums), so a test can tell a working call from a fixed answer.
#pragma once
#include <cstdint>

// CentroidEngine.dll: the object-centre core. Its first virtual operation
// takes the base object (as the wrapper calls it).
class IQxStubObjCenterCore {
public:
    virtual void SetCommonAPI(void* base) = 0;
    // Centre of n points (x, y, z triples); 0, or -1 without a base or points.
    virtual int Center(const double* xyz, int n, double out[3]) = 0;
};

// FreightEngine.dll: the logistics core.
class IQxStubLogisticsCore {
public:
    // Volume of a box of the given edges (mm), as length x width x height.
    virtual double BoxVolume(double l, double w, double h) = 0;
};

// Packages: the object their creation entry makes.
class IQxStubAIObject {
public:
    virtual int64_t Sum(const int32_t* values, int n) = 0;
    virtual const char* Entry() = 0;  // the creation entry that made it
    virtual void Delete() = 0;
};

// Test controls, reached by dlsym on the handle the library loaded.
extern "C" {
typedef int (*FnQxStubLiveObjects)();  // "qxStubLiveObjects": objects made and not yet deleted
}
