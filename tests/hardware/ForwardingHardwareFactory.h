// The real hardware factory behind a test's own: every creation goes to the
// product factory unless the test overrides it.
#pragma once
#include "device/QxDeviceServices.h"
#include "hardware/QxXilinxHardwareObjects.h"

// Passes each creation call to the product's hardware factory with the arguments in the same
// order, and hands its bool result back unchanged. The output pointers go through untouched, so
// whatever the product factory stores there is what the caller gets. A test derives from this
// class and overrides just the creations it wants to replace or watch; the rest keep building
// product objects. The override keyword on each method makes a changed interface signature fail to
// compile here.
class CForwardingHardwareFactory : public IQxDeviceHardwareFactory {
public:
    // Public, so an override in a test can still call the product factory, for example to create
    // the product object and then wrap it. It is fetched when this object is constructed.
    IQxDeviceHardwareFactory* real = QxGetXilinxHardwareFactory();
    bool CreateDebugInterface(IQxLumotrixDevice* d, IQxDeviceCmdChannel* c, IQxDeviceDebugInterface** o) override {
        return real->CreateDebugInterface(d, c, o);
    }
    bool CreateAppDataStore(IQxLumotrixDevice* d, IQxDeviceAppDataStore** o) override {
        return real->CreateAppDataStore(d, o);
    }
    bool CreateRGBCamera(IQxDeviceCmdChannel* c, IQxDeviceAppDataStore* s, IQxLumotrixDevice* d,
                         IQxRGBCamera** o) override {
        return real->CreateRGBCamera(c, s, d, o);
    }
    bool CreateLaserAlgo(IQxDeviceCmdChannel* c, IQxLumotrixDevice* d, uint32_t cap,
                         IQxHardwareLaserAlgo** o) override {
        return real->CreateLaserAlgo(c, d, cap, o);
    }
    bool CreateStatusInfo(IQxDeviceCmdChannel* c, IQxLumotrixDevice* d, IQxHardwareStatusInfo** o) override {
        return real->CreateStatusInfo(c, d, o);
    }
    bool CreateSwingMotor(IQxDeviceCmdChannel* c, IQxLumotrixDevice* d, IQxDeviceAppDataStore* s,
                          IQxSwingMotorDevice** o) override {
        return real->CreateSwingMotor(c, d, s, o);
    }
    bool CreateLaserLight(IQxDeviceCmdChannel* c, IQxLumotrixDevice* d, IQxHardwareLaserLight** o) override {
        return real->CreateLaserLight(c, d, o);
    }
    bool CreateStrobeLaser(IQxDeviceCmdChannel* c, IQxDeviceAppDataStore* s, IQxHardwareStrobeLaser** o) override {
        return real->CreateStrobeLaser(c, s, o);
    }
    bool CreateCalibDataOpera(uint32_t p, uint32_t l, IQxDeviceCmdChannel* c, IQxDeviceAppDataStore* s,
                              const SQxVideoResolution& r, uint32_t cap, IQxDeviceCalibDataOpera** o) override {
        return real->CreateCalibDataOpera(p, l, c, s, r, cap, o);
    }
    bool CreateProductInterface(IQxDeviceCmdChannel* c, IQxLumotrixProductInterface** o) override {
        return real->CreateProductInterface(c, o);
    }
    bool CreateFileSystemOpera(IQxDeviceCmdChannel* c, IQxInnerFileSystemOpera** o) override {
        return real->CreateFileSystemOpera(c, o);
    }
    bool CreateSensorInterface(IQxDeviceCmdChannel* c, IQxDeviceSensorInterface** o) override {
        return real->CreateSensorInterface(c, o);
    }
    // The one creation with two outputs: owner and conv are both left to the product factory, so
    // an override that replaces this call has to deal with both.
    bool CreatePointConvertor(IQxRGBCamera* cam, IQxDeviceCalibDataOpera* cal, uint8_t local,
                              const SQxLvEyeDeviceInfoEx* info, const float* in, const float* rt,
                              IQxColourPointConvertor** owner, CQxXilinxPointConvertor** conv) override {
        return real->CreatePointConvertor(cam, cal, local, info, in, rt, owner, conv);
    }
};
