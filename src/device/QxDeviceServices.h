// Services that layers above the device install for it: the hardware
// objects (hardware layer, QxInstallHardwareFactory), the laser result
// blocks (blocks layer, QxInstallBlockFactory) and the command channel (link
// layer by default; tests install doubles). The device reaches them only
// through these hooks, so it needs nothing above itself.
#pragma once
#include <cstdint>

#include "device/QxDeviceCmdChannel.h"
#include "device/QxDeviceInterfaces.h"
#include "device/QxLumoLaserFrame.h"

class IQxDeviceHardwareFactory {
public:
    virtual ~IQxDeviceHardwareFactory() = default;
    virtual bool CreateDebugInterface(IQxLumotrixDevice* device, IQxDeviceCmdChannel* ch,
                                      IQxDeviceDebugInterface** out) = 0;
    virtual bool CreateAppDataStore(IQxLumotrixDevice* device, IQxDeviceAppDataStore** out) = 0;
    virtual bool CreateRGBCamera(IQxDeviceCmdChannel* ch, IQxDeviceAppDataStore* store, IQxLumotrixDevice* device,
                                 IQxRGBCamera** out) = 0;
    virtual bool CreateLaserAlgo(IQxDeviceCmdChannel* ch, IQxLumotrixDevice* device, uint32_t capability,
                                 IQxHardwareLaserAlgo** out) = 0;
    virtual bool CreateStatusInfo(IQxDeviceCmdChannel* ch, IQxLumotrixDevice* device, IQxHardwareStatusInfo** out) = 0;
    virtual bool CreateSwingMotor(IQxDeviceCmdChannel* ch, IQxLumotrixDevice* device, IQxDeviceAppDataStore* store,
                                  IQxSwingMotorDevice** out) = 0;
    virtual bool CreateLaserLight(IQxDeviceCmdChannel* ch, IQxLumotrixDevice* device, IQxHardwareLaserLight** out) = 0;
    virtual bool CreateStrobeLaser(IQxDeviceCmdChannel* ch, IQxDeviceAppDataStore* store,
                                   IQxHardwareStrobeLaser** out) = 0;
    virtual bool CreateCalibDataOpera(uint32_t projectType, uint32_t linkSpeed, IQxDeviceCmdChannel* ch,
                                      IQxDeviceAppDataStore* store, const SQxVideoResolution& res, uint32_t capability,
                                      IQxDeviceCalibDataOpera** out) = 0;
    virtual bool CreateProductInterface(IQxDeviceCmdChannel* ch, IQxLumotrixProductInterface** out) = 0;
    // Made on the first query; a factory without them hands out nothing.
    virtual bool CreateFileSystemOpera(IQxDeviceCmdChannel*, IQxInnerFileSystemOpera** out) {
        if (out) *out = nullptr;
        return false;
    }
    virtual bool CreateSensorInterface(IQxDeviceCmdChannel*, IQxDeviceSensorInterface** out) {
        if (out) *out = nullptr;
        return false;
    }
    // calibration: the point convertor of colour 2D points, with its
    // parameters set (four intrinsics, twelve RT values); *owner holds its
    // reference, *convertor is the same object for the result blocks.
    virtual bool CreatePointConvertor(IQxRGBCamera*, IQxDeviceCalibDataOpera*, uint8_t /*useLocalCache*/,
                                      const SQxLvEyeDeviceInfoEx*, const float* /*intrinsics*/, const float* /*rt*/,
                                      IQxUnknown** owner, CQxXilinxPointConvertor** convertor) {
        if (owner) *owner = nullptr;
        if (convertor) *convertor = nullptr;
        return false;
    }
};

// Makes the command channel of an opened sensor.
using QxDeviceChannelFactory = bool (*)(IQxSurfacePool* surfacePool, IQxRandomMemBlockPool* memPool, const char* ip,
                                        IQxDeviceReceiver* receiver, IQxDeviceCmdChannel** out);

namespace QxDeviceServices {
// Installed once at start-up; not owned. Null restores the default.
void SetHardwareFactory(IQxDeviceHardwareFactory* factory);
IQxDeviceHardwareFactory* GetHardwareFactory();
void SetLaserBlockFactory(QxLumoLaserBlockFactory factory);
QxLumoLaserBlockFactory GetLaserBlockFactory();
void SetChannelFactory(QxDeviceChannelFactory factory);
QxDeviceChannelFactory GetChannelFactory();
}  // namespace QxDeviceServices
