/*
 * Simulates a board inside the process: settings are kept in members and handed back, commands are
 * routed to producers, and images, detection results or laser lines are streamed at a scripted
 * pace. One mutex guards the stream state, and only one of the three kinds of stream may run at a
 * time. Starting a stream sets the script, the frame counter and the due time from which the frame
 * wait then works. Receivers are called with that mutex released, so they may call the board
 * again; a second, recursive mutex orders the answers pushed to the registered receiver.
 */
#include "QxNubraBoard.h"

#include "QxNubraLaserBlock.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

using namespace QxBoardStub;

namespace QxBoardStub {
namespace {
// Function-local statics are built on first use, so the journal works even when something logs
// during the start-up of another source file.
std::mutex& JournalLock() {
    static std::mutex m;
    return m;
}
std::string& Journal() {
    static std::string s;
    return s;
}
}  // namespace
// Takes only the journal's own lock and calls nothing else of the board, which is why callers may
// use it while they hold the device lock.
void JournalAdd(const std::string& line) {
    std::lock_guard<std::mutex> lk(JournalLock());
    Journal() += line;
    Journal() += '\n';
}
// Copying and clearing happen under one lock, so a line added by another thread lands either in
// this text or in the next one and is not lost between the two.
std::string JournalText(bool clear) {
    std::lock_guard<std::mutex> lk(JournalLock());
    std::string s = Journal();
    if (clear) Journal().clear();
    return s;
}
IQxDevice* MakeBoard(const SQxLvNubraDeviceInfoEx& info, IQxSurfacePool* pool) {
    return new CQxStubNubraDevice(info, pool);
}
}  // namespace QxBoardStub

