/*
 * Makes the results, laser blocks and tools of a control board. _Init sets up one pool per result
 * kind. CreateDetectResult picks the pool by type, draws an element and fills it from the data
 * block, and the caller gets the element's reference. An element that refuses its data is released
 * and the call answers false. Tools and laser blocks are allocated anew on each request instead of
 * being drawn from a pool.
 */
#include "detect/QxDetectFactory.h"

#include <algorithm>
#include <new>

#include "detect/QxDetectObjectTools.h"

namespace {
// A pool of capacity 4294967295 over a new allocator of E; null when it
// does not come up. The factory's reference to the allocator goes once the
// pool holds its own.
template <class T, class E>
IQxPool<T>* MakePool() {
    IQxElementAlloc* alloc = new (std::nothrow) CQxElementAllocOf<E>();
    if (!alloc) return nullptr;
    IQxPool<T>* pool = nullptr;
    // Success is read from pool alone: it starts as null, so null is returned unless
    // CreateInstance stores a pool.
    CQxPool<T>::CreateInstance(alloc, CQxPool<T>::keUnbounded, &pool);
    // Runs on the failure path too; otherwise an allocator whose pool did not come up would stay
    // behind.
    alloc->Release();
    return pool;
}

// One element of the pool as E; null when the pool has none or the element
// is of another kind (it goes back to the pool).
template <class E, class T>
E* Draw(IQxPool<T>* pool) {
    T* element = nullptr;
    // The null test covers a pool that did not come up in _Init: requests for that kind then fail
    // here while the other kinds go on working.
    if (!pool || !pool->QueryPoolElement(0, nullptr, &element) || !element) return nullptr;
    // The pool hands out the interface T, but filling needs the concrete class E. The reference
    // taken from the pool passes to the caller with the cast pointer.
    if (E* e = dynamic_cast<E*>(element)) return e;
    element->Release();
    return nullptr;
}

// Gives every tool class the same plain function signature, so that CreateDetectObj can keep them
// in one table. Null when memory is short.
template <class T>
IQxDetect* NewTool() {
    return new (std::nothrow) T();
}

// Repacks the caller's parameters for the laser, circle and laser block readers. The field names
// differ in one place: nFixedDistance goes in as nProjection, which the circle result uses as its
// fixed disparity.
SQxBoardLaserParam LaserParam(const IQxDetectFactory::SQxCreateDetectResultParam& p) {
    SQxBoardLaserParam b;
    b.sLeftROI = p.sLeftROI;
    b.sRightROI = p.sRightROI;
    std::copy(p.dQ, p.dQ + 16, b.dQ);
    b.nTimeStamp = p.nTimeStamp;
    b.nFrameIndex = p.nFrameIndex;
    b.nProjection = p.nFixedDistance;
    return b;
}
}  // namespace

// Writes to out only once the factory is complete, so a failed call leaves the caller's pointer as
// it was.
bool CQxDetectFactory::CreateInstance(IQxDetectFactory** out) {
    if (!out) return false;
    auto* f = new (std::nothrow) CQxDetectFactory();
    if (!f) return false;
    f->_Init();  // always succeeds; a pool that fails stays null
    *out = f;
    return true;
}

bool QxCreateDetectFactory(IQxDetectFactory** out) { return CQxDetectFactory::CreateInstance(out); }

// The pools do not depend on each other, so one that fails does not stop the rest. The result is
// true in either case; a missing pool shows only when something is requested from it.
bool CQxDetectFactory::_Init() {
    m_pLaser = MakePool<IQxDetectLaserResult, CQxDetectLaserResult>();
    m_pPeakValley = MakePool<IQxDetectLaserPeakValleyResult, CQxDetectLaserPeakValleyResult>();
    m_pLine = MakePool<IQxDetectLineResult, CQxDetectLineResult>();
    m_pRect = MakePool<IQxDetectRectResult, CQxDetectRectResult>();
    m_pTriangle = MakePool<IQxDetectTriangleResult, CQxDetectTriangleResult>();
    m_pWorkPieceSlot = MakePool<IQxDetectWorkPieceSlotResult, CQxDetectWorkPieceSlotResult>();
    m_pCowNipple = MakePool<IQxDetectCowNippleResult, CQxDetectCowNippleResult>();
    m_pRedDates = MakePool<IQxDetectRedResult, CQxDetectRedDatesResult>();
    m_pAsparagus = MakePool<IQxDetectAsparagusResult, CQxDetectAsparagusResult>();
    m_pLaserObject = MakePool<IQxDetectLaserObjectResult, CQxDetectLaserObjectResult>();
    CreateCirclePool();
    m_pInfraredMark = MakePool<IQxDetectInfraredMarkResult, CQxDetectInfraredMarkResult>();
    Create3DObjectPool();  // made last
    return true;
}

// The members are raw pointers, so a pool added to _Init needs its own line here as well.
CQxDetectFactory::~CQxDetectFactory() {
    QxSafeRelease(&m_pLaser);
    QxSafeRelease(&m_pPeakValley);
    QxSafeRelease(&m_pLine);
    QxSafeRelease(&m_pRect);
    QxSafeRelease(&m_pTriangle);
    QxSafeRelease(&m_pWorkPieceSlot);
    QxSafeRelease(&m_pCowNipple);
    QxSafeRelease(&m_pRedDates);
    QxSafeRelease(&m_pAsparagus);
    QxSafeRelease(&m_pLaserObject);
    QxSafeRelease(&m_pInfraredMark);
    QxSafeRelease(&m_pCircle);    // circle results
    QxSafeRelease(&m_p3DObject);  // 3D-object results
}

