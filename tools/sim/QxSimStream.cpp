/*
 * Pushes laser frames to a connection and answers the stream commands. One thread works out how
 * many captures are due from the rate and the triggers; each capture then gets its number, history
 * entry and faults under the stream's lock and is sent after the lock is released. Frames come
 * from a cache keyed by the settings that shape them, with the per-frame fields patched in. A
 * resend request merely queues records, and AfterReply sends the frames. Device settings are read
 * through View before the stream's lock is taken, since the model's lock comes first.
 */
#include "sim/QxSimStream.h"

#include "sim/QxSimFeatures.h"
#include "sim/QxSimEmulation.h"
#include "sim/QxSimMotor.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace qxsim {

namespace {
// The stamp wraps at 32 bits: frame 21475 gets 32704.
uint32_t TimeStampOf(uint32_t frame) { return uint32_t(uint64_t(frame) * 200000); }  // 1 ms per frame, 5 ns ticks
}  // namespace

// What the frames of the stream look like; the cache is rebuilt when it changes.
struct SimStream::Shape {
    // CurrentShape fills the fields by position, so a new or moved field must change there too.
    SceneKind scene;
    uint32_t points;
    bool delta, singleEye, images, header40, shortIds;
    uint16_t imageWidth, imageHeight, encoderStep;
    uint32_t scanFrames;
    // swing motor: while the swing is on, frames carry the angle in their
    // encoder word (0.1 degree a count) from the start to the end angle of
    // every scan
    bool swing = false;
    uint32_t swingStart = 0, swingEnd = 0;  // tenths of a degree
    std::vector<float> ys;                  // calibration: the points' positions across the belt, when set
    std::vector<double> stripeQ;            // laser stripe: the Q matrix, when the images show it
    bool operator==(const Shape&) const = default;

    uint16_t Encoder(uint32_t frame) const {
        // A scan of fewer than two frames has no step to divide by and falls back to the counting
        // encoder.
        if (!swing || scanFrames < 2) return uint16_t(frame * encoderStep);
        const uint64_t k = frame % scanFrames;
        const uint64_t span = swingEnd > swingStart ? swingEnd - swingStart : 0;
        // Start 100, end 500 and 5 frames give 100, 200, 300, 400, 500; an end below the start
        // holds the start angle.
        return uint16_t(swingStart + span * k / (scanFrames - 1));
    }

    uint32_t FrameWord(uint32_t frame) const { return shortIds ? (frame & 0xFFFF) : frame; }
    bool LastLine(uint32_t frame) const { return scanFrames && (frame + 1) % scanFrames == 0; }
    LaserFrameSpec Spec(uint32_t frame) const {
        LaserFrameSpec spec;
        Scene s(scene, points);
        spec.frameWord = FrameWord(frame);
        spec.encoder = Encoder(frame);
        spec.angle = swing;
        spec.lastLine = LastLine(frame);
        spec.timeStamp = TimeStampOf(frame);
        spec.header40 = header40;
        spec.delta = delta;
        spec.singleEye = singleEye;
        spec.points = ys.empty() ? s.Line(frame) : s.Line(frame, ys);
        if (singleEye) {
            spec.firstEyeCount = uint16_t(spec.points.size() / 2);
            spec.tearFirst = s.Tear(frame, true);
            spec.tearSecond = s.Tear(frame, false);
        }
        spec.images = images;
        spec.imageWidth = imageWidth;
        spec.imageHeight = imageHeight;
        if (images && stripeQ.size() == 16) DrawLaserStripe(spec, stripeQ.data());       // laser stripe
        if (images && scene == SceneKind::ColorMarks) DrawColorMarkImages(frame, spec);  // colour marks
        return spec;
    }
};

// One built frame per scene phase, made on first use; ids are patched when sent.
struct SimStream::FrameCache {
    Shape shape;
    // Slots are filled while the stream's lock is free, by the pushing thread and through
    // AfterReply, so they need a lock of their own.
    mutable std::mutex mu;
    mutable std::vector<std::shared_ptr<const Bytes>> frames;
};