namespace {
// The steady clock does not jump when the system time is set, which the frame schedule relies on.
// The values are therefore no calendar time and only make sense compared with each other.
uint64_t NowUs() {
    return uint64_t(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}
// Renders a payload as text when all its bytes are printable, tabs or newlines, otherwise as hex.
// Code 5 with the bytes 'a', 'b' gives "5 2 ab"; with 'a', 0 it gives "5 2 6100".
std::string Describe(uint32_t code, const uint8_t* data, uint32_t length) {
    std::string s = std::to_string(code) + " " + std::to_string(length) + " ";
    const bool text =
        data && std::all_of(data, data + length, [](uint8_t c) { return c >= 32 ? c < 127 : c == '\n' || c == '\t'; });
    for (uint32_t i = 0; data && i < length; ++i) {
        if (text) {
            // Tabs and newlines become spaces so that one command stays one journal line.
            s += data[i] < 32 ? ' ' : char(data[i]);
        } else {
            char hex[4];
            snprintf(hex, sizeof hex, "%02x", data[i]);
            s += hex;
        }
    }
    return s;
}
}  // namespace

CQxStubNubraDevice::CQxStubNubraDevice(const SQxLvNubraDeviceInfoEx& info, IQxSurfacePool* pool) : m_pPool(pool) {
    memset(&m_info, 0, sizeof m_info);
    memcpy(&m_info, &info, sizeof info);
    // Until something is written to them, both stored blocks read back as bytes of 0xFF.
    memset(m_block, 0xFF, sizeof m_block);
    memset(m_laserStandard, 0xFF, sizeof m_laserStandard);
    // The reference taken here is given back in the destructor; a null pool is accepted.
    if (m_pPool) m_pPool->AddRef();
    // The order of the list matters: the lookup by detection type takes the first producer that
    // serves it, and commands are offered in the same order.
    for (FnMakeProducer make : Producers()) m_vecProducers.emplace_back(make());
    // Indices 0, 5, 10 and 15 are the diagonal, so the matrix starts as the 4x4 identity.
    for (int i = 0; i < 16; ++i) m_robot[i] = i % 5 == 0 ? 1.0 : 0.0;
}

CQxStubNubraDevice::~CQxStubNubraDevice() {
    // Streams end first because the push thread renders its images from the pool, which is
    // released below.
    Close();
    m_vecProducers.clear();
    if (m_pPool) m_pPool->Release();
}

void CQxStubNubraDevice::Close() {
    // Must come before the lock is taken: it locks the same non-recursive mutex itself and may
    // join the push thread, which needs that mutex to finish.
    EndGetAutoDetect();
    std::lock_guard<std::mutex> lk(m_lock);
    m_bOpen = false;
    m_bImages = m_bResults = false;
    // Wakes calls blocked in a frame wait or an idle wait, so they return now and not at their
    // time-out.
    m_cv.notify_all();
}

// Stores a setting by name and journals it. The 17 significant digits let any double be read back
// exactly, while whole numbers stay short: a rate of 30 is logged as "set frame_rate=30".
int CQxStubNubraDevice::_Keep(const char* name, double value) {
    {
        std::lock_guard<std::mutex> lk(m_lock);
        m_mapKept[name] = value;
    }
    char line[96];
    snprintf(line, sizeof line, "set %s=%.17g", name, value);
    JournalAdd(line);
    return 0;
}

// ---- identity and stored blocks ----

int CQxStubNubraDevice::WriteDeviceID(const char* id) {
    if (!id) return keErrorCode_InvalidParam;
    // Clearing the whole field keeps the tail of a longer old ID from showing behind a shorter new
    // one. At most 16 characters are taken over.
    memset(m_info.szDeviceID, 0, sizeof m_info.szDeviceID);
    strncpy(m_info.szDeviceID, id, 16);
    return 0;
}
int CQxStubNubraDevice::RenameDeviceName(const char* name32) {
    if (!name32) return keErrorCode_InvalidParam;
    memset(m_info.szModel, 0, sizeof m_info.szModel);
    // Copies 32 bytes regardless of any terminator, so the caller has to pass a full 32-byte
    // buffer and not just a short string.
    memcpy(m_info.szModel, name32, 32);
    return 0;
}
// The length is the buffer's capacity on entry and the number of bytes written on return. A buffer
// that is too small is refused, with the length left as it was.
int CQxStubNubraDevice::ReadMultiDevData(unsigned char* buffer, uint32_t& length) {
    if (!buffer || length < sizeof m_block) return keErrorCode_InvalidParam;
    memcpy(buffer, m_block, sizeof m_block);
    length = sizeof m_block;
    return 0;
}
int CQxStubNubraDevice::WriteMultiDevData(const unsigned char* data, uint32_t length) {
    // Only a whole block is accepted, so a stored block is never a mix of old and new bytes.
    if (!data || length != sizeof m_block) return keErrorCode_InvalidParam;
    memcpy(m_block, data, sizeof m_block);
    return 0;
}

int CQxStubNubraDevice::ReadData(EQxOpDataType type, unsigned char* data, uint32_t length, uint32_t* outLength) {
    if (type != keOpDataType_LaserStandard) return keErrorCode_NotSupported;
    // The full size is reported before the null check, so a call without a buffer asks for the
    // size. A short buffer gets the leading bytes, yet the reported size is still the full one.
    if (outLength) *outLength = sizeof m_laserStandard;
    if (!data) return 0;
    std::lock_guard<std::mutex> lk(m_lock);
    memcpy(data, m_laserStandard, std::min<size_t>(length, sizeof m_laserStandard));
    return 0;
}
int CQxStubNubraDevice::WriteData(EQxOpDataType type, const unsigned char* data, uint32_t length) {
    if (type != keOpDataType_LaserStandard) return keErrorCode_NotSupported;
    if (!data || length != sizeof m_laserStandard) return keErrorCode_InvalidParam;
    std::lock_guard<std::mutex> lk(m_lock);
    memcpy(m_laserStandard, data, sizeof m_laserStandard);
    JournalAdd("set laser_standard=108");
    return 0;
}

// ---- eye settings ----

int CQxStubNubraDevice::SetDetectROI(const SQxLvROIRect& left, const SQxLvROIRect& right) {
    m_roi[0] = left;
    m_roi[1] = right;
    return 0;
}
int CQxStubNubraDevice::GetDetectROI(SQxLvROIRect& left, SQxLvROIRect& right) {
    left = m_roi[0];
    right = m_roi[1];
    return 0;
}
// Mode and value are only kept for the getter; unlike gain and frame rate, they leave no journal
// line.
int CQxStubNubraDevice::SetExpose(EQxLvExposeMode mode, uint32_t value) {
    m_nExposeMode = mode;
    m_nExpose = value;
    return 0;
}
int CQxStubNubraDevice::GetExpose(EQxLvExposeMode& mode, uint32_t& value) {
    mode = EQxLvExposeMode(m_nExposeMode);
    value = m_nExpose;
    return 0;
}
int CQxStubNubraDevice::SetCameraGain(uint32_t sensor, uint16_t gain) {
    // The index selects one of two sensors; refusing anything above 1 keeps the write inside the
    // gain array.
    if (sensor > 1) return keErrorCode_InvalidParam;
    m_nGain[sensor] = gain;
    return _Keep(sensor ? "gain1" : "gain0", gain);
}
int CQxStubNubraDevice::SetFrameRate(uint16_t rate) {
    m_nFrameRate = rate;
    return _Keep("frame_rate", rate);
}

// ---- board settings (the records behind the pointers are this board's:
// addresses 4 bytes, thresholds and values u32, Wi-Fi texts 32 bytes) ----

int CQxStubNubraDevice::ConfigThres(uint32_t first, uint32_t second) {
    m_nThres[0] = first;
    m_nThres[1] = second;
    return 0;
}
int CQxStubNubraDevice::GetDetectThres(void* first, void* second) {
    if (!first || !second) return keErrorCode_InvalidParam;
    // The outputs are untyped, so the values are copied bytewise; the caller's buffers need 4
    // bytes each but no particular alignment.
    memcpy(first, &m_nThres[0], 4);
    memcpy(second, &m_nThres[1], 4);
    return 0;
}
int CQxStubNubraDevice::SetExposeThres(uint32_t first, uint32_t second) {
    m_nExposeThres[0] = first;
    m_nExposeThres[1] = second;
    return 0;
}
int CQxStubNubraDevice::GetExposeThres(void* first, void* second) {
    if (!first || !second) return keErrorCode_InvalidParam;
    memcpy(first, &m_nExposeThres[0], 4);
    memcpy(second, &m_nExposeThres[1], 4);
    return 0;
}
int CQxStubNubraDevice::ConfigNetWork(const void* ip, const void* mask, const void* gateway) {
    if (!ip || !mask || !gateway) return keErrorCode_InvalidParam;
    memcpy(m_net[0], ip, 4);
    memcpy(m_net[1], mask, 4);
    memcpy(m_net[2], gateway, 4);
    return 0;
}
int CQxStubNubraDevice::GetConfigNetWork(void* ip, void* mask, void* gateway) {
    if (!ip || !mask || !gateway) return keErrorCode_InvalidParam;
    memcpy(ip, m_net[0], 4);
    memcpy(mask, m_net[1], 4);
    memcpy(gateway, m_net[2], 4);
    return 0;
}
int CQxStubNubraDevice::ConfigNetWorkAdapterIP(uint32_t adapter, const void* address) {
    // Adapters are numbered 0 to 7; the getter applies the same limit.
    if (!address || adapter >= 8) return keErrorCode_InvalidParam;
    memcpy(m_adapter[adapter], address, 4);
    return 0;
}
int CQxStubNubraDevice::GetNetWorkAdapterIP(uint32_t adapter, void* address) {
    if (!address || adapter >= 8) return keErrorCode_InvalidParam;
    memcpy(address, m_adapter[adapter], 4);
    return 0;
}
int CQxStubNubraDevice::ConfigThridNetWorkInfo(const void* address, uint32_t value, bool on) {
    if (!address) return keErrorCode_InvalidParam;
    memcpy(m_third, address, 4);
    m_nThirdValue = value;
    m_bThird = on;
    return 0;
}
int CQxStubNubraDevice::GetConfigThridNetWorkInfo(void* address, void* value, bool& on) {
    if (!address || !value) return keErrorCode_InvalidParam;
    memcpy(address, m_third, 4);
    memcpy(value, &m_nThirdValue, 4);
    on = m_bThird;
    return 0;
}
int CQxStubNubraDevice::ConfigWifiInfo(const void* a, const void* b, const void* c, const void* d) {
    const void* in[4] = {a, b, c, d};
    // All four pointers are checked before the first write, so a refused call leaves the stored
    // texts as they were.
    for (const void* p : in)
        if (!p) return keErrorCode_InvalidParam;
    for (int i = 0; i < 4; ++i) {
        memset(m_wifi[i], 0, 32);
        // At most 31 characters go into each zeroed 32-byte slot, so the last byte stays the
        // terminator; longer texts are cut.
        strncpy(m_wifi[i], static_cast<const char*>(in[i]), 31);
    }
    return 0;
}
int CQxStubNubraDevice::GetConfigWifiInfo(void* a, void* b, void* c, void* d) {
    void* out[4] = {a, b, c, d};
    for (void* p : out)
        if (!p) return keErrorCode_InvalidParam;
    // Whole 32-byte slots are copied out however short the text is, so each output buffer must
    // have room for 32 bytes.
    for (int i = 0; i < 4; ++i) memcpy(out[i], m_wifi[i], 32);
    return 0;
}
int CQxStubNubraDevice::SetRobotCalibParam(const double* matrix16) {
    if (!matrix16) return keErrorCode_InvalidParam;
    memcpy(m_robot, matrix16, sizeof m_robot);
    return 0;
}
int CQxStubNubraDevice::GetRobotCalibParam(double* matrix16) {
    if (!matrix16) return keErrorCode_InvalidParam;
    memcpy(matrix16, m_robot, sizeof m_robot);
    return 0;
}

// ---- 3D-object settings go to the producers as commands of their own ----

namespace {
enum : uint32_t {  // this board's codes for the direct 3D-object settings
    keStubCmd_DetectDistance = 0x10001,
    keStubCmd_ObjectThres = 0x10002,
    keStubCmd_ObjectMinSide = 0x10003,
    keStubCmd_Entities = 0x10004,
};
}  // namespace

int CQxStubNubraDevice::SetDetectDistance(int front, int back) {
    int32_t v[2] = {front, back};
    return SendCommand(keStubCmd_DetectDistance, v, sizeof v, 1, -1);
}
int CQxStubNubraDevice::SetDetect3DObjectThres(double x, double y, double z) {
    double v[3] = {x, y, z};
    return SendCommand(keStubCmd_ObjectThres, v, sizeof v, 1, -1);
}
int CQxStubNubraDevice::SetDetect3DObjectMinSide(int side) {
    return SendCommand(keStubCmd_ObjectMinSide, &side, sizeof side, 1, -1);
}
int CQxStubNubraDevice::Set3DEntity(const SQxLv3DObjectDesc* desc, uint32_t count) {
    // A null list is fine with a count of 0; the command then carries the count alone.
    if (count && !desc) return keErrorCode_InvalidParam;
    // The descriptions point into the caller's memory: only the count and the
    // grab points travel.
    std::vector<uint8_t> bytes;
    Append(bytes, count);
    for (uint32_t i = 0; i < count; ++i) {
        SQxLv3DPoint grab{};
        // Only the first grab point of each description is sent. One without any contributes a
        // zero point, so the point at position i still belongs to description i.
        if (desc[i].pGrabPoint && desc[i].nGrabPointCount > 0) grab = *desc[i].pGrabPoint;
        Append(bytes, grab);
    }
    return SendCommand(keStubCmd_Entities, bytes.data(), uint32_t(bytes.size()), 1, -1);
}

// ---- commands ----

IQxBoardProducer* CQxStubNubraDevice::_ProducerOf(uint32_t detectType) {
    // The first producer serving the type wins, and null means none does. The callers hold the
    // device lock during the lookup and while they use the result.
    for (auto& p : m_vecProducers)
        if (p->Serves(detectType)) return p.get();
    return nullptr;
}

int CQxStubNubraDevice::RegisterCallBack(IQxNubraDeviceCallBack* callback) {
    // Waits for a delivery in flight: once it returns, the receiver let go
    // gets nothing more.
    std::lock_guard<std::recursive_mutex> lk(m_pushLock);
    m_pCallBack = callback;
    return 0;
}

void CQxStubNubraDevice::_Push(uint32_t code, std::vector<uint8_t>& bytes) {
    // The mutex is recursive so that a receiver may, from inside its own callback, send a command
    // that pushes again or register another receiver without deadlocking its thread.
    std::lock_guard<std::recursive_mutex> lk(m_pushLock);
    if (m_pCallBack) m_pCallBack->OnCommandProc(code, bytes.empty() ? nullptr : bytes.data(), uint32_t(bytes.size()));
}

int CQxStubNubraDevice::_Command(SQxBoardCommand& cmd) {
    // Journaled before the refusal check, so refused commands show up too.
    JournalAdd(Describe(cmd.nCode, cmd.pData, cmd.nLength));
    // The script is read anew for each command, so a change in the environment acts on the next
    // one, even during a stream that runs on its own copy.
    const CQxBoardScript script = CQxBoardScript::FromEnvironment();
    if (script.Has("refuse_cmd") && uint32_t(script.Number("refuse_cmd", -1)) == cmd.nCode)
        return keErrorCode_NotSupportedByBoard;
    bool answered = false;
    {
        // Producers answer while this lock is held, so their handlers must not call device methods
        // that take it.
        std::lock_guard<std::mutex> lk(m_lock);
        // The running algorithm's producer first, then any that knows the code.
        if (IQxBoardProducer* p = _ProducerOf(m_nAlgorithm)) answered = p->OnCommand(cmd);
        // A producer that declined just above is asked a second time here, so declining should
        // leave its state unchanged.
        for (auto& p : m_vecProducers) {
            if (answered) break;
            answered = p->OnCommand(cmd);
        }
    }
    if (!answered) {
        // A board keeps what it is not asked about: unknown commands succeed
        // and queries answer zeros.
        cmd.nStatus = 0;
        // The zero reply applies only when no producer answered and the reply is still empty.
        if (cmd.bQuery && cmd.vecReply.empty()) cmd.vecReply.assign(24, 0);
    }
    // Answers reach the receiver before the command returns, outside the lock:
    // the receiver may call the board.
    if (cmd.nPushCode) _Push(cmd.nPushCode, cmd.vecPush);
    return cmd.nStatus;
}

int CQxStubNubraDevice::SendCommand(uint32_t code, const void* data, uint32_t length, int, int) {
    // A null pointer is accepted only together with length 0. The two unnamed trailing arguments
    // have no effect on this board.
    if (length && !data) return keErrorCode_InvalidParam;
    SQxBoardCommand cmd;
    cmd.nCode = code;
    cmd.pData = static_cast<const uint8_t*>(data);
    cmd.nLength = length;
    return _Command(cmd);
}

int CQxStubNubraDevice::QueryCommand(uint32_t code, const void* request, uint32_t requestLength, void* reply,
                                     uint32_t capacity) {
    if (requestLength && !request) return keErrorCode_InvalidParam;
    SQxBoardCommand cmd;
    cmd.nCode = code;
    cmd.pData = static_cast<const uint8_t*>(request);
    cmd.nLength = requestLength;
    cmd.bQuery = true;
    const int rc = _Command(cmd);
    // The reply is zeroed to its full capacity and then filled as far as the answer reaches. A
    // 24-byte answer in a 32-byte buffer leaves 8 zero bytes, and a 4-byte buffer gets just the
    // first 4. On an error the buffer is not touched.
    if (rc == 0 && reply && capacity) {
        memset(reply, 0, capacity);
        memcpy(reply, cmd.vecReply.data(), std::min<size_t>(capacity, cmd.vecReply.size()));
    }
    return rc;
}

int CQxStubNubraDevice::SwitchAlgorithm(uint32_t detectType, const void* data, uint32_t length) {
    // Without data the length is forced to 0. The payload is only journaled; the producer is not
    // given it.
    JournalAdd("switch " + Describe(detectType, static_cast<const uint8_t*>(data), data ? length : 0));
    const CQxBoardScript script = CQxBoardScript::FromEnvironment();
    if (script.Has("refuse_algo") && uint32_t(script.Number("refuse_algo", -1)) == detectType)
        return keErrorCode_NotSupportedByBoard;
    std::lock_guard<std::mutex> lk(m_lock);
    IQxBoardProducer* p = _ProducerOf(detectType);
    if (!p) return keErrorCode_NotSupportedByBoard;
    // Set only after a producer was found, so a refused switch keeps the previous algorithm. It
    // steers commands, requested results and rebar results, while a running result stream follows
    // the type it was started with.
    m_nAlgorithm = detectType;
    SQxBoardFrame f;
    f.nDetectType = detectType;
    f.pPool = m_pPool;
    // Points at a local, so the producer may use this script during the start call but must not
    // keep the pointer.
    f.pScript = &script;
    p->OnStart(f);
    return 0;
}

int CQxStubNubraDevice::RequestDetectData(const void* param, uint32_t length, IQxDetectResult** out) {
    if (!out) return keErrorCode_NullParam;
    *out = nullptr;
    // The laser request carries {10, 1}; the others nothing.
    int32_t words[2] = {};
    // The comma operator copies the 8 bytes into aligned integers before they are compared. Length
    // 8 with {10, 1} asks for a laser result, length 0 for the current algorithm's, and anything
    // else is refused below.
    const bool laser = length == 8 && param && (memcpy(words, param, 8), words[0] == 10 && words[1] == 1);
    if (length && !laser) return keErrorCode_InvalidParam;
    const uint32_t type = laser ? uint32_t(keDetectType_Laser) : m_nAlgorithm;
    const CQxBoardScript script = CQxBoardScript::FromEnvironment();
    std::lock_guard<std::mutex> lk(m_lock);
    IQxBoardProducer* p = _ProducerOf(type);
    if (!p) return keErrorCode_NotSupportedByBoard;
    SQxBoardFrame f;
    f.nDetectType = type;
    f.nTimeStamp = NowUs();
    f.pPool = m_pPool;
    f.pScript = &script;
    *out = p->Make(f);
    return *out ? 0 : keErrorCode_NoSurface;
}

int CQxStubNubraDevice::GetRebarResult(SQxRebarResult& out) {
    std::lock_guard<std::mutex> lk(m_lock);
    IQxBoardProducer* p = _ProducerOf(m_nAlgorithm);
    return p ? p->FillRebarResult(out) : keErrorCode_NotSupportedByBoard;
}

// ---- streams ----

bool CQxStubNubraDevice::IsCapturing() {
    std::lock_guard<std::mutex> lk(m_lock);
    return m_bImages || m_bResults || m_bPushing;
}

int CQxStubNubraDevice::StartImageCapture() {
    std::lock_guard<std::mutex> lk(m_lock);
    if (m_bImages || m_bResults || m_bPushing) return keErrorCode_Busy;
    // The stream keeps this snapshot until the next start, so changing the environment does not
    // alter its pace midway.
    m_script = CQxBoardScript::FromEnvironment();
    m_bImages = true;
    m_nFrame = 0;
    // With the due time equal to the start time, the first frame is ready at once.
    m_nStartUs = m_nNextUs = NowUs();
    return 0;
}

int CQxStubNubraDevice::StopImageCapture() {
    std::unique_lock<std::mutex> lk(m_lock);
    m_bImages = false;
    // Waiters are woken before the scripted delay, so a blocked image call returns while only the
    // stopping caller is held up.
    m_cv.notify_all();
    _StopDelay(lk);
    return 0;
}

// Reads the delay under the lock, then sleeps without it so other threads can go on. It returns
// with the lock released, so a caller must not touch guarded state afterwards.
void CQxStubNubraDevice::_StopDelay(std::unique_lock<std::mutex>& lk) {
    const double ms = m_script.Number("stop_delay_ms", 0);
    lk.unlock();
    if (ms > 0) std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(ms));
}

