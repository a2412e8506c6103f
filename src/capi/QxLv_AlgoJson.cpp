// The registers of the sensor's laser-line algorithm read and written as one
// JSON object text keyed by register name. The text comes from the caller:
// it is parsed with JsonCpp, and every member is checked (and every register
// it names looked up, with its type) before the first write, so that a text
// with one bad value writes nothing.
#include <json/json.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "capi/QxLvCallFrame.h"

using namespace QxLvFrame;

namespace {
using A = IQxHardwareLaserAlgo;
using Algo = Sub<IQxLumoDevice, A, &IQxLumoDevice::QueryHardwareLaserAlgo>;

constexpr size_t kNameSize = QXLV_AUTO_REG_NAME_SIZE;

// Keys of dedicated settings instead of register names.
enum class EAlias { None, SupportSS, DistVar, MultiMatch };
EAlias AliasOf(const std::string& key) {
    if (key == "SupportSSPT") return EAlias::SupportSS;
    if (key == "DistVarTh") return EAlias::DistVar;
    if (key == "MultiMatch") return EAlias::MultiMatch;
    return EAlias::None;
}

// Name -> index of every register the interface lists; a later index
// replaces an earlier one of the same name. Each name is read into a
// cleared, terminated buffer; a name that cannot be read is left out.
std::map<std::string, int32_t> NameMap(A* a) {
    std::map<std::string, int32_t> names;
    int err = 0;
    const int32_t count = a->GetAutoRegCount(&err);
    if (err != 0) return names;
    for (int32_t i = 0; i < count; ++i) {
        char text[kNameSize + 1] = {};
        if (a->GetAutoRegName(i, text) != 0 || text[0] == 0) continue;
        names[text] = i;
    }
    return names;
}

// The caller's text as a JSON object; false (with a log line) when it is
// none.
bool ParseObject(const char* fn, const char* text, Json::Value& root) {
    if (!text) return false;
    std::string errors;
    bool ok = false;
    try {
        Json::CharReaderBuilder builder;
        builder["collectComments"] = true;
        builder["failIfExtra"] = true;
        std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        ok = reader->parse(text, text + std::strlen(text), &root, &errors);
    } catch (const std::exception& e) {
        errors = e.what();
    }
    if (ok && root.isObject()) return true;
    std::replace(errors.begin(), errors.end(), '\n', ' ');
    QxLogUtils::PrintLog(1, "%s: Parse Json Failed, %.200s", fn, ok ? "not an object" : errors.c_str());
    return false;
}

// Sorted member names of an object.
std::vector<std::string> Members(const Json::Value& root) {
    std::vector<std::string> keys = root.getMemberNames();
    std::sort(keys.begin(), keys.end());
    return keys;
}

// A member's value as the register contents it may become: the integer
// (truncated toward zero) and the float (rounded), each only when it fits.
struct SQxNumber {
    bool isNumber = false;
    bool hasInt = false, hasFloat = false;
    int32_t i = 0;
    float f = 0;
};
SQxNumber NumberOf(const Json::Value& v) {
    SQxNumber n;
    if (v.isInt()) {
        n.isNumber = n.hasInt = n.hasFloat = true;
        n.i = v.asInt();
        n.f = float(n.i);
        return n;
    }
    if (!v.isDouble()) return n;  // text, boolean, array, object, null
    n.isNumber = true;
    const double d = v.asDouble();
    if (!(std::isinf(d) || std::fabs(d) <= double(FLT_MAX))) return n;
    n.hasFloat = true;
    n.f = float(d);
    const double t = std::trunc(double(n.f));
    if (t >= double(INT32_MIN) && t <= double(INT32_MAX)) {
        n.hasInt = true;
        n.i = int32_t(t);
    }
    return n;
}

// One write of the set: a dedicated setting, or 4 bytes to a register.
struct SQxWrite {
    EAlias alias;
    int32_t index;
    int32_t i;
    unsigned char bytes[4];
};

// The writes of a parsed text, in member order; keErrorCode_InvalidParam
// for a member that is no value of what it names.
int PlanWrites(const char* fn, A* a, const Json::Value& root, std::vector<SQxWrite>& writes) {
    const std::map<std::string, int32_t> names = NameMap(a);
    for (const std::string& key : Members(root)) {
        const SQxNumber n = NumberOf(root[key]);
        bool fits = n.isNumber;
        SQxWrite w{AliasOf(key), 0, n.i, {0, 0, 0, 0}};
        if (fits && w.alias != EAlias::None) {
            fits = n.hasInt;
        } else if (fits) {
            auto it = names.find(key);
            if (it == names.end()) continue;  // no such register: skipped
            w.index = it->second;
            int err = 0;
            const uint32_t type = a->GetAutoRegType(w.index, &err);
            if (err != 0) return err;
            if (type == 1) {
                fits = n.hasInt;
                std::memcpy(w.bytes, &n.i, 4);
            } else if (type == 2) {
                fits = n.hasFloat;
                std::memcpy(w.bytes, &n.f, 4);
            }
        }
        if (!fits) {
            QxLogUtils::PrintLog(1, "%s: Value Of %.64s Is No Register Value, Nothing Written", fn, key.c_str());
            return keErrorCode_InvalidParam;
        }
        writes.push_back(w);
    }
    return 0;
}

int Apply(A* a, const SQxWrite& w) {
    switch (w.alias) {
        case EAlias::SupportSS:
            return a->EnableSupportSS(uint8_t(w.i));
        case EAlias::DistVar:
            return a->SetDistVarth(uint32_t(w.i));
        case EAlias::MultiMatch:
            return a->SetLrPtGenSupportMultiMatch(uint32_t(w.i));
        case EAlias::None:
            break;
    }
    return a->SetAutoRegVal(w.index, w.bytes, 4);
}

// The current value of a key, or null when the key is left out.
Json::Value ReadKey(A* a, const std::map<std::string, int32_t>& names, const std::string& key) {
    int err = 0;
    switch (AliasOf(key)) {
        case EAlias::SupportSS:
            return Json::Int(int32_t(a->IsEnableSupportSS(&err)));
        case EAlias::DistVar:
            return Json::Int(int32_t(a->GetDistVarth(&err)));
        case EAlias::MultiMatch:
            return Json::Int(int32_t(a->GetLrPtGenSupportMultiMatch(&err)));
        case EAlias::None:
            break;
    }
    auto it = names.find(key);
    if (it == names.end()) return Json::Value();
    unsigned char bytes[4] = {};
    a->GetAutoRegVal(it->second, bytes);
    const uint32_t type = a->GetAutoRegType(it->second, &err);
    if (type == 1) {
        int32_t v;
        std::memcpy(&v, bytes, 4);
        return Json::Int(v);
    }
    if (type == 2) {
        float v;
        std::memcpy(&v, bytes, 4);
        return double(v);
    }
    return Json::Value();
}

std::string StyledText(const Json::Value& v) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    Json::StyledWriter writer;
    return writer.write(v);
#pragma GCC diagnostic pop
}
}  // namespace

