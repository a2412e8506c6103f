// The one process-wide object behind the C interface: pools, managers,
// factories, capture engine, handle registry, device enumerator, optional
// device plug-ins and the two service threads. It opens and closes devices,
// creates detection tools and turns the devices' stop signals into tasks.
#pragma once
#include <atomic>
#include <cstdint>
#include <future>
#include <list>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "QxLvDetect.h"
#include "algo/QxEyeAlgoInterfaces.h"
#include "core/QxDeviceEnum.h"
#include "core/QxPluginInterfaces.h"
#include "core/QxSDKDeviceCenter.h"
#include "detect/QxDetectInterfaces.h"
#include "device/QxDeviceInterfaces.h"
#include "kernel/QxDeviceManager.h"
#include "kernel/QxMemBlock.h"
#include "kernel/QxResourceManager.h"
#include "kernel/QxSurface.h"
#include "kernel/QxTestFactory.h"
#include "kernel/QxThread.h"

class IQxEyeDeviceEnumrator;
class IQxEthernetEyeConfig;
class IQxDetectFactory;
class IQxTestFactory;

class IQxTargetCmd : public IQxUnknown {
public:
    virtual int SendCommand(int command, unsigned long parameter, bool wait) = 0;
    virtual int OnProcessCommand(int command, unsigned long parameter) = 0;
};

class IQxApplication : public IQxTargetCmd {
public:
    struct SQxStartParam;
    virtual bool Start(SQxStartParam* param) = 0;
    virtual void Close() = 0;
};

// The open record handed to IQxDevice::Open.
struct SQxDeviceOpenParam {
    uint32_t nWidth;
    uint32_t nHeight;
    uint32_t nAppValue;
    int32_t nOpenValue;
    uint8_t bOpenFlag;
};

struct SQxCreateDeviceParam {
    const SQxLvNubraInfo* pInfo;
    IQxRandomMemBlockPool* pMemPool;
    IQxSurfacePool* pSurfacePool;
};

class CQxApplication : public IQxApplication, public IQxDeviceListener {
public:
    static bool CreateInstance(uint32_t value, CQxApplication** out);
    // Directory the plug-ins are loaded from: an absolute path, or empty for
    // the directory of this library. Read by the next CreateInstance.
    static void SetPluginDirectory(const char* dir);

    int SendCommand(int, unsigned long, bool) override { return keErrorCode_NotSupported; }
    int OnProcessCommand(int, unsigned long) override { return keErrorCode_NotSupported; }
    bool Start(SQxStartParam* param) override;
    void Close() override;
    void OnStopSignal(IQxDevice* device) override;

    bool QueryDeviceManager(IQxDeviceManager** out);
    bool QueryMemoryPool(IQxRandomMemBlockPool** out);
    bool QuerySurfacePool(IQxSurfacePool** out);
    bool QueryCaptureEngine(IQxDataCaptureEngine** out);
    bool QueryDeviceCenter(CQxSDKDeviceCenter** out);
    bool GetDeviceEnumrator(CQxDeviceEnum** out);
    bool QueryEthernetEyeConfig(IQxEthernetEyeConfig** out);
    uint32_t GetAppValue() const { return m_nAppValue; }

    int OpenDevice(const SQxLvNubraInfo* info, const SQxLvOpenDeviceParam* param, IQxDevice** out);
    bool CloseDevice(IQxDevice* device);
    bool IsValidDevice(IQxDevice* device);
    bool GetAllDevice(std::vector<IQxDevice*>& devices);
    int ResearchDevice(uint32_t flags);
    int QueryEyeDevice(const char* key, SQxLvEyeDeviceInfoEx& out);
    bool SearchDeviceInfo(const char* key, char* text, SQxLvEyeDeviceInfoEx& out);
    int ResetNubraDevice(SQxLvNubraDeviceInfoEx* info);
    void OnAppIdle();
    bool GetErrorInfo(int code, char* text);
    int CreateDetectTool(const std::vector<IQxDevice*>& devices, uint32_t type, IQxDetect** out);
    // A named algorithm package through the algorithm factory (not cached);
    // message: the package's 64-byte parameter block.
    int QueryAlgo(IQxDevice* device, const char* name, void** entry, char* message);
    // The algorithm wrapper of a type (EQxEyeAlgoType 2 or 3) through the
    // algorithm factory's CreateAlgo, made once per id and kept until Close;
    // the caller gets one added reference. The factory's code on failure.
    int QueryAlgo(IQxDevice* device, int id, IQxEyeAlgo** out);
    bool QueryTestFactory(IQxTestFactory** out);

    void ClearSameMACDevice() { m_vecSameMAC.clear(); }
    void ClearVLANErrorDevice() { m_vecVLANError.clear(); }
    void ClearIPConflictDevice() { m_vecIPConflict.clear(); }
    void ClearNetCardInfo() { m_vecNetCards.clear(); }
    void AddSameMACDevice(const SQxLvNubraInfo& i) { m_vecSameMAC.push_back(i); }
    void AddVLANErrorDevice(const SQxLvNubraInfo& i) { m_vecVLANError.push_back(i); }
    void AddIPConflictDevice(const SQxLvNubraInfo& i) { m_vecIPConflict.push_back(i); }
    void AddNetCardInfo(const SQxNetCardInfo& i) { m_vecNetCards.push_back(i); }
    void AddNetCardInfo(const std::vector<SQxNetCardInfo>& v) {
        m_vecNetCards.insert(m_vecNetCards.end(), v.begin(), v.end());
    }
    SQxLvNubraInfo* GetSameMACDevice(uint32_t& n) { return _Head(m_vecSameMAC, n); }
    SQxLvNubraInfo* GetVLANErrorDevice(uint32_t& n) { return _Head(m_vecVLANError, n); }
    SQxLvNubraInfo* GetIPConflictDevice(uint32_t& n) { return _Head(m_vecIPConflict, n); }
    SQxNetCardInfo* GetNetCardInfo(uint32_t& n) { return _Head(m_vecNetCards, n); }

