#include "device/QxDeviceServices.h"

#include <atomic>

namespace {
std::atomic<IQxDeviceHardwareFactory*> g_pHardware{nullptr};
std::atomic<IQxDeviceBlockFactory*> g_pBlocks{nullptr};
std::atomic<QxDeviceChannelFactory> g_pChannel{nullptr};
}  // namespace

// The link layer's executer, used when no other channel factory is installed.
bool QxCreateExecuterChannel(IQxSurfacePool* surfacePool, IQxRandomMemBlockPool* memPool, const char* ip,
                             IQxDeviceReceiver* receiver, IQxDeviceCmdChannel** out);

namespace QxDeviceServices {
void SetHardwareFactory(IQxDeviceHardwareFactory* factory) { g_pHardware = factory; }
IQxDeviceHardwareFactory* GetHardwareFactory() { return g_pHardware; }
void SetBlockFactory(IQxDeviceBlockFactory* factory) { g_pBlocks = factory; }
IQxDeviceBlockFactory* GetBlockFactory() { return g_pBlocks; }
void SetChannelFactory(QxDeviceChannelFactory factory) { g_pChannel = factory; }
QxDeviceChannelFactory GetChannelFactory() {
    QxDeviceChannelFactory f = g_pChannel;
    return f ? f : &QxCreateExecuterChannel;
}
}  // namespace QxDeviceServices
