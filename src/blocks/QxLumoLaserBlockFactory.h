// Makes the laser result block of a received frame for the device, and
// installs that maker in the device services (called once at start-up by the
// application and by test fixtures; installing again is harmless).
#pragma once
#include "device/QxLumoLaserFrame.h"

int32_t QxCreateLumoLaserBlock(IQxMemBlock* frame, const SQxLumoLaserFrameInfo& info, const SQxLumoBlockSource& src,
                               IQxDataBlock** out);

void QxInstallBlockFactory();