int CQxStubNubraDevice::StartDetect(uint32_t detectType) {
    std::lock_guard<std::mutex> lk(m_lock);
    if (m_bImages || m_bResults || m_bPushing) return keErrorCode_Busy;
    IQxBoardProducer* p = _ProducerOf(detectType);
    if (!p) return keErrorCode_NotSupportedByBoard;
    m_script = CQxBoardScript::FromEnvironment();
    // The refusal is checked before the stream flag is set, so a refused start leaves the board
    // idle and free for another.
    if (m_script.Has("refuse_start") && uint32_t(m_script.Number("refuse_start", -1)) == detectType)
        return keErrorCode_NotSupportedByBoard;
    m_nStreamType = detectType;
    m_bResults = true;
    m_nFrame = 0;
    m_nStartUs = m_nNextUs = NowUs();
    SQxBoardFrame f;
    f.nDetectType = detectType;
    f.nTimeStamp = m_nStartUs;
    f.pPool = m_pPool;
    f.pScript = &m_script;
    p->OnStart(f);
    return 0;
}

int CQxStubNubraDevice::StopDetect() {
    std::unique_lock<std::mutex> lk(m_lock);
    m_bResults = false;
    m_cv.notify_all();
    _StopDelay(lk);
    return 0;
}

// Called with the lock held, and holds it again on return. True means a frame is due and its slot
// has been used up; false means time-out, stop or silence, and callers that must tell these apart
// look at the stream flags.
bool CQxStubNubraDevice::_WaitForFrame(std::unique_lock<std::mutex>& lk, uint32_t timeoutMs) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (m_bImages || m_bResults || m_bPushing) {
        const double silentAfter = m_script.Number("silent_after", -1);
        // Compares with the number of frames handed out so far: a value of 3 lets frames 0, 1 and
        // 2 through, and the next wait ends the stream.
        if (silentAfter >= 0 && double(m_nFrame) >= silentAfter) {
            // The board went silent: it ends its stream by itself.
            m_bImages = m_bResults = m_bPushing = false;
            JournalAdd("silent");
            return false;
        }
        const uint64_t now = NowUs();
        if (now >= m_nNextUs) {
            const uint64_t period = uint64_t(std::max(0.0, m_script.Number("period_ms", 5)) * 1000.0);
            // The due time advances from the schedule and not from the current time, so a slow
            // reader catches up. With a 5 ms period and a first call at 12 ms, the frames due at
            // 0, 5 and 10 ms come at once and the next at 15 ms.
            m_nNextUs += period;
            return true;
        }
        const auto due = std::chrono::steady_clock::now() + std::chrono::microseconds(m_nNextUs - now);
        // Sleeps until the frame or the deadline, whichever is earlier, and gives up only when the
        // deadline is the earlier one. Other wake-ups loop and check the stream flags again. Since
        // due frames are checked first, a time-out of 0 can still deliver one.
        if (m_cv.wait_until(lk, std::min(due, until)) == std::cv_status::timeout && due > until) return false;
    }
    return false;
}

