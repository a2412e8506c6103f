// A delivered frame with its images, frame index and time stamp.
#pragma once
#include <cstdint>

#include "device/QxDataBlock.h"
#include "kernel/QxSurface.h"

class IQxBaseDataBlock : public IQxDataBlock {
public:
    // True with both images handed out (a reference each) when the block has
    // a left and a right image; false, touching neither, otherwise.
    virtual bool QuerySurface(IQxSurface** left, IQxSurface** right) = 0;
    // The frame's colour image with an added reference, or null.
    virtual void QueryColorSurface(IQxSurface** color) = 0;
    virtual uint64_t GetFrameIndex() = 0;
    virtual uint64_t GetTimeStamp() = 0;
};
