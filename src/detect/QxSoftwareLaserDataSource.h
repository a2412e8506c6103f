// How the laser tool makes the software laser-scan data source (host laser
// extraction from the sensor's images) without depending on the algorithm
// layer that implements it: that layer installs its maker at start-up.
#pragma once
#include "detect/QxDetectInterfaces.h"

using QxSoftwareLaserDataSourceMaker = bool (*)(IQxEyeAlgoFactory* factory, IQxSurfacePool* pool, IQxDevice* device,
                                                IQxDataSource** out);

// Installs the maker (null removes it).
void QxSetSoftwareLaserDataSourceMaker(QxSoftwareLaserDataSourceMaker maker);
// The installed maker's answer; false (and *out null) without a maker.
bool QxCreateSoftwareLaserDataSource(IQxEyeAlgoFactory* factory, IQxSurfacePool* pool, IQxDevice* device,
                                     IQxDataSource** out);