// A stream started during this wait does not serve the waiting call, which ends with the time-out
// code anyway; the next call sees the stream.
int CQxStubNubraDevice::_Idle(std::unique_lock<std::mutex>& lk, uint32_t timeoutMs) {
    // A board that does not stream answers nothing until the time-out (or a
    // stop, which wakes the waiters).
    m_cv.wait_for(lk, std::chrono::milliseconds(timeoutMs));
    return keErrorCode_NetTimeout;
}

int CQxStubNubraDevice::GetDetectResult(IQxDetectResult** out, uint32_t timeoutMs) {
    if (!out) return keErrorCode_NullParam;
    *out = nullptr;
    std::unique_lock<std::mutex> lk(m_lock);
    if (!m_bResults) return _Idle(lk, timeoutMs);
    if (!_WaitForFrame(lk, timeoutMs)) return keErrorCode_NetTimeout;
    IQxBoardProducer* p = _ProducerOf(m_nStreamType);
    if (!p) return keErrorCode_NotSupportedByBoard;
    // The producer runs under the lock, so the messages it wants to push are collected here and
    // sent only after the unlock.
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> pushes;
    SQxBoardFrame f;
    f.nDetectType = m_nStreamType;
    f.nFrame = m_nFrame++;
    f.nTimeStamp = NowUs();
    f.pPool = m_pPool;
    f.pScript = &m_script;
    f.pPushes = &pushes;
    *out = p->Make(f);
    lk.unlock();  // the receiver may call the board
    for (auto& [code, bytes] : pushes) _Push(code, bytes);
    // When the producer makes nothing, the caller sees a time-out, although the frame number is
    // used up and the collected messages have gone out.
    return *out ? 0 : keErrorCode_NetTimeout;
}

