// Settings of an opened sensor, part three: the stream switch, re-sync,
// pupil distance, quick mode, the Modbus baud rate, the write accounts, the
// network speed check, waiting for the end of a swing scan and finding a
// swing motor that was fitted late.
#include <vector>

#include "device/QxDeviceServices.h"
#include "device/QxXilinxLumoDevice.h"
#include "device/QxXilinxLumoDeviceRegOps.h"
#include "kernel/QxLogUtils.h"
#include "link/QxNetWorkUtils.h"

namespace {

using namespace QxDevReg;

constexpr uint32_t kCapSwingMotor = 0x00000200;
constexpr uint32_t kStopFinishWaitMs = 50000;

// Raw caller bytes to an account register: a null pointer may only go with
// a length of 0; the bytes travel unchanged.
int AccountBytes(IQxDeviceCmdChannel& ch, SQxRegDesc r, const unsigned char* data, uint32_t length) {
    if (!data && length != 0) {
        QxLogUtils::PrintLog(1, "Write account: null bytes with length %u", length);
        return keErrorCode_NullParam;
    }
    return ch.SetRegister(r.nAddress, data, length);
}

}  // namespace

// ---------------------------------------------------------------- stream and sampling

int CQxXilinxLumoDevice::DisableStream(uint8_t on) { QX_REG(QxReg::SetFlag(*m_pCmdExecuter, kDisableStream, on)); }
uint8_t CQxXilinxLumoDevice::IsDisableStream(int* code) {
    QX_REG_CODE(code, QxReg::GetFlag(*m_pCmdExecuter, kDisableStream, code));
}
int CQxXilinxLumoDevice::EnableReSync(uint8_t on) { QX_REG(QxReg::SetFlag(*m_pCmdExecuter, kReSync, on)); }
int CQxXilinxLumoDevice::ReSyncSample(uint8_t on) { QX_REG(QxReg::SetFlag(*m_pCmdExecuter, kReSyncSample, on)); }
int CQxXilinxLumoDevice::SetPupilDistance(uint32_t v) { QX_REG(QxReg::SetValue(*m_pCmdExecuter, kPupilDistance, v)); }
int CQxXilinxLumoDevice::GetPupilDistance(uint32_t& v) { QX_REG(QxReg::GetInto(*m_pCmdExecuter, kPupilDistance, v)); }
int CQxXilinxLumoDevice::EnableQuickMode(uint8_t on) { QX_REG(QxReg::SetFlag(*m_pCmdExecuter, kQuickMode, on)); }
int CQxXilinxLumoDevice::IsEnableQuickMode(uint8_t& on) {
    QX_REG(QxReg::GetLowByteInto(*m_pCmdExecuter, kQuickMode, on));
}

void CQxXilinxLumoDevice::_EnterAppAlgo() { QxReg::SetValue(*m_pCmdExecuter, kAppAlgo, uint32_t(1)); }
void CQxXilinxLumoDevice::_ExitAppAlgo() { QxReg::SetValue(*m_pCmdExecuter, kAppAlgo, uint32_t(0)); }

// ---------------------------------------------------------------- Modbus

int CQxXilinxLumoDevice::SetModbusBaudRate(uint32_t v) { QX_REG(QxReg::SetValue(*m_pCmdExecuter, kModbusBaudRate, v)); }
int CQxXilinxLumoDevice::GetModbusBaudRate(uint32_t& v) { QX_REG(QxReg::GetInto(*m_pCmdExecuter, kModbusBaudRate, v)); }

// ---------------------------------------------------------------- write accounts

int CQxXilinxLumoDevice::AddWriteAccount(const unsigned char* data, uint32_t length) {
    QX_REG(AccountBytes(*m_pCmdExecuter, kAddWriteAccount, data, length));
}
int CQxXilinxLumoDevice::CheckWriteAccount(const unsigned char* data, uint32_t length) {
    QX_REG(AccountBytes(*m_pCmdExecuter, kCheckWriteAccount, data, length));
}
int CQxXilinxLumoDevice::ClearWriteAccount() { QX_REG(QxReg::SetNoData(*m_pCmdExecuter, kClearWriteAccount)); }

// ---------------------------------------------------------------- checks

// out[0]: the link speed of the host card the sensor was found on (left as
// it was when that card is not listed); out[1]: the sensor's own.
int CQxXilinxLumoDevice::CheckNetworkSpeed(uint32_t* speeds) {
    if (!speeds) return keErrorCode_NullParam;
    if (int rc = _IsValidDevice()) return rc;
    std::vector<SQxNetCardInfo> cards;
    if (QxNetWorkUtils::QueryAllNetworkInfo(cards)) {
        for (const SQxNetCardInfo& card : cards) {
            if (card.nIfIndex == m_pDeviceInfo->sNetCard.nIfIndex) {
                speeds[0] = card.nCheckValue;
                break;
            }
        }
    }
    return QxReg::GetInto(*m_pCmdExecuter, kLinkSpeed, speeds[1]);
}

// Bounded: a swing scan that does not report its end within the wait gives
// a time-out code instead of holding the caller.
int CQxXilinxLumoDevice::WaitAutoDetectFinish() {
    if (!_IsEnableSwingMotor()) return PostEndAutoDetect();
    if (m_pStopFinishEvent->Wait(kStopFinishWaitMs)) return 0;
    QxLogUtils::PrintLog(2, "Sensor %s: Wait Stop Signal Time Out", m_pDeviceInfo->szIP);
    return keErrorCode_SwingWaitTimeout;
}

int CQxXilinxLumoDevice::FindSwingMotor(uint8_t& found) {
    if (m_pSwingMotor) {
        found = 1;
        return 0;
    }
    if (int rc = _IsValidDevice()) return rc;
    if (int rc = QxReg::GetInto(*m_pCmdExecuter, kCapability, m_sCapability)) return rc;
    IQxDeviceHardwareFactory* hw = QxDeviceServices::GetHardwareFactory();
    if ((m_sCapability & kCapSwingMotor) && hw)
        hw->CreateSwingMotor(m_pCmdExecuter.get(), this, m_pAppDataStore.get(), m_pSwingMotor.put());
    found = m_pSwingMotor ? 1 : 0;
    return 0;
}
