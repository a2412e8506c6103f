// The sensor's flash as the host reaches it: chunked transfers by address
// (commands 13 and 14) and by file id (command 208), and the custom transfer
// of the PS channel (command 22).
#include "sim/QxSimFeatures.h"
#include "sim/QxSimModel.h"
#include "sim/QxSimSensor.h"

namespace qxsim {

namespace {

struct TransferState {
    struct Transfer {
        uint64_t base;
        uint64_t size;
    };
    std::map<uint64_t, Transfer> open;  // by command << 32 | address
    uint64_t psTransfer = 0, psReceived = 0;
    bool psOpen = false;
};

// Chunked transfer: {address, op, third, fourth} after an optional prefix.
// Command 13 writes and 14 reads by address; command 208 carries a prefix
// word (1 write, 2 read) and addresses storage by file id.
Reply OnTransfer(SimModel& m, const Request& f) {
    const Bytes& p = f.payload;
    size_t pre = 0;
    bool write = f.command == cmd::WriteData;
    bool byFileId = false;
    if (f.command == cmd::DataStorage) {
        if (p.size() < 4) return {kSimBadRequest, {}};
        const uint32_t sub = LoadU32(p.data());
        if (sub != 1 && sub != 2) return {kSimUnsupported, {}};
        pre = 4, write = sub == 1, byFileId = true;
    }
    if (p.size() < pre + 8) return {kSimBadRequest, {}};
    auto& transfers = m.State<TransferState>().open;
    const uint32_t address = LoadU32(&p[pre]);
    const uint32_t op = LoadU32(&p[pre + 4]);
    const uint64_t key = (uint64_t(f.command) << 32) | address;
    const uint64_t base = byFileId ? FileIdAddress(address, 0) : AreaAddress(address);
    switch (op) {
        case 1:  // open with total size (and an optional 64-bit extra value)
            if (p.size() != pre + 12 && p.size() != pre + 20) return {kSimBadRequest, {}};
            transfers[key] = TransferState::Transfer{base, LoadU32(&p[pre + 8])};
            return {};
        case 2: {  // chunk
            auto it = transfers.find(key);
            if (it == transfers.end() || p.size() < pre + 16) return {kSimBadRequest, {}};
            const uint64_t offset = LoadU32(&p[pre + 8]), len = LoadU32(&p[pre + 12]);
            if (len > 0x8000 || offset + len > it->second.size) return {kSimBadRequest, {}};
            if (write) {
                if (p.size() != pre + 16 + len) return {kSimBadRequest, {}};
                if (!m.Flash().Write(it->second.base + offset, &p[pre + 16], size_t(len))) return {kSimNoSpace, {}};
                return {};
            }
            if (p.size() != pre + 16) return {kSimBadRequest, {}};
            Reply r;
            r.data.resize(size_t(len));
            m.Flash().Read(it->second.base + offset, r.data.data(), size_t(len));
            return r;
        }
        case 3:  // close; closing an area that is not open is fine
            transfers.erase(key);
            return {};
        default:
            return {kSimBadRequest, {}};
    }
}

// Command 22: {2, flag} switches the channel; {1, 1, total}, {1, 2, offset,
// n, bytes}, {1, 3} carry a custom transfer, chunks of at most 2 MiB in order.
Reply OnPSChannel(SimModel& m, const Request& f) {
    const Bytes& p = f.payload;
    if (p.size() < 8) return {kSimBadRequest, {}};
    TransferState& s = m.State<TransferState>();
    const uint32_t kind = LoadU32(&p[0]), step = LoadU32(&p[4]);
    if (kind == 2) return p.size() == 8 ? Reply{} : Reply{kSimBadRequest, {}};
    if (kind != 1) return {kSimUnsupported, {}};
    if (step == 1 && p.size() == 12) {
        s.psOpen = true;
        s.psTransfer = LoadU32(&p[8]);
        s.psReceived = 0;
        return {};
    }
    if (step == 2 && p.size() >= 16) {
        const uint64_t offset = LoadU32(&p[8]), n = LoadU32(&p[12]);
        if (!s.psOpen || n > 0x200000 || p.size() != 16 + n || offset != s.psReceived || offset + n > s.psTransfer)
            return {kSimBadRequest, {}};
        s.psReceived += n;
        return {};
    }
    if (step == 3 && p.size() == 8) {
        const bool complete = s.psOpen && s.psReceived == s.psTransfer;
        s.psOpen = false;
        return complete ? Reply{} : Reply{kSimBadRequest, {}};
    }
    return {kSimBadRequest, {}};
}

}  // namespace

void InstallStorageFeature(SimModel& m) {
    for (uint32_t c : {cmd::WriteData, cmd::ReadData, cmd::DataStorage})
        m.SetCommand(c, [&m](const Request& f) { return OnTransfer(m, f); });
    m.SetCommand(cmd::PSChannel, [&m](const Request& f) { return OnPSChannel(m, f); });
    m.AddResetHook([&m] { m.State<TransferState>().open.clear(); });
}

void SimSensor::WriteStorage(uint64_t address, const Bytes& data) {
    auto lk = m_model->Lock();
    m_model->Flash().Write(address, data.data(), data.size());
}

Bytes SimSensor::ReadStorage(uint64_t address, size_t n) const {
    auto lk = m_model->Lock();
    Bytes b(n);
    m_model->Flash().Read(address, b.data(), n);
    return b;
}

void SimSensor::CorruptStorage(uint64_t address, size_t n) {
    auto lk = m_model->Lock();
    m_model->Flash().Corrupt(address, n);
}

void SimSensor::WriteAppParam(uint32_t key, const Bytes& data, bool primary, bool backup) {
    const Bytes slot = BuildAppParamSlot(data.data(), data.size());
    if (slot.empty()) return;
    auto lk = m_model->Lock();
    if (primary) m_model->Flash().Write(AppParamSlotAddress(key, false), slot.data(), slot.size());
    if (backup) m_model->Flash().Write(AppParamSlotAddress(key, true), slot.data(), slot.size());
}

}  // namespace qxsim
