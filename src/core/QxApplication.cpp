/*
 * Brings up and shuts down the SDK's shared objects, opens and closes devices, creates detection
 * tools and algorithms, and runs two service threads. _Init loads the plug-ins, builds pools,
 * managers and factories, then starts the threads; Start adds the device enumerator, without which
 * no new device can be opened. The system thread turns fired capture signals into tasks on
 * m_TaskList, OnStopSignal queues more, and the task thread runs due tasks as separate jobs that
 * hold their own device reference. Close takes this down in a fixed order: threads and jobs first,
 * then devices, then the shared objects.
 */
#include "core/QxApplication.h"

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "algo/QxEyeAlgoInterfaces.h"
#include "algo/QxEyeSwScanLaserDataSource.h"
#include "blocks/QxLumoLaserBlockFactory.h"
#include "config/QxTestFactory.h"
#include "detect/QxDetectFactory.h"
#include "core/QxDeviceEnum.h"
#include "detectors/QxDetectAggregate.h"
#include "detectors/QxDetectCircle.h"
#include "detectors/QxDetectObject3D.h"  // 3D model object detector on a control board     // circle detector on a control board
#include "detectors/QxDetectColorMark.h"  // colour-mark detector
#include "detectors/QxDetectGangue.h"
#include "detectors/QxDetectGrain.h"  // grain detector
#include "detectors/QxDetectLogistics.h"
#include "detectors/QxDetectDivRebar.h"  // divided-rebar detector
#include "detectors/QxDetectInfraredMark.h"
#include "detectors/QxDetectRebar.h"
#include "hardware/QxStorageAreas.h"
#include "hardware/QxXilinxHardwareObjects.h"
#include "kernel/QxClock.h"
#include "kernel/QxGlobalSetting.h"
#include "kernel/QxLogUtils.h"
#include "kernel/QxStringUtils.h"
#include "multidevice/QxMulDevInterfaces.h"

namespace {
constexpr const char* kszSDKVersion = "3.6.20.116";
// Upper bound of the explicit wait in _StopThread, before the thread reference is released.
constexpr uint32_t kiThreadWaitMs = 2000;
constexpr uint32_t kiAliveCheckMs = 3000;

// Indexed by nResolutionIndex, so index 4 gives 1536 x 2048. Entry 0 carries no size and is
// accepted for Lumo, Tavix and Lumotrix devices but not for Nubra. The bound 5 is written out in
// _InstallDevice and must follow a change of this table.
const SQxVideoResolution ksEyeResolution[6] = {{0, 0},       {1280, 960},  {960, 1280},
                                               {2048, 1520}, {1536, 2048}, {4096, 3040}};

// Guards g_PluginDir, which is one setting for the whole process and not for one application
// object.
std::mutex g_PluginDirMutex;
std::string g_PluginDir;

// The plug-in libraries and their entry points, in loading order.
using namespace QxLvPlugin;

// The directory plug-ins come from: a configured absolute directory, or the
// directory of the binary that holds this code. Never the current directory
// or a bare name searched by the loader.
std::string PluginDirectory() {
    {
        // The lock covers just the configured string; returning it by value copies it before the
        // lock is released.
        std::lock_guard<std::mutex> lock(g_PluginDirMutex);
        if (!g_PluginDir.empty()) return g_PluginDir;
    }
    const char* env = getenv("QXLV_PLUGIN_DIR");
    // A relative value is ignored, and the search goes on to the directory of this binary.
    if (env && env[0] == '/') return env;
    Dl_info info{};
    // dladdr maps the address of this very function back to the file it was loaded from, which may
    // be a shared library and not the executable.
    if (dladdr(reinterpret_cast<void*>(&PluginDirectory), &info) && info.dli_fname && info.dli_fname[0]) {
        // The error_code overload keeps a path that cannot be resolved from throwing; the function
        // then returns an empty string and no plug-in is loaded.
        std::error_code ec;
        auto p = std::filesystem::weakly_canonical(std::filesystem::path(info.dli_fname), ec);
        if (!ec && p.has_parent_path() && p.is_absolute()) return p.parent_path().string();
    }
    return {};
}

}  // namespace

// Takes effect only when set before _Init, which reads the directory once. Null or a relative path
// such as "plugins" is stored as an empty string, which clears an earlier setting and brings back
// the environment variable and the binary's own directory.
void CQxApplication::SetPluginDirectory(const char* dir) {
    std::lock_guard<std::mutex> lock(g_PluginDirMutex);
    g_PluginDir = (dir && dir[0] == '/') ? dir : "";
}

bool CQxApplication::CreateInstance(uint32_t value, CQxApplication** out) {
    return QxHandOut(new (std::nothrow) CQxApplication(value), out, [&](CQxApplication* t) { return t->_Init(); });
}

// Close leaves these two references in place, so they are released here.
CQxApplication::~CQxApplication() {
    m_pEthConfig.reset();
    m_pDetectFactory.reset();
}

