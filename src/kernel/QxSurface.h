// Image surfaces: a described pixel area living in a memory block.
#pragma once
#include <cstdint>

#include "kernel/QxMemBlock.h"
#include "QxLv/plugin/QxLvPluginMemory.h"

// Bytes per pixel of an image type (0 for unknown types).
uint32_t QxImageBytesPerPixel(uint32_t imageType);
uint8_t QxImageChannelCount(uint32_t imageType);

bool QxCreateSurfacePool(IQxRandomMemBlockPool* memPool, IQxSurfacePool** out);
// A surface over existing pixels inside a block (the surface keeps the block).
// pitch 0 means width x bytes per pixel. Fails when the pixels do not fit.
bool QxCreateCustomSurface(IQxMemBlock* block, const uint8_t* data, uint32_t width, uint32_t height, uint32_t imageType,
                           uint32_t pitch, IQxSurface** out);
