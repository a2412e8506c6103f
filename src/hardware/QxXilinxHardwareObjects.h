// Hardware objects that the open sequence creates: the colour camera with
// the operations built so far, and the creation of those that have their own
// files (debug interface, laser-algorithm registers, status information,
// laser light, strobe, swing motor). Each keeps its command channel and device without a reference
// (the device outlives them).
#pragma once
#include "device/QxDeviceServices.h"

// Creation entry points used by the hardware factory.
namespace QxXilinxHardware {
bool CreateDebugInterface(IQxLumotrixDevice* device, IQxDeviceCmdChannel* ch, IQxDeviceDebugInterface** out);
bool CreateLaserAlgo(IQxDeviceCmdChannel* ch, IQxLumotrixDevice* device, uint32_t capability,
                     IQxHardwareLaserAlgo** out);
bool CreateStatusInfo(IQxDeviceCmdChannel* ch, IQxLumotrixDevice* device, IQxHardwareStatusInfo** out);
bool CreateLaserLight(IQxDeviceCmdChannel* ch, IQxLumotrixDevice* device, IQxHardwareLaserLight** out);
bool CreateStrobeLaser(IQxDeviceCmdChannel* ch, IQxDeviceAppDataStore* store, IQxHardwareStrobeLaser** out);
bool CreateRGBCamera(IQxDeviceCmdChannel* ch, IQxDeviceAppDataStore* store, IQxLumotrixDevice* device,
                     IQxRGBCamera** out);
bool CreateSwingMotor(IQxDeviceCmdChannel* ch, IQxLumotrixDevice* device, IQxDeviceAppDataStore* store,
                      IQxSwingMotorDevice** out);
bool CreateProductInterface(IQxDeviceCmdChannel* ch, IQxLumotrixProductInterface** out);
}  // namespace QxXilinxHardware

// The hardware factory the application installs for every sensor device.
IQxDeviceHardwareFactory* QxGetXilinxHardwareFactory();
// Installs it in the device services (start-up and test fixtures; again is harmless).
void QxInstallHardwareFactory();