void CQxApplication::_LoadEyeDeviceDll() {
    std::string dir = PluginDirectory();
    if (dir.empty()) return;
    for (int i = 0; i < 3; ++i) {
        // The slash in the path makes dlopen open exactly this file and skip its library search.
        std::string path = dir + "/" + ksPlugins[i].library;
        void* h = dlopen(path.c_str(), RTLD_LAZY);
        m_hPlugins[i] = h;  // never unloaded: their objects may outlive us
        if (!h) continue;
        // The entries of one plug-in form a contiguous run of m_pEntries: first 2 with count 3
        // would fill slots 2, 3 and 4. A symbol that is not exported gives null, which the
        // wrappers below test before they call.
        for (int e = ksPlugins[i].first; e < ksPlugins[i].first + ksPlugins[i].count; ++e)
            m_pEntries[e] = dlsym(h, kszEntryNames[e]);
    }
}

// The function is bound before Start, so the thread has its work from its first moment. False when
// the thread cannot be created or started.
bool CQxApplication::_StartThread(CQxRef<IQxThread>& thread, std::function<void(IQxEvent*)> fn, const char* text) {
    if (!QxKernel::QxCreateThread(thread.put()) || !thread) return false;
    thread->Bind(std::move(fn), text);
    thread->SetLevel(2);
    return thread->Start();
}

// Signals the stop event, waits up to kiThreadWaitMs, then drops the reference. A thread that is
// already gone is skipped, so a repeated Close gets past this step.
void CQxApplication::_StopThread(CQxRef<IQxThread>& thread) {
    if (!thread) return;
    thread->Stop();
    thread->Wait(kiThreadWaitMs);
    thread.reset();  // a release always joins
}

bool CQxApplication::_Init() {
    // Refuses a second run: if one of these objects exists, building again would replace objects
    // that others may already use.
    if (m_pMemPool || m_pSurfacePool || m_pResourceManager || m_pDeviceManager || m_pDeviceEnum || m_pDetectFactory)
        return false;
    if (!QxCheckStorageAreas()) return false;  // storage areas of the sensor: one table, no two overlapping
    _LoadEyeDeviceDll();
    // The sensor devices make their hardware objects and result blocks
    // through these; installing them again is harmless.
    QxInstallHardwareFactory();
    QxInstallBlockFactory();
    QxInstallSoftwareLaserDataSource();  // host laser extraction
    QxCreateRandomMemPool(60.0, m_pMemPool.put());
    // The surface pool is built on the memory pool, so it is left out when that one could not be
    // made.
    if (m_pMemPool) QxCreateSurfacePool(m_pMemPool.get(), m_pSurfacePool.put());
    QxCreateResourceManager(m_pResourceManager.put());
    QxCreateDeviceManager(m_pDeviceManager.put());
    // detect factory: the board result pools, ready for board result data
    if (IQxDetectFactory* detectFactory = nullptr; QxCreateDetectFactory(&detectFactory))
        m_pDetectFactory = CQxRef<IQxUnknown>(detectFactory);
    if (QxCreateTestFactory(m_pTestFactory.put())) QxGlobalSetting::SetTestFactory(m_pTestFactory.get());
    QxCreateEyeAlgoFactory(m_pAlgoFactory.put());
    QxCreateCaptureEngine(m_pCaptureEngine.put());
    m_pDeviceCenter = CQxRef<CQxSDKDeviceCenter>(new CQxSDKDeviceCenter());
    // The threads start last because their loops read the capture engine, device manager and
    // device centre without a lock; those members must be set before the first turn.
    _StartThread(
        m_pSystemThread, [this](IQxEvent* stop) { _OnSystemThread(stop); }, "QxLvSDK System Thread");
    _StartThread(
        m_pTaskThread, [this](IQxEvent* stop) { _OnTaskThread(stop); }, "QxLvSDK Task Thread");
    // Just these two decide success. The pools, the algorithm factory and the capture engine may
    // be absent, and code that uses them has to allow for null.
    return m_pDeviceManager && m_pResourceManager;
}

bool CQxApplication::Start(SQxStartParam*) {
    QxLogUtils::PrintLog(4, "Start QxLvSDK %s", kszSDKVersion);
    std::error_code ec;
    auto list = std::filesystem::current_path(ec) / "DeviceList.ini";
    // The first test of ec covers a failed current_path; is_regular_file then reports through ec
    // as well, so a missing DeviceList.ini is simply passed over.
    if (!ec && std::filesystem::is_regular_file(list, ec)) QxGlobalSetting::SetDeviceList(list.c_str());
    // Before this point m_pDeviceEnum is null: searches report that nothing is initialized, and
    // OpenDevice can return only devices the manager already knows.
    CQxDeviceEnum::CreateInstance(m_pSurfacePool.get(), m_pMemPool.get(), m_pDeviceEnum.put());
    return true;
}

