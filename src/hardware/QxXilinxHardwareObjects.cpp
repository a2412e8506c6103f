/*
 * Ties the device layer's hardware factory interface to the concrete classes. A call enters
 * through the factory object and ends in the CreateInstance of one class, either directly or by
 * way of the QxXilinxHardware functions, which can also be called on their own. Two creations do
 * more than forward: the product interface uses a class private to this file, and the point
 * convertor is wrapped in an access object that keeps it alive. The factory holds no state, and
 * QxInstallHardwareFactory registers its single instance with the device services.
 */
#include "hardware/QxXilinxHardwareObjects.h"

#include <cstring>
#include <new>

#include "device/QxPendingOperations.h"
#include "device/QxRegisterFamily.h"
#include "hardware/QxXilinxCalibDataOpera.h"
#include "hardware/QxXilinxPointConvertor.h"
#include "hardware/QxXilinxDeviceDataStore.h"
#include "hardware/QxXilinxDevSwingMotorDevice.h"
#include "hardware/QxXilinxDeviceDebugInterface.h"
#include "hardware/QxXilinxFileSystemOpera.h"
#include "hardware/QxXilinxDeviceSensorInterface.h"
#include "kernel/QxUnknown.h"
#include "hardware/QxXilinxHardwareLaserAlgo.h"
#include "hardware/QxXilinxHardwareLaserLight.h"
#include "hardware/QxXilinxHardwareStatusInfo.h"
#include "hardware/QxXilinxHardwareStrobeLaser.h"
#include "hardware/QxXilinxRGBCamera.h"

namespace {

// Hands a new object out, or nothing when it has no channel.
template <class I, class C>
bool HandOut(C* obj, bool ok, I** out) {
    // The init step passed to QxHandOut ignores the object and returns the caller's verdict,
    // because the class created this way has no _Init that could refuse.
    return QxHandOut(obj, out, [ok](C*) { return ok; });
}

using QxDevReg::kEMMCSerial;
using QxDevReg::kFSBLCapability;
using QxDevReg::kProductName;
using QxDevReg::kQSpiSerial;

// Each query is one register read with its result code passed through; nothing is cached, so a
// repeated query reads again. The text queries get no buffer size, so the caller must provide room
// for the full register width.
class CQxLumotrixProductInterface : public IQxLumotrixProductInterface {
public:
    // Takes the channel unchecked although the queries dereference it; CreateProductInterface
    // refuses a null one before the object can reach a caller.
    explicit CQxLumotrixProductInterface(IQxDeviceCmdChannel* ch) : m_pCh(ch) {}
    int QueryProductName(unsigned char* name) override { return QxReg::GetBytes(*m_pCh, kProductName, name); }
    int QueryEMMCSerialNumber(unsigned char* s) override { return QxReg::GetBytes(*m_pCh, kEMMCSerial, s); }
    int QueryQSpiSerialNumber(unsigned char* s) override { return QxReg::GetBytes(*m_pCh, kQSpiSerial, s); }
    int QueryFSBLCapability(uint32_t& c) override { return QxReg::GetInto(*m_pCh, kFSBLCapability, c); }

private:
    IQxDeviceCmdChannel* m_pCh;
};

// Has no data members, so one shared instance can serve every device. The order of channel, device
// and store differs between the methods, so check it when adding a call.
class CQxXilinxHardwareFactory : public IQxDeviceHardwareFactory {
public:
    bool CreateDebugInterface(IQxLumotrixDevice* d, IQxDeviceCmdChannel* ch, IQxDeviceDebugInterface** out) override {
        return QxXilinxHardware::CreateDebugInterface(d, ch, out);
    }
    bool CreateAppDataStore(IQxLumotrixDevice* d, IQxDeviceAppDataStore** out) override {
        return CQxXilinxDeviceDataStore::CreateInstance(d, out);
    }
    bool CreateRGBCamera(IQxDeviceCmdChannel* ch, IQxDeviceAppDataStore* s, IQxLumotrixDevice* d,
                         IQxRGBCamera** out) override {
        return QxXilinxHardware::CreateRGBCamera(ch, s, d, out);
    }
    bool CreateLaserAlgo(IQxDeviceCmdChannel* ch, IQxLumotrixDevice* d, uint32_t cap,
                         IQxHardwareLaserAlgo** out) override {
        return QxXilinxHardware::CreateLaserAlgo(ch, d, cap, out);
    }
    bool CreateStatusInfo(IQxDeviceCmdChannel* ch, IQxLumotrixDevice* d, IQxHardwareStatusInfo** out) override {
        return QxXilinxHardware::CreateStatusInfo(ch, d, out);
    }
    bool CreateSwingMotor(IQxDeviceCmdChannel* ch, IQxLumotrixDevice* d, IQxDeviceAppDataStore* s,
                          IQxSwingMotorDevice** out) override {
        return QxXilinxHardware::CreateSwingMotor(ch, d, s, out);
    }
    bool CreateLaserLight(IQxDeviceCmdChannel* ch, IQxLumotrixDevice* d, IQxHardwareLaserLight** out) override {
        return QxXilinxHardware::CreateLaserLight(ch, d, out);
    }
    bool CreateStrobeLaser(IQxDeviceCmdChannel* ch, IQxDeviceAppDataStore* s, IQxHardwareStrobeLaser** out) override {
        return QxXilinxHardware::CreateStrobeLaser(ch, s, out);
    }
    bool CreateCalibDataOpera(uint32_t projectType, uint32_t linkSpeed, IQxDeviceCmdChannel* ch,
                              IQxDeviceAppDataStore* s, const SQxVideoResolution& res, uint32_t cap,
                              IQxDeviceCalibDataOpera** out) override {
        return CQxXilinxCalibDataOpera::CreateInstance(projectType, linkSpeed, ch, s, res, cap, out);
    }
    bool CreateProductInterface(IQxDeviceCmdChannel* ch, IQxLumotrixProductInterface** out) override {
        return QxXilinxHardware::CreateProductInterface(ch, out);
    }
    bool CreateFileSystemOpera(IQxDeviceCmdChannel* ch, IQxInnerFileSystemOpera** out) override {
        return CQxXilinxFileSystemOpera::CreateInstance(ch, out);
    }
    bool CreateSensorInterface(IQxDeviceCmdChannel* ch, IQxDeviceSensorInterface** out) override {
        return CQxXilinxDeviceSensorInterface::CreateInstance(ch, out);
    }
    // calibration
    bool CreatePointConvertor(IQxRGBCamera* camera, IQxDeviceCalibDataOpera* calib, uint8_t useLocalCache,
                              const SQxLvEyeDeviceInfoEx* info, const float* intrinsics, const float* rt,
                              IQxColourPointConvertor** owner, CQxXilinxPointConvertor** convertor) override {
        // Both results are cleared before any check, so a failed call cannot leave an old pointer
        // with the caller.
        if (owner) *owner = nullptr;
        if (convertor) *convertor = nullptr;
        CQxXilinxPointConvertor* p = nullptr;
        // The outputs and parameter arrays are tested first, so no convertor is created that could
        // not be completed. Camera and calib are left to the convertor's _Init, which refuses
        // null; a null info only means that no cache file can be named.
        if (!owner || !convertor || !intrinsics || !rt ||
            !CQxXilinxPointConvertor::CreateInstance(camera, calib, &p, useLocalCache, info))
            return false;
        // Copies 4 intrinsic and 12 extrinsic floats, so the arrays must be at least that long and
        // may go away afterwards.
        p->SetRGBCalcParam(intrinsics, rt);
        auto* access = new (std::nothrow) CQxXilinxPointConvertorAccess(p);  // its own reference
        // Gives up the creation reference whether or not the allocation worked: with an access
        // object, its own reference keeps p alive; without one, the convertor ends here. The null
        // check therefore has to come after this line.
        p->Release();
        if (!access) return false;
        *owner = access;
        *convertor = p;  // kept alive by the access object
        return true;
    }
};

}  // namespace

