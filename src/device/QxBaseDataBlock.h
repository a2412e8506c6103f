// A delivered frame with its images, frame index and time stamp.
#pragma once
#include <cstdint>

#include "device/QxDataBlock.h"
#include "kernel/QxSurface.h"
#include "QxLv/plugin/QxLvPluginObjects.h"