void CQxApplication::Close() {
    // The task thread goes first because it is the one that starts jobs; after that the job list
    // no longer grows.
    _StopThread(m_pTaskThread);
    std::vector<std::shared_future<void>> jobs;
    {
        // The jobs are swapped out so that the waiting below happens without the lock, and
        // GetPendingJobCount is not held up by a slow job.
        std::lock_guard<std::mutex> lock(m_JobMutex);
        jobs.swap(m_vecJobs);
    }
    // Jobs capture this and use its members, so they have to end before anything below is
    // released.
    for (auto& j : jobs) j.wait();
    _StopThread(m_pSystemThread);
    {
        // Tasks still queued will not run any more; dropping them releases the devices and signals
        // they hold.
        std::lock_guard<std::mutex> lock(m_TaskMutex);
        _DestroyTaskList(m_TaskList);
    }
    // Streams stop and devices close before the capture engine goes, so no
    // processing thread calls into a freed capture.
    if (m_pDeviceManager) {
        std::vector<IQxDevice*> list;
        GetAllDevice(list);
        // GetAllDevice hands over a reference with each pointer. Adopting them keeps the devices
        // alive through Close and releases them at the end of this block, while the capture engine
        // still exists.
        std::vector<CQxRef<IQxDevice>> devices = QxAdoptAll(std::move(list));
        for (const CQxRef<IQxDevice>& d : devices) {
            if (m_pCaptureEngine) {
                m_pCaptureEngine->StopCapture(d.get());
                m_pCaptureEngine->StopDetect(d.get());
            }
            d->Close();
            if (m_pCaptureEngine) m_pCaptureEngine->RemoveCacheSource(d.get());
        }
    }
    m_pCaptureEngine.reset();
    {
        // The cached algorithms are released before the factory that made them.
        std::lock_guard<std::mutex> lock(m_AlgoMutex);
        m_mapAlgo.clear();
    }
    m_pAlgoFactory.reset();
    // The global setting is cleared before the reference goes, so it is not left pointing at a
    // released factory.
    QxGlobalSetting::SetTestFactory(nullptr);
    m_pTestFactory.reset();
    m_pDeviceEnum.reset();
    m_pDeviceManager.reset();
    m_pResourceManager.reset();
    m_pDeviceCenter.reset();
    // Reverse of the creation order: the surface pool was built on the memory pool.
    m_pSurfacePool.reset();
    m_pMemPool.reset();
}

// ---- queries ----

#define QX_QUERY(name, type, member)        \
    bool CQxApplication::name(type** out) { \
        if (!out || !member) return false;  \
        return member.CopyTo(out);          \
    }
// These queries return false and leave out untouched when out is null or the member is absent, as
// the enumerator is before Start and all of them are after Close.
QX_QUERY(QueryDeviceManager, IQxDeviceManager, m_pDeviceManager)
QX_QUERY(QueryMemoryPool, IQxRandomMemBlockPool, m_pMemPool)
QX_QUERY(QuerySurfacePool, IQxSurfacePool, m_pSurfacePool)
QX_QUERY(QueryCaptureEngine, IQxDataCaptureEngine, m_pCaptureEngine)
QX_QUERY(QueryDeviceCenter, CQxSDKDeviceCenter, m_pDeviceCenter)
QX_QUERY(GetDeviceEnumrator, CQxDeviceEnum, m_pDeviceEnum)
#undef QX_QUERY

// ---- devices ----

int CQxApplication::OpenDevice(const SQxLvNubraInfo* info, const SQxLvOpenDeviceParam* param, IQxDevice** out) {
    if (!info || !m_pDeviceManager || !out) {
        QxLogUtils::PrintLog(1, "%s InValid Param", "OpenDevice");
        return keErrorCode_InvalidParam;
    }
    if (!info->bValid) {
        QxLogUtils::PrintLog(1, "InValid Device");
        return keErrorCode_InvalidDevice;
    }
    // Stays the result when the enumerator is absent or cannot create the device; otherwise
    // _InstallDevice replaces it.
    int result = keErrorCode_OpenFailed;
    std::string key = QxFieldText(info->szKey, sizeof(info->szKey));
    CQxRef<IQxUnknown> known;
    // A key the manager already holds returns the existing device. It is not opened again, so
    // param has no effect in that case.
    if (m_pDeviceManager->QueryDeviceByKey(key.c_str(), known.put()) && known) {
        if (auto* d = dynamic_cast<IQxDevice*>(known.get())) {
            // d and known refer to the same object. Detaching keeps known from releasing the
            // reference that the caller is about to receive.
            known.detach();
            *out = d;  // the reference passes to the caller
            return 0;
        }
        // The entry is not an IQxDevice, so its reference is dropped and a new device is tried.
        known.reset();
    }
    CQxRef<IQxDevice> device;
    if (m_pDeviceEnum && m_pDeviceEnum->CreateDevice({info, m_pMemPool.get(), m_pSurfacePool.get()}, device.put()) &&
        device) {
        // The device joins the manager only after it has opened. On failure the reference is
        // dropped, out becomes null and the code from _InstallDevice is returned.
        result = _InstallDevice(device.get(), param);
        if (result == 0)
            m_pDeviceManager->AddDevice(device.get(), key.c_str(), -1);
        else
            device.reset();
    }
    *out = device.detach();
    return *out ? 0 : result;
}

