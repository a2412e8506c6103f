// In-process fake behind the stand-in laser-eye plug-in: an eye device that
// records how it was opened and closed.
#pragma once
#include <cstring>

#include "QxLv/plugin/QxLvPluginInterface.h"

class CQxStubEyeDevice : public CQxEyeDeviceDefaults<IQxEyeDevice> {
public:
    // The factory that made the device is written into the model field.
    CQxStubEyeDevice(uint32_t type, const SQxLvEyeDeviceInfoEx& info, const char* factory)
        : m_type(type), m_info(info) {
        memset(m_info.szModel, 0, sizeof m_info.szModel);
        strncpy(m_info.szModel, factory, sizeof m_info.szModel - 1);
    }
    uint32_t GetDeviceType() override { return m_type; }
    SQxLvEyeDeviceInfoEx* GetDeviceInfo() override { return &m_info; }
    int Open(void*) override { return m_open = true, 0; }
    void Close() override { m_open = false; }
    bool IsOpen() override { return m_open; }
    int SetNotify(IQxDeviceNotify*) override { return 0; }

private:
    uint32_t m_type;
    SQxLvEyeDeviceInfoEx m_info;
    bool m_open = false;
};
