// In-process fakes behind the stand-in device plug-ins: a control board and
// an eye device that record how they were opened and closed.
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

class CQxStubNubraDevice : public CQxNubraDeviceDefaults, public IQxNubraDataExInterface {
public:
    explicit CQxStubNubraDevice(const SQxLvNubraDeviceInfoEx& info) {
        memset(&m_info, 0, sizeof m_info);
        memcpy(&m_info, &info, sizeof info);
    }
    uint32_t GetDeviceType() override { return keDeviceType_Nubra; }
    SQxLvEyeDeviceInfoEx* GetDeviceInfo() override { return &m_info; }
    int Open(void*) override { return m_open = true, 0; }
    void Close() override { m_open = false; }
    bool IsOpen() override { return m_open; }
    int SetNotify(IQxDeviceNotify*) override { return 0; }
    int GetResolution(SQxVideoResolution& r) override { return r = {1280, 960}, 0; }
    int GetVersion(SQxLvVersionInfo& v) override { return v.nValidMask |= 2, 0; }
    int GetImage(IQxSurface**, IQxSurface**, uint32_t) override { return keErrorCode_NotSupported; }
    int Reconnect() override { return 0; }
    // Identity: the id (16 bytes of it) and the name land in the record.
    int WriteDeviceID(const char* id) override {
        memset(m_info.szDeviceID, 0, sizeof m_info.szDeviceID);
        strncpy(m_info.szDeviceID, id, 16);
        return 0;
    }
    int RenameDeviceName(const char* name32) override {
        memset(m_info.szModel, 0, sizeof m_info.szModel);
        memcpy(m_info.szModel, name32, 32);
        return 0;
    }
    // The multi-device block, erased (0xFF) until written.
    int ReadMultiDevData(unsigned char* buffer, uint32_t& length) override {
        if (!buffer || length < sizeof m_block) return keErrorCode_InvalidParam;
        memcpy(buffer, m_block, sizeof m_block);
        length = sizeof m_block;
        return 0;
    }
    int WriteMultiDevData(const unsigned char* data, uint32_t length) override {
        if (!data || length != sizeof m_block) return keErrorCode_InvalidParam;
        memcpy(m_block, data, sizeof m_block);
        return 0;
    }

private:
    SQxLvEyeDeviceInfoEx m_info;  // large enough for the 736-byte record
    bool m_open = false;
    unsigned char m_block[4096];
    bool m_erased = (memset(m_block, 0xFF, sizeof m_block), true);
};
