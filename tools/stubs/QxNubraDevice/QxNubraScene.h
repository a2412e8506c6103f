// The scripted scene of the stand-in control board and the producers that
// turn it into results. Each detection algorithm of the board is a producer
// in a file of its own that registers itself with QX_BOARD_PRODUCER; every
// board made by the plug-in gets its own instance of each producer.
//
// The scene is read from the environment variable QX_NUBRA_STUB_SCENE when a
// stream starts or a result is requested: "key=value" pairs separated by
// ';' (numbers in decimal). Keys of the board itself:
//   period_ms    time between two frames of a stream (default 5)
//   silent_after frames after which a stream goes silent: the board stops
//                capturing and hands out nothing more (default: never)
//   refuse_algo  detection type whose SwitchAlgorithm the board refuses
//   refuse_cmd   command code the board refuses (-79970), read at each command
//   refuse_start detection type whose result stream the board refuses to start
//   stop_delay_ms a stop of a stream returns this long after the stream has
//                ended (a board slow to confirm; default 0)
// Producers read their own keys (see their files).
#pragma once
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "QxLv/plugin/QxLvPluginInterface.h"
#include "kernel/QxUnknown.h"  // the reference helpers (CQxRef, QxShare)

namespace QxBoardStub {

// The scene's keys and values.
class CQxBoardScript {
public:
    static CQxBoardScript FromEnvironment();
    explicit CQxBoardScript(const std::string& text = "");
    double Number(const char* key, double otherwise) const;
    bool Has(const char* key) const { return m_map.count(key) != 0; }

private:
    std::map<std::string, std::string> m_map;
};

// A command sent to the board, as a producer sees it.
struct SQxBoardCommand {
    uint32_t nCode = 0;
    const uint8_t* pData = nullptr;  // the payload (may be null)
    uint32_t nLength = 0;
    bool bQuery = false;            // QueryCommand: fill vecReply
    std::vector<uint8_t> vecReply;  // answer bytes (a query's reply)
    std::vector<uint8_t> vecPush;   // bytes pushed to the registered callback with nPushCode
    uint32_t nPushCode = 0;
    int nStatus = 0;  // the board's status
};

// What a producer sees of the board when it makes a frame.
struct SQxBoardFrame {
    uint32_t nDetectType = 0;         // the stream's or the request's detection type
    uint64_t nFrame = 0;              // frame number since the stream started (0 for a request)
    uint64_t nTimeStamp = 0;          // microseconds
    IQxSurfacePool* pPool = nullptr;  // for images; may be null
    const CQxBoardScript* pScript = nullptr;
    // Pushes to the registered callback (code, bytes), delivered before the
    // frame's result is handed out; null when the frame is a request.
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>>* pPushes = nullptr;
};

class IQxBoardProducer {
public:
    virtual ~IQxBoardProducer() = default;
    // True when the producer makes the results of this detection type.
    virtual bool Serves(uint32_t detectType) const = 0;
    // The board switched to one of this producer's types, or a stream of it starts.
    virtual void OnStart(const SQxBoardFrame&) {}
    // The result of one frame (one reference for the taker), or null for none.
    virtual IQxDetectResult* Make(const SQxBoardFrame& frame) = 0;
    // A command while the board runs one of this producer's types (or any
    // command the producer knows): true when it answered.
    virtual bool OnCommand(SQxBoardCommand&) { return false; }
    // The count record (rebar and label producers).
    virtual int FillRebarResult(SQxRebarResult&) { return keErrorCode_NotSupported; }
};

using FnMakeProducer = IQxBoardProducer* (*)();
// Registers a producer kind; returns true (for static initialisers).
bool RegisterProducer(FnMakeProducer make);
std::vector<FnMakeProducer>& Producers();

#define QX_BOARD_PRODUCER_CAT2(a, b) a##b
#define QX_BOARD_PRODUCER_CAT(a, b) QX_BOARD_PRODUCER_CAT2(a, b)
#define QX_BOARD_PRODUCER(Class)                                       \
    static const bool QX_BOARD_PRODUCER_CAT(s_bRegistered, __LINE__) = \
        ::QxBoardStub::RegisterProducer([]() -> ::QxBoardStub::IQxBoardProducer* { return new Class(); })

// Helpers for producers.
// A new zero-filled surface (one reference) or null without a pool.
IQxSurface* MakeSurface(IQxSurfacePool* pool, uint32_t width, uint32_t height, uint32_t type);
// Little-endian reads from a payload; false when it is too short.
template <class T>
bool ReadAt(const uint8_t* data, uint64_t length, uint64_t offset, T& out) {
    if (!data || offset > length || length - offset < sizeof(T)) return false;
    memcpy(&out, data + offset, sizeof(T));
    return true;
}
// A setting of exactly size bytes kept in `to`, else the board's
// keErrorCode_InvalidParam; true (the command is answered).
inline bool StoreCommand(SQxBoardCommand& cmd, void* to, uint32_t size) {
    if (cmd.nLength != size || !cmd.pData)
        cmd.nStatus = keErrorCode_InvalidParam;
    else
        memcpy(to, cmd.pData, size);
    return true;
}
template <class T>
void Append(std::vector<uint8_t>& out, const T& v) {
    const auto* p = reinterpret_cast<const uint8_t*>(&v);
    out.insert(out.end(), p, p + sizeof(T));
}

// A laser line made by the board: points in the layouts of data type 0.
class CQxBoardLaserLine final : public IQxDetectLaserResult {
public:
    CQxBoardLaserLine(uint64_t timeStamp, uint64_t frame, std::vector<SQxLv3DPosition> points);
    // The line's image pair (references added), when it has one.
    bool GetSurface(IQxSurface** left, IQxSurface** right) override;
    void SetImages(IQxSurface* left, IQxSurface* right) {
        m_pLeft = QxShare(left);
        m_pRight = QxShare(right);
    }
    uint64_t GetTimeStamp() override { return m_nTimeStamp; }
    uint64_t GetFrameIndex() override { return m_nFrame; }
    void GetDesc(char*) override {}
    void ClearResource() override {}
    int ProcessResult(const SQxLaserResultAfterProcParam& param) override;
    void QueryColorSurface(IQxSurface** color) override {
        if (color) *color = nullptr;
    }
    const void* Get3DResult(EQxResultDataType type, int& count) override;
    const void* Get2DResult(EQxResultDataType type, int& count) override;
    void GetOffsetValue(double& xOffset, double& frameOffset) override {
        xOffset = m_dXOffset;
        frameOffset = m_dFrameOffset;
    }
    uint64_t GetEncodeNo() override { return 0; }
    float GetSwingAngle(bool& valid) override { return valid = false, 0.0f; }
    bool IsEndOnceScan() override { return false; }
    void ClearSourceData() override {}
    void Dump(const char*) override {}

private:
    uint64_t m_nTimeStamp, m_nFrame;
    std::vector<SQxLv3DPosition> m_vec3D;
    std::vector<SQxLv2DPosition> m_vec2D;
    double m_dXOffset = 0.0, m_dFrameOffset = 0.0;
    CQxRef<IQxSurface> m_pLeft, m_pRight;
};

// The laser profile of the scene at a frame: points across the belt (y from
// -100 to 100 mm, 1 mm apart) at the belt's distance z, raised where a bar
// passes. Producers of bar-like scenes share it.
std::vector<SQxLv3DPosition> BeltProfile(const CQxBoardScript& script, uint64_t frame);

}  // namespace QxBoardStub
