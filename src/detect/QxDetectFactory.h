// The detect factory: one result pool per result kind of a control board,
// and the creation of board results, board laser blocks and board tools.
// The application makes one at start-up; nothing else asks it yet.
#pragma once
#include <cstdint>

#include "detect/QxBoardLaserResults.h"
#include "detect/QxBoardShapeResults.h"
#include "detect/QxDetectCircleResult.h"    // circle results
#include "detect/QxDetectObject3DResult.h"  // 3D-object results
#include "detect/QxPubDetectInfraredMarkResult.h"
#include "detect/QxResultPool.h"
#include "device/QxPendingOperations.h"

class IQxDetectFactory : public IQxUnknown {
public:
    // What a board result needs besides its data block.
    struct SQxCreateDetectResultParam {
        double dQ[16];  // 4 x 4 projection, row by row
        uint64_t nTimeStamp;
        uint64_t nFrameIndex;
        SQxLvROIRect sLeftROI;
        SQxLvROIRect sRightROI;
        uint32_t nFixedDistance;  // constant column offset of the projection
    };
    // Out pointers hold null on entry; true when an object was made (one
    // reference to the caller), else untouched.
    virtual bool CreateDetectObj(uint32_t type, IQxDevice* device, IQxDetect** out) = 0;
    virtual bool CreateDetectResult(uint32_t type, IQxNubraResultDataMemBlock* block, IQxSurfacePool* surfaces,
                                    const SQxCreateDetectResultParam& param, IQxDetectResult** out) = 0;
    virtual bool CreateDetectLaserBlock(IQxNubraResultDataMemBlock* block, IQxRandomMemBlockPool* memPool,
                                        IQxSurfacePool* surfaces, const SQxCreateDetectResultParam& param,
                                        IQxLumoResultBlock** out) = 0;
};

// The pools whose result classes are built elsewhere (see the list of
// operations not built yet).
class IQxDetectFactoryPending {
public:
    virtual bool Create3DObjectPool() = 0;
    virtual bool CreateCirclePool() = 0;

protected:
    ~IQxDetectFactoryPending() = default;
};

class CQxDetectFactory final : public IQxDetectFactory, private IQxDetectFactoryPending {
public:
    static bool CreateInstance(IQxDetectFactory** out);

    bool CreateDetectObj(uint32_t type, IQxDevice* device, IQxDetect** out) override;
    bool CreateDetectResult(uint32_t type, IQxNubraResultDataMemBlock* block, IQxSurfacePool* surfaces,
                            const SQxCreateDetectResultParam& param, IQxDetectResult** out) override;
    bool CreateDetectLaserBlock(IQxNubraResultDataMemBlock* block, IQxRandomMemBlockPool* memPool,
                                IQxSurfacePool* surfaces, const SQxCreateDetectResultParam& param,
                                IQxLumoResultBlock** out) override;
    virtual bool CreateLaserObjectResult(IQxDetectLaserObjectResult** out);

    // The pools (test access; null when a pool is not made).
    IQxPool<IQxDetectLaserResult>* LaserPool() const { return m_pLaser; }
    IQxPool<IQxDetectLineResult>* LinePool() const { return m_pLine; }
    IQxPool<IQxDetectLaserObjectResult>* LaserObjectPool() const { return m_pLaserObject; }
    // The pools of the shape and object results (types 4 to 10).
    IQxPool<IQxDetectRectResult>* RectPool() const { return m_pRect; }
    IQxPool<IQxDetectTriangleResult>* TrianglePool() const { return m_pTriangle; }
    IQxPool<IQxDetectWorkPieceSlotResult>* WorkPieceSlotPool() const { return m_pWorkPieceSlot; }
    IQxPool<IQxDetectCowNippleResult>* CowNipplePool() const { return m_pCowNipple; }
    IQxPool<IQxDetectRedResult>* RedDatesPool() const { return m_pRedDates; }
    IQxPool<IQxDetectAsparagusResult>* AsparagusPool() const { return m_pAsparagus; }
    IQxPool<IQxDetectCircleResult>* CirclePool() const { return m_pCircle; }      // circle results
    IQxPool<IQxDetect3DObjectResult>* ObjectPool() const { return m_p3DObject; }  // 3D-object results

private:
    CQxDetectFactory() = default;
    ~CQxDetectFactory() override;
    bool _Init();
    QX_PENDING_DETECT_FACTORY(QX_PENDING_OVERRIDE)
    // circle results
    bool CreateCirclePool() override;
    // 3D-object results
    bool Create3DObjectPool() override;

    IQxPool<IQxDetectLaserResult>* m_pLaser = nullptr;
    IQxPool<IQxDetectLaserPeakValleyResult>* m_pPeakValley = nullptr;
    IQxPool<IQxDetectLineResult>* m_pLine = nullptr;
    IQxPool<IQxDetectRectResult>* m_pRect = nullptr;
    IQxPool<IQxDetectTriangleResult>* m_pTriangle = nullptr;
    IQxPool<IQxDetectWorkPieceSlotResult>* m_pWorkPieceSlot = nullptr;
    IQxPool<IQxDetectCowNippleResult>* m_pCowNipple = nullptr;
    IQxPool<IQxDetectRedResult>* m_pRedDates = nullptr;
    IQxPool<IQxDetectAsparagusResult>* m_pAsparagus = nullptr;
    IQxPool<IQxDetectLaserObjectResult>* m_pLaserObject = nullptr;
    IQxPool<IQxDetectInfraredMarkResult>* m_pInfraredMark = nullptr;
    // 3D-object results
    IQxPool<IQxDetect3DObjectResult>* m_p3DObject = nullptr;
    // circle results
    IQxPool<IQxDetectCircleResult>* m_pCircle = nullptr;
};

// Forwards to CQxDetectFactory::CreateInstance.
bool QxCreateDetectFactory(IQxDetectFactory** out);