int CQxApplication::_InstallDevice(IQxDevice* device, const SQxLvOpenDeviceParam* param) {
    // Without param the defaults are index 0, value 2 and flag 1. Nubra still rejects a null param
    // below.
    int index = param ? param->nResolutionIndex : 0;
    int second = param ? param->nOpenValue : 2;
    uint8_t flag = param ? param->bOpenFlag : 1;
    int result = keErrorCode_NotSupported;
    switch (device->GetDeviceType()) {
        case keDeviceType_Nubra: {
            if (!dynamic_cast<IQxNubraDevice*>(device)) break;
            // Nubra has no default size: index 2 opens 960 x 1280, while 0, 6 or a null param ends
            // in keErrorCode_BadResolutionIndex without a call to Open.
            if (!param || index < 1 || index > 5) {
                result = keErrorCode_BadResolutionIndex;
                break;
            }
            SQxDeviceOpenParam open{ksEyeResolution[index].nWidth, ksEyeResolution[index].nHeight, m_nAppValue, second,
                                    flag};
            result = device->Open(&open);
            break;
        }
        case keDeviceType_Lumo:
        case keDeviceType_Tavix:
        case keDeviceType_Lumotrix: {
            // Here values out of range are replaced and not rejected: index 7 becomes 0, which
            // passes a size of 0 x 0, and a second value of 9 becomes 2.
            if (index < 0 || index > 5) index = 0;
            if (second < 0 || second > 5) second = 2;
            SQxDeviceOpenParam open{ksEyeResolution[index].nWidth, ksEyeResolution[index].nHeight, m_nAppValue, second,
                                    flag};
            result = device->Open(&open);
            break;
        }
        default:
            break;
    }
    // The application listens only to devices that opened, so a failed one keeps no pointer to it
    // from here.
    if (result == 0) device->RegisterListener(this);
    return result;
}

void CQxApplication::_UnInstallDevice(IQxDevice* device) {
    if (!device || !m_pDeviceManager) return;
    const CQxRef<IQxDevice> hold = QxShare(device);  // the manager's reference may be the last
    // Capture and detection stop before Close, so the engine is done with the device by then. The
    // device also leaves the manager before it closes, so a lookup by key no longer finds it while
    // it is closing.
    device->Uninstall();
    if (m_pCaptureEngine) {
        m_pCaptureEngine->StopCapture(device);
        m_pCaptureEngine->StopDetect(device);
        m_pCaptureEngine->RemoveCacheSource(device);
    }
    m_pDeviceManager->RemoveDevice(device);
    device->Close();
}

bool CQxApplication::CloseDevice(IQxDevice* device) {
    // A device the manager does not hold is refused before any part of the teardown touches it.
    if (!IsValidDevice(device)) {
        QxLogUtils::PrintLog(1, "%s InValid Device", "CloseDevice");
        return false;
    }
    _UnInstallDevice(device);
    return true;
}

bool CQxApplication::IsValidDevice(IQxDevice* device) {
    if (!device || !m_pDeviceManager) {
        QxLogUtils::PrintLog(1, "%s InValid Param", "IsValidDevice");
        return false;
    }
    return m_pDeviceManager->HasDevice(device);
}

// Each returned pointer carries a reference that the caller must release; callers in this file
// pass the list to QxAdoptAll. An empty list also returns false.
bool CQxApplication::GetAllDevice(std::vector<IQxDevice*>& devices) {
    devices.clear();
    if (!m_pDeviceManager) {
        QxLogUtils::PrintLog(1, "DeviceManager is null");
        return false;
    }
    // The first call asks for the count, the second fills the list. Devices may come or go in
    // between, so the smaller number counts: 3 then 2 keeps 2, 3 then 4 keeps 3.
    uint32_t n = m_pDeviceManager->GetAllDevice(nullptr, 0);
    std::vector<IQxUnknown*> list(n);
    n = std::min<uint32_t>(n, m_pDeviceManager->GetAllDevice(list.data(), n));
    list.resize(n);
    // Adopting the whole list first means that entries that are not an IQxDevice are released when
    // the loop ends.
    for (CQxRef<IQxUnknown>& u : QxAdoptAll(std::move(list))) {
        if (auto* d = dynamic_cast<IQxDevice*>(u.get())) {
            u.detach();
            devices.push_back(d);  // the reference passes on
        }
    }
    return !devices.empty();
}

int CQxApplication::ResearchDevice(uint32_t flags) {
    if (!m_pDeviceEnum) {
        QxLogUtils::PrintLog(1, "DeviceManager is null Or DeviceFinder is null");
        return keErrorCode_NotInitialized;
    }
    return m_pDeviceEnum->SearchDevice(flags);
}