namespace QxXilinxHardware {
bool CreateDebugInterface(IQxLumotrixDevice* device, IQxDeviceCmdChannel* ch, IQxDeviceDebugInterface** out) {
    return CQxXilinxDeviceDebugInterface::CreateInstance(device, ch, out);
}
bool CreateLaserAlgo(IQxDeviceCmdChannel* ch, IQxLumotrixDevice* device, uint32_t capability,
                     IQxHardwareLaserAlgo** out) {
    return CQxXilinxHardwareLaserAlgo::CreateInstance(ch, device, capability, out);
}
bool CreateStatusInfo(IQxDeviceCmdChannel* ch, IQxLumotrixDevice* device, IQxHardwareStatusInfo** out) {
    return CQxXilinxHardwareStatusInfo::CreateInstance(ch, device, out);
}
// The device argument is dropped; the laser light works on the channel alone.
bool CreateLaserLight(IQxDeviceCmdChannel* ch, IQxLumotrixDevice*, IQxHardwareLaserLight** out) {
    return CQxXilinxHardwareLaserLight::CreateInstance(ch, out);
}
bool CreateStrobeLaser(IQxDeviceCmdChannel* ch, IQxDeviceAppDataStore* store, IQxHardwareStrobeLaser** out) {
    return CQxXilinxHardwareStrobeLaser::CreateInstance(ch, store, out);
}
bool CreateRGBCamera(IQxDeviceCmdChannel* ch, IQxDeviceAppDataStore* store, IQxLumotrixDevice* device,
                     IQxRGBCamera** out) {
    return CQxXilinxRGBCamera::CreateInstance(ch, store, device, out);
}
bool CreateSwingMotor(IQxDeviceCmdChannel* ch, IQxLumotrixDevice* device, IQxDeviceAppDataStore* store,
                      IQxSwingMotorDevice** out) {
    return CQxXilinxDevSwingMotorDevice::CreateInstance(ch, device, store, out);
}
// A null channel still builds the object, but the false verdict makes HandOut refuse it. Plain new
// is used, so running out of memory throws instead of returning false.
bool CreateProductInterface(IQxDeviceCmdChannel* ch, IQxLumotrixProductInterface** out) {
    return HandOut(new CQxLumotrixProductInterface(ch), ch != nullptr, out);
}
}  // namespace QxXilinxHardware

// The static is built on the first call, which C++ makes thread-safe, and lives until the program
// ends. The caller borrows the pointer and must not delete it.
IQxDeviceHardwareFactory* QxGetXilinxHardwareFactory() {
    static CQxXilinxHardwareFactory s_Factory;
    return &s_Factory;
}

void QxInstallHardwareFactory() { QxDeviceServices::SetHardwareFactory(QxGetXilinxHardwareFactory()); }
