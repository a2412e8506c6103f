// The rebar (17) and label (20) counter of the stand-in board. While counting
// the board streams the belt's laser lines; bar k of the scene passes in
// frames [bar_first + k * bar_every, ... + bar_len) at y = -60 + 30 * (k % 5)
// mm (QxBoardStub::BeltProfile). The count result (command 108 with the
// direction, then GetRebarResult) holds one item per bar that has fully passed
// and whose y lies in the counting window [-front, back] (command 96 items
// "nFrontDis" / "nBackDis", default 1000 each), the mark block and, unless
// command 109 turned it off, an image with one bright column per item. The
// board sends the result as a rebar result block (version 4) with the image
// compressed after the marks, and decodes it with the library's block
// decoder, as a board's own library does.
// Scene keys: bars, bar_first, bar_every, bar_len.
#include <cmath>
#include <string>

#include "QxNubraScene.h"
#include "blocks/QxRebarResultDecoder.h"
#include "kernel/QxImageCompress.h"

namespace {
using namespace QxBoardStub;

// The value of the configuration item `name` in a command-96 text, or -1.
double ItemValue(const std::string& text, const char* name) {
    const std::string key = std::string("\"") + name + "\"";
    size_t at = text.find(key);
    if (at == std::string::npos) return -1;
    // The item's value follows its name within the same object.
    size_t value = text.find("\"value\"", at);
    size_t close = text.find('}', at);
    if (value == std::string::npos || (close != std::string::npos && value > close)) {
        // "value" may come before "name" inside the object.
        const size_t open = text.rfind('{', at);
        value = open == std::string::npos ? std::string::npos : text.find("\"value\"", open);
        if (value == std::string::npos || value > close) return -1;
    }
    const size_t q1 = text.find('"', value + 7);
    if (q1 == std::string::npos) return -1;
    const size_t q2 = text.find('"', q1 + 1);
    if (q2 == std::string::npos) return -1;
    const std::string digits = text.substr(q1 + 1, q2 - q1 - 1);
    char* end = nullptr;
    const double v = strtod(digits.c_str(), &end);
    return end && *end == 0 && std::isfinite(v) ? v : -1;
}

class CRebarProducer final : public IQxBoardProducer {
public:
    bool Serves(uint32_t type) const override { return type == keDetectType_Rebar || type == keDetectType_Label; }
    void OnStart(const SQxBoardFrame& f) override {
        if (f.nFrame == 0 && f.pScript) m_script = *f.pScript;
        m_nFrames = 0;
        m_bCounted = false;
        m_pPool = f.pPool;
    }
    IQxDetectResult* Make(const SQxBoardFrame& f) override {
        m_nFrames = f.nFrame + 1;
        return new CQxBoardLaserLine(f.nTimeStamp, f.nFrame, BeltProfile(*f.pScript, f.nFrame));
    }
    bool OnCommand(SQxBoardCommand& cmd) override {
        switch (cmd.nCode) {
            case keNubraDeviceCmd_SetAlgoConfig: {
                const std::string text(reinterpret_cast<const char*>(cmd.pData), cmd.nLength);
                if (double v = ItemValue(text, "nFrontDis"); v >= 0) m_dFront = v;
                if (double v = ItemValue(text, "nBackDis"); v >= 0) m_dBack = v;
                if (double v = ItemValue(text, "CountTimeOut"); v >= 0) m_dTimeOut = v;
                cmd.nStatus = 0;
                return true;
            }
            case keNubraDeviceCmd_SetRunSpeed:
                cmd.nStatus = ReadAt(cmd.pData, cmd.nLength, 0, m_dSpeed) ? 0 : keErrorCode_InvalidParam;
                return true;
            case keNubraDeviceCmd_SetMarkSize:
                cmd.nStatus =
                    ReadAt(cmd.pData, cmd.nLength, 0, m_nMark[0]) && ReadAt(cmd.pData, cmd.nLength, 4, m_nMark[1])
                        ? 0
                        : keErrorCode_InvalidParam;
                return true;
            case keNubraDeviceCmd_EnableResultImage: {
                uint32_t on = 0;
                cmd.nStatus = ReadAt(cmd.pData, cmd.nLength, 0, on) ? 0 : keErrorCode_InvalidParam;
                if (cmd.nStatus == 0) m_bImage = on != 0;
                return true;
            }
            case keNubraDeviceCmd_RequestRebarResult: {
                uint32_t direction = 0;
                if (!ReadAt(cmd.pData, cmd.nLength, 0, direction)) {
                    cmd.nStatus = keErrorCode_InvalidParam;
                    return true;
                }
                _Count(direction);
                cmd.nStatus = 0;
                return true;
            }
            default:
                return false;
        }
    }
    int FillRebarResult(SQxRebarResult& out) override {
        if (!m_bCounted) return keErrorCode_NoData;
        out.nTimeStamp = m_result.nTimeStamp;
        out.vecItems = m_result.vecItems;
        out.vecPositions = m_result.vecPositions;
        memcpy(out.nMarkBlock, m_result.nMarkBlock, sizeof out.nMarkBlock);
        out.pImage = QxSafeAddRef(m_result.pImage);  // the taker's reference
        return 0;
    }
    ~CRebarProducer() override { QxSafeRelease(&m_result.pImage); }

private:
    void _Count(uint32_t direction) {
        QxSafeRelease(&m_result.pImage);
        m_result = SQxRebarResult{};
        std::vector<SQxLvCounterItem> items;
        const int bars = int(m_script.Number("bars", 5));
        const double first = m_script.Number("bar_first", 10), every = m_script.Number("bar_every", 20);
        const double length = m_script.Number("bar_len", 8);
        for (int k = 0; k < bars; ++k) {
            const double start = first + every * k, y = -60.0 + 30.0 * (k % 5);
            if (start + length > double(m_nFrames) || y < -m_dFront || y > m_dBack) continue;
            SQxLvCounterItem item{};
            item.nWord0 = uint32_t(items.size() + 1);
            item.nWord1 = direction;
            item.fValue = 6.0f;
            item.dValue = y;
            item.nWord5 = uint32_t(start);
            item.nWord6 = uint32_t(length);
            item.dValues[0] = start + length / 2;
            item.dValues[1] = y;
            item.dValues[2] = 6.0;
            items.push_back(item);
        }
        const uint64_t marks[7] = {m_nMark[0],          m_nMark[1], items.size(),
                                   direction,           m_nFrames,  uint64_t(m_dSpeed * 1000),
                                   uint64_t(m_dTimeOut)};
        // The block: flag, count, time stamp, items, point block (its first
        // word the item count), marks, image.
        std::vector<uint8_t> block;
        Append(block, uint32_t(1));
        Append(block, uint32_t(items.size()));
        Append(block, uint32_t(m_nFrames));
        for (const SQxLvCounterItem& it : items) Append(block, it);
        Append(block, uint64_t(items.size()));
        block.resize(block.size() + QxRebarResult::kPointBlockSize - 8, 0);
        Append(block, marks);
        if (m_bImage) {
            std::vector<uint8_t> pixels(200 * 100, 0);
            for (const SQxLvCounterItem& it : items) {
                const uint32_t column = uint32_t(it.dValue + 100);
                for (uint32_t row = 0; row < 100 && column < 200; ++row) pixels[row * 200 + column] = 255;
            }
            const std::vector<uint8_t> image =
                QxImageUtils::CompressPixels(pixels.data(), 200, 100, keLvImageType_Mono8);
            block.insert(block.end(), image.begin(), image.end());
        }
        std::vector<uint32_t> words((block.size() + 3) / 4);
        memcpy(words.data(), block.data(), block.size());
        if (QxParseRebarResult(4, words.data(), int(block.size()), 0, &m_result) != 1) return;
        m_bCounted = true;
    }

    CQxBoardScript m_script;
    IQxSurfacePool* m_pPool = nullptr;  // the board's
    uint64_t m_nFrames = 0;
    double m_dFront = 1000, m_dBack = 1000, m_dTimeOut = 0, m_dSpeed = 0;
    uint32_t m_nMark[2] = {};
    bool m_bImage = true, m_bCounted = false;
    SQxRebarResult m_result;
};
QX_BOARD_PRODUCER(CRebarProducer);
}  // namespace
