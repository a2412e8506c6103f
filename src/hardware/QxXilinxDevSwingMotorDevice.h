// The swing motor of a sensor and the dust cover driven by its controller.
//
// Every motor operation is a swing message relayed by the sensor to the
// motor controller (command 18): 14 bytes for the value forms
//
//   0  u32  0
//   4  u16  value flag of the command row
//   6  u8   wire code of the row
//   7  u8   sequence number (1..254; 0 while the swing firmware is 15 or older)
//   8  u16  low half of the row's parameter field
//   10 u32  the value (0 when none)
//
// and 10 + n bytes for the byte forms (the bytes from offset 10, padded with
// zeros to a multiple of four). A message is tried up to three times; a retry
// resends the same bytes, sequence byte included. The sequence counter is
// shared by every sender and only touched under the device's lock. A reply of
// a request carries the answer word first; when the controller also echoes
// the sequence (byte 5 of the reply) and it is not the one sent, the reply
// belongs to another request: it is dropped and the try counts as failed.
//
// The speed operations share one plain mutex so that the temporary back
// speed of a return rotation is never seen by another thread's speed call.
#pragma once
#include <cstdint>
#include <mutex>

#include "device/QxDeviceCmdChannel.h"
#include "device/QxDeviceInterfaces.h"

// Rows of the controller's command table.
enum EQxSwingMotorCommand : uint32_t {
    keSwingMotorCommand_LaserLightOn = 0,
    keSwingMotorCommand_LaserLightOff,
    keSwingMotorCommand_SetLaserLight,
    keSwingMotorCommand_GetLaserLight,
    keSwingMotorCommand_QueryMotorMaxAngle,
    keSwingMotorCommand_SetStartAngle,
    keSwingMotorCommand_SetEndAngle,
    keSwingMotorCommand_GetStartAngle,
    keSwingMotorCommand_GetEndAngle,
    keSwingMotorCommand_RotateToAngle,
    keSwingMotorCommand_RotateToStart,
    keSwingMotorCommand_Row11,
    keSwingMotorCommand_Row12,
    keSwingMotorCommand_Stop,
    keSwingMotorCommand_GetCurPos,
    keSwingMotorCommand_SetSpeedPPS,
    keSwingMotorCommand_GetSpeedPPS,
    keSwingMotorCommand_QueryPulseScale,
    keSwingMotorCommand_SetStopTime,
    keSwingMotorCommand_QuerySwingStatus,
    keSwingMotorCommand_SetZeroPos,
    keSwingMotorCommand_SetLeftLimitPos,
    keSwingMotorCommand_SetRightLimitPos,
    keSwingMotorCommand_MoveLeft,
    keSwingMotorCommand_MoveRight,
    keSwingMotorCommand_GetVersionCode,
    keSwingMotorCommand_QuerySensorMaxAngle,
    keSwingMotorCommand_EnableFlash,
    keSwingMotorCommand_DisableFlash,
    keSwingMotorCommand_SetSpeedPI,
    keSwingMotorCommand_GetSpeedPI,
    keSwingMotorCommand_SetCurrentPI,
    keSwingMotorCommand_GetCurrentPI,
    keSwingMotorCommand_Reboot,
    keSwingMotorCommand_EnableAdjustPID,
    keSwingMotorCommand_DisableAdjustPID,
    keSwingMotorCommand_TransferBegin,
    keSwingMotorCommand_TransferData,
    keSwingMotorCommand_TransferEnd,
    keSwingMotorCommand_ResetMotor,
    keSwingMotorCommand_ReadBack,
    keSwingMotorCommand_SetSpeedFactor,
    keSwingMotorCommand_FindMotorZero,
    keSwingMotorCommand_MotorSelfCheck,
    keSwingMotorCommand_CheckSPIComm,
    keSwingMotorCommand_Row45,
    keSwingMotorCommand_EnableCover,
    keSwingMotorCommand_DisableCover,
    keSwingMotorCommand_Motor2Open,
    keSwingMotorCommand_Motor2Close,
    keSwingMotorCommand_CoverFindZero,
    keSwingMotorCommand_CoverSupport,
    keSwingMotorCommand_CoverUnSupport,
    keSwingMotorCommand_QueryCoverSupport,
    keSwingMotorCommand_QueryMotorStatus,
    keSwingMotorCommand_SetOpenCoverRound,
    keSwingMotorCommand_GetOpenCoverRound,
    keSwingMotorCommand_SetCloseCoverOffset,
    keSwingMotorCommand_GetCloseCoverOffset,
    keSwingMotorCommand_CoverMFindZero,
    keSwingMotorCommand_SetDustOpenAngle,
    keSwingMotorCommand_GetDustOpenAngle,
    keSwingMotorCommand_SaveClosePos,
    keSwingMotorCommand_QueryWarningInfo,
    keSwingMotorCommand_QueryMotorZero,
    keSwingMotorCommand_Count
};

