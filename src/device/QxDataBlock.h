// Root of everything a device delivers (laser result blocks, logistics
// blocks, infrared-mark blocks); consumers find the concrete interface with a
// checked downcast.
#pragma once
#include "kernel/QxUnknown.h"
#include "QxLv/plugin/QxLvPluginObjects.h"
