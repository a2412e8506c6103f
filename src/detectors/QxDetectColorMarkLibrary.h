// The records the colour-mark library (row 1, "HueTagEngine.dll") shares
// with its callers, and its entries. The layouts are the contract with the
// library: every offset below is checked at compile time.
//
//   _QxImage      24 bytes: i32 kind (3: 24-bit colour, B G R), i32 width,
//                 i32 height, 4 padding, pixel pointer (rows of width x 3
//                 bytes, no padding)
//   qxRoi         16 bytes: left, right, top, bottom (pixels, inclusive)
//   qxDMPara      i32 kind 1013, pointer to a 4616-byte parameter block:
//                 i32 1 at 0 and at 8, double minimum hue at 16, maximum hue
//                 at 48 (degrees 0..360; minimum > maximum wraps through 0)
//   qx3D_Object   600 bytes, one mark of a list: i32 identity at 4, left box
//                 at 20 and right box at 36 (qxRoi each), doubles left-image
//                 x, y at 128, 136, right-image x, y at 152, 160, 3D x, y, z
//                 (mm) at 176, 184, 192, next mark at 592
//   qxSdkVersion  three u32 (major, minor, patch), 4 padding, i64 build
#pragma once
#include <cstddef>
#include <cstdint>

struct _QxImage {
    int32_t nKind;
    int32_t nWidth;
    int32_t nHeight;
    int32_t nPad;
    uint8_t* pData;
};
static_assert(sizeof(_QxImage) == 24);

struct qxRoi {
    int32_t nLeft, nRight, nTop, nBottom;
};
static_assert(sizeof(qxRoi) == 16);

struct qxRoiArray {
    int32_t nCount;
    qxRoi* pRois;
};

constexpr int32_t kQxDMParaKind = 1013;
constexpr size_t kQxDMParaBlockSize = 4616;
constexpr size_t kQxDMParaMinHue = 16, kQxDMParaMaxHue = 48;
struct qxDMPara {
    int32_t nKind;
    uint8_t* pBlock;
};

struct qx3D_Object {
    int32_t nReserved0;
    int32_t nID;  // 4
    uint8_t reserved8[12];
    qxRoi sLeftBox;   // 20
    qxRoi sRightBox;  // 36
    uint8_t reserved52[76];
    double dLeftX, dLeftY;  // 128
    uint8_t reserved144[8];
    double dRightX, dRightY;  // 152
    uint8_t reserved168[8];
    double dX, dY, dZ;  // 176
    uint8_t reserved200[392];
    qx3D_Object* pNext;  // 592
};
static_assert(offsetof(qx3D_Object, nID) == 4 && offsetof(qx3D_Object, sLeftBox) == 20 &&
              offsetof(qx3D_Object, sRightBox) == 36 && offsetof(qx3D_Object, dLeftX) == 128 &&
              offsetof(qx3D_Object, dRightX) == 152 && offsetof(qx3D_Object, dX) == 176 &&
              offsetof(qx3D_Object, pNext) == 592 && sizeof(qx3D_Object) == 600);

struct qxSdkVersion {
    uint32_t nMajor, nMinor, nPatch, nPad;
    int64_t nBuild;
};
static_assert(sizeof(qxSdkVersion) == 24);

// The entries, as the library exports them (C linkage).
// extract: left, right, left region count and regions, right region count and
// regions, parameters, Q matrix (16 doubles), reuse handle, error out, hue out
// (degrees, negative when none), 0, expected mark count; the list of marks
// (null when none), freed with the free entry.
using FnQxExtractColorMark = qx3D_Object* (*)(const _QxImage*, const _QxImage*, int32_t, const qxRoi*, int32_t,
                                              const qxRoi*, const qxDMPara*, const double*, void*, int32_t*, double*,
                                              int32_t, uint32_t);
using FnQxFreeObjectList = void (*)(qx3D_Object*);
using FnQxInitReuseInfo = void* (*)(int32_t, int32_t*, int32_t);
using FnQxDestroyReuseInfo = void (*)(void*);
using FnQxGetMemPoolSize = int64_t (*)(int32_t);
using FnQxGetSdkVer = void (*)(qxSdkVersion*);
