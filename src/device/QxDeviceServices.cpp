/*
 * Holds the makers that other layers install for the device in process-wide atomic pointers and
 * returns them on request. Setters replace the stored pointer and free nothing, so whatever is
 * installed must outlive its use. The hardware, laser block and mark getters can return null,
 * which callers must check; the channel and logistics getters substitute a default instead.
 */
#include "device/QxDeviceServices.h"

#include <atomic>

namespace {
std::atomic<IQxDeviceHardwareFactory*> g_pHardware{nullptr};
std::atomic<QxLumoLaserBlockFactory> g_pLaserBlocks{nullptr};
std::atomic<QxDeviceChannelFactory> g_pChannel{nullptr};
// infrared marks
std::atomic<QxInfraredMarkFrameFactory> g_pMarkFrames{nullptr};
std::atomic<QxInfraredTraceFactory> g_pMarkTraces{nullptr};
// logistics
const SQxLogisticsBlockFactories kNoLogisticsFactories{};
std::atomic<const SQxLogisticsBlockFactories*> g_pLogistics{nullptr};
}  // namespace

// The link layer's executer, used when no other channel factory is installed.
bool QxCreateExecuterChannel(IQxSurfacePool* surfacePool, IQxRandomMemBlockPool* memPool, const char* ip,
                             IQxDeviceReceiver* receiver, IQxDeviceCmdChannel** out);

namespace QxDeviceServices {
void SetHardwareFactory(IQxDeviceHardwareFactory* factory) { g_pHardware = factory; }
IQxDeviceHardwareFactory* GetHardwareFactory() { return g_pHardware; }
void SetLaserBlockFactory(QxLumoLaserBlockFactory factory) { g_pLaserBlocks = factory; }
QxLumoLaserBlockFactory GetLaserBlockFactory() { return g_pLaserBlocks; }
void SetChannelFactory(QxDeviceChannelFactory factory) { g_pChannel = factory; }
QxDeviceChannelFactory GetChannelFactory() {
    // Read once into a local, so the null test and the returned value concern the same pointer
    // even if a setter runs in between.
    QxDeviceChannelFactory f = g_pChannel;
    return f ? f : &QxCreateExecuterChannel;
}
// infrared marks
void SetInfraredMarkFactories(QxInfraredMarkFrameFactory frame, QxInfraredTraceFactory trace) {
    // Two separate stores: a reader between them could see the new frame maker beside the old
    // trace maker.
    g_pMarkFrames = frame;
    g_pMarkTraces = trace;
}
QxInfraredMarkFrameFactory GetInfraredMarkFrameFactory() { return g_pMarkFrames; }
QxInfraredTraceFactory GetInfraredTraceFactory() { return g_pMarkTraces; }
// logistics
void SetLogisticsFactories(const SQxLogisticsBlockFactories* factories) { g_pLogistics = factories; }
const SQxLogisticsBlockFactories& GetLogisticsFactories() {
    const SQxLogisticsBlockFactories* f = g_pLogistics;
    return f ? *f : kNoLogisticsFactories;
}
}  // namespace QxDeviceServices