// One row of the command table (16 bytes, as the controller numbers it).
struct SQxSwingMotorCommandRow {
    uint32_t nCommand;
    uint16_t nValueFlag;
    uint16_t nWireCode;
    uint32_t nParam;
    uint32_t nReserved;
};
extern const SQxSwingMotorCommandRow c_sSwingMotorCommand[keSwingMotorCommand_Count];

// Building of one swing message (the link's wire form; tests use it for
// golden bytes). value kiNoValue means none.
namespace QxSwingMessage {
constexpr uint32_t kiNoValue = 0xFFFFFFFFu;
constexpr uint32_t kiMessageSize = 14;
constexpr uint32_t kiTries = 3;
// Next value of the sequence counter: 1..254.
constexpr uint8_t Next(uint8_t seq) { return seq + 1 >= 255 ? 1 : uint8_t(seq + 1); }
// The 14-byte value form into out.
void Build(EQxSwingMotorCommand row, uint32_t value, uint8_t out[kiMessageSize]);
// Bytes of the byte form for count bytes: 10 + count rounded up to four.
constexpr uint32_t ByteFormSize(uint32_t count) { return 10 + (count + 3) / 4 * 4; }
}  // namespace QxSwingMessage

class CQxXilinxDevSwingMotorDevice : public IQxSwingMotorDevice,
                                     public IQxSwingMotorDebugInterface,
                                     public IQxSwingMotorCoverInterface {
public:
    enum _EQxSwingDeivceStatus : uint32_t { keSwingDeviceStatus_Moving = 1, keSwingDeviceStatus_Idle = 2 };
    static constexpr uint32_t kiWaitIdleMs = 8000;
    static constexpr uint32_t kiPollMs = 100;
    static constexpr uint32_t kiMaxUpdateBytes = 16u << 20;  // a controller image is far smaller

    // Creates and initialises the object; the executer gets a reference of
    // the object, the device and the store none (they outlive it). True only
    // when an object is handed out.
    static bool CreateInstance(IQxDeviceCmdChannel* executer, IQxLumotrixDevice* device, IQxDeviceAppDataStore* store,
                               IQxSwingMotorDevice** out);
    ~CQxXilinxDevSwingMotorDevice() override;

    // IQxSwingMotorDevice
    int Enable(uint8_t on, uint8_t flag) override;
    uint8_t IsEnable() override { return m_bEnable; }
    int EnableLaserLight(uint8_t on) override;
    uint8_t IsEnableLaserLight(int* code) override;
    int SetLaserLight(uint32_t level) override;
    uint32_t GetLaserLight(int* code) override;
    int SetAngleSpeed(int32_t speed) override;
    int GetAngleSpeed(int32_t& speed) override;
    int SetSwingBackAngleSpeed(int32_t speed) override;
    int GetSwingBackAngleSpeed(int32_t& speed) override;
    int ResetAngleSpeed() override;
    int GetSwingAngleSpeedRange(int32_t& minimum, int32_t& maximum) override;
    int EnableCheckSwingAngleSpeed(uint8_t on) override;
    uint8_t IsEnableCheckSwingAngleSpeed() override { return m_bCheckSpeed; }
    int QueryMotorMaxAngle(int32_t& angle) override;
    int SetMotorAngle(float start, float end) override;
    int GetMotorAngle(float& start, float& end) override;
    int SetCurPosToMotorStartPos() override;
    int SetCurPosToMotorEndPos() override;
    int Rotate(float angle, uint8_t wait) override;
    int RotateStopPos(uint8_t wait) override;
    int RotateToStartPos(uint8_t wait) override;
    int SetScanMode(uint32_t mode) override;
    uint32_t GetScanMode() override { return m_eScanMode; }
    int SetStopTime(uint32_t ms) override;
    int32_t GetCurPos(int* code) override;
    float GetCurAngle(int* code) override;
    int GetSwingMotorInfo(SQxSwingMotorDevInfo& info) override;
    int SetZeroPos() override;
    int SetLeftLimitPos() override;
    int SetRightLimitPos() override;
    int MoveLeft() override;
    int MoveRight() override;
    bool IsIdleStatus(int* code) override;
    int WaitIdleStatus() override;
    uint32_t QuerySwingStatus(int* code) override;
    uint32_t QueryWarningInfo(int* code) override;
    uint32_t QueryMotorZero(int* code) override;
    int SetEndAngleThres(float threshold) override;
    float GetEndAngleThres() override { return m_sInfo.fEndAngleThres; }
    int SetStopAngle(int32_t angle) override;
    int32_t GetStopAngle() override { return m_sInfo.nStopAngle; }
    int32_t GetSwingVersionCode() override;
    int StopSwing() override;
    void SetSwingRotateDirect(EQxSwingRotateDirect direction) override;
    EQxSwingRotateDirect GetSwingRotateDirect() override { return m_eRotateDirect; }
    int SetWorkDistanceRange(double nearDistance, double farDistance) override;
    int GetWorkDistanceRange(double& nearDistance, double& farDistance) override;
    int UpdateDistanceRange() override;
    int ConfigCalibrateParam(const SQxCalibResult& result) override;
    int ConfigOffsetParam(int32_t a, int32_t b, float x, float y) override;
    int QueryOffsetParam(int32_t& a, int32_t& b, float& x, float& y) override;
    int EnableFlash(uint8_t on) override;
    int SetRoateAngleThres(float threshold) override;
    float GetRoateAngleThres() override { return m_fRotateAngleThres; }

    // IQxSwingMotorDebugInterface
    int SetSpeedPI(uint32_t p, uint32_t i) override;
    int GetSpeedPI(uint32_t* p, uint32_t* i) override;
    int SetCurrentPI(uint32_t p, uint32_t i) override;
    int GetCurrentPI(uint32_t* p, uint32_t* i) override;
    int EnableAdjustPID(uint8_t on) override;
    int Update(const char* path) override;
    int TestSelf(const unsigned char* bytes, uint32_t n) override;
    int SetSpeedFactor(float factor) override;
    int ResetMotor() override;
    int Reboot() override;
    int FindMotorZero() override;
    int MotorSelfCheck() override;
    int ReadSwingDevLog(unsigned char* dst, uint32_t* length) override;
    int CheckSPIComm() override;

    // IQxSwingMotorCoverInterface
    int EnableCover(uint8_t on) override;
    int IsEnableCover(bool& on) override;
    int OpenCover() override;
    int CloseCover() override;
    int FindZero() override;
    int MFindZero() override;
    int SetOpenCoverRound(int8_t round) override;
    int GetOpenCoverRound(char& round) override;
    int SetDustOpenAngle(uint8_t angle) override;
    int GetDustOpenAngle(char& angle) override;
    int SetCloseCoverOffset(int16_t offset) override;
    int GetCloseCoverOffset(int16_t& offset) override;
    int Support() override;
    int UnSupport() override;
    uint8_t IsSupport() override { return m_bCoverFitted; }
    int SaveClosePos() override;

private:
    CQxXilinxDevSwingMotorDevice() = default;
    bool _Init(IQxDeviceCmdChannel* executer, IQxLumotrixDevice* device, IQxDeviceAppDataStore* store);

    // The link.
    int _Transact(const uint8_t* msg, uint32_t size, bool request, uint32_t* answer);
    int _SendCommand(EQxSwingMotorCommand row, uint32_t value = QxSwingMessage::kiNoValue);
    int _SendCommand(EQxSwingMotorCommand row, const uint8_t* bytes, uint32_t count);
    uint32_t _RequestCommand(EQxSwingMotorCommand row, uint32_t value, int* result);
    uint32_t _RequestCommand(EQxSwingMotorCommand row, const uint8_t* bytes, uint32_t count, int* result);
    int _QueryValidStatus(uint32_t& status);
    int _QueryCoverValidStatus(uint32_t& status);
    int _WaitCoverIdleStatus();
    int _CheckWait();  // swing status, then a wait unless the motor reports its motor error
    bool _CoverFirmware() const;
    int _CoverAnswer(uint32_t answer, bool open) const;
    int _CoverRequest(EQxSwingMotorCommand row, uint32_t* answer);

    // Speeds, under m_SpeedLock (taken inside the device's lock).
    float _PPSToAngleSpeed(double pps) const;
    int32_t _AngleSpeedToPPS(int32_t speed) const;
    int _SetSwingAngleSpeed(int32_t speed);
    int _GetSwingAngleSpeed(int32_t& speed);
    int _GetAngleSpeed(int32_t& speed);
    int _ResetAngleSpeed();
    int _Rotate(float angle, uint8_t wait);
    int32_t _BackSpeed();
    void _UpdateLaserLightStopPos();
    int _Transfer(const uint8_t* bytes, uint32_t n);
    int _ReadAppParam(IQxDeviceAppDataStore::EQxDeviceAppDataParam key, void* v);
    int _WriteAppParam(IQxDeviceAppDataStore::EQxDeviceAppDataParam key, const void* v);

    uint8_t m_bEnable = 0;
    IQxLumotrixDevice* m_pDevice = nullptr;
    uint32_t m_nPulse = 0;
    float m_fPulseFactor = 0;
    SQxSwingMotorDevInfo m_sInfo{};
    uint32_t m_eScanMode = keSwingMotorScanMode_BackAndForth;
    float m_fStopPos = 0;
    uint8_t m_bAngleKnown = 0;
    EQxSwingRotateDirect m_eRotateDirect{};
    CQxRef<IQxDeviceCmdChannel> m_pCmdExecuter;
    double m_dNear = 0, m_dFar = 0;
    int32_t m_nVersion = 0;
    uint8_t m_nSequence = 1;
    uint32_t m_nMaxPPS = 1333;
    IQxDeviceAppDataStore* m_pAppDataStore = nullptr;
    std::mutex m_SpeedLock;
    uint8_t m_bCheckSpeed = 1;
    uint8_t m_bCoverFitted = 0;
    uint8_t m_bCoverEnabled = 0;
    float m_fRotateAngleThres = 2.0f;
};