void CQxStubNubraDevice::_RenderPair(uint64_t frame, IQxSurface** left, IQxSurface** right) {
    // A vertical laser stripe that walks across the image; the right eye sees
    // it 50 columns (the fixed disparity) further left.
    IQxSurface* s[2] = {MakeSurface(m_pPool, 1280, 960, keLvImageType_Mono8),
                        MakeSurface(m_pPool, 1280, 960, keLvImageType_Mono8)};
    for (int eye = 0; eye < 2; ++eye) {
        SQxLockMemory mem;
        if (s[eye] && s[eye]->LockSurface(mem)) {
            // Frame 0 puts the stripe at column 250 in the left image and 200 in the right. It
            // moves 4 columns per frame and wraps after 250 frames; the rightmost start is 996 +
            // 50, so its 3 columns stay inside the 1280-wide row.
            const uint32_t column = uint32_t((200 + frame * 4) % 1000 + (eye ? 0 : 50));
            // The size check stops at the last complete row that fits the locked memory, so a
            // smaller surface is not overrun.
            for (uint32_t row = 0; row < 960 && uint64_t(row + 1) * 1280 <= mem.size; ++row)
                for (uint32_t c = column; c < column + 3; ++c) mem.data[uint64_t(row) * 1280 + c] = 250;
            s[eye]->UnLockSurface();
            s[eye]->SetFrameIndex(frame);
        }
    }
    *left = s[0];
    *right = s[1];
}