SimStream::SimStream(SimModel& model, const SimConfig& cfg) : m_model(model), m_cfg(cfg) {
    auto lk = m_model.Lock();
    m_model.SetCommand(cmd::StartCapture, [this](const Request& f) { return OnStart(f); });
    m_model.SetCommand(cmd::StopCapture, [this](const Request& f) { return OnStop(f); });
    m_model.SetCommand(cmd::GetOutputData, [this](const Request& f) { return OnOutputData(f); });
    m_model.SetCommand(cmd::SoftTrigger, [this](const Request& f) { return OnSoftTrigger(f); });
    m_model.SetCommand(cmd::GetLaserDataByFrameId, [this](const Request& f) { return OnResend(f); });
    // The time-stamp counter runs with the stream: 100 ticks per time-stamp
    // unit of the frames, from the stamp of the next frame (each stream starts
    // its clock anew). While stopped it reads what it holds.
    m_model.Regs().OnRead(reg::TimeStampCounter, [this](Bytes& v) {
        std::lock_guard<std::mutex> g(m_mu);
        if (!m_streaming) return;
        const uint64_t counter = 100ull * TimeStampOf(m_frameCounter);
        for (size_t i = 0; i < v.size() && i < 8; ++i) v[i] = uint8_t(counter >> (8 * i));
    });
    m_model.Regs().OnRead(reg::StreamRunning, [this](Bytes& v) { StoreU32(v.data(), Streaming() ? 1 : 0); });
    // Chained rather than set, so a hook already on the register runs first and can refuse the
    // rate.
    m_model.Regs().ChainOnWrite(reg::FrameRate, [this](const Bytes& v) { return OnFrameRate(v); });
}

SimStream::~SimStream() { Stop(); }

void SimStream::Start() {
    if (m_pushThread.joinable()) return;
    m_stop = false;
    m_pushThread = std::thread([this] { PushLoop(); });
}

void SimStream::Stop() {
    m_stop = true;
    {
        // Taking the lock after setting the flag closes the gap between the loop's check and its
        // wait. It must be released before the join, because the loop needs it to finish.
        std::lock_guard<std::mutex> lk(m_mu);
        m_pushCv.notify_all();
    }
    if (m_pushThread.joinable()) m_pushThread.join();
    std::lock_guard<std::mutex> lk(m_mu);
    m_streaming = false;
    m_resend.clear();
    m_resendPending = false;
}

SimStream::DeviceView SimStream::View() const {
    // Command handlers get here with the model's lock already held, so that lock has to be
    // re-entrant.
    auto lk = m_model.Lock();
    const uint32_t project = m_model.Regs().GetU32(reg::ProjectType);
    DeviceView v{m_model.Regs().GetU32(reg::FrameIdMode) != 0, project >= 1 && project <= 4,
                 m_model.Regs().GetU32(reg::DeltaStream) != 0, m_model.Config().singleEye};
    v.disabled = m_model.Regs().GetU32(reg::StreamDisable) != 0;
    // PushOneFrame divides by the interval, so 0 counts as 1.
    v.interval = std::max<uint32_t>(m_model.Regs().GetU32(reg::OutputLaserInterval), 1);
    // swing motor
    if ((m_model.Capability() & kCapSwingAngle) && m_model.Regs().GetU32(reg::SwingEnable) != 0) {
        const MotorState& motor = m_model.State<MotorState>();
        v.swing = true;
        v.swingStart = motor.startAngle;
        v.swingEnd = motor.endAngle;
    }
    v.ys = CalibLinePositions(m_model);  // calibration
    v.stripeQ = StripeQMatrix(m_model);  // laser stripe
    return v;
}

SimStream::Shape SimStream::CurrentShape(const DeviceView& v) const {
    return Shape{m_cfg.scene,      m_cfg.points, v.delta,          v.singleEye,       m_cfg.images,
                 v.header40,       v.shortIds,   m_cfg.imageWidth, m_cfg.imageHeight, m_cfg.encoderStep,
                 m_cfg.scanFrames, v.swing,      v.swingStart,     v.swingEnd,        v.ys,
                 v.stripeQ};
}

