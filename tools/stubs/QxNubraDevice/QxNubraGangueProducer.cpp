// The gangue detection (21) of the stand-in board. While it detects, the
// board streams the belt's laser lines (stones are the scene's bars,
// QxBoardStub::BeltProfile), each with a 64 x 48 image pair; it pushes
// "output on" (136) with the first frame and the object list (137) at frame
// gangue_end (default 40): one 200-byte record per stone that has passed
// (u32 number from 1, then double y and double height, mm; the rest 0).
// Settings are kept and read back: parameters (24 bytes), calibration, the
// PLC address (dotted text), point interval, belt speed, base-height filter
// and laser threshold. Scene keys: bars, bar_first, bar_every, bar_len,
// gangue_end.
#include <cstdio>

#include "QxNubraScene.h"

namespace {
using namespace QxBoardStub;

// Both pushes are tied to a frame number and go into the same f.pPushes that came with the frame.
// The settings live in the members, so they carry over from one frame to the next.
class CGangueProducer final : public IQxBoardProducer {
public:
    bool Serves(uint32_t type) const override { return type == keDetectType_Gangue; }
    void OnStart(const SQxBoardFrame& f) override {
        if (f.pScript) m_script = *f.pScript;
    }
    IQxDetectResult* Make(const SQxBoardFrame& f) override {
        auto* line = new CQxBoardLaserLine(f.nTimeStamp, f.nFrame, BeltProfile(*f.pScript, f.nFrame));
        CQxRef<IQxSurface> left(MakeSurface(f.pPool, 64, 48, keLvImageType_Mono8));
        CQxRef<IQxSurface> right(MakeSurface(f.pPool, 64, 48, keLvImageType_Mono8));
        line->SetImages(left.get(), right.get());
        if (f.pPushes && f.nFrame == 0) f.pPushes->push_back({keNubraDeviceCmd_GangueStreamOn, {}});
        const uint64_t end = uint64_t(f.pScript->Number("gangue_end", 40));
        // The list goes out only if detection reaches this frame. With gangue_end=0 both pushes
        // fall in frame 0, "output on" first.
        if (f.pPushes && f.nFrame == end)
            f.pPushes->push_back({keNubraDeviceCmd_GangueResult, _Objects(*f.pScript, end)});
        return line;
    }
    // True means the code belongs to this producer, even when the command failed; a failure shows
    // only in nStatus. An unknown code returns false and leaves cmd untouched.
    bool OnCommand(SQxBoardCommand& cmd) override {
        switch (cmd.nCode) {
            case keNubraDeviceCmd_SetGangueParam:
                return _Store(cmd, m_param, sizeof m_param);
            case keNubraDeviceCmd_GetGangueParam:
                return _Reply(cmd, m_param, sizeof m_param);
            case keNubraDeviceCmd_Calibration:
                m_bCalibrated = true;
                return true;
            case keNubraDeviceCmd_IsCalibration: {
                // Copied into a byte so that the reply is exactly one byte, 0 or 1.
                const uint8_t c = m_bCalibrated;
                return _Reply(cmd, &c, 1);
            }
            case keNubraDeviceCmd_SetPLCNetwork: {
                char text[17] = {};
                unsigned a[4] = {};
                // At most 16 bytes go into the zeroed 17, so sscanf finds a terminator even if the
                // command's text has none. The longest dotted address takes 15.
                memcpy(text, cmd.pData, std::min<uint32_t>(cmd.nLength, 16));
                if (sscanf(text, "%u.%u.%u.%u", &a[0], &a[1], &a[2], &a[3]) != 4 || a[0] > 255 || a[1] > 255 ||
                    a[2] > 255 || a[3] > 255) {
                    cmd.nStatus = keErrorCode_InvalidIPAddress;
                    return true;
                }
                // Reached only when all four parts were read and none is above 255, so a refused
                // text leaves the former address in place.
                for (int i = 0; i < 4; ++i) m_plc[i] = uint8_t(a[i]);
                return true;
            }
            case keNubraDeviceCmd_GetPLCNetwork:
                return _Reply(cmd, m_plc, sizeof m_plc);
            case keNubraDeviceCmd_SetPointInterval:
                return _Store(cmd, &m_nInterval, sizeof m_nInterval);
            case keNubraDeviceCmd_GetPointInterval:
                return _Reply(cmd, &m_nInterval, sizeof m_nInterval);
            case keNubraDeviceCmd_SetRunSpeed:
                return _Store(cmd, &m_dSpeed, sizeof m_dSpeed);
            case keNubraDeviceCmd_GetRunSpeed:
                return _Reply(cmd, &m_dSpeed, sizeof m_dSpeed);
            case keNubraDeviceCmd_EnableFilterBaseHeight: {
                uint32_t on = 0;
                // _Store returns true even for a wrong length, so the status decides: a refused
                // command must not switch the filter off through the initial 0.
                if (!_Store(cmd, &on, sizeof on) || cmd.nStatus) return true;
                m_nFilter = on != 0;
                return true;
            }
            case keNubraDeviceCmd_IsEnableFilterBaseHeight:
                // Set with four bytes, but read back as one.
                return _Reply(cmd, &m_nFilter, 1);
            case keNubraDeviceCmd_SetLaserThres:
                return _Store(cmd, &m_nThres, sizeof m_nThres);
            case keNubraDeviceCmd_GetLaserThres:
                return _Reply(cmd, &m_nThres, sizeof m_nThres);
            default:
                return false;
        }
    }

private:
    // The length must match exactly. A shorter or longer command, or one without data, gets
    // InvalidParam and the stored value stays as it was.
    static bool _Store(SQxBoardCommand& cmd, void* to, uint32_t size) {
        if (cmd.nLength != size || !cmd.pData)
            cmd.nStatus = keErrorCode_InvalidParam;
        else
            memcpy(to, cmd.pData, size);
        return true;
    }
    static bool _Reply(SQxBoardCommand& cmd, const void* from, uint32_t size) {
        cmd.vecReply.assign(static_cast<const uint8_t*>(from), static_cast<const uint8_t*>(from) + size);
        return true;
    }
    // With the default keys and frames = 40, bar 0 ends at 10 + 8 = 18 and bar 1 at 38, so both
    // are listed; bar 2 ends at 58 and is skipped. That gives 4 + 2 * 200 = 404 bytes.
    static std::vector<uint8_t> _Objects(const CQxBoardScript& s, uint64_t frames) {
        const int bars = int(s.Number("bars", 5));
        const double first = s.Number("bar_first", 10), every = s.Number("bar_every", 20), len = s.Number("bar_len", 8);
        // Room for the record count, known only after the loop.
        std::vector<uint8_t> out(4);
        int32_t n = 0;
        for (int k = 0; k < bars; ++k) {
            if (first + every * k + len > double(frames)) continue;
            uint8_t rec[200] = {};
            // Counts the listed bars, not k, so the numbers have no gaps.
            const uint32_t id = uint32_t(++n);
            // Must agree with the centre and radius in BeltProfile, or the list would contradict
            // the streamed lines.
            const double y = -60.0 + 30.0 * (k % 5), h = 6.0;
            memcpy(rec, &id, 4);
            memcpy(rec + 4, &y, 8);
            memcpy(rec + 12, &h, 8);
            out.insert(out.end(), rec, rec + sizeof rec);
        }
        // The address is taken after the inserts, which may have moved the buffer.
        memcpy(out.data(), &n, 4);
        return out;
    }

    CQxBoardScript m_script;
    uint8_t m_param[24] = {};
    bool m_bCalibrated = false;
    uint8_t m_plc[4] = {};
    int32_t m_nInterval = 1, m_nThres = 0;
    double m_dSpeed = 0;
    uint8_t m_nFilter = 0;
};
QX_BOARD_PRODUCER(CGangueProducer);
}  // namespace
