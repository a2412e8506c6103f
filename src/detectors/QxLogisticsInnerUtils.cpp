/*
 * Packs special commands and register reads into single SendEyeCmd calls on the device. A set puts
 * the id and its argument into one buffer; a query sends four bytes and lets the device write into
 * the caller's reply. The divided-rebar pair forwards to the logistics pair, so a change there
 * reaches both programs.
 */
#include "detectors/QxLogisticsInnerUtils.h"

#include <cstring>
#include <vector>

#include "QxLv/QxLvErrors.h"
#include "device/QxDeviceInterfaces.h"

namespace {
constexpr int kSpecialCommand = 100;
constexpr int kReadRegister = 1;
}  // namespace

namespace QxLogisticsInnerUtils {
int SendLogisticsSpecialCommand(IQxLumoDevice* device, uint32_t id, const uint8_t* data, uint32_t length) {
    // The limit leaves room for the four id bytes: at most 0x7FFFFFFB bytes of data are taken, so
    // the whole message still fits the int length of SendEyeCmd.
    if (!device || (length && !data) || length > 0x7FFFFFFFu - 4) return keErrorCode_NullParam;
    std::vector<unsigned char> msg(4 + size_t(length));
    std::memcpy(msg.data(), &id, 4);
    if (length) std::memcpy(msg.data() + 4, data, length);
    return device->SendEyeCmd(kSpecialCommand, msg.data(), int(msg.size()), nullptr, 0);
}

int GetLogisticsSpecialCommand(IQxLumoDevice* device, uint32_t id, uint8_t* reply, uint32_t length) {
    if (!device || length > 0x7FFFFFFFu) return keErrorCode_NullParam;
    unsigned char msg[4];
    std::memcpy(msg, &id, 4);
    return device->SendEyeCmd(kSpecialCommand, msg, 4, reply, int(length));
}
}  // namespace QxLogisticsInnerUtils

namespace QxDivRebarInnerUtils {
int SendDivRebarSpecialCommand(IQxLumoDevice* device, uint32_t id, const uint8_t* data, uint32_t length) {
    return QxLogisticsInnerUtils::SendLogisticsSpecialCommand(device, id, data, length);
}
int GetDivRebarSpecialCommand(IQxLumoDevice* device, uint32_t id, uint8_t* reply, uint32_t length) {
    return QxLogisticsInnerUtils::GetLogisticsSpecialCommand(device, id, reply, length);
}
}  // namespace QxDivRebarInnerUtils

namespace QxSensorRegisterUtils {
int ReadRegister(IQxLumoDevice* device, uint32_t address, uint32_t& value) {
    if (!device) return keErrorCode_NullParam;
    return device->SendEyeCmd(kReadRegister, reinterpret_cast<const unsigned char*>(&address), 4,
                              reinterpret_cast<unsigned char*>(&value), 4);
}

bool HasCapability(IQxLumoDevice* device, uint32_t mask) {
    uint32_t capability = 0;
    // Every bit of mask has to be set: with mask 0x30 a capability word of 0x20 gives false. A
    // failed read gives false too.
    return ReadRegister(device, kCapabilityRegister, capability) == 0 && (capability & mask) == mask;
}
}  // namespace QxSensorRegisterUtils