int CQxApplication::QueryEyeDevice(const char* key, SQxLvEyeDeviceInfoEx& out) {
    if (!m_pDeviceEnum) {
        QxLogUtils::PrintLog(1, "DeviceManager is null Or DeviceFinder is null");
        return -1;
    }
    return m_pDeviceEnum->QueryEyeDevice(key, out);
}

bool CQxApplication::SearchDeviceInfo(const char* key, char* text, SQxLvEyeDeviceInfoEx& out) {
    if (!m_pDeviceEnum) {
        QxLogUtils::PrintLog(1, "DeviceManager is null Or DeviceFinder is null");
        return false;
    }
    return m_pDeviceEnum->SearchDeviceInfo(key, text, out);
}

int CQxApplication::ResetNubraDevice(SQxLvNubraDeviceInfoEx* info) {
    return QxResetNubraDevice(info, m_pSurfacePool.get(), m_pMemPool.get());
}

// The system thread calls this on every turn, so it can run at the same time as a call from
// outside.
void CQxApplication::OnAppIdle() {
    if (m_pMemPool) m_pMemPool->FreeUnuseMemory();
}

bool CQxApplication::GetErrorInfo(int code, char* text) {
    if (!m_pResourceManager) {
        QxLogUtils::PrintLog(1, "%s InValid Param", "GetErrorInfo");
        return false;
    }
    // 256 is the size given for text, so the caller's buffer must have at least that many bytes.
    return m_pResourceManager->GetErrorInfo(code, text, 256);
}

// The type selects the creating function, and the first device's type may restrict it. Further
// devices matter only for keDetectType_MulDevLaser. Unknown types, unsuitable devices and failed
// creation all give keErrorCode_CreateToolFailed.
int CQxApplication::CreateDetectTool(const std::vector<IQxDevice*>& devices, uint32_t type, IQxDetect** out) {
    if (!out || devices.empty() || !devices[0]) return keErrorCode_CreateToolFailed;
    // The parameter block carries plain pointers without added references, and they are null where
    // _Init could not make the object.
    SQxCreateDetectParam param;
    param.pAlgoFactory = m_pAlgoFactory.get();
    param.pCaptureEngine = m_pCaptureEngine.get();
    param.pSurfacePool = m_pSurfacePool.get();
    param.pMemPool = m_pMemPool.get();
    // Handled ahead of the switch because it takes the whole device list, while the other types
    // work on the first device.
    if (type == keDetectType_MulDevLaser) {
        bool made = QxCreateLumoMultiDetectLaser(param, devices, out);
        return made && *out ? 0 : keErrorCode_CreateToolFailed;
    }
    IQxDevice* first = devices[0];
    uint32_t deviceType = first->GetDeviceType();
    bool made = false;
    switch (type) {
        case keDetectType_Laser:
            // For another device type made stays false, and the common return reports the failure.
            if (deviceType == keDeviceType_Nubra || deviceType == keDeviceType_Lumo ||
                deviceType == keDeviceType_Lumotrix)
                made = QxCreateLumoDetectLaser(param, first, out);
            break;
        // aggregate detector
        case keDetectType_Aggregate:
            made = QxCreateDetectAggregate(param, first, out);
            break;
        // infrared marks: type 18 is variant 1 of a board's algorithm, 19 variant 2
        case keDetectType_InfraredMark1:
        case keDetectType_InfraredMark2:
            // Both types share one creating function; the comparison passes true for type 18 and
            // false for type 19.
            made = QxCreateDetectInfraredMark(type == keDetectType_InfraredMark1, param, first, out);
            break;
        // colour-mark detector
        case keDetectType_ColorMark:
            made = QxCreateColorMarkDetect(param, first, out);
            break;
        // control-board detectors: rebar and label counters, gangue
        case keDetectType_Rebar:
            // Rebar and label counters are limited to Nubra here. Gangue and the types after it
            // leave the device check to their creating functions.
            if (deviceType == keDeviceType_Nubra) made = QxCreateDetectRebar(param, first, out);
            break;
        case keDetectType_Label:
            if (deviceType == keDeviceType_Nubra) made = QxCreateDetectLabel(param, first, out);
            break;
        case keDetectType_Gangue:
            made = QxCreateDetectGangue(param, first, out);
            break;
        // grain detector
        case keDetectType_Grain:
            made = QxCreateDetectGrain(param, first, out);
            break;
        // logistics detector
        case keDetectType_Logistics:
            made = QxCreateDetectLogisticsTool(param, first, out);
            break;
        // circle detector on a control board
        case keDetectType_Circle:
            made = QxCreateDetectCircle(param, first, out);
            break;
        // 3D model object detector on a control board
        case keDetectType_3DModelObject:
            made = QxCreateDetect3DModelObject(param, first, out);
            break;
        // divided-rebar detector
        case keDetectType_DivRebar:
            made = QxCreateDetectDivRebarTool(param, first, out);
            break;
        default:
            break;
    }
    return made && *out ? 0 : keErrorCode_CreateToolFailed;
}

