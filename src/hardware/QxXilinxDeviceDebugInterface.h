// Debug interface of one sensor: debug messages (command 200) with chunked
// transfers, test-output switches, swing and eMMC logs, interrupt counters
// and the local original-picture and debug-mode flags. Keeps its channel and
// device without a reference (the device outlives it).
#pragma once
#include "device/QxDeviceCmdChannel.h"
#include "device/QxDeviceInterfaces.h"

class CQxXilinxDeviceDebugInterface : public IQxDeviceDebugInterface {
public:
    static constexpr uint32_t kiDebugCommand = 200;
    static constexpr uint32_t s_nTransBlockSize = 1024;    // chunk of a chunked read
    static constexpr uint32_t kiWriteChunk = 32768;        // chunk of a chunked write
    static constexpr uint32_t kiMaxArgBytes = 32780;       // arguments behind the sub-command
    static constexpr int32_t kiMaxSwingLogEntries = 4096;  // entries PrintSwingLog asks for at most

    static bool CreateInstance(IQxLumotrixDevice* device, IQxDeviceCmdChannel* ch, IQxDeviceDebugInterface** out);

    int ReadDebugData(uint32_t sub, unsigned char* data, uint32_t length, unsigned char* reply,
                      uint32_t replyLength) override;
    int WriteDebugData(uint32_t sub, const unsigned char* data, uint32_t length) override;
    int EnableOriPicMode(uint8_t on) override;
    uint8_t IsEnableOriPicMode() override { return m_bOriPicMode; }
    int SetAlgoMask(uint32_t mask) override;
    int SetDebugCap(const SQxDebugCapParam& param) override;
    int ToggleLight() override;
    int SetTestPatten(uint32_t pattern) override;
    int EnablePrintLog(uint8_t on) override;
    int32_t GetSwingLogCount() override;
    int GetSwingLog(int32_t index, char* text) override;
    int ReadSwingRegVal(uint32_t address, uint32_t count, IQxMemBlock** out) override;
    int SetOutputLaserDataType(int32_t type) override;
    int EnableShowCModeImage(uint8_t on) override;
    int EnableSwingLog(uint8_t on) override;
    void PrintSwingLog() override;
    int EnableOutputTestData(uint8_t on) override;
    int GetSwingCalibROI(SQxLvROIRect* first, SQxLvROIRect* second) override;
    int GetDebugAddr(int32_t kind, uint32_t* address) override;
    int SetEthSendDataLength(uint32_t length) override;
    int GetInterruptTimes(uint32_t* times) override;
    int ClearInterruptTime() override;
    int32_t QueryRTCStatus(int* err) override;
    int SetSwingAngleResolution(uint32_t value) override;
    uint8_t GetSwingAngleResolution(int* err) override;
    int ClearProgramInfo() override;
    void EnterDebugMode(uint8_t on) override { m_bDebugMode = on; }
    uint8_t IsEnterDebugMode() override { return m_bDebugMode; }
    int GetRefXYZ(int32_t* x, int32_t* y, int32_t* z) override;
    int GetLogFromEMMC(uint8_t kind, unsigned char* buffer, uint32_t* length) override;
    int32_t GetCurrentCalibParam(int* err) override;
    int GetTestSwingTime(double* times) override;

    static bool IsChunkedKind(uint32_t sub) { return (sub >= 1 && sub <= 4) || sub == 12 || sub == 13; }

private:
    CQxXilinxDeviceDebugInterface() = default;
    bool _Init(IQxLumotrixDevice* device, IQxDeviceCmdChannel* ch);
    // One message of uint32 words without reply data.
    int _Send(std::initializer_list<uint32_t> words);
    // One message of uint32 words whose reply must carry at least need bytes.
    int _Ask(std::initializer_list<uint32_t> words, void* out, uint32_t need);
    // Refuses while the sensor streams.
    bool _IsCapturing();

    IQxDeviceCmdChannel* m_pCmdExecuter = nullptr;
    IQxLumotrixDevice* m_pDevice = nullptr;
    uint8_t m_bOriPicMode = 1;
    uint8_t m_bDebugMode = 0;
};
