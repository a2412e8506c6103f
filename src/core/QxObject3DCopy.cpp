/*
 * Deep-copies the vectors of a 3D object's description and image result into plain records of
 * pointers and counts, and frees those records again. Both copy functions build on CopyArray and
 * CopyPanels; the free functions undo those allocations and need the face count unchanged to reach
 * the index array inside each face. A copy overwrites the record's pointers without freeing them,
 * so a filled record must go through its free function before it is filled again.
 */
#include "core/QxObject3DCopy.h"

#include <cstring>

namespace {
template <class T>
T* CopyArray(const std::vector<T>& v) {
    if (v.empty()) return nullptr;
    T* p = new T[v.size()];
    // Copies raw bytes, so T must be trivially copyable.
    memcpy(p, v.data(), v.size() * sizeof(T));
    return p;
}

SQxLv3DObjectPanel* CopyPanels(const std::vector<SQx3DObjectPanelInfo>& v) {
    if (v.empty()) return nullptr;
    auto* p = new SQxLv3DObjectPanel[v.size()]();
    for (size_t i = 0; i < v.size(); ++i) {
        p[i].nIndexCount = static_cast<int32_t>(v[i].size());
        p[i].pIndices = CopyArray(v[i]);
    }
    return p;
}

void FreePanels(SQxLv3DObjectPanel* p, int32_t n) {
    if (!p) return;
    // The index arrays go first, since their pointers lie in the panel array that is deleted next.
    for (int32_t i = 0; i < n; ++i) delete[] p[i].pIndices;
    delete[] p;
}
}  // namespace

void QxCopy3DObjectDesc(const SQx3DObjectInfo& info, SQxLv3DObjectDesc& d) {
    d.pGrabPoint = new SQxLv3DPoint(info.sGrabPoint);
    d.nGrabPointCount = 1;
    d.pPoints = CopyArray(info.vecPoints);
    d.nPointCount = static_cast<int32_t>(info.vecPoints.size());
    d.pLines = CopyArray(info.vecLines);
    d.nLineCount = static_cast<int32_t>(info.vecLines.size());
    d.pPanels = CopyPanels(info.vecPanels);
    d.nPanelCount = static_cast<int32_t>(info.vecPanels.size());
}

void QxCopy3DObject2D(const SQx3DObject2DInfo& info, SQxLv3DObject2DResult& r) {
    r.pLeftGrabPoint = new SQxLv2DPoint(info.sLeftGrabPoint);
    r.pRightGrabPoint = new SQxLv2DPoint(info.sRightGrabPoint);
    r.bValid = 1;
    r.pLeftPoints = CopyArray(info.vecLeftPoints);
    r.pRightPoints = CopyArray(info.vecRightPoints);
    r.nLeftPointCount = static_cast<int32_t>(info.vecLeftPoints.size());
    r.pLines = CopyArray(info.vecLines);
    r.nLineCount = static_cast<int32_t>(info.vecLines.size());
    r.pPanels = CopyPanels(info.vecPanels);
    r.nPanelCount = static_cast<int32_t>(info.vecPanels.size());
}

void QxFree3DObjectDesc(SQxLv3DObjectDesc& d) {
    delete d.pGrabPoint;
    delete[] d.pPoints;
    delete[] d.pLines;
    FreePanels(d.pPanels, d.nPanelCount);
    // The reset below would clear nReserved, which the copy does not set, so its value is carried
    // across.
    const uint64_t reserved = d.nReserved;
    d = SQxLv3DObjectDesc{};
    d.nReserved = reserved;
}

void QxFree3DObject2D(SQxLv3DObject2DResult& r) {
    delete r.pLeftGrabPoint;
    delete r.pRightGrabPoint;
    delete[] r.pLeftPoints;
    delete[] r.pRightPoints;
    delete[] r.pLines;
    FreePanels(r.pPanels, r.nPanelCount);
    r = SQxLv3DObject2DResult{};
}
