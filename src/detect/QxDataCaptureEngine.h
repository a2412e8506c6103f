// The meeting point of producers (devices, data sources) and consumers
// (tools, image capture): one capture object per producer, and the stop
// signals of device result streams for the application's system thread.
#pragma once
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "detect/QxDetectInterfaces.h"

class CQxDataCaptureEngine final : public IQxDataCaptureEngine {
public:
    static bool CreateInstance(IQxDataCaptureEngine** out);

    int RequestSurface(IQxDevice* device, IQxSurfaceCollection** out) override;
    int RequestSurface(IQxDataSource* source, IQxSurfaceCollection** out) override;
    int RequestData(IQxDevice* device, uint32_t detectType, IQxDetectResult** out) override;
    int RequestData(IQxDataSource* source, uint32_t detectType, IQxDetectResult** out) override;
    int StartCapture(IQxDevice* device, IQxDataCaptureCallBack* cb) override;
    int StopCapture(IQxDevice* device) override;
    int StartDetect(IQxDevice* device, uint32_t detectType, IQxDataCaptureCallBack* cb, IQxSignal** signal) override;
    int StartDetect(IQxDataSource* source, uint32_t detectType, IQxDataCaptureCallBack* cb,
                    IQxSignal** signal) override;
    int StopDetect(IQxDevice* device) override;
    int StopDetect(IQxDataSource* source) override;
    int RemoveCacheSource(IQxUnknown* source) override;
    bool ServesOther(IQxUnknown* source, IQxDataCaptureCallBack* cb) override;
    void LetGoCapture(IQxDevice* device, IQxDataCaptureCallBack* cb, bool stop) override;
    void QueryProcSignal(std::vector<SQxWaitSignalInfo>& out) override;

private:
    CQxDataCaptureEngine() = default;
    ~CQxDataCaptureEngine() override;
    bool _QueryCapture(IQxUnknown* key, IQxDataCapture** out, bool create);
    bool _QueryCaptureLocked(IQxUnknown* key, IQxDataCapture** out, bool create);
    template <class Fn>
    int _Forward(IQxUnknown* key, bool create, Fn fn);
    template <class Fn>
    int _StartDevice(IQxDevice* device, Fn fn);

    std::mutex m_mapLock;
    std::map<IQxUnknown*, CQxRef<IQxDataCapture>> m_mapCapture;
    // Guarded by m_mapLock: device starts in flight, and devices whose
    // capture a tool going away stops and drops (m_letGoDone tells the end).
    std::map<IQxUnknown*, int> m_mapStarting;
    std::set<IQxUnknown*> m_setLettingGo;
    std::condition_variable m_letGoDone;
    std::mutex m_listLock;
    std::vector<SQxWaitSignalInfo> m_vecSignal;
};