int CQxStubNubraDevice::GetCaptureImage(IQxSurface** left, IQxSurface** right, uint32_t timeoutMs) {
    if (!left || !right) return keErrorCode_NullParam;
    *left = *right = nullptr;
    std::unique_lock<std::mutex> lk(m_lock);
    if (!m_bImages) return _Idle(lk, timeoutMs);
    if (!_WaitForFrame(lk, timeoutMs)) return keErrorCode_NetTimeout;
    _RenderPair(m_nFrame++, left, right);
    if (*left && *right) return 0;
    // If either image could not be made, the other is released too, so the caller gets a full pair
    // or an error.
    QxSafeRelease(left);
    QxSafeRelease(right);
    return keErrorCode_NoSurface;
}

int CQxStubNubraDevice::GetImage(IQxSurface** left, IQxSurface** right, uint32_t) {
    if (!left || !right) return keErrorCode_NullParam;
    std::lock_guard<std::mutex> lk(m_lock);
    // Works without a running stream and always draws frame 0, so repeated calls show the stripe
    // in the same place and the stream's frame counter does not move.
    _RenderPair(0, left, right);
    if (*left && *right) return 0;
    QxSafeRelease(left);
    QxSafeRelease(right);
    return keErrorCode_NoSurface;
}

// ---- laser frames ----