// Loading by name goes straight to the factory and does not use the cache of the overload by id.
int CQxApplication::QueryAlgo(IQxDevice* device, const char* name, void** entry, char* message) {
    if (!m_pAlgoFactory) return keErrorCode_AlgoLoadFailed;
    return m_pAlgoFactory->LoadAlgoPackage(name, device, entry, message);
}

// Keeps one algorithm object per id and returns it with an added reference. The device matters
// only when the object is created: a later call with the same id gets the same object, whatever
// device it passes.
int CQxApplication::QueryAlgo(IQxDevice* device, int id, IQxEyeAlgo** out) {
    if (!out) return keErrorCode_NullParam;
    *out = nullptr;
    if (!m_pAlgoFactory) return keErrorCode_AlgoLoadFailed;
    // Held during creation as well, so two callers asking for a new id at once share one object.
    std::lock_guard<std::mutex> lock(m_AlgoMutex);
    // operator[] inserts an empty slot for a new id, which is why the failure path has to erase
    // it.
    CQxRef<IQxEyeAlgo>& slot = m_mapAlgo[id];
    if (!slot) {
        const int rc = m_pAlgoFactory->CreateAlgo(id, device, slot.put());
        if (rc != 0 || !slot) {
            // slot refers into the map and is dangling after this erase, so only rc is used from
            // here on.
            m_mapAlgo.erase(id);
            return rc != 0 ? rc : keErrorCode_AlgoLoadFailed;
        }
    }
    *out = QxSafeAddRef(slot.get());
    return 0;
}

bool CQxApplication::QueryTestFactory(IQxTestFactory** out) {
    if (!out || !m_pTestFactory) return false;
    *out = QxSafeAddRef(m_pTestFactory.get());
    return true;
}

// ---- plug-in wrappers ----

bool CQxApplication::QxCreateNubraDevice(const SQxLvNubraDeviceInfoEx& info, IQxSurfacePool* sp,
                                         IQxRandomMemBlockPool* mp, IQxDevice** out) {
    // The entry is null when its library or symbol was not found, and the wrapper then returns
    // false. The cast is unchecked, so the function type must match what the library exports.
    auto fn = reinterpret_cast<FnCreateNubraDevice>(m_pEntries[keEntry_CreateNubraDevice]);
    return fn && out ? fn(info, sp, mp, out) : false;
}
int CQxApplication::QxResetNubraDevice(SQxLvNubraDeviceInfoEx* info, IQxSurfacePool* sp, IQxRandomMemBlockPool* mp) {
    // Wrappers that return a code report an absent entry as keErrorCode_NotSupported.
    auto fn = reinterpret_cast<FnResetNubraDevice>(m_pEntries[keEntry_ResetNubraDevice]);
    return fn ? fn(info, sp, mp) : keErrorCode_NotSupported;
}
int CQxApplication::QxTestLaserData(const char* path) {
    auto fn = reinterpret_cast<FnTestLaserData>(m_pEntries[keEntry_TestLaserData]);
    return fn ? fn(path) : keErrorCode_NotSupported;
}
bool CQxApplication::QxCreateNubraEnumrator(IQxNubraDeviceEnumrator** out) {
    auto fn = reinterpret_cast<FnCreateNubraEnumrator>(m_pEntries[keEntry_CreateNubraEnumrator]);
    return fn && out ? fn(out) : false;
}
bool CQxApplication::QxCreateLumoDeviceEnumrator(IQxEyeDeviceEnumrator** out) {
    auto fn = reinterpret_cast<FnCreateLumoDeviceEnumrator>(m_pEntries[keEntry_CreateLumoDeviceEnumrator]);
    return fn && out ? fn(out) : false;
}
bool CQxApplication::QxCreateLumoEthernetEyeConfig(IQxEthernetEyeConfig* inner, IQxEthernetEyeConfig** out) {
    auto fn = reinterpret_cast<FnCreateLumoEthernetEyeConfig>(m_pEntries[keEntry_CreateLumoEthernetEyeConfig]);
    return fn && out ? fn(inner, out) : false;
}
bool CQxApplication::QxCreateLumoDevice(const SQxLvEyeDeviceInfoEx& info, IQxSurfacePool* sp, IQxRandomMemBlockPool* mp,
                                        IQxEyeDevice** out) {
    // The Lumo, smart and small smart creators share one signature and differ only in the entry
    // they look up.
    auto fn = reinterpret_cast<FnCreateEyeDevice>(m_pEntries[keEntry_CreateLumoDevice]);
    return fn && out ? fn(info, sp, mp, out) : false;
}
bool CQxApplication::QxCreateSmartDevice(const SQxLvEyeDeviceInfoEx& info, IQxSurfacePool* sp,
                                         IQxRandomMemBlockPool* mp, IQxEyeDevice** out) {
    auto fn = reinterpret_cast<FnCreateEyeDevice>(m_pEntries[keEntry_CreateSmartDevice]);
    return fn && out ? fn(info, sp, mp, out) : false;
}
bool CQxApplication::QxCreateSmallSmartDevice(const SQxLvEyeDeviceInfoEx& info, IQxSurfacePool* sp,
                                              IQxRandomMemBlockPool* mp, IQxEyeDevice** out) {
    auto fn = reinterpret_cast<FnCreateEyeDevice>(m_pEntries[keEntry_CreateSmallSmartDevice]);
    return fn && out ? fn(info, sp, mp, out) : false;
}

