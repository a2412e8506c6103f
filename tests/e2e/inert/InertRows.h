// The rows of the inert-export test (tests/e2e/InertExportTest.cpp): every
// exported function that takes a device handle, how it is called and the
// device operation it reaches. Each family lists its rows in a file of its own
// in this folder and registers them with a rank: the test calls the families
// in the order of their ranks (settings first, then the tools, streams, and
// the exports that end the handle last), the rows of a family in the order
// they are listed. Ranks are unique; the test fails on a rank used twice.
//
// A new family: a file <Family>Inert.cpp here (the folder's files are built
// into the test by themselves) with
//     Rows <Family>Rows() { using H = void*; return { {"QxLv_...", "Op", [](H h) { ... }}, ... }; }
//     const CQxFamily k<Family>{rank, "title", <Family>Rows};
// in an unnamed namespace inside qxinert, with a rank not yet taken (grep
// CQxFamily here); the ranks are hundreds apart so that a family can go
// between two others. Rows of an existing family go into its file.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "QxLvDetect.h"

namespace qxinert {

constexpr int kNS = keErrorCode_NotSupported;

// One export: how it is called (the code it answers: its result, or the
// code out-argument of a value getter) and the device operation it reaches
// ("" for exports served by the library alone: tools, records, handles).
struct SQxExport {
    const char* name;
    const char* op;
    std::function<int(void*)> call;
};
using Rows = std::vector<SQxExport>;

// A value getter: the code the export wrote.
template <class F>
std::function<int(void*)> Code(F f) {
    return [f](void* h) {
        int c = 12345;
        f(h, &c);
        return c;
    };
}

// Callbacks and arguments shared by several families.
inline int OnPoints(SQxLv3DPosition*, SQxLv2DPosition*, int, uint64_t, double, double, SQxLvImageData*, SQxLvImageData*,
                    void*) {
    return 0;
}
// The operation named by the control-board exports.
constexpr const char* kBoardOp = "(a control board's operation)";
// detection ROIs of the left and right images (an export may write them back)
inline SQxLvROIRect l{0, 300, 0, 500}, r{0, 300, 0, 500};
// a filter range
inline double range[2] = {-1000, 1000};

// A family of rows, registered by a static object of its file.
struct SQxFamily {
    int rank;
    const char* title;
    Rows (*rows)();
};
// The rank of the family that changes or ends the connection: it comes last.
constexpr int kLastRank = 1000000;
struct CQxFamily {
    CQxFamily(int rank, const char* title, Rows (*rows)());
};

// Every family registered, ordered by rank.
std::vector<SQxFamily> Families();
// The rows of all families in call order.
Rows AllRows();

}  // namespace qxinert
