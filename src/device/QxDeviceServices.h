// Services that layers above the device install for it: the hardware
// objects (hardware layer), the result blocks (blocks layer) and the command
// channel (link layer by default; tests install doubles). The device names
// them only through these interfaces, so it needs nothing above itself.
#pragma once
#include <cstdint>

#include "device/QxDeviceCmdChannel.h"
#include "device/QxDeviceInterfaces.h"

class CQxXilinxDeviceFrameParamData;
class CQxXilinxPointConvertor;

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
    virtual bool CreateStatusInfo(IQxDeviceCmdChannel* ch, IQxLumotrixDevice* device,
                                  IQxHardwareStatusInfo** out) = 0;
    virtual bool CreateSwingMotor(IQxDeviceCmdChannel* ch, IQxLumotrixDevice* device, IQxDeviceAppDataStore* store,
                                  IQxSwingMotorDevice** out) = 0;
    virtual bool CreateLaserLight(IQxDeviceCmdChannel* ch, IQxLumotrixDevice* device,
                                  IQxHardwareLaserLight** out) = 0;
    virtual bool CreateStrobeLaser(IQxDeviceCmdChannel* ch, IQxDeviceAppDataStore* store,
                                   IQxHardwareStrobeLaser** out) = 0;
    virtual bool CreateCalibDataOpera(uint32_t projectType, uint32_t linkSpeed, IQxDeviceCmdChannel* ch,
                                      IQxDeviceAppDataStore* store, const SQxVideoResolution& res,
                                      uint32_t capability, IQxDeviceCalibDataOpera** out) = 0;
    virtual bool CreateProductInterface(IQxDeviceCmdChannel* ch, IQxLumotrixProductInterface** out) = 0;
};

// Everything a laser result block is built from (one received frame).
struct SQxLaserBlockParam {
    IQxSurface* pLeft = nullptr;
    IQxSurface* pRight = nullptr;
    IQxSurface* pColor = nullptr;
    // The received frame block; the blocks layer makes the point window on
    // it (no copy) and keeps its own reference.
    IQxMemBlock* pFrameBlock = nullptr;
    const uint8_t* pPointData = nullptr;  // inside the frame block, or null
    uint64_t nPointBytes = 0;             // bytes present from pPointData
    uint8_t bBinMode = 0;
    uint8_t bCModeCalib = 0;         // capability bit 0x00010000
    uint8_t bNoColorCamera = 0;
    uint32_t nRawTimeStamp = 0;
    uint32_t nRawFrameIndex = 0;
    uint32_t nRawEncoder = 0;
    uint64_t nTimeStamp = 0;
    uint64_t nFrameIndex = 0;
    uint64_t nEncoder = 0;
    bool bAngleValid = false;
    float fSwingAngle = 0;
    uint8_t bEndAngle = 0;
    uint8_t bSingleEye = 0;
    uint32_t nPointCount = 0;
    const uint8_t* pFrame = nullptr;
    uint32_t nFrameLength = 0;       // bytes from pFrame to the end of the frame
    const uint8_t* pTearData = nullptr;
    IQxRandomMemBlockPool* pMemPool = nullptr;
    uint32_t nMaxLinePoints = 0;
    uint32_t eCompressType = 0;      // 0 raw, 1 delta
    uint8_t bColorPoint = 0;
    CQxXilinxPointConvertor* pPointConvertor = nullptr;
    IQxSurface* pColorData = nullptr;
    const SQxLumoZCompensateData* pZCompensate = nullptr;
    uint32_t nZCompensateCount = 0;
    const CQxXilinxDeviceFrameParamData* pFrameParam = nullptr;
};

// Makes and handles result blocks for the device. Block lifetime goes
// through the factory, since the device does not know the block types.
class IQxDeviceBlockFactory {
public:
    virtual ~IQxDeviceBlockFactory() = default;
    virtual bool CreateLaserResultBlock(const SQxLaserBlockParam& param, IQxDataBlock** out) = 0;
    // Infrared trace result (push 10005): the payload behind the kind word.
    virtual bool CreateInfraredTraceBlock(const uint8_t* data, uint32_t length, IQxDataBlock** out) = 0;
    virtual IQxLumoResultBlock* AsLumoResultBlock(IQxDataBlock* block) = 0;  // no reference added
    virtual void SetEndOnceScan(IQxDataBlock* block, uint8_t on) = 0;
    virtual void AddRefBlock(IQxDataBlock* block) = 0;
    virtual void ReleaseBlock(IQxDataBlock* block) = 0;
};

// Makes the command channel of an opened sensor.
using QxDeviceChannelFactory = bool (*)(IQxSurfacePool* surfacePool, IQxRandomMemBlockPool* memPool,
                                        const char* ip, IQxDeviceReceiver* receiver,
                                        IQxDeviceCmdChannel** out);

namespace QxDeviceServices {
// Installed once at start-up; not owned. Null restores the default.
void SetHardwareFactory(IQxDeviceHardwareFactory* factory);
IQxDeviceHardwareFactory* GetHardwareFactory();
void SetBlockFactory(IQxDeviceBlockFactory* factory);
IQxDeviceBlockFactory* GetBlockFactory();
void SetChannelFactory(QxDeviceChannelFactory factory);
QxDeviceChannelFactory GetChannelFactory();
}  // namespace QxDeviceServices
