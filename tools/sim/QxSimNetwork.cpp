// The sensor's network face in the model: the network-configuration command
// (12) over TCP and UDP, discovery answers, the heartbeat (203) and the
// PetaLinux commands (20, 21).
#include <cstring>

#include "sim/QxSimFeatures.h"
#include "sim/QxSimModel.h"

namespace qxsim {

namespace {

// The information record as the sensor announces it.
DeviceIdentity Announced(const SimConfig& cfg, DeviceIdentity id, uint32_t capability) {
    // `id` is a by-value copy, so the capability and the configured announced address go into the
    // answer only; the model's stored identity keeps its own values.
    id.capability = capability;
    if (!cfg.announcedIp.empty()) ParseIp(cfg.announcedIp, id.ip);
    return id;
}

Reply OnNetConfig(SimModel& m, const Request& f) {
    const Bytes& p = f.payload;
    // The first two bytes select the operation, so they must be present before LoadU16 reads them.
    if (p.size() < 2) return {kSimBadRequest, {}};
    switch (LoadU16(p.data())) {
        case netop::QueryDeviceInfo: {
            return {0, BuildDeviceInfoPayload(Announced(m.Config(), m.Identity(), m.Capability()))};
        }
        case netop::SetMAC:
            // Exactly 8 bytes: the 2-byte operation and the 6 bytes copied below.
            if (p.size() != 8) return {kSimBadRequest, {}};
            std::memcpy(m.Identity().mac, p.data() + 2, 6);
            return {};
        case netop::SetIPType:
            if (p.size() != 6) return {kSimBadRequest, {}};
            m.Address().type = LoadU32(p.data() + 2);
            return {};
        case netop::SetIPConfig:
            return ParseSetIpConfigPayload(p.data(), p.size(), m.Address()) ? Reply{} : Reply{kSimBadRequest, {}};
        case netop::QueryIPConfig:
            return {0, BuildIpReport(m.Address())};
        default:
            return {kSimUnsupported, {}};
    }
}

}  // namespace

// The NetConfig handler captures the model by reference, so the model must outlive its command
// table.
void InstallNetworkFeature(SimModel& m) {
    m.SetCommand(cmd::NetConfig, [&m](const Request& f) { return OnNetConfig(m, f); });
    m.SetCommand(cmd::CheckOnline, [](const Request&) { return Reply{}; });
    m.SetCommand(cmd::SendToPetaLinux, [](const Request&) { return Reply{}; });
    m.SetCommand(cmd::ActivePetaLinux, [](const Request& f) {
        return f.payload.size() == 4 ? Reply{} : Reply{kSimBadRequest, {}};
    });
}

// UDP command packets: discovery (2) answers the information record; network
// configuration (1) sets or reports the address settings. Only packets for
// every sensor or for this sensor's id are answered.
std::vector<Bytes> SimModel::HandleUdp(const UdpRequest& req) {
    // Held until the replies are built, because the branches below read and change the identity
    // and address settings.
    auto lk = Lock();
    std::vector<Bytes> replies;
    static const uint8_t kAll[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    const uint8_t* id = reinterpret_cast<const uint8_t*>(m_identity.serial);
    // Both comparisons cover exactly 8 bytes; a packet for another sensor gets an empty list,
    // which means no answer at all.
    if (std::memcmp(req.target, kAll, 8) != 0 && std::memcmp(req.target, id, 8) != 0) return replies;
    if (req.command == 2) {
        const Bytes info = BuildDeviceInfoPayload(Announced(m_cfg, m_identity, Capability()));
        replies.push_back(BuildUdpReply(id, 2, req.sequence, info.data(), info.size(), true));
    } else if (req.command == 1 && req.innerCommand == cmd::NetConfig && req.payload.size() >= 2) {
        const uint16_t op = LoadU16(req.payload.data());
        // Parsing is part of the condition: a malformed payload matches none of the later
        // operations either and goes unanswered, whereas the TCP handler returns kSimBadRequest.
        // SetMAC and QueryDeviceInfo also get no reply on this path.
        if (op == netop::SetIPConfig && ParseSetIpConfigPayload(req.payload.data(), req.payload.size(), m_ipSettings)) {
            replies.push_back(BuildUdpReply(id, 5, req.sequence, nullptr, 0, false));
        } else if (op == netop::SetIPType && req.payload.size() == 6) {
            m_ipSettings.type = LoadU32(req.payload.data() + 2);
            replies.push_back(BuildUdpReply(id, 5, req.sequence, nullptr, 0, false));
        } else if (op == netop::QueryIPConfig) {
            const Bytes report = BuildIpReport(m_ipSettings);
            // A query yields two packets with the same sequence, in this order: the report as 4,
            // then an empty 8. The setters above yield a single empty 5.
            replies.push_back(BuildUdpReply(id, 4, req.sequence, report.data(), report.size(), false));
            replies.push_back(BuildUdpReply(id, 8, req.sequence, nullptr, 0, false));
        }
    }
    return replies;
}

}  // namespace qxsim
