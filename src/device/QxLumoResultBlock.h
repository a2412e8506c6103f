// A laser line delivered by a device: header values, images, and points that
// decode on demand into the output layouts of EQxResultDataType.
#pragma once
#include <cstdint>

#include "QxLv/QxLvTypes.h"
#include "device/QxBaseDataBlock.h"
#include "device/QxDebugSaveProgress.h"
#include "device/QxLaserResultAfterProcParam.h"
#include "QxLv/plugin/QxLvPluginObjects.h"
