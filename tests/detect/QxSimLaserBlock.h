// Result blocks made from frames of the simulator's frame builder, parsed and
// wrapped by the blocks layer as the device does it.
#pragma once
#include <cstring>

#include "blocks/QxLumoLaserBlockFactory.h"
#include "device/QxLumoResultBlock.h"
#include "device/QxXilinxDeviceFrameParamData.h"
#include "kernel/QxMemBlock.h"
#include "sim/QxSimFrames.h"

class CSimLaserBlocks {
public:
    explicit CSimLaserBlocks(uint32_t points) : m_scene(qxsim::SceneKind::Belt, points), m_points(points) {
        QxCreateRandomMemPool(1.0, m_pool.put());
        // The simulator's stereo pair. An identity "Q" would put every point
        // at infinite disparity, and the decoder drops such points.
        const double q[16] = {1, 0, 0, -1024, 0, 1, 0, -1024, 0, 0, 0, 2000, 0, 0, 1.0 / 60, 0};
        double identity[16] = {};
        for (int i = 0; i < 16; i += 5) identity[i] = 1.0;
        m_frameParam.UpdateQMatrix(q);
        m_frameParam.SetInverseRT(identity);
        m_frameParam.SetResultRT(identity);
    }
    const qxsim::Scene& Scene() const { return m_scene; }
    // One block of the belt scene for frame `i`; null on a refusal.
    CQxRef<IQxDataBlock> Make(uint32_t i, uint32_t timeStamp) { return Make(i, timeStamp, m_scene.Line(i)); }
    // One block of the given points for frame `i` (at most the capacity).
    CQxRef<IQxDataBlock> Make(uint32_t i, uint32_t timeStamp, std::vector<qxsim::Point> points) {
        qxsim::LaserFrameSpec spec;
        spec.frameWord = i;
        spec.encoder = uint16_t(i);
        spec.timeStamp = timeStamp;
        spec.points = std::move(points);
        qxsim::Bytes frame = qxsim::BuildLaserFrame(spec);
        CQxRef<IQxMemBlock> mem;
        if (!QxCreateCustomMemBlock(uint32_t(frame.size()), mem.put())) return {};
        SQxLockMemory lk;
        mem->LockMemory(lk);
        std::memcpy(lk.data, frame.data(), frame.size());
        SQxLumoFrameFormat fmt;
        fmt.nImageLimit = 2048;
        SQxLumoLaserFrameInfo info;
        CQxRef<IQxDataBlock> block;
        if (QxParseLumoLaserFrame(lk.data, frame.size(), fmt, info) == 0) {
            SQxLumoBlockSource src;
            src.nTimeStamp = timeStamp;
            src.nFrameIndex = i;
            src.nEncoder = i;
            src.pPool = m_pool.get();
            src.nCapacity = m_points;
            src.pFrameParam = &m_frameParam;
            QxCreateLumoLaserBlock(mem.get(), info, src, block.put());
        }
        mem->UnLockMemory();
        return block;
    }

private:
    qxsim::Scene m_scene;
    uint32_t m_points;
    CQxRef<IQxRandomMemBlockPool> m_pool;
    CQxXilinxDeviceFrameParamData m_frameParam;
};