QXLV_API int QxLv_SetAlgoParam(QxLvDeviceHandle handle, const char* json) {
    const char* fn = __func__;
    Json::Value root;
    const bool parsed = ParseObject(fn, json, root);
    return Call<Algo>(
        {fn}, handle, {{!parsed, keErrorCode_InvalidParam}},
        [&](A* a) {
            std::vector<SQxWrite> writes;
            if (int rc = PlanWrites(fn, a, root, writes)) return rc;
            for (const SQxWrite& w : writes)
                if (int rc = Apply(a, w)) return rc;
            return 0;
        },
        json);
}

QXLV_API int QxLv_GetAlgoParam(QxLvDeviceHandle handle, const char* request, char* output, unsigned* length) {
    Json::Value root;
    const bool parsed = ParseObject(__func__, request, root);
    return Call<Algo>(
        {__func__}, handle,
        {{!length, keErrorCode_NullParam},
         {length && *length > 0 && !output, keErrorCode_NullParam},
         {!parsed, keErrorCode_InvalidParam}},
        [&](A* a) {
            const std::map<std::string, int32_t> names = NameMap(a);
            Json::Value out(Json::objectValue);
            for (const std::string& key : Members(root)) {
                Json::Value v = ReadKey(a, names, key);
                if (!v.isNull()) out[key] = v;
            }
            const std::string text = StyledText(out);
            const uint64_t need = uint64_t(text.size()) + 1;
            if (need > uint64_t(*length)) {
                *length = need > UINT32_MAX ? UINT32_MAX : unsigned(need);
                return int(keErrorCode_BufferTooSmall);
            }
            std::memcpy(output, text.c_str(), size_t(need));
            *length = unsigned(text.size());
            return 0;
        },
        request, output, length);
}