// Stream lock held.
std::shared_ptr<const SimStream::FrameCache> SimStream::Cache(const Shape& s) {
    // Senders hold the cache they were given by shared pointer, so replacing it here leaves a
    // running send untouched.
    if (m_cache && m_cache->shape == s) return m_cache;
    auto c = std::make_shared<FrameCache>();
    c->shape = s;
    c->frames.resize(Scene::kPeriod);
    m_cache = c;
    return c;
}

// Sends frame number `frame` from the cache: the TCP head and the first 256
// frame bytes are patched per frame, the rest goes out of the cache as it is.
bool SimStream::SendFrame(SimPeer& peer, const FrameCache& cache, uint32_t frame, bool lastLine,
                          const FrameFault* fault, bool more) {
    const Shape& shape = cache.shape;
    std::shared_ptr<const Bytes> built;
    {
        std::lock_guard<std::mutex> g(cache.mu);
        auto& slot = cache.frames[frame % Scene::kPeriod];
        if (!slot) slot = std::make_shared<const Bytes>(BuildLaserFrame(shape.Spec(frame % Scene::kPeriod)));
        built = slot;
    }
    const Bytes& body = *built;
    uint8_t head[20 + kFrameHeadSize];
    // The first bytes are patched in this copy, since other sends share the cached body. A built
    // frame has to be at least kFrameHeadSize long.
    std::memcpy(head + 20, body.data(), kFrameHeadSize);
    PatchLaserFrame(head + 20, kFrameHeadSize, shape.header40, shape.FrameWord(frame), shape.Encoder(frame), lastLine,
                    TimeStampOf(frame));
    size_t bodyLen = body.size();
    char tail[4] = {'Q', 'X', 'E', 'E'};
    uint32_t lengthField = uint32_t(bodyLen + kTcpOverhead);
    if (fault) {
        if (fault->kind == FrameFault::Truncate) {
            bodyLen = std::min<size_t>(bodyLen, fault->arg);
            lengthField = uint32_t(bodyLen + kTcpOverhead);
        } else if (fault->kind == FrameFault::CorruptTail) {
            tail[3] = 'X';
        } else if (fault->kind == FrameFault::BadLength) {
            lengthField -= 1;
        } else if (fault->kind == FrameFault::BadKind) {
            StoreU32(head + 20 + HeaderOffset(shape.header40) + 4, 5);
        }
    }
    std::memcpy(head, "QXEB", 4);
    StoreU32(head + 4, lengthField);
    StoreU32(head + 8, uint32_t(FrameType::Push));
    StoreU32(head + 12, cmd::LaserData);
    StoreU32(head + 16, frame);
    // A frame cut to 100 bytes goes out as 120 bytes of head, an empty middle part and the tail.
    const SendPart parts[3] = {{head, 20 + std::min<size_t>(kFrameHeadSize, bodyLen)},
                               {body.data() + kFrameHeadSize, bodyLen > kFrameHeadSize ? bodyLen - kFrameHeadSize : 0},
                               {reinterpret_cast<const uint8_t*>(tail), 4}};
    const bool sent = peer.Send(parts, 3, more);
    if (sent) ++m_framesSent;
    return sent;
}

