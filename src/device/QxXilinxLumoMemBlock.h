// The window of the sensor device on a received frame (a header, a payload or
// one image of a frame), handed to the command channel as its window maker.
#pragma once
#include "kernel/QxWindowMemBlock.h"

class CQxXilinxLumoMemBlock : public CQxWindowMemBlock {
public:
    static bool CreateInstance(IQxMemBlock* parent, uint8_t* data, uint32_t size, bool lockParent, IQxMemBlock** out);
    virtual void Dump(const char* tag);

protected:
    using CQxWindowMemBlock::CQxWindowMemBlock;
};
