#include "device/QxLaserResultAfterProcParam.h"

#include <cmath>
#include <cstring>

int QxReadLaserStandard(const uint8_t* record, uint64_t size, SQxReferenceLaserLine& line) {
    if (!record || size < uint64_t(kQxLaserStandardCheck) + 1) return keLaserStandard_Short;
    uint8_t x = 0;
    bool allZero = true;
    for (uint32_t i = 0; i < kQxLaserStandardCheck; ++i) {
        x ^= record[i];
        allZero = allZero && record[i] == 0;
    }
    if (record[kQxLaserStandardCheck] != x) return keLaserStandard_BadCheck;
    if (allZero) return keLaserStandard_Degenerate;
    SQxReferenceLaserLine l;
    std::memcpy(&l, record, sizeof l);
    const double* v = reinterpret_cast<const double*>(&l);
    for (size_t i = 0; i < sizeof l / sizeof(double); ++i)
        if (!std::isfinite(v[i])) return keLaserStandard_NonFinite;
    bool zeroRotation = true;
    for (double r : l.dRotate) zeroRotation = zeroRotation && r == 0.0;
    if (zeroRotation || l.dZScale == 0.0) return keLaserStandard_Degenerate;
    line = l;
    return keLaserStandard_Valid;
}

SQxLaserResultAfterProcParam::SQxLaserResultAfterProcParam() {
    dXRange[0] = dXRange[1] = 0.0;
    Reset();
}

void SQxLaserResultAfterProcParam::Reset() {
    bIsCalibration = 0;
    std::memset(&sRefLaserLine, 0, sizeof(sRefLaserLine));
    nFilterFlags = 0;
    dZRange[0] = dZRange[1] = 0.0;
    dYRange[0] = dYRange[1] = 0.0;
    dFrameOffset = 0.0;
    dXOffset = 0.0;
    nFlip = 0;
    nCaptureInterval = 1;
    bFillPoint = 0;
    nFillBeginRow = 0;
    nFillEndRow = 0;
    bKeepFrontPoint = 1;
}

namespace {
inline bool Close(double a, double b) { return std::fabs(a - b) <= 1e-8; }
inline bool CloseRange(const double* a, const double* b) { return Close(a[0], b[0]) && Close(a[1], b[1]); }
}  // namespace

bool SQxLaserResultAfterProcParam::operator==(const SQxLaserResultAfterProcParam& o) const {
    if (bIsCalibration != o.bIsCalibration) return false;
    if (std::memcmp(sRefLaserLine.dRotate, o.sRefLaserLine.dRotate, sizeof(sRefLaserLine.dRotate)) != 0) return false;
    if (!Close(sRefLaserLine.dRefX, o.sRefLaserLine.dRefX) || !Close(sRefLaserLine.dZBase, o.sRefLaserLine.dZBase) ||
        !Close(sRefLaserLine.dZScale, o.sRefLaserLine.dZScale) ||
        !Close(sRefLaserLine.dMaxDeviation, o.sRefLaserLine.dMaxDeviation))
        return false;
    if (nFilterFlags != o.nFilterFlags) return false;
    if ((nFilterFlags & (kQxFilterKeepY | kQxFilterCutY)) && !CloseRange(dYRange, o.dYRange)) return false;
    if ((nFilterFlags & (kQxFilterKeepZ | kQxFilterCutZ)) && !CloseRange(dZRange, o.dZRange)) return false;
    if ((nFilterFlags & (kQxFilterKeepX | kQxFilterCutX)) && !CloseRange(dXRange, o.dXRange)) return false;
    if (!Close(dFrameOffset, o.dFrameOffset) || !Close(dXOffset, o.dXOffset)) return false;
    return nFlip == o.nFlip && nCaptureInterval == o.nCaptureInterval && bFillPoint == o.bFillPoint &&
           nFillBeginRow == o.nFillBeginRow && nFillEndRow == o.nFillEndRow && bKeepFrontPoint == o.bKeepFrontPoint;
}
