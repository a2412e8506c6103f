// Laser-algorithm registers of one sensor: the named Set/Get pairs, the table
// of 38 named registers followed by the registers the sensor lists itself
// (automatic registers, by index or name), the calibration-parameter switches
// of the 0x300000 block and the parameter text file.
//
// Parameter text file (plain text, one line per value, "\n" ended):
//   keXilinxReg_Algo_<row name> : <int32>     one per readable table row
//   Tu : %f / Tv : %f / Tk : %f               when 0x4000AC could be read
//   IsUseCalibParam: %d                       calibration block, always
//   CalibParam: %lf %lf %lf %lf %lf
//   IsUseSingleEye: %d
//   SingleEyeParam: %f %f %f %f
//   <sensor register name> : <value>          one per sensor-listed register
// Loading matches every line by its key (the text before the colon), so
// lines may come in any order; only values that parse are written.
#pragma once
#include <mutex>
#include <vector>

#include "device/QxDeviceCmdChannel.h"
#include "device/QxDeviceInterfaces.h"
#include "device/QxPendingOperations.h"
#include "device/QxSwingPanelPacker.h"

class CQxXilinxHardwareLaserAlgo : public IQxHardwareLaserAlgo {
public:
    static constexpr int32_t kiTableRows = 38;
    static constexpr uint32_t kiMaxSensorRegs = 1024;  // registers a sensor may list
    static constexpr uint32_t kiNameSize = 64;

    struct AutoRegInfo {
        int32_t nIndex;
        char szName[kiNameSize];
    };

    static bool CreateInstance(IQxDeviceCmdChannel* ch, IQxLumotrixDevice* device, uint32_t capability,
                               IQxHardwareLaserAlgo** out);

    // Table row of an index, or nullptr.
    static const char* RowName(int32_t row);
    static uint32_t RowAddress(int32_t row);

    int EnableSupportSS(uint8_t on) override;
    uint32_t IsEnableSupportSS(int* err) override;
    int EnableSupportSingleReflect(uint8_t on) override;
    uint32_t IsEnableSupportSingleReflect(int* err) override;
#define QX_ALGO_PAIR(name)                  \
    int Set##name(uint32_t value) override; \
    uint32_t Get##name(int* err) override;
    QX_ALGO_REGISTER_PAIRS(QX_ALGO_PAIR)
#undef QX_ALGO_PAIR
    void SaveAlgoParam(const char* path) override;
    void LoadAlgoParam(const char* path) override;
    int SetPresetProfile(EQxLaserObjectDetectPresetProfile profile) override;
    int GetPresetProfile(EQxLaserObjectDetectPresetProfile& profile) override;
    int32_t GetAutoRegCount(int* err) override;
    int GetAutoRegName(int32_t index, char* name) override;
    uint32_t GetAutoRegType(int32_t index, int* err) override;
    int GetAutoRegVal(int32_t index, unsigned char* value) override;
    int SetAutoRegVal(int32_t index, const unsigned char* value, uint32_t length) override;
    int GetAutoRegVal(const char* name, unsigned char* value) override;
    int SetAutoRegVal(const char* name, const unsigned char* value, uint32_t length) override;
    QX_PENDING_LASER_ALGO(QX_PENDING_OVERRIDE)
    // The swing-panel table at 0x300400, packed and parsed by
    // QxSwingPanelPacker; the records read stay valid until the next
    // successful read or the end of this object.
    int WriteSwingPanelParam(const SQxPanelCalibData* records, uint32_t count, float value) override;
    SQxPanelCalibData* ReadSwingPanelParam(uint32_t& count, int* err, float& value) override;
    int SetCustomPlaneFlag(int32_t flag) override;
    int32_t GetCustomPlaneFlag(int* err) override;
    int SetAutoPlaneFlag(uint8_t flag) override;
    uint32_t GetAutoPlaneFlag(int* err) override;
    bool IsSupportStaticCalibParam() override { return (m_nCapability & 0x02000000u) != 0; }
    int UseStaticCalibParam(uint8_t on) override;
    uint32_t IsUseStaticCalibParam(int* err) override;
    int UseDynamicCalibParam(uint8_t on) override;
    uint32_t IsUseDynamicCalibParam(int* err) override;
    int SetRefPlaneCalibParam(const double* params) override;
    int GetRefPlaneCalibParam(double* params) override;
    int EnableCompute3DSingleEye(uint8_t on) override;
    uint32_t IsEnableCompute3DSingleEye(int* err) override;
    int SetCompute3DSEParam(const float* params) override;
    int GetCompute3DSEParam(float* params) override;

    // The name list used by the name forms (table rows, then the sensor's).
    std::vector<AutoRegInfo> RegisterList();

private:
    CQxXilinxHardwareLaserAlgo() = default;
    bool _Init(IQxLumotrixDevice* device, IQxDeviceCmdChannel* ch, uint32_t capability);
    // Address of an automatic-register index; false for an index outside.
    bool _IndexAddress(int32_t index, uint32_t& address) const;
    int _SetBit(uint32_t bit, uint8_t on);
    int32_t _CalibParamState();
    int _FindByName(const char* name, int32_t& index);
    // Number of registers the sensor lists; false when it does not answer.
    bool _SensorRegCount(uint32_t& n);

    IQxDeviceCmdChannel* m_pCmdExecuter = nullptr;
    IQxLumotrixDevice* m_pDevice = nullptr;
    uint32_t m_nCapability = 0;
    // Built once, on the first search by name: the list reads every name
    // from the sensor, which the open sequence need not wait for.
    std::once_flag m_ListOnce;
    std::vector<AutoRegInfo> m_RegList;
    std::mutex m_SwingPanelLock;
    std::vector<SQxPanelCalibData> m_SwingPanel;  // the last table read
};
