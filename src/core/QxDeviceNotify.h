// Adapters that turn the notifier calls of a device and of the multi-device
// laser tool into the caller's C callbacks. They hold only the callback and
// the user pointer and call back on whichever library thread reports.
#pragma once
#include "QxLvDetect.h"
#include "device/QxDeviceInterfaces.h"
#include "multidevice/QxMulDevNotify.h"

class CQxDeviceNotify : public IQxDeviceNotify {
public:
    CQxDeviceNotify(QxLv_DeviceStatusCB cb, void* user) : m_pStatusCB(cb), m_pUser(user) {}
    CQxDeviceNotify(QxLv_DeviceStatusExCB cb, void* user) : m_pStatusExCB(cb), m_pUser(user) {}
    void OnChangeStatus(IQxDevice* device, EQxDeviceWorkStatus status) override;
    void OnNotifyData(EQxDeviceNotify kind, unsigned char* data, uint32_t length) override;

private:
    QxLv_DeviceStatusCB m_pStatusCB = nullptr;
    QxLv_DeviceStatusExCB m_pStatusExCB = nullptr;
    void* m_pUser = nullptr;
};

class CQxMulDevNotify : public IQxMulDevNotify {
public:
    CQxMulDevNotify(QxLv_MulDevStatusCB cb, void* user) : m_pCB(cb), m_pUser(user) {}
    void OnChangeStatus(EQxMulDevWorkStatus status) override {
        if (m_pCB) m_pCB(status, m_pUser);
    }

private:
    QxLv_MulDevStatusCB m_pCB;
    void* m_pUser;
};