void SimStream::PushOneFrame(bool more) {
    const DeviceView view = View();
    std::shared_ptr<SimPeer> peer;
    std::shared_ptr<const FrameCache> cache;
    uint32_t frame;
    std::vector<HistoryRec> toSend;
    std::optional<FrameFault> fault;
    {
        std::lock_guard<std::mutex> lk(m_mu);
        peer = m_peer.lock();
        // These returns come before any counting, so a paused or disabled stream later continues
        // with the next number.
        if (!peer || !peer->Alive() || !m_streaming || m_paused) return;
        if (view.disabled) return;
        // Captures between two output lines are not sent and not numbered.
        if (m_captures++ % view.interval != 0) return;
        const Shape shape = CurrentShape(view);
        cache = Cache(shape);
        // An interval of 3 sends captures 0, 3 and 6, numbered 0, 1 and 2.
        frame = m_frameCounter++;
        const bool lastLine = shape.LastLine(frame);
        const bool stopAfter = lastLine && m_cfg.stopAfterScan;
        const uint32_t id = shape.FrameWord(frame);
        const HistoryRec rec{frame, lastLine};
        // History ring for resend requests.
        if (m_history.count(id) == 0) {
            // With a history of 3, ids 0, 1 and 2 fill the ring; id 3 then evicts id 0 and the
            // head moves to slot 1. The minimum of one slot keeps the modulo valid.
            if (m_historyOrder.size() < std::max<size_t>(m_cfg.historyFrames, 1)) {
                m_historyOrder.push_back(id);
            } else {
                m_history.erase(m_historyOrder[m_historyHead]);
                m_historyOrder[m_historyHead] = id;
                m_historyHead = (m_historyHead + 1) % m_historyOrder.size();
            }
        }
        // An id that is still present keeps its ring slot and only gets the new record; a second
        // slot would let the first one evict it too early.
        m_history[id] = rec;
        // A loss noted for an earlier frame with this id no longer applies.
        m_lost.erase(id);
        for (auto it = m_frameFaults.begin(); it != m_frameFaults.end(); ++it) {
            if (it->frameId != id) continue;
            // A fault is used up by one frame; a second one for the same id waits until that id
            // comes again.
            fault = *it;
            m_frameFaults.erase(it);
            break;
        }
        // The record stays in the history; this mark makes OnResend report it as gone, while a
        // dropped frame has no mark and is resent.
        if (fault && fault->kind == FrameFault::Lose) m_lost[id] = true;
        // The loop below already counts down in this call, hence the 1 added: arg 2 goes 3, 2, 1,
        // 0 and the frame follows the second later one.
        if (fault && fault->kind == FrameFault::Hold) m_held.push_back({fault->arg + 1, rec});
        const bool send = !fault || (fault->kind != FrameFault::Drop && fault->kind != FrameFault::Lose &&
                                     fault->kind != FrameFault::Hold);
        if (send) toSend.push_back(rec);
        // Held frames go out after their count of later frames.
        for (auto it = m_held.begin(); it != m_held.end();) {
            if (--it->first == 0) {
                toSend.push_back(it->second);
                it = m_held.erase(it);
            } else {
                ++it;
            }
        }
        // The stream ends here before its last frame goes out, but that frame is already in
        // toSend.
        if (stopAfter) m_streaming = false;
    }
    for (size_t i = 0; i < toSend.size(); ++i) {
        // A held frame released in this call must not get the fault meant for the new one.
        const bool own = i == 0 && toSend[i].frame == frame;
        SendFrame(*peer, *cache, toSend[i].frame, toSend[i].lastLine, own && fault ? &*fault : nullptr, more);
    }
}

void SimStream::PushLoop() {
    uint64_t epoch = ~0ull, startNs = 0, sent = 0;
    while (!m_stop) {
        double rate;
        uint32_t manual;
        {
            std::unique_lock<std::mutex> lk(m_mu);
            m_pushCv.wait_for(lk, std::chrono::milliseconds(50), [this] {
                return m_stop || (m_streaming && !m_paused && (m_cfg.rate != 0 || m_manual > 0));
            });
            if (m_stop) break;
            if (!m_streaming || m_paused) {
                // Triggers that come while the stream is off or paused are dropped, not saved up.
                m_manual = 0;
                continue;
            }
            rate = m_cfg.rate;
            manual = m_manual;
            m_manual = 0;
            if (epoch != m_rateEpoch) {
                epoch = m_rateEpoch;
                startNs = SteadyNowNs();
                sent = 0;
            }
        }
        uint64_t due = manual;
        if (rate < 0) {
            // A negative rate is unpaced: batches of 64, with the state looked at again between
            // them.
            due += 64;
        } else if (rate > 0) {
            const double elapsed = double(SteadyNowNs() - startNs) * 1e-9;
            // The 1 added sends the first frame at once; at 100 frames a second, 25 ms give a
            // target of 3.
            const uint64_t target = uint64_t(elapsed * rate) + 1;
            if (target > sent) {
                due += std::min<uint64_t>(target - sent, 512);
                sent += std::min<uint64_t>(target - sent, 512);
                // With 2000 due, 512 are sent and the other 1488 are given up.
                if (target > sent) sent = target;  // far behind: do not burst without end
            }
        }
        // MSG_MORE lets the socket coalesce a burst; the last frame of it flushes.
        for (uint64_t i = 0; i < due && !m_stop; ++i) PushOneFrame(i + 1 < due);
        // No paced frame was due, so sleep until the next one is: with 3 sent at 100 a second,
        // that is 30 ms after the start. One sleep lasts at most 20 ms, so that a stop or a new
        // rate is noticed.
        if (rate > 0 && due == manual) {
            const double nextNs = double(sent) / rate * 1e9;
            const uint64_t wake = startNs + uint64_t(nextNs);
            const uint64_t now = SteadyNowNs();
            if (wake > now)
                std::this_thread::sleep_for(std::chrono::nanoseconds(std::min<uint64_t>(wake - now, 20000000)));
        }
    }
}