int CQxStubNubraDevice::DetectLaser(IQxLumoResultBlock** out) {
    if (!out) return keErrorCode_NullParam;
    // A single shot from a freshly read script, always with the profile of frame 0; it neither
    // needs nor disturbs a stream.
    const CQxBoardScript script = CQxBoardScript::FromEnvironment();
    JournalAdd("detect_laser");
    *out = new CQxBoardLaserBlock(NowUs(), 0, BeltProfile(script, 0));
    return 0;
}

int CQxStubNubraDevice::SetTriggerMode(uint32_t mode) {
    {
        // This scope has to close before the setting is kept below, because that step takes the
        // same non-recursive mutex.
        std::lock_guard<std::mutex> lk(m_lock);
        m_nTriggerMode = mode;
    }
    return _Keep("trigger", mode);
}

int CQxStubNubraDevice::BeginGetAutoDetect(IQxEyeDeviceDataCallBack* callback, IQxSignal** signal) {
    if (!callback) return keErrorCode_NullParam;
    if (signal) *signal = nullptr;
    std::unique_lock<std::mutex> lk(m_lock);
    if (m_bImages || m_bResults || m_bPushing) return keErrorCode_Busy;
    // The thread of a stream that went silent (or was ended from inside its
    // own delivery) has finished or is finishing.
    if (m_pushThread.joinable()) {
        // A thread cannot join itself, so a restart from inside the callback detaches the old
        // thread instead.
        if (m_pushThread.get_id() == std::this_thread::get_id()) {
            m_pushThread.detach();
        } else {
            std::thread old = std::move(m_pushThread);
            // The old thread may still need the lock to leave its loop, so joining while holding
            // it would deadlock. Another caller can start a stream in that gap, hence the second
            // busy check.
            lk.unlock();
            old.join();
            lk.lock();
            if (m_bImages || m_bResults || m_bPushing) return keErrorCode_Busy;
        }
    }
    m_script = CQxBoardScript::FromEnvironment();
    m_bPushing = true;
    m_nFrame = 0;
    m_nStartUs = m_nNextUs = NowUs();
    // The flag, counter and due time are set before the thread exists, and the thread waits for
    // the lock until this call lets go. It holds plain pointers to the device and the callback, so
    // both must outlive it.
    m_pushThread = std::thread([this, callback] { _PushLaser(callback); });
    lk.unlock();
    JournalAdd("begin_get_auto_detect");
    return 0;
}