// ---- service threads ----

void CQxApplication::_OnSystemThread(IQxEvent* stop) {
    while (!stop->Wait(1)) {
        OnAppIdle();
        if (m_pCaptureEngine) {
            std::vector<IQxDataCaptureEngine::SQxWaitSignalInfo> fired;
            // The engine is asked before m_TaskMutex is taken, so OnStopSignal and the task thread
            // are not blocked during that call.
            m_pCaptureEngine->QueryProcSignal(fired);
            std::lock_guard<std::mutex> lock(m_TaskMutex);
            for (auto& f : fired)  // the records' references pass to the tasks
                m_TaskList.push_back({keSDKTask_StopDetect, std::move(f.pDevice), std::move(f.pSignal)});
        }
        if (m_pDeviceManager) {
            // Read on every turn, so switching the online check takes effect while the thread
            // runs.
            bool online = QxGlobalSetting::GetSetting()->bOnlineCheck != 0;
            std::vector<IQxDevice*> list;
            GetAllDevice(list);
            // The adopted references keep a device alive through its turn even if CloseDevice
            // removes it meanwhile.
            for (const CQxRef<IQxDevice>& d : QxAdoptAll(std::move(list))) {
                if (d->GetDeviceType() != keDeviceType_Lumotrix) continue;
                if (auto* s = dynamic_cast<IQxLumotrixDevice*>(d.get())) {
                    // Only the online check depends on the setting; OnCheckTask runs on every
                    // turn.
                    if (online) s->CheckOnline();
                    s->OnCheckTask();
                }
            }
        }
        QxClock::SleepMs(10);
    }
}

// Runs the job on a thread of its own. The future has to be stored: the last future of a
// std::async task blocks in its destructor, so dropping it here would make the caller wait for the
// job.
void CQxApplication::_StartJob(std::function<void()> job) {
    auto f = std::async(std::launch::async, std::move(job)).share();
    std::lock_guard<std::mutex> lock(m_JobMutex);
    m_vecJobs.push_back(std::move(f));
}

bool CQxApplication::IsTaskThread() const { return QxKernel::IsCurrentThread(m_pTaskThread.get()); }

// Finished jobs are included until the task thread's next sweep removes them.
size_t CQxApplication::GetPendingJobCount() {
    std::lock_guard<std::mutex> lock(m_JobMutex);
    return m_vecJobs.size();
}

void CQxApplication::_OnTaskThread(IQxEvent* stop) {
    // Private to this thread, so tasks can be examined without m_TaskMutex.
    std::list<_SQxSDKTaskElement> pending;
    uint64_t lastCheck = QxClock::NowMs();
    while (!stop->Wait(1)) {
        {
            std::lock_guard<std::mutex> lock(m_JobMutex);
            // A wait of zero seconds just polls. Only finished jobs are erased, so the destructors
            // do not block while m_JobMutex is held.
            std::erase_if(m_vecJobs, [](const std::shared_future<void>& f) {
                return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
            });
        }
        if (QxGlobalSetting::GetSetting()->bOnlineCheck) _CheckDeviceAlive(lastCheck);
        {
            std::lock_guard<std::mutex> lock(m_TaskMutex);
            // splice moves the whole queue over without copying and leaves m_TaskList empty, which
            // keeps the lock short.
            pending.splice(pending.end(), m_TaskList);
        }
        for (auto it = pending.begin(); it != pending.end();) {
            // A task without a signal, as OnStopSignal queues them, is due at once. One whose
            // signal has not fired stays in the list for the next turn and does not hold back the
            // tasks behind it.
            bool due = !it->pSignal || it->pSignal->Wait(0) == keSignalWait_Signaled;
            if (!due) {
                ++it;
                continue;
            }
            // The job takes over the task's reference and lets it go when done.
            if (it->nKind == keSDKTask_StopDetect) {
                // The job holds the device centre by reference count too. The explicit resets,
                // which need a mutable lambda, release both objects when the work ends and not
                // when the stored future is swept.
                _StartJob([this, device = std::move(it->pDevice), center = m_pDeviceCenter]() mutable {
                    _OnCmdStopDetect(device.get(), center.get());
                    device.reset();
                    center.reset();
                });
            } else {
                _StartJob([this, device = std::move(it->pDevice)]() mutable {
                    _OnCmdPostStopDetect(device.get());
                    device.reset();
                });
            }
            it = pending.erase(it);
        }
        QxClock::SleepMs(10);
    }
    // Tasks whose signal had not fired by the time of the stop are dropped without running.
    _DestroyTaskList(pending);
}