// ---- commands (model lock held) --------------------------------------------

Reply SimStream::OnStart(const Request& f) {
    if (f.payload.size() != 0 && f.payload.size() != 4) return {kSimBadRequest, {}};
    std::lock_guard<std::mutex> lk(m_mu);
    // A start during a running stream keeps numbers and history and just moves it to the
    // requesting connection, with fresh pacing.
    if (!m_streaming) {
        // A new stream numbers its frames from 0.
        m_frameCounter = 0;
        m_history.clear();
        m_historyOrder.clear();
        m_historyHead = 0;
        m_held.clear();
        m_captures = 0;
        m_streaming = true;
    }
    m_peer = f.peer;
    // Without a new epoch the time since the last pacing start would count as due frames.
    ++m_rateEpoch;
    m_pushCv.notify_all();
    return {};
}

Reply SimStream::OnStop(const Request&) {
    std::lock_guard<std::mutex> lk(m_mu);
    // The history stays, so frames can be asked for again after a stop; held ones are discarded.
    m_streaming = false;
    m_held.clear();
    return {};
}

Reply SimStream::OnOutputData(const Request&) {
    const DeviceView view = View();
    LaserFrameSpec spec;
    {
        std::lock_guard<std::mutex> lk(m_mu);
        // The number is read but not used up, and the frame enters no history.
        spec = CurrentShape(view).Spec(m_frameCounter);
    }
    TakeEmulatedLine(m_model, spec.points);  // emulation: the uploaded pair's line instead of the scene
    return {0, BuildLaserFrame(spec)};
}

Reply SimStream::OnSoftTrigger(const Request&) {
    std::lock_guard<std::mutex> lk(m_mu);
    ++m_manual;
    m_pushCv.notify_all();
    return {};
}

// Resend request {first, last}: frames still held are sent again after the
// reply; the reply lists the ids that are gone.
Reply SimStream::OnResend(const Request& f) {
    if (f.payload.size() != 8) return {kSimBadRequest, {}};
    const uint32_t first = LoadU32(f.payload.data()), last = LoadU32(f.payload.data() + 4);
    if (last < first || uint64_t(last) - first >= 4096) return {kSimBadRequest, {}};
    Reply r;
    std::lock_guard<std::mutex> lk(m_mu);
    std::vector<HistoryRec> resend;
    // A 64-bit counter lets the loop end when last is 0xFFFFFFFF.
    for (uint64_t id = first; id <= last; ++id) {
        auto it = m_history.find(uint32_t(id));
        if (it != m_history.end() && !m_lost.count(uint32_t(id))) {
            resend.push_back(it->second);
        } else {
            AppendU32(r.data, uint32_t(id));
        }
    }
    if (f.peer && !resend.empty()) {
        // Only queued, since the reply has to go first and the model's lock is held here.
        auto& queue = m_resend[f.peer.get()];
        queue.insert(queue.end(), resend.begin(), resend.end());
        m_resendPending = true;
    }
    return r;
}

