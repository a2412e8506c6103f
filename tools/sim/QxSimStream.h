// The stream of the simulated sensor: pacing of the pushed laser frames
// (command 15), the history kept for resend requests (209), frame faults and
// the frame cache. It adds the stream commands (5 start, 6 stop, 9 one frame,
// 16 soft trigger, 209 resend) and the stream registers to the model, and
// sends through the SimPeer of the connection that started it.
//
// Locking: its state is under its own lock. The model's handlers call into
// the stream with the model's lock held, so the stream never takes the
// model's lock while it holds its own, and sends with neither held.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "sim/QxSimFrames.h"
#include "sim/QxSimModel.h"

namespace qxsim {

// Fault on one pushed laser frame (by the frame id the library reads).
struct FrameFault {
    enum Kind {
        Drop,         // not sent; resent on request 209
        Lose,         // not sent; reported as gone by request 209
        Hold,         // sent after `arg` later frames (reordering)
        Truncate,     // laser frame cut to `arg` bytes, correctly framed
        CorruptTail,  // tail "QXEX"
        BadLength,    // length field one less than the frame
        BadKind,      // 3D header kind 5
    };
    uint32_t frameId = 0;
    Kind kind = Drop;
    uint32_t arg = 0;
};

// Bytes of one message, sent in order.
struct SendPart {
    const uint8_t* data;
    size_t size;
};

// A connection the stream and the replies go to (the server's TCP connection).
class SimPeer {
public:
    virtual ~SimPeer() = default;
    virtual uint32_t Id() const = 0;
    virtual bool Alive() const = 0;
    // Sends the parts as one message; false when the connection failed.
    // more: further messages follow at once (the socket may coalesce them).
    virtual bool Send(const SendPart* parts, size_t n, bool more) = 0;
    // Ends the connection, as a sensor that drops its peer (flash write faults).
    virtual void Close() {}
};

class SimStream {
public:
    // Adds the stream commands and registers to the model; the model must
    // outlive the stream and not be used once the stream is gone.
    SimStream(SimModel& model, const SimConfig& cfg);
    ~SimStream();
    SimStream(const SimStream&) = delete;
    SimStream& operator=(const SimStream&) = delete;

    void Start();  // the pacing thread
    void Stop();   // ends the stream and the thread

    void SetRate(double rate);
    void SetScene(SceneKind kind, uint32_t points);
    void SetImages(bool on);
    void SetScan(uint32_t scanFrames, bool stopAfterScan);
    void AddFrameFault(const FrameFault& fault);
    void ClearFrameFaults();
    // Paused: the stream stays on but sends nothing (frames are not skipped).
    void SetPaused(bool paused);
    bool Streaming() const;
    uint64_t FramesSent() const { return m_framesSent; }
    uint32_t NextFrame() const;   // number of the next frame the stream sends
    void SendFrames(uint32_t n);  // pushes n frames now (any rate) while streaming
    // The frame the stream would send as frame number `frame`, and its true points.
    LaserFrameSpec FrameSpec(uint32_t frame) const;
    std::vector<Point> ScenePoints(uint32_t frame) const;
    // The connection the stream goes to (null when none).
    std::shared_ptr<SimPeer> Peer() const;
    // Sends the frames a resend request of this peer asked for; the server
    // calls it after each reply it sent.
    void AfterReply(const std::shared_ptr<SimPeer>& peer);

private:
    struct Shape;
    struct FrameCache;
    struct HistoryRec {
        uint32_t frame;
        bool lastLine;
    };
    struct DeviceView {
        bool shortIds, header40, delta, singleEye;
        bool swing = false;                     // swing motor on and frames with angles
        uint32_t swingStart = 0, swingEnd = 0;  // its scan, tenths of a degree
        bool disabled = false;                  // stream disabled (0x110000): nothing is captured or sent
        uint32_t interval = 1;                  // one laser line sent per `interval` captures (0x100200)
        std::vector<float> ys = {};             // calibration: positions of a line's points, when set
        std::vector<double> stripeQ = {};       // laser stripe: the Q matrix, when the images show it
    };

    DeviceView View() const;  // takes the model's lock
    Shape CurrentShape(const DeviceView& v) const;
    std::shared_ptr<const FrameCache> Cache(const Shape& s);
    bool SendFrame(SimPeer& peer, const FrameCache& cache, uint32_t frame, bool lastLine, const FrameFault* fault,
                   bool more);
    void PushOneFrame(bool more);
    void PushLoop();

    Reply OnStart(const Request& f);
    Reply OnStop(const Request& f);
    Reply OnOutputData(const Request& f);
    Reply OnResend(const Request& f);
    Reply OnSoftTrigger(const Request& f);
    int32_t OnFrameRate(const Bytes& written);

    SimModel& m_model;
    mutable std::mutex m_mu;
    SimConfig m_cfg;
    std::vector<FrameFault> m_frameFaults;
    std::vector<std::pair<uint32_t, HistoryRec>> m_held;  // (frames left, frame)
    std::map<uint32_t, HistoryRec> m_history;             // by frame id
    std::vector<uint32_t> m_historyOrder;
    size_t m_historyHead = 0;
    std::map<uint32_t, bool> m_lost;
    std::map<const SimPeer*, std::vector<HistoryRec>> m_resend;  // frames to resend after the reply
    std::atomic<bool> m_resendPending{false};
    bool m_streaming = false;
    bool m_paused = false;
    uint32_t m_frameCounter = 0;
    uint32_t m_captures = 0;  // captures of this stream, sent or not (output interval)
    uint32_t m_manual = 0;
    std::weak_ptr<SimPeer> m_peer;
    std::shared_ptr<const FrameCache> m_cache;
    uint64_t m_rateEpoch = 0;  // bumped when the pacing must restart
    std::condition_variable m_pushCv;
    std::atomic<bool> m_stop{false};
    std::atomic<uint64_t> m_framesSent{0};
    std::thread m_pushThread;
};

}  // namespace qxsim