bool CQxDetectFactory::CreateDetectObj(uint32_t type, IQxDevice* /*device*/, IQxDetect** out) {
    // Board shape and object tools (types 4 to 10): new, not attached to the device.
    using FnMakeTool = IQxDetect* (*)();
    // Indexed by type minus keDetectType_Line, so the entries must stay in the order of the type
    // numbers.
    static constexpr FnMakeTool kTools[] = {NewTool<CQxDetectLine>,      NewTool<CQxDetectRect>,
                                            NewTool<CQxDetectTriangle>,  NewTool<CQxDetectWorkpieceSlot>,
                                            NewTool<CQxDetectCowNipple>, NewTool<CQxDetectRedDates>,
                                            NewTool<CQxDetectAsparagus>};
    // The range test has to come before the lookup: type is unsigned, and a value below 4 would
    // wrap to a huge index. Type 4 gives index 0 and type 10 gives index 6, the last entry.
    if (!out || type < keDetectType_Line || type > keDetectType_Asparagus) return false;
    return QxHandOut(kTools[type - keDetectType_Line](), out);
}

bool CQxDetectFactory::CreateDetectResult(uint32_t type, IQxNubraResultDataMemBlock* block, IQxSurfacePool* surfaces,
                                          const SQxCreateDetectResultParam& param, IQxDetectResult** out) {
    if (!out || !block) return false;
    switch (type) {
        case 0:
        case 1:
        case 17:
        case 20:
        case 21: {
            // This kind reads the block object itself, so no memory lock is taken here as it is
            // for the other kinds.
            CQxDetectLaserResult* r = Draw<CQxDetectLaserResult>(m_pLaser);
            if (!r) return false;
            if (r->SetResultData(block, surfaces, LaserParam(param)) != 0) {
                r->Release();  // back to its pool, cleared
                *out = nullptr;
                return false;
            }
            *out = r;
            return true;
        }
        case 18:
        case 19: {
            // True means here only that an element was drawn from the pool; it does not tell
            // whether the block held readable marks.
            CQxDetectInfraredMarkResult* r = Draw<CQxDetectInfraredMarkResult>(m_pInfraredMark);
            if (!r) return false;
            SQxLockMemory m;
            if (block->LockMemory(m)) {
                // The code is not examined: the element is handed out as filled.
                r->SetResultData(m.data, m.size, surfaces, param.sLeftROI, param.sRightROI, param.nTimeStamp,
                                 param.nFrameIndex);
                block->UnLockMemory();
            }
            *out = r;
            return true;
        }
        // circle results
        case keDetectType_Circle: {
            CQxDetectCircleResult* r = Draw<CQxDetectCircleResult>(m_pCircle);
            if (!r) return false;
            SQxLockMemory m;
            // Preset to an error so that a failed lock takes the same way out as a block that does
            // not parse.
            int rc = keErrorCode_InvalidParam;
            if (block->LockMemory(m)) {
                rc = r->SetResultData(m.data, m.size, surfaces, LaserParam(param));
                // Unlocked before rc is looked at, so that the refusal path below does not leave
                // the block locked.
                block->UnLockMemory();
            }
            if (rc != 0) {
                r->Release();  // back to its pool, cleared
                *out = nullptr;
                return false;
            }
            *out = r;
            return true;
        }
        // 3D-object results
        case keDetectType_3DModelObject: {
            CQxDetect3DModelObjectResult* r = Draw<CQxDetect3DModelObjectResult>(m_p3DObject);
            if (!r) return false;
            SQxLockMemory m;
            int rc = keErrorCode_InvalidParam;
            if (block->LockMemory(m)) {
                rc = r->SetResultData(m.data, m.size, surfaces);
                block->UnLockMemory();
            }
            if (rc != 0) {
                r->Release();  // back to its pool, cleared
                *out = nullptr;
                return false;
            }
            // SetResultData of this kind is not given the time stamp, so it is set afterwards. The
            // cast keeps the low 32 bits: 4294967301 is passed on as 5.
            r->SetTimeStamp(uint32_t(param.nTimeStamp));
            *out = r;
            return true;
        }
        // Types 4 to 10 also end here: their pools exist, but this call does not fill them from a
        // block.
        default:
            return false;
    }
}

bool CQxDetectFactory::CreateDetectLaserBlock(IQxNubraResultDataMemBlock* block, IQxRandomMemBlockPool* memPool,
                                              IQxSurfacePool* surfaces, const SQxCreateDetectResultParam& param,
                                              IQxLumoResultBlock** out) {
    if (!out || !block) return false;
    // Comes from the heap, not from a pool, so the Release on failure below gives up the only
    // reference this function holds.
    auto* b = new (std::nothrow) CQxNubraDetectLaserBlock();
    if (!b) return false;
    if (b->SetResultData(memPool, block, surfaces, LaserParam(param)) != 0) {
        b->Release();
        *out = nullptr;
        return false;
    }
    *out = b;
    return true;
}

// 3D-object results
bool CQxDetectFactory::Create3DObjectPool() {
    // The pool is typed by the general 3D-object interface while its elements are of the 3D-model
    // class, which is the class CreateDetectResult asks Draw for.
    m_p3DObject = MakePool<IQxDetect3DObjectResult, CQxDetect3DModelObjectResult>();
    return m_p3DObject != nullptr;
}

// circle results
bool CQxDetectFactory::CreateCirclePool() {
    m_pCircle = MakePool<IQxDetectCircleResult, CQxDetectCircleResult>();
    return m_pCircle != nullptr;
}

// Hands out an element without filling it; the caller puts the data in. The interface type is
// enough here, so the pool writes straight to out and no cast is needed.
bool CQxDetectFactory::CreateLaserObjectResult(IQxDetectLaserObjectResult** out) {
    if (!out || !m_pLaserObject) return false;
    return m_pLaserObject->QueryPoolElement(0, nullptr, out);
}
