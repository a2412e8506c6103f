// One search and one device factory over every device family: the built-in
// sensor enumerator and, when their plug-ins are present, the laser-eye and
// control-board enumerators. Used from the caller's thread only.
#pragma once
#include <cstdint>
#include <vector>

#include "QxLvDetect.h"
#include "core/QxPluginInterfaces.h"
#include "device/QxDeviceInterfaces.h"
#include "kernel/QxMemBlock.h"
#include "kernel/QxSurface.h"

#include "link/QxXilinxDeviceEnumrator.h"
#include "link/QxXilinxEyeEthConfig.h"

struct SQxCreateDeviceParam;

class CQxDeviceEnum : public IQxUnknown {
public:
    static bool CreateInstance(IQxSurfacePool* sp, IQxRandomMemBlockPool* mp, CQxDeviceEnum** out);
    ~CQxDeviceEnum() override;

    int SearchDevice(uint32_t flags);
    bool GetAllDevice(std::vector<SQxLvNubraInfo>& out);
    int QueryEyeDevice(const char* key, SQxLvEyeDeviceInfoEx& out);
    bool SearchDeviceInfo(const char* key, char* text, SQxLvEyeDeviceInfoEx& out);
    bool UpdateEtherInfo(const char* text, const unsigned char* bytes);
    uint8_t IsSupportUDPFilter() const { return m_bUDPFilter; }
    bool CreateDevice(const SQxCreateDeviceParam& param, IQxDevice** out);

private:
    bool _CreateNubra(const SQxLvNubraInfo& head, const SQxLvNubraDeviceInfoEx* record,
                      const SQxCreateDeviceParam& param, IQxDevice** out);
    bool _CreateEye(uint32_t type, const SQxLvEyeDeviceInfoEx& record, const SQxCreateDeviceParam& param,
                    IQxDevice** out);

    CQxRef<IQxEyeDeviceEnumrator> m_pLumoEnum;
    CQxRef<IQxNubraDeviceEnumrator> m_pNubraEnum;
    CQxRef<IQxEyeDeviceEnumrator> m_pXilinxEnum;
    uint8_t m_bUDPFilter = 1;
    std::vector<SQxLvNubraInfo> m_vecFound;
};
