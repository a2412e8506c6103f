/*
 * Joins the model, the frame stream and the network server of one simulated sensor into a single
 * object and controls their life. The methods are mostly thin: register access takes the model's
 * lock and goes to its register file, scene and rate go to the stream, and faults, log and
 * connections go to the server. A few switches need two of the parts, such as full silence. The
 * server starts before the stream and also stops before it, and the model is reset last.
 */
#include "sim/QxSimSensor.h"

#include <algorithm>

#include "sim/QxSimFeatures.h"

namespace qxsim {

// The stream needs the model, and the server needs both. Members are initialised in the order of
// their declaration, not of this list, so the class must declare them in the same order.
SimSensor::SimSensor(SimConfig cfg)
    : m_model(std::make_unique<SimModel>(cfg)),
      m_stream(std::make_unique<SimStream>(*m_model, cfg)),
      m_server(std::make_unique<SimServer>(*m_model, *m_stream, cfg)) {
    // infrared marks: the mark program's single shot goes before the stream's
    InstallMarkSingleShot(*m_model);
}

// Ends the activity while all three parts still exist; after an earlier Stop this does nothing.
SimSensor::~SimSensor() { Stop(); }

bool SimSensor::Start() {
    if (m_server->Running()) return true;
    // On failure the stream has not been started, so nothing has to be undone and Start can be
    // called again.
    if (!m_server->Start()) return false;
    m_stream->Start();
    return true;
}

// The server goes first: closing the sockets frees a push blocked on a full
// socket, so that the stream's thread can end.
void SimSensor::Stop() {
    if (!m_server->Running()) return;
    m_server->Stop();
    m_stream->Stop();
    // Comes last, once the server and the stream have been stopped. No lock is held here, because
    // a reset hook such as the program store's takes it itself.
    m_model->Reset();
}

bool SimSensor::Running() const { return m_server->Running(); }

std::string SimSensor::Ip() const { return IpText(m_model->IdentityCopy().ip); }

void SimSensor::DefineRegister(const RegisterDef& def) {
    auto lk = m_model->Lock();
    m_model->Regs().Define(def);
}

void SimSensor::RemoveRegister(uint32_t address) {
    auto lk = m_model->Lock();
    m_model->Regs().Remove(address);
}

// Also serves registers that a client can only read, such as the support registers, which stay 0
// until set.
bool SimSensor::SetRegister(uint32_t address, const Bytes& value) {
    auto lk = m_model->Lock();
    return m_model->Regs().Set(address, value);
}

bool SimSensor::SetRegisterU32(uint32_t address, uint32_t value) {
    auto lk = m_model->Lock();
    return m_model->Regs().SetU32(address, value);
}

std::optional<Bytes> SimSensor::GetRegister(uint32_t address) const {
    auto lk = m_model->Lock();
    return m_model->Regs().Get(address);
}

std::optional<RegisterDef> SimSensor::RegisterDefinition(uint32_t address) const {
    auto lk = m_model->Lock();
    const RegisterDef* d = m_model->Regs().Def(address);
    // The definition is copied while the lock is held, since the pointer could dangle once another
    // thread removes the register.
    return d ? std::optional<RegisterDef>(*d) : std::nullopt;
}

std::vector<RegisterDef> SimSensor::RegisterTable() const { return m_model->RegisterTable(); }

uint8_t SimSensor::ErasedValue() const {
    auto lk = m_model->Lock();
    return m_model->Flash().Erased();
}

void SimSensor::SetCommandHandler(uint32_t command, CommandHandler handler) {
    m_model->SetCommand(command, std::move(handler), false);
}

void SimSensor::SetFault(uint32_t command, uint32_t address, const Fault& fault) {
    m_server->SetFault(command, address, fault);
}

// Also ends a silence set by SetHeartbeatSilent, which is an ordinary command fault.
void SimSensor::ClearFaults() {
    m_server->ClearFaults();
    m_stream->ClearFrameFaults();
}

void SimSensor::SetHeartbeatSilent(bool silent) {
    if (silent) {
        m_server->SetFault(cmd::CheckOnline, kAnyAddress, Fault{Fault::NoReply});
    } else {
        m_server->ClearFault(cmd::CheckOnline, kAnyAddress);
    }
}

// Two parts have to be quiet: the server stops answering and the stream stops pushing frames.
void SimSensor::SetSilent(bool silent) {
    m_server->SetSilent(silent);
    m_stream->SetPaused(silent);
}

void SimSensor::AddFrameFault(const FrameFault& fault) { m_stream->AddFrameFault(fault); }

void SimSensor::SetRate(double rate) { m_stream->SetRate(rate); }
void SimSensor::SetScene(SceneKind kind, uint32_t points) { m_stream->SetScene(kind, points); }
// Goes through the register, so that a client reading it sees the same switch.
void SimSensor::SetDelta(bool on) { SetRegisterU32(reg::DeltaStream, on ? 1 : 0); }
void SimSensor::SetSingleEye(bool on) {
    auto lk = m_model->Lock();
    m_model->Config().singleEye = on;
}
void SimSensor::SetImages(bool on) { m_stream->SetImages(on); }
void SimSensor::SetScan(uint32_t scanFrames, bool stopAfterScan) { m_stream->SetScan(scanFrames, stopAfterScan); }
bool SimSensor::Streaming() const { return m_stream->Streaming(); }
uint64_t SimSensor::FramesSent() const { return m_stream->FramesSent(); }
void SimSensor::SendFrames(uint32_t n) { m_stream->SendFrames(n); }
LaserFrameSpec SimSensor::FrameSpec(uint32_t frame) const { return m_stream->FrameSpec(frame); }
std::vector<Point> SimSensor::ScenePoints(uint32_t frame) const { return m_stream->ScenePoints(frame); }

bool SimSensor::Push(uint32_t command, const Bytes& payload) { return m_server->Push(command, payload); }
void SimSensor::DropConnections() { m_server->DropConnections(); }

std::vector<LogEntry> SimSensor::Log() const { return m_server->Log(); }
std::vector<LogEntry> SimSensor::Log(uint32_t command) const { return m_server->Log(command); }
void SimSensor::ClearLog() { m_server->ClearLog(); }
size_t SimSensor::CountCommand(uint32_t command) const { return m_server->CountCommand(command); }
bool SimSensor::WaitForCommand(uint32_t command, size_t count, uint32_t timeoutMs) const {
    return m_server->WaitForCommand(command, count, timeoutMs);
}
size_t SimSensor::Connections() const { return m_server->Connections(); }

DeviceIdentity SimSensor::Identity() const { return m_model->IdentityCopy(); }
IpSettings SimSensor::AddressSettings() const { return m_model->AddressCopy(); }

}  // namespace qxsim