// A new frame rate (accepted by the register) paces a paced stream.
int32_t SimStream::OnFrameRate(const Bytes& written) {
    const uint32_t fps = LoadU32(written.data());
    std::lock_guard<std::mutex> lk(m_mu);
    // Unpaced and trigger-only streams keep their mode.
    if (m_cfg.rate > 0) {
        m_cfg.rate = fps;
        ++m_rateEpoch;
    }
    return 0;
}

void SimStream::AfterReply(const std::shared_ptr<SimPeer>& peer) {
    if (!m_resendPending || !peer) return;
    const DeviceView view = View();
    std::vector<HistoryRec> recs;
    std::shared_ptr<const FrameCache> cache;
    {
        std::lock_guard<std::mutex> lk(m_mu);
        auto it = m_resend.find(peer.get());
        if (it == m_resend.end()) return;
        recs.swap(it->second);
        m_resend.erase(it);
        m_resendPending = !m_resend.empty();
        // Resent frames take the present settings, not those of their first sending; only the
        // number and the last-line mark come from the record.
        cache = Cache(CurrentShape(view));
    }
    // No fault is passed, so a frame that first went out damaged now comes whole.
    for (const HistoryRec& rec : recs) SendFrame(*peer, *cache, rec.frame, rec.lastLine, nullptr, false);
}

// ---- control -------------------------------------------------------------------

void SimStream::SetRate(double rate) {
    std::lock_guard<std::mutex> lk(m_mu);
    // Above 0 is frames per second, below 0 unpaced, and 0 sends only on triggers.
    m_cfg.rate = rate;
    ++m_rateEpoch;
    m_pushCv.notify_all();
}

void SimStream::SetScene(SceneKind kind, uint32_t points) {
    std::lock_guard<std::mutex> lk(m_mu);
    m_cfg.scene = kind;
    m_cfg.points = std::min<uint32_t>(points, 65535);
}

void SimStream::SetImages(bool on) {
    std::lock_guard<std::mutex> lk(m_mu);
    m_cfg.images = on;
}

void SimStream::SetScan(uint32_t scanFrames, bool stopAfterScan) {
    std::lock_guard<std::mutex> lk(m_mu);
    // Scan ends follow from the frame number, so a change during a stream moves them to multiples
    // of the new length. With 0 no scan ends, and stopAfterScan has no effect.
    m_cfg.scanFrames = scanFrames;
    m_cfg.stopAfterScan = stopAfterScan;
}

void SimStream::AddFrameFault(const FrameFault& fault) {
    std::lock_guard<std::mutex> lk(m_mu);
    // The id is compared as sent, so with short ids it is the low 16 bits of the number. Faults
    // outlast a stop and a new start.
    m_frameFaults.push_back(fault);
}

void SimStream::SetPaused(bool paused) {
    std::lock_guard<std::mutex> lk(m_mu);
    if (m_paused && !paused) ++m_rateEpoch;  // the pacing starts afresh, without a burst
    m_paused = paused;
    m_pushCv.notify_all();
}

void SimStream::ClearFrameFaults() {
    std::lock_guard<std::mutex> lk(m_mu);
    m_frameFaults.clear();
}

bool SimStream::Streaming() const {
    std::lock_guard<std::mutex> lk(m_mu);
    return m_streaming;
}

uint32_t SimStream::NextFrame() const {
    std::lock_guard<std::mutex> lk(m_mu);
    return m_frameCounter;
}

void SimStream::SendFrames(uint32_t n) {
    std::lock_guard<std::mutex> lk(m_mu);
    // These count as captures: with an output interval of 3, six of them give two frames.
    m_manual += n;
    m_pushCv.notify_all();
}

LaserFrameSpec SimStream::FrameSpec(uint32_t frame) const {
    const DeviceView view = View();
    std::lock_guard<std::mutex> lk(m_mu);
    // Uses the settings of this moment, even for a frame sent under earlier ones.
    return CurrentShape(view).Spec(frame);
}

std::vector<Point> SimStream::ScenePoints(uint32_t frame) const { return FrameSpec(frame).points; }

std::shared_ptr<SimPeer> SimStream::Peer() const {
    std::lock_guard<std::mutex> lk(m_mu);
    return m_peer.lock();
}

}  // namespace qxsim
