/*
 * Answers each request by looking up its command number in a table of handlers, with the shared
 * state under one recursive lock. The constructor derives the identity from the configured
 * address, then runs the feature installers, which fill the table and may wrap a handler already
 * there. Handle runs the handler it finds with the lock held or, for entries marked unlocked,
 * after releasing it. The helpers at the top build payloads, replies and requests.
 */
#include "sim/QxSimModel.h"

#include <chrono>
#include <cstdio>
#include <cstring>

#include "sim/QxSimFeatures.h"

namespace qxsim {

Bytes U32s(std::initializer_list<uint32_t> v) {
    Bytes b;
    for (uint32_t x : v) AppendU32(b, x);
    return b;
}

Bytes Doubles(std::initializer_list<double> v) {
    Bytes b(v.size() * 8);
    size_t i = 0;
    for (double d : v) StoreF64(&b[8 * i++], d);
    return b;
}

Reply TextReply(const std::string& text) {
    Bytes b(text.begin(), text.end());
    b.push_back(0);
    return Reply{0, b};
}

uint64_t SteadyNowNs() {
    return uint64_t(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

Request MakeRequest(uint32_t command, const Bytes& payload) {
    Request r;
    r.type = uint32_t(FrameType::Request);
    r.command = command;
    r.payload = payload;
    return r;
}

Request MakeRequest(uint32_t command, std::initializer_list<uint32_t> words) {
    return MakeRequest(command, U32s(words));
}

SimModel::SimModel(const SimConfig& cfg) : m_cfg(cfg) {
    m_flash.SetErased(m_cfg.erasedValue);
    uint8_t ip[4] = {127, 0, 0, 2};
    ParseIp(m_cfg.ip, ip);
    std::memcpy(m_identity.ip, ip, 4);
    m_identity.mac[3] = ip[1], m_identity.mac[4] = ip[2], m_identity.mac[5] = ip[3];
    char serial[16];
    std::snprintf(serial, sizeof serial, "QS%03u%03u", unsigned(ip[2] % 1000), unsigned(ip[3]));
    std::memcpy(m_identity.serial, serial, 8);
    char devId[24];
    std::snprintf(devId, sizeof devId, "QXSIM00%03u%03u%03u", unsigned(ip[1]), unsigned(ip[2]), unsigned(ip[3]));
    m_identity.deviceId = devId;
    m_identity.height = 2048;
    m_identity.width = 2048;
    std::memcpy(m_ipSettings.addr, ip, 4);
    m_ipSettings.mask[0] = 255, m_ipSettings.mask[1] = 0, m_ipSettings.mask[2] = 0, m_ipSettings.mask[3] = 0;
    for (FeatureInstaller install : kFeatures) install(*this);
}

Reply SimModel::Handle(const Request& request) {
    if (request.type != uint32_t(FrameType::Request)) return {};
    auto lk = Lock();
    auto it = m_commands.find(request.command);
    if (it == m_commands.end()) return {kSimUnsupported, {}};
    if (it->second.locked) return it->second.handler(request);
    // Copied under the lock, because another thread may replace or remove the entry once it is
    // released. The unlock gives up only the level taken here; a caller already holding Lock()
    // keeps the model locked.
    const RequestHandler handler = it->second.handler;
    lk.unlock();
    return handler(request);
}

void SimModel::SetCommand(uint32_t command, RequestHandler handler, bool locked) {
    auto lk = Lock();
    m_commands[command] = Command{std::move(handler), locked};
}

void SimModel::RemoveCommand(uint32_t command) {
    auto lk = Lock();
    m_commands.erase(command);
}

bool SimModel::HasCommand(uint32_t command) const {
    auto lk = Lock();
    return m_commands.count(command) != 0;
}

// Fetch the old handler before calling SetCommand: fetched afterwards, it would be the new
// handler, which would then hand requests on to itself.
RequestHandler SimModel::CommandHandlerOf(uint32_t command) const {
    auto lk = Lock();
    auto it = m_commands.find(command);
    return it == m_commands.end() ? RequestHandler() : it->second.handler;
}

void SimModel::SetIndexedRead(uint32_t address, IndexedRead read) {
    auto lk = Lock();
    m_indexedReads[address] = std::move(read);
}

Reply SimModel::IndexedReadOf(uint32_t address, uint32_t index) const {
    auto it = m_indexedReads.find(address);
    return it == m_indexedReads.end() ? Reply{kSimUnsupported, {}} : it->second(index);
}

void SimModel::AddResetHook(std::function<void()> hook) {
    auto lk = Lock();
    m_resetHooks.push_back(std::move(hook));
}

// Hooks run in the order they were added. A hook must not add another: the recursive lock would
// let it in, and growing the vector would invalidate this loop.
void SimModel::Reset() {
    auto lk = Lock();
    for (auto& h : m_resetHooks) h();
}

// With singleEye and capabilityExtra 0x40 the word is 0x00600040.
uint32_t SimModel::Capability() const {
    return kCapDelta | (m_cfg.singleEye ? kCapSingleEye : 0) | m_cfg.capabilityExtra;
}

uint32_t SimModel::RegisterU32(uint32_t address) const {
    auto lk = Lock();
    return m_regs.GetU32(address);
}

bool SimModel::SingleEye() const {
    auto lk = Lock();
    return m_cfg.singleEye;
}

DeviceIdentity SimModel::IdentityCopy() const {
    auto lk = Lock();
    return m_identity;
}

IpSettings SimModel::AddressCopy() const {
    auto lk = Lock();
    return m_ipSettings;
}

std::vector<RegisterDef> SimModel::RegisterTable() const {
    auto lk = Lock();
    return m_regs.Defs();
}

}  // namespace qxsim
