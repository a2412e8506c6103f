/*
 * Turns the colour-mark library's linked list of marks into a flat array of records and keeps the
 * two images the marks belong to. ParseAlgoResult replaces whatever an earlier call left;
 * GetResult and GetSurface read it back until ClearResource drops it.
 */
#include "detectors/QxDetectColorMarkResult.h"

#include <cmath>

namespace {
// An image position of the library truncated towards zero; a value that is
// not a number or does not fit 32 bits gives 0.
int32_t Trunc32(double v) { return std::isfinite(v) && v > -2147483649.0 && v < 2147483648.0 ? int32_t(v) : 0; }
}  // namespace

void CQxTavixColorMarkResult::ParseAlgoResult(IQxSurface* left, IQxSurface* right, const qx3D_Object* list) {
    m_pLeftSurface = CQxRef<IQxSurface>::Share(left);
    m_pRightSurface = CQxRef<IQxSurface>::Share(right);
    m_vecMarks.clear();
    // The list is only read and its values are copied, so the records do not depend on it
    // afterwards. A null list leaves no marks.
    for (const qx3D_Object* o = list; o; o = o->pNext) {
        SQxLvColorMarkResult r{};
        r.nID = o->nID;
        r.sPoint = {o->dX, o->dY, o->dZ};
        // Positions lose their fraction and are not rounded: 12.9 becomes 12 and -0.5 becomes 0.
        r.nLeftX = Trunc32(o->dLeftX);
        r.nLeftY = Trunc32(o->dLeftY);
        r.nRightX = Trunc32(o->dRightX);
        r.nRightY = Trunc32(o->dRightY);
        r.sLeftRect = {o->sLeftBox.nLeft, o->sLeftBox.nRight, o->sLeftBox.nTop, o->sLeftBox.nBottom};
        r.sRightRect = {o->sRightBox.nLeft, o->sRightBox.nRight, o->sRightBox.nTop, o->sRightBox.nBottom};
        m_vecMarks.push_back(r);
    }
}

SQxLvColorMarkResult* CQxTavixColorMarkResult::GetResult(int& count) {
    count = int(m_vecMarks.size());
    return m_vecMarks.data();
}

bool CQxTavixColorMarkResult::GetSurface(IQxSurface** left, IQxSurface** right) {
    if (left) *left = QxSafeAddRef(m_pLeftSurface.get());
    if (right) *right = QxSafeAddRef(m_pRightSurface.get());
    return left && *left;
}

void CQxTavixColorMarkResult::ClearResource() {
    m_vecMarks.clear();
    m_nTimeStamp = 0;
    m_pLeftSurface.reset();
    m_pRightSurface.reset();
}
