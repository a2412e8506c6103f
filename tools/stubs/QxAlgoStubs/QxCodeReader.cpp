// Stand-in code-reading package "codereader". It reads codes printed as
// labels in a one-byte grey image, along a row (list 1) or a column (list 2),
// in either of two forms: grey bands (a run of white, 255, then for each
// character a run of black, 0, followed by a run of the character's value,
// 32..126, then a run of black and a closing run of white; runs of any
// length, so the label reads the same at any scale), or the simulator's
// byte label ("QXCL", a length byte and the text, one byte a pixel). Every
// row (column) that shows a label adds its text once; the image of a code is
// the label's bounding box.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <list>
#include <mutex>
#include <string>
#include <vector>

namespace {
struct SQxLvImageData {
    uint8_t* pData;
    uint32_t nSize, nOriginX, nOriginY, nWidth, nHeight, eImageType;
    uint8_t nBitsPerChannel, nChannels;
};
struct SQxCodeList {
    uint32_t nCount;
    const uint8_t* pEntries;
};
struct SQxAICreateParam {
    uint32_t nSize;
    uint32_t nVersion;
    void* pDevice;
    void* pObject;
    char szParams[64];
};
constexpr uint32_t kMono8 = 7;

// One run of equal values along a line.
struct Run {
    uint8_t value;
    uint32_t begin, end;
};

// A label written byte for byte: "QXCL", a length byte and the text.
std::string ReadByteLabel(const uint8_t* line, uint32_t n, uint32_t stride, uint32_t& first, uint32_t& last) {
    auto at = [&](uint64_t i) { return line[i * stride]; };
    for (uint32_t i = 0; i + 5 <= n; ++i) {
        if (at(i) != 'Q' || at(i + 1) != 'X' || at(i + 2) != 'C' || at(i + 3) != 'L') continue;
        const uint32_t len = at(i + 4);
        if (len == 0 || uint64_t(i) + 5 + len > n) continue;
        std::string text;
        for (uint32_t k = 0; k < len; ++k) text += char(at(uint64_t(i) + 5 + k));
        first = i;
        last = i + 5 + len;
        return text;
    }
    return {};
}

// The text of the first label on a line of n values (empty when none).
std::string ReadLine(const uint8_t* line, uint32_t n, uint32_t stride, uint32_t& first, uint32_t& last) {
    if (std::string text = ReadByteLabel(line, n, stride, first, last); !text.empty()) return text;
    std::vector<Run> runs;
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t v = line[uint64_t(i) * stride];
        if (runs.empty() || runs.back().value != v)
            runs.push_back({v, i, i + 1});
        else
            runs.back().end = i + 1;
    }
    for (size_t s = 0; s < runs.size(); ++s) {
        if (runs[s].value != 255) continue;
        std::string text;
        size_t k = s + 1;
        while (k + 1 < runs.size() && runs[k].value == 0 && runs[k + 1].value >= 32 && runs[k + 1].value <= 126) {
            text += char(runs[k + 1].value);
            k += 2;
        }
        if (!text.empty() && k + 1 < runs.size() && runs[k].value == 0 && runs[k + 1].value == 255) {
            first = runs[s].begin;
            last = runs[k + 1].end;
            return text;
        }
    }
    return {};
}

class Reader {
public:
    virtual void GetVersion(char* text) { std::strncpy(text, "codereader stand-in 1.0", 63); }
    virtual SQxCodeList ReadCodeList1(SQxLvImageData image) { return Read(image, false); }
    virtual SQxCodeList ReadCodeList2(SQxLvImageData image) { return Read(image, true); }
    virtual void Reserved3() {}
    virtual bool GetCodeImage(uint32_t index, int32_t* width, int32_t* height, uint8_t* pixels) {
        if (index >= m_codes.size() || !width || !height) return false;
        const Code& c = m_codes[index];
        *width = int32_t(c.pixels.empty() ? 0 : c.w);
        *height = int32_t(c.pixels.empty() ? 0 : c.h);
        if (pixels && !c.pixels.empty()) std::memcpy(pixels, c.pixels.data(), c.pixels.size());
        return !c.pixels.empty();
    }
    virtual void Reserved5() {}
    // Four configuration files; the stand-in keeps their sizes.
    virtual bool LoadConfig(const uint8_t*, int32_t s1, const uint8_t*, int32_t s2, const uint8_t*, int32_t s3,
                            const uint8_t*, int32_t s4) {
        m_config = {s1, s2, s3, s4};
        return s1 >= 0 && s2 >= 0 && s3 >= 0 && s4 >= 0;
    }

private:
    struct Code {
        std::string text;
        uint32_t x0 = UINT32_MAX, y0 = UINT32_MAX, x1 = 0, y1 = 0, w = 0, h = 0;
        std::vector<uint8_t> pixels;
    };
    SQxCodeList Read(const SQxLvImageData& im, bool columns) {
        m_codes.clear();
        m_entries.clear();
        const uint64_t need = uint64_t(im.nWidth) * im.nHeight;
        if (!im.pData || im.eImageType != kMono8 || im.nSize < need || !need) return {0, nullptr};
        const uint32_t lines = columns ? im.nWidth : im.nHeight, along = columns ? im.nHeight : im.nWidth;
        for (uint32_t l = 0; l < lines; ++l) {
            const uint8_t* p = columns ? im.pData + l : im.pData + uint64_t(l) * im.nWidth;
            uint32_t a = 0, b = 0;
            const std::string text = ReadLine(p, along, columns ? im.nWidth : 1, a, b);
            if (text.empty()) continue;
            auto it = std::find_if(m_codes.begin(), m_codes.end(), [&](const Code& c) { return c.text == text; });
            if (it == m_codes.end()) {
                it = m_codes.emplace(m_codes.end());
                it->text = text;
            }
            const uint32_t x0 = columns ? l : a, x1 = columns ? l + 1 : b, y0 = columns ? a : l,
                           y1 = columns ? b : l + 1;
            it->x0 = std::min(it->x0, x0), it->x1 = std::max(it->x1, x1);
            it->y0 = std::min(it->y0, y0), it->y1 = std::max(it->y1, y1);
        }
        for (Code& c : m_codes) {
            c.w = c.x1 - c.x0;
            c.h = c.y1 - c.y0;
            c.pixels.resize(uint64_t(c.w) * c.h);
            for (uint32_t y = 0; y < c.h; ++y)
                std::memcpy(c.pixels.data() + uint64_t(y) * c.w, im.pData + uint64_t(c.y0 + y) * im.nWidth + c.x0, c.w);
        }
        m_entries.assign(m_codes.size() * 16, 0);
        for (size_t i = 0; i < m_codes.size(); ++i) {
            const char* text = m_codes[i].text.c_str();
            std::memcpy(m_entries.data() + i * 16 + 8, &text, sizeof text);
        }
        return {uint32_t(m_codes.size()), m_entries.empty() ? nullptr : m_entries.data()};
    }
    std::vector<Code> m_codes;
    std::vector<uint8_t> m_entries;
    std::vector<int32_t> m_config;
};

// The readers made; they live as long as the package stays loaded.
std::mutex g_lock;
std::list<Reader> g_readers;
}  // namespace

extern "C" __attribute__((visibility("default"))) int QxCreateAIObject(SQxAICreateParam* p) {
    if (!p || p->nSize < sizeof(SQxAICreateParam)) return -1;
    std::lock_guard<std::mutex> lk(g_lock);
    p->pObject = &g_readers.emplace_back();
    return 0;
}