    // Plug-in entry points; each answers its "missing" value without the plug-in.
    bool QxCreateNubraDevice(const SQxLvNubraDeviceInfoEx& info, IQxSurfacePool* sp, IQxRandomMemBlockPool* mp,
                             IQxDevice** out);
    int QxResetNubraDevice(SQxLvNubraDeviceInfoEx* info, IQxSurfacePool* sp, IQxRandomMemBlockPool* mp);
    int QxTestLaserData(const char* path);
    bool QxCreateNubraEnumrator(IQxNubraDeviceEnumrator** out);
    bool QxCreateLumoDeviceEnumrator(IQxEyeDeviceEnumrator** out);
    bool QxCreateLumoEthernetEyeConfig(IQxEthernetEyeConfig* inner, IQxEthernetEyeConfig** out);
    bool QxCreateLumoDevice(const SQxLvEyeDeviceInfoEx& info, IQxSurfacePool* sp, IQxRandomMemBlockPool* mp,
                            IQxEyeDevice** out);
    bool QxCreateSmartDevice(const SQxLvEyeDeviceInfoEx& info, IQxSurfacePool* sp, IQxRandomMemBlockPool* mp,
                             IQxEyeDevice** out);
    bool QxCreateSmallSmartDevice(const SQxLvEyeDeviceInfoEx& info, IQxSurfacePool* sp, IQxRandomMemBlockPool* mp,
                                  IQxEyeDevice** out);

    // Number of asynchronous jobs not yet pruned (tests).
    size_t GetPendingJobCount();
    // True on the thread that starts the stop and post-stop work of a swing
    // scan: whatever it waits for there never comes.
    bool IsTaskThread() const;

    enum EQxSDKTaskKind : int32_t { keSDKTask_StopDetect = 2, keSDKTask_PostStopDetect = 3 };
    struct _SQxSDKTaskElement {
        int32_t nKind;
        CQxRef<IQxDevice> pDevice;
        CQxRef<IQxSignal> pSignal;  // or null
    };

protected:
    explicit CQxApplication(uint32_t value) : m_nAppValue(value) {}
    ~CQxApplication() override;

private:
    bool _Init();
    void _LoadEyeDeviceDll();
    int _InstallDevice(IQxDevice* device, const SQxLvOpenDeviceParam* param);
    void _UnInstallDevice(IQxDevice* device);
    void _OnSystemThread(IQxEvent* stop);
    void _OnTaskThread(IQxEvent* stop);
    void _CheckDeviceAlive(uint64_t& lastCheckMs);
    void _StartJob(std::function<void()> job);
    void _OnReconnect(IQxLumotrixDevice* device);
    void _OnCmdStopDetect(IQxDevice* device, CQxSDKDeviceCenter* center);
    void _OnCmdPostStopDetect(IQxDevice* device);
    static void _DestroyTaskList(std::list<_SQxSDKTaskElement>& list);
    static bool _StartThread(CQxRef<IQxThread>& thread, std::function<void(IQxEvent*)> fn, const char* text);
    static void _StopThread(CQxRef<IQxThread>& thread);
    template <class T>
    static T* _Head(std::vector<T>& v, uint32_t& n) {
        n = static_cast<uint32_t>(v.size());
        return v.empty() ? nullptr : v.data();
    }

    CQxRef<CQxDeviceEnum> m_pDeviceEnum;
    CQxRef<IQxDeviceManager> m_pDeviceManager;
    uint32_t m_nAppValue = 0;
    CQxRef<IQxResourceManager> m_pResourceManager;
    CQxRef<IQxRandomMemBlockPool> m_pMemPool;
    CQxRef<IQxUnknown> m_pDetectFactory;  // kept alive only
    CQxRef<IQxSurfacePool> m_pSurfacePool;
    CQxRef<IQxEyeAlgoFactory> m_pAlgoFactory;
    std::mutex m_AlgoMutex;
    std::map<int, CQxRef<IQxEyeAlgo>> m_mapAlgo;  // QueryAlgo by id
    CQxRef<IQxDataCaptureEngine> m_pCaptureEngine;
    CQxRef<CQxSDKDeviceCenter> m_pDeviceCenter;
    CQxRef<IQxTestFactory> m_pTestFactory;
    CQxRef<IQxEthernetEyeConfig> m_pEthConfig;
    CQxRef<IQxThread> m_pSystemThread;
    CQxRef<IQxThread> m_pTaskThread;
    std::mutex m_TaskMutex;
    std::list<_SQxSDKTaskElement> m_TaskList;
    std::vector<SQxLvNubraInfo> m_vecSameMAC, m_vecVLANError, m_vecIPConflict;
    std::vector<SQxNetCardInfo> m_vecNetCards;
    std::mutex m_JobMutex;
    std::vector<std::shared_future<void>> m_vecJobs;
    std::mutex m_ReconnectMutex;
    std::set<IQxDevice*> m_setReconnecting;  // at most one reconnect job per device
    void* m_hPlugins[3] = {};
    void* m_pEntries[9] = {};
};