void CQxApplication::_CheckDeviceAlive(uint64_t& lastCheckMs) {
    uint64_t now = QxClock::NowMs();
    // The gap must exceed 3000 ms: with a last check at 10000, a turn at 13000 returns and one at
    // 13001 goes on. The time starts at thread start, so the first check comes after the same
    // delay.
    if (double(now - lastCheckMs) <= double(kiAliveCheckMs) || !m_pDeviceManager) return;
    lastCheckMs = now;
    std::vector<IQxDevice*> list;
    GetAllDevice(list);
    for (const CQxRef<IQxDevice>& d : QxAdoptAll(std::move(list))) {
        if (d->GetDeviceType() != keDeviceType_Lumotrix) continue;
        auto* s = dynamic_cast<IQxLumotrixDevice*>(d.get());
        if (!s || s->IsOnline()) continue;
        {
            // Reconnecting can outlast several checks. The set holds plain pointers, and the job's
            // reference keeps the address from being reused until _OnReconnect has erased it.
            std::lock_guard<std::mutex> lock(m_ReconnectMutex);
            if (!m_setReconnecting.insert(d.get()).second) continue;  // one job per device at a time
        }
        QxLogUtils::PrintLog(4, "Reconnect %p", static_cast<void*>(d.get()));
        _StartJob([this, sensor = QxShare(s)]() mutable {
            _OnReconnect(sensor.get());
            sensor.reset();
        });
    }
}

void CQxApplication::_OnReconnect(IQxLumotrixDevice* device) {
    // Runs without the lock, so other devices can be entered meanwhile. The entry is erased
    // whatever the outcome, and a device that is still offline gets a new job at a later check.
    device->Reconnect();
    std::lock_guard<std::mutex> lock(m_ReconnectMutex);
    m_setReconnecting.erase(device);
}

// Reports the stop first, then turns off auto detect on the linked tools and removes their result
// sinks. Devices that are not an IQxLumoDevice are passed over.
void CQxApplication::_OnCmdStopDetect(IQxDevice* device, CQxSDKDeviceCenter* center) {
    auto* lumo = dynamic_cast<IQxLumoDevice*>(device);
    if (lumo) {
        lumo->OnNotify(keDeviceWorkStatus_AutoDetectStopped);
        // Zeroed so that slots the query does not fill read as null in the loop.
        IQxDetect* tools[CQxSDKDeviceCenter::kiToolSlots] = {};
        if (center && center->QueryAllLinkDetect(device, tools) == 0) {
            for (IQxDetect* t : tools) {
                // Wrapped before the null test, so the reference is released on every path through
                // the loop.
                const CQxRef<IQxDetect> tool(t);  // the query's reference
                if (!tool) continue;
                tool->EnableAutoDetect(false);
                tool->UnRegisterResultSink();
            }
        }
        // Set after the tools are off; _OnCmdPostStopDetect reads this flag to decide whether to
        // report the finish.
        if (auto* s = dynamic_cast<IQxLumotrixDevice*>(device)) s->SetNeedNotifyAutoStop(1);
    }
}

void CQxApplication::_OnCmdPostStopDetect(IQxDevice* device) {
    if (auto* s = dynamic_cast<IQxLumotrixDevice*>(device)) {
        s->PostEndAutoDetect();
        // The finish is reported only if a stop set the flag, and clearing it afterwards keeps a
        // later post-stop task from reporting the same stop again.
        if (s->IsNeedNotifyAutoStop()) {
            s->OnNotify(keDeviceWorkStatus_AutoDetectFinished);
            s->SetNeedNotifyAutoStop(0);
        }
    }
}

// Only queues the work, so the caller is not held up by it. The task takes its own reference,
// which keeps the device alive until the job has run.
void CQxApplication::OnStopSignal(IQxDevice* device) {
    if (!device) return;
    std::lock_guard<std::mutex> lock(m_TaskMutex);
    m_TaskList.push_back({keSDKTask_PostStopDetect, QxShare(device), {}});
}

void CQxApplication::_DestroyTaskList(std::list<_SQxSDKTaskElement>& list) {
    for (auto& t : list) {
        t.pSignal.reset();
        t.pDevice.reset();
    }
    list.clear();
}

bool CQxApplication::QueryEthernetEyeConfig(IQxEthernetEyeConfig** out) {
    if (!out) return false;
    // Made on the first query and then kept until the destructor.
    if (!m_pEthConfig) {
        CQxRef<IQxEthernetEyeConfig> inner;
        QxCreateXilinxDeviceEthConfig(m_pMemPool.get(), inner.put());
        // The plug-in's configuration wraps the built-in Xilinx one. Without that entry, or when
        // it makes nothing, the built-in one is kept and returned itself, and later queries do not
        // try the plug-in again.
        if (!QxCreateLumoEthernetEyeConfig(inner.get(), m_pEthConfig.put()) || !m_pEthConfig)
            m_pEthConfig = std::move(inner);
    }
    return m_pEthConfig.CopyTo(out);
}
