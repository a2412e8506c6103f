// The device model of the simulated sensor: its registers, its commands, its
// flash and the state behind its debug areas. One request in, one reply out;
// no sockets and no threads of its own, so that it can be driven directly:
//
//   qxsim::SimModel model(cfg);
//   qxsim::Reply r = model.Handle(qxsim::MakeRequest(qxsim::cmd::ReadRegister, {0x10002c}));
//
// Every request gets a reply; an unknown command, register or sub-operation
// answers kSimUnsupported. Each feature adds its registers and commands in a
// file of its own, through an installer listed in QxSimFeatures.h, which the
// constructor calls in order. The stream (QxSimStream.h) adds the stream
// commands when it is made.
//
// Locking: the model's state is under one lock of its own (recursive, so that
// handlers may call the model's locked accessors). Handlers run under it;
// the accessors marked "lock held" are for handlers and for callers holding
// Lock().
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <typeindex>
#include <vector>

#include "sim/QxSimFrames.h"
#include "sim/QxSimStore.h"
#include "sim/QxSimWire.h"

namespace qxsim {

// Capability bits the simulator reports.
constexpr uint32_t kCapSingleEye = 0x00200000;
constexpr uint32_t kCapDelta = 0x00400000;

// Registers the simulator gives behaviour to.
namespace reg {
constexpr uint32_t ImageDataMode = 0x10002c, Capability = 0x100034, FrameIdMode = 0x100078, DeltaStream = 0x100120,
                   StreamRunning = 0x200018, FrameRate = 0x400014, BinMode = 0x400140, ProjectType = 0x700000,
                   HeadSize = 0x700004, HeadTail = 0x700008, FeatureData = 0x120018, DeviceName = 0x1000B4,
                   QMatrix = 0x300000, ROIBlock = 0x40006c, ROIExtended = 0x400214, ROIBasic = 0x400000,
                   AutoRegCount = 0x700064, AutoRegName = 0x700060, AutoRegType = 0x700058, AutoRegValues = 0x800000,
                   SwingLog = 0x50003C, GaussDenoise = 0x100054;
// imaging
// stream control
constexpr uint32_t StreamDisable = 0x110000, OutputLaserInterval = 0x100200;
constexpr uint32_t CaptureMode = 0x120014, TimeStampOn = 0x120024, TimeStampCounter = 0x120028, MulRateHDR = 0x40031C;
}  // namespace reg

// The camera cover block, trigger signal and swing angles (QxSimCovers.cpp).
namespace cover {
constexpr uint32_t ServoCycle = 0x530000, ServoPulseWidth = 0x530004, ServoData = 0x530008, ServoPolarity = 0x53000c,
                   ServoDefaultWidth = 0x530010, IOControl = 0x530018, IODebounce = 0x53001c, TriggerSignal = 0x10021c,
                   TriggerDebounce = 0x100124, SwingEncode = 0x220055, AngleOffset = 0x500044;
}
// The left and right offsets the simulator answers for an angle in degrees
// (100 and 300 plus the angle in tenths); false outside 0..360 or not finite.
bool CoverAngleOffsets(float angle, uint32_t& left, uint32_t& right);

// Sub-commands of the debug command (200) the simulator answers.
namespace dbg {
constexpr uint32_t SetOutputLaserDataType = 7, ClearProgramInfo = 8, SetAlgoMask = 9, SetDebugCap = 10,
                   ToggleLight = 14, SetTestPattern = 18, Reboot = 22, EnablePrintLog = 25, ShowCModeImage = 26,
                   ReadSwingRegVal = 27, OutputTestData = 29, SwingCalibROI = 30, DebugAddr = 32, SwingLogCount = 34,
                   EmmcLogSize = 36, EmmcLogChunk = 37, CurrentCalibParam = 38, TestSwingTime = 39;
}

struct SimConfig {
    std::string ip = "127.0.0.2";
    double rate = 1000;  // frames per second; < 0 full speed; 0 manual
    uint32_t points = 3072;
    SceneKind scene = SceneKind::Belt;
    bool delta = false;      // delta-stream register on at start
    bool singleEye = false;  // single-eye capability and frames
    bool images = false;     // left and right images in every frame
    uint16_t imageWidth = 64, imageHeight = 32;
    bool stripe = false;           // laser stripe: with images, they show the scene's stripe (QxSimStripe.cpp)
    uint32_t projectType = 0;      // 1..4 select the 40-byte 3D header
    uint32_t capabilityExtra = 0;  // further capability bits
    uint32_t scanFrames = 0;       // > 0: every scanFrames-th frame carries the last-line flag
    bool stopAfterScan = false;    // ... and the stream then ends on its own
    uint16_t encoderStep = 1;
    size_t historyFrames = 1024;  // frames kept for resend requests
    bool udpBroadcast = false;    // also receive broadcasts on 0.0.0.0:6789 (network-namespace tests)
    uint8_t erasedValue = 0xFF;   // what unwritten flash reads as (0xFF or 0x00)
    std::string announcedIp;      // non-empty: the address its information record claims instead of its own
    // calibration (QxSimCalib.cpp)
    bool calibMap = false;   // calibrated at the factory: stereo maps of its scene in storage and by command 204
    bool roiPoints = false;  // a line has one point per column of the left detect window (CalibLinePositions)
};

struct Reply {
    int32_t result = 0;
    Bytes data;
};

class SimPeer;

// One request as the model sees it: the TCP frame, and where it came from.
struct Request : TcpFrame {
    uint32_t connection = 0;        // TCP connection number from 1; 0 when driven directly
    std::shared_ptr<SimPeer> peer;  // the connection a stream started by this request goes to; may be null
};
// A request frame of type Request for a command, with 32-bit words or bytes as its payload.
Request MakeRequest(uint32_t command, std::initializer_list<uint32_t> words);
Request MakeRequest(uint32_t command, const Bytes& payload);

using CommandHandler = std::function<Reply(const TcpFrame& request)>;
using RequestHandler = std::function<Reply(const Request& request)>;
// Register reads that carry an index argument ({address, index}).
using IndexedRead = std::function<Reply(uint32_t index)>;

// A register the sensor lists by itself (the automatic registers): name read
// at 0x700060 and type at 0x700058 with its index j as argument, value at
// 0x800000 + 4 j, count at 0x700064. Type 1 integer, 2 float.
struct AutoReg {
    std::string name;
    uint32_t type = 1;
    uint32_t value = 0;  // raw 32 bits
};

class SimModel {
public:
    explicit SimModel(const SimConfig& cfg = {});
    SimModel(const SimModel&) = delete;
    SimModel& operator=(const SimModel&) = delete;

