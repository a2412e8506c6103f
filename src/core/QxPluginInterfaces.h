// What the library uses of the optional device plug-ins is their published
// interface; the built-in device interfaces come with it for the code that
// handles both.
#pragma once
#include "QxLv/plugin/QxLvPluginInterface.h"
#include "device/QxDeviceInterfaces.h"
#include "device/QxLumotrixDeviceDefaults.h"