void CQxStubNubraDevice::_PushLaser(IQxEyeDeviceDataCallBack* callback) {
    std::unique_lock<std::mutex> lk(m_lock);
    while (m_bPushing) {
        // A false result may be a mere 100 ms without a frame; the loop condition then tells that
        // apart from a stop or a stream gone silent, which clear the flag.
        if (!_WaitForFrame(lk, 100)) continue;
        const uint64_t frame = m_nFrame++;
        const uint64_t now = NowUs();
        IQxLumoResultBlock* block = new CQxBoardLaserBlock(now, frame, BeltProfile(m_script, frame));
        // With picture transfer on, the frame's image pair goes first.
        IQxSurface* pair[2] = {};
        if (m_nTransPic) _RenderPair(frame, &pair[0], &pair[1]);
        lk.unlock();  // the receiver may call the board
        if (pair[0] && pair[1]) callback->OnOutputSurface(pair[0], pair[1], SQxOutputFrameProps{frame, now});
        QxSafeRelease(&pair[0]);
        QxSafeRelease(&pair[1]);
        callback->OnOutputResultBlock(block);
        // Drops the reference held since creation, so a receiver that wants the block after its
        // callback returns needs a reference of its own.
        block->Release();
        // Locked again before the loop condition reads the stream flag.
        lk.lock();
    }
}

int CQxStubNubraDevice::EndGetAutoDetect() {
    std::thread t;
    {
        std::lock_guard<std::mutex> lk(m_lock);
        // A stream that went silent has cleared the flag but left a thread to be joined, so both
        // are checked. With neither, the call succeeds without a journal line, which makes
        // repeated calls harmless.
        if (!m_bPushing && !m_pushThread.joinable()) return 0;
        m_bPushing = false;
        m_cv.notify_all();
        // Ended from inside its own delivery: the thread ends when it returns.
        if (m_pushThread.get_id() == std::this_thread::get_id()) {
            m_pushThread.detach();
        } else {
            // The thread is moved out so that it can be joined after the lock is released; its
            // loop needs the lock to see the cleared flag.
            t = std::move(m_pushThread);
        }
    }
    // Waits for a delivery in progress, so a caller on another thread gets no further callbacks
    // from this stream once the call returns.
    if (t.joinable()) t.join();
    JournalAdd("end_get_auto_detect");
    return 0;
}
