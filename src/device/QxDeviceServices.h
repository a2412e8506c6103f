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
#include "device/QxLogisticsDataBlocks.h"  // logistics

// calibration: the colour point convertor as the device reaches it (the
// hardware layer's object behind it keeps its own operations non-virtual for
// the result blocks' per-point calls).
class IQxColourPointConvertor : public IQxUnknown {
public:
    // The colour-image pixel that shows p; (-1, -1) when none does.
    virtual void CalcColor2DFrom3D(const SQxLv3DPoint& p, SQxLv2DPoint& out) const = 0;
    // The four intrinsics {fx, cx, fy, cy} and the 3 x 4 RT, row by row.
    virtual void GetRGBCalcParam(float intrinsics[4], float extrinsics[12]) const = 0;
    // A malloc'ed copy of the colour map and its resolution (free it with
    // ReleaseRGBMapData): 0, keErrorCode_NullParam, keErrorCode_NoMapData or
    // keErrorCode_NoMemory.
    virtual int GetRGBMapData(SQxVideoResolution* res, SQxLv2DPointShortU** map) const = 0;
    virtual void ReleaseRGBMapData(SQxLv2DPointShortU** map) const = 0;
};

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
    // reference and is the device's way to it, *convertor is the same
    // object for the result blocks.
    virtual bool CreatePointConvertor(IQxRGBCamera*, IQxDeviceCalibDataOpera*, uint8_t /*useLocalCache*/,
                                      const SQxLvEyeDeviceInfoEx*, const float* /*intrinsics*/, const float* /*rt*/,
                                      IQxColourPointConvertor** owner, CQxXilinxPointConvertor** convertor) {
        if (owner) *owner = nullptr;
        if (convertor) *convertor = nullptr;
        return false;
    }
};

// Makes the command channel of an opened sensor.
using QxDeviceChannelFactory = bool (*)(IQxSurfacePool* surfacePool, IQxRandomMemBlockPool* memPool, const char* ip,
                                        IQxDeviceReceiver* receiver, IQxDeviceCmdChannel** out);

// infrared marks: the blocks of a mark frame (the whole push payload or
// single-shot reply, with the images the device made from it) and of a trace
// result (the payload behind its kind word); 0 with one reference in *out,
// else a code (logged by the maker).
using QxInfraredMarkFrameFactory = int32_t (*)(const uint8_t* payload, uint64_t size, IQxSurface* left,
                                               IQxSurface* right, IQxSurfacePool* pool, IQxDataBlock** out);
using QxInfraredTraceFactory = int32_t (*)(const uint8_t* data, uint64_t size, IQxDataBlock** out);

namespace QxDeviceServices {
// Installed once at start-up; not owned. Null restores the default.
void SetHardwareFactory(IQxDeviceHardwareFactory* factory);
IQxDeviceHardwareFactory* GetHardwareFactory();
void SetLaserBlockFactory(QxLumoLaserBlockFactory factory);
QxLumoLaserBlockFactory GetLaserBlockFactory();
void SetChannelFactory(QxDeviceChannelFactory factory);
QxDeviceChannelFactory GetChannelFactory();
// infrared marks (blocks layer, QxInstallBlockFactory)
void SetInfraredMarkFactories(QxInfraredMarkFrameFactory frame, QxInfraredTraceFactory trace);
QxInfraredMarkFrameFactory GetInfraredMarkFrameFactory();
QxInfraredTraceFactory GetInfraredTraceFactory();
// logistics (blocks layer, QxInstallBlockFactory): the makers are kept by
// pointer; Get answers an all-null table before they are installed.
void SetLogisticsFactories(const SQxLogisticsBlockFactories* factories);
const SQxLogisticsBlockFactories& GetLogisticsFactories();
}  // namespace QxDeviceServices