    // One TCP request, one reply. Requests of frame type Push get an empty
    // reply that the server does not send.
    Reply Handle(const Request& request);
    // One UDP command packet: the reply packets (none when it is not for this
    // sensor or not understood).
    std::vector<Bytes> HandleUdp(const UdpRequest& request);

    std::unique_lock<std::recursive_mutex> Lock() const { return std::unique_lock<std::recursive_mutex>(m_mu); }

    // Command table. Features add their commands here; a later handler for
    // the same command replaces the earlier one. Handlers run under the
    // model's lock unless `locked` is false (handlers from outside the model,
    // which keep state of their own: a slow one then holds up nothing else).
    void SetCommand(uint32_t command, RequestHandler handler, bool locked = true);
    void RemoveCommand(uint32_t command);
    bool HasCommand(uint32_t command) const;
    // The handler a command has now (empty when none), so that a feature can
    // take over some sub-commands and hand the rest on.
    RequestHandler CommandHandlerOf(uint32_t command) const;
    void SetIndexedRead(uint32_t address, IndexedRead read);
    // Runs when the sensor stops (all connections gone): transfers in progress end.
    void AddResetHook(std::function<void()> hook);
    void Reset();

    // Lock held.
    RegisterFile& Regs() { return m_regs; }
    const RegisterFile& Regs() const { return m_regs; }
    SparseMemory& Flash() { return m_flash; }
    const SparseMemory& Flash() const { return m_flash; }
    DeviceIdentity& Identity() { return m_identity; }
    IpSettings& Address() { return m_ipSettings; }
    SimConfig& Config() { return m_cfg; }
    const SimConfig& Config() const { return m_cfg; }
    uint32_t Capability() const;  // the capability word
    Reply IndexedReadOf(uint32_t address, uint32_t index) const;
    // State of one feature, made on first use and kept for the model's life.
    template <class T>
    T& State() const {
        auto& slot = m_states[std::type_index(typeid(T))];
        if (!slot) slot = std::make_shared<T>();
        return *static_cast<T*>(slot.get());
    }

    // Locked accessors.
    uint32_t RegisterU32(uint32_t address) const;
    bool SingleEye() const;
    DeviceIdentity IdentityCopy() const;
    IpSettings AddressCopy() const;
    std::vector<RegisterDef> RegisterTable() const;

private:
    mutable std::recursive_mutex m_mu;
    SimConfig m_cfg;
    DeviceIdentity m_identity;
    IpSettings m_ipSettings;
    RegisterFile m_regs;
    SparseMemory m_flash;
    struct Command {
        RequestHandler handler;
        bool locked;
    };
    std::map<uint32_t, Command> m_commands;
    std::map<uint32_t, IndexedRead> m_indexedReads;
    std::vector<std::function<void()>> m_resetHooks;
    mutable std::map<std::type_index, std::shared_ptr<void>> m_states;
};

// Calibration (QxSimCalib.cpp): the map scale of a calibrated sensor, the
// shifts of its scene maps (sensor pixel = calibration pixel + shift), the
// answer of command 204 on a sensor without maps, and the scene map itself
// (W x H entries {int32 x, int32 y}, column by column, W = width / scaleX).
constexpr uint32_t kCalibMapScale = 16;
constexpr int32_t kCalibLeftShift = 16, kCalibRightShift = 4, kCalibShiftY = 8;
constexpr int32_t kSimNoMapData = -79919;
Bytes BuildSceneMap(uint32_t width, uint32_t height, uint32_t scaleX, uint32_t scaleY, bool first);
// The colour map of a calibrated sensor with a colour camera (the camera's image size), naming every pixel itself.
constexpr uint32_t kColourMapWidth = 640, kColourMapHeight = 480;
Bytes BuildIdentityColourMap(uint32_t width, uint32_t height);

// Helpers of the feature files.
Bytes U32s(std::initializer_list<uint32_t> v);
Bytes Doubles(std::initializer_list<double> v);
Reply TextReply(const std::string& text);  // the text and a terminating zero
uint64_t SteadyNowNs();                    // steady clock in nanoseconds

}  // namespace qxsim
