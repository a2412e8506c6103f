// The debug command (200) of the simulated sensor: chunked debug areas,
// simple debug switches, the swing log and the eMMC logs.
#include "sim/QxSimFeatures.h"
#include "sim/QxSimModel.h"
#include "sim/QxSimMotor.h"
#include "sim/QxSimSensor.h"

namespace qxsim {

namespace {

// Shared by the command handler, the swing log read and the SimSensor accessors below, which all
// reach it through State<DebugState>().
struct DebugState {
    std::map<uint32_t, Bytes> emmcLogs;
    std::vector<std::string> swingLog = {"swing start", "swing turn", "swing end"};
    std::map<uint32_t, uint32_t> values;     // last value of a simple sub-command
    // An entry exists from open to close. Reads and writes of one sub-command share it, so a
    // second open replaces the announced length.
    std::map<uint32_t, uint64_t> transfers;  // sub-command -> announced length
    DebugState() {
        Bytes emmc(4000);
        // The letters repeat every 26 bytes, so a chunk's content tells its offset: byte 1000 is
        // 'm' (1000 % 26 = 12).
        for (size_t i = 0; i < emmc.size(); ++i) emmc[i] = uint8_t('a' + i % 26);
        emmcLogs[0] = emmc;
    }
};

// Each sub-command owns a 4 GiB window of the flash, so equal offsets of two areas don't collide:
// sub-command 1, offset 0x10 is 0x20100000010.
uint64_t DebugAddress(uint32_t sub, uint64_t offset) { return (uint64_t(0x200 + sub) << 32) + offset; }
bool IsChunkedDebug(uint32_t sub) { return (sub >= 1 && sub <= 4) || sub == 12 || sub == 13; }

// Chunked kinds move bytes of a debug area per sub-command: reads {sub,
// 0x83000000, 1, length} to open, {sub, A, 2, offset, n} per chunk (bytes at
// A + offset), {sub, A, 3} to close; writes {sub, 1, length}, {sub, 2,
// offset, n, bytes}, {sub, 3}.
Reply OnChunkedDebug(SimModel& m, const Bytes& p, uint32_t sub) {
    auto& transfers = m.State<DebugState>().transfers;
    const size_t words = p.size() / 4;
    // Checks no bounds, so every test below must establish the payload size before it calls w().
    auto w = [&](size_t i) { return LoadU32(&p[4 * i]); };
    if (words >= 4 && w(1) == 0x83000000u && w(2) == 1 && p.size() == 16) {  // read open
        transfers[sub] = w(3);
        return {};
    }
    if (p.size() == 20 && w(2) == 2) {  // read chunk
        // Held in 64 bits so that offset + n can't wrap: 0xFFFFFFFF + 1 stays above any announced
        // length. The limit applies to the offset within the transfer, not to the start address
        // w(1).
        const uint64_t offset = w(3), n = w(4);
        if (!transfers.count(sub) || n > 0x8000 || offset + n > transfers[sub]) return {kSimBadRequest, {}};
        Reply r;
        r.data.resize(size_t(n));
        m.Flash().Read(DebugAddress(sub, uint64_t(w(1)) + offset), r.data.data(), size_t(n));
        return r;
    }
    if (p.size() == 12 && w(2) == 3) {  // read close
        // Erasing a missing key does nothing, so a close without an open also succeeds.
        transfers.erase(sub);
        return {};
    }
    if (p.size() == 12 && w(1) == 1) {  // write open
        transfers[sub] = w(2);
        return {};
    }
    if (p.size() >= 16 && w(1) == 2) {  // write chunk
        const uint64_t offset = w(2), n = w(3);
        // The payload must be exactly the 16-byte header plus n bytes, which keeps the copy from
        // &p[16] inside it.
        if (!transfers.count(sub) || p.size() != 16 + n || offset + n > transfers[sub]) return {kSimBadRequest, {}};
        if (!m.Flash().Write(DebugAddress(sub, offset), &p[16], size_t(n))) return {kSimNoSpace, {}};
        return {};
    }
    if (p.size() == 8 && w(1) == 3) {  // write close
        transfers.erase(sub);
        return {};
    }
    return {kSimBadRequest, {}};
}

// Debug command 200: uint32 sub-command first.
Reply OnDebug(SimModel& m, const Request& f) {
    const Bytes& p = f.payload;
    if (p.size() < 4) return {kSimBadRequest, {}};
    auto w = [&](size_t i) { return LoadU32(&p[4 * i]); };
    const uint32_t sub = w(0);
    if (IsChunkedDebug(sub)) return OnChunkedDebug(m, p, sub);
    DebugState& s = m.State<DebugState>();
    switch (sub) {
        case dbg::SetOutputLaserDataType:
        case dbg::SetAlgoMask:
        case dbg::SetDebugCap:
        case dbg::SetTestPattern:
        case dbg::EnablePrintLog:
        case dbg::ShowCModeImage:
        case dbg::OutputTestData:
            if (p.size() != 8) return {kSimBadRequest, {}};
            // Kept for DebugValue; a repeated command overwrites the earlier value.
            s.values[sub] = w(1);
            return {};
        case dbg::ClearProgramInfo:
        case dbg::ToggleLight:
        case dbg::Reboot:
            if (p.size() != 4) return {kSimBadRequest, {}};
            // These commands carry no argument, so 1 only records that one arrived; the rest of
            // the state stays as it was.
            s.values[sub] = 1;
            return {};
        case dbg::ReadSwingRegVal: {
            if (p.size() != 12 || w(2) > 1024) return {kSimBadRequest, {}};
            // This one address and count pair is answered by the motor model. Other reads get
            // words counting up from the address: address 0x100, count 3 gives 0x100, 0x101,
            // 0x102.
            if (w(1) == kMotorReadBackAddress && w(2) == kMotorReadBackWords) return {0, MotorReadBack(m)};
            Reply r;
            for (uint32_t i = 0; i < w(2); ++i) AppendU32(r.data, w(1) + i);
            return r;
        }
        case dbg::SwingCalibROI:
            return {0, U32s({0, 1280, 0, 1024, 0, 1280, 0, 1024})};
        case dbg::DebugAddr:
            if (p.size() != 8) return {kSimBadRequest, {}};
            return {0, U32s({0x10000000u + w(1)})};
        case dbg::SwingLogCount:
            return {0, U32s({uint32_t(s.swingLog.size())})};
        case dbg::EmmcLogSize: {
            if (p.size() != 8) return {kSimBadRequest, {}};
            auto it = s.emmcLogs.find(w(1));
            // An unknown log has size 0 here, whereas reading a chunk of it is refused.
            return {0, U32s({it == s.emmcLogs.end() ? 0u : uint32_t(it->second.size())})};
        }
        case dbg::EmmcLogChunk: {
            if (p.size() != 16) return {kSimBadRequest, {}};
            auto it = s.emmcLogs.find(w(1));
            const uint64_t offset = w(2), n = w(3);
            // The last chunk must be shortened to fit: of the 4000-byte default log, offset 3072
            // with 928 bytes is answered, with 1024 bytes refused.
            if (it == s.emmcLogs.end() || n > 1024 || offset + n > it->second.size()) return {kSimBadRequest, {}};
            return {0, Bytes(it->second.begin() + long(offset), it->second.begin() + long(offset + n))};
        }
        case dbg::CurrentCalibParam:
            // Looked up with count first, because operator[] alone would insert an entry that
            // DebugValue then reports as stored.
            return {0, U32s({s.values.count(dbg::CurrentCalibParam) ? s.values[dbg::CurrentCalibParam] : 0u})};
        case dbg::TestSwingTime:
            return {0, Doubles({1, 2, 3, 4, 5, 6, 7, 8, 9, 10})};
        default:
            return {kSimUnsupported, {}};
    }
}

}  // namespace

void InstallDebugFeature(SimModel& m) {
    m.SetCommand(cmd::Debug, [&m](const Request& f) { return OnDebug(m, f); });
    // The swing log lines, read as register 0x50003C with the line number.
    m.SetIndexedRead(reg::SwingLog, [&m](uint32_t index) -> Reply {
        const auto& lines = m.State<DebugState>().swingLog;
        // Line numbers start at 0, so the three default lines answer 0 to 2.
        if (index >= lines.size()) return {kSimBadRequest, {}};
        return TextReply(lines[index]);
    });
}

// Adds the log or replaces the one of that kind; later size and chunk requests answer from it.
void SimSensor::SetEmmcLog(uint32_t kind, const Bytes& log) {
    auto lk = m_model->Lock();
    m_model->State<DebugState>().emmcLogs[kind] = log;
}

void SimSensor::SetSwingLog(const std::vector<std::string>& lines) {
    auto lk = m_model->Lock();
    m_model->State<DebugState>().swingLog = lines;
}

// Goes straight to the flash, so no open transfer or chunk limit applies. A chunk written at
// offset 0x40 is found here at offset 0x40.
Bytes SimSensor::ReadDebugArea(uint32_t sub, uint32_t offset, size_t n) const {
    auto lk = m_model->Lock();
    Bytes b(n);
    m_model->Flash().Read(DebugAddress(sub, offset), b.data(), n);
    return b;
}

// Read chunks add their start address to the offset, so data for start 0x1000, chunk offset 0x200
// belongs at offset 0x1200 here.
void SimSensor::WriteDebugArea(uint32_t sub, uint32_t offset, const Bytes& data) {
    auto lk = m_model->Lock();
    m_model->Flash().Write(DebugAddress(sub, offset), data.data(), data.size());
}

// An empty result means no value was stored for the sub-command, which differs from a stored 0.
std::optional<uint32_t> SimSensor::DebugValue(uint32_t sub) const {
    auto lk = m_model->Lock();
    const auto& values = m_model->State<DebugState>().values;
    auto it = values.find(sub);
    if (it == values.end()) return std::nullopt;
    return it->second;
}

}  // namespace qxsim
