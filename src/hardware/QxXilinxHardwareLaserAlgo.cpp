/*
 * Moves the settings of the laser algorithm between callers, the sensor's registers and a text
 * file of keyed lines. Single settings go through the command channel kept by _Init, so the object
 * works only after CreateInstance has run it. Automatic registers share one index space: the fixed
 * table rows come first, then the ones the sensor lists, and _IndexAddress turns an index into the
 * address of its value. The name forms look the index up in a list built once and then call the
 * index forms. LoadAlgoParam parses the whole file before it writes a register.
 */
#include "hardware/QxXilinxHardwareLaserAlgo.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "device/QxRegisterFamily.h"
#include "kernel/QxLogUtils.h"

namespace {

using namespace QxDevReg;

// The table rows; the file key of a row is "keXilinxReg_Algo_" + name.
constexpr const SQxRegDesc* s_AlgoRows = kLaserAlgoRows;
// The row count is also the border in the automatic index space: index 37 is the last table row
// and index 38 the first register listed by the sensor. A table of another length would shift
// every sensor index.
static_assert(std::size(kLaserAlgoRows) == CQxXilinxHardwareLaserAlgo::kiTableRows);
constexpr const char* kFileKeyPrefix = "keXilinxReg_Algo_";
// LoadAlgoParam treats this row specially, so the assertion below ties the index to the address of
// kPlaneFlag. Inserting or moving table rows then fails to build instead of copying the wrong
// value.
constexpr int32_t kRowPlaneFlag = 37;
static_assert(kLaserAlgoRows[kRowPlaneFlag].nAddress == kPlaneFlag.nAddress);

std::string FileKey(int32_t row) { return std::string(kFileKeyPrefix) + s_AlgoRows[row].szName; }

// Whole-text number parsers: a value is taken only when the text is a number.
bool ParseInt(const std::string& text, int32_t& out) {
    const char* s = text.c_str();
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an old error would
    // otherwise reject a good number.
    errno = 0;
    long long v = std::strtoll(s, &end, 10);
    // The check runs on the wider type before the cast: 2147483648 is refused here, where a plain
    // cast would turn it into a negative number. Text without digits leaves end at s and is
    // refused too.
    if (end == s || errno != 0 || v < INT32_MIN || v > INT32_MAX) return false;
    out = int32_t(v);
    return true;
}
// Reads count numbers in a row, each one starting where the last one stopped, so "1 2.5 3" fills
// three elements. When the text runs out early the result is false, but the elements before that
// point are already overwritten; use out only after true.
template <class T>
bool ParseReals(const std::string& text, T* out, int count) {
    const char* s = text.c_str();
    for (int i = 0; i < count; ++i) {
        char* end = nullptr;
        double v = std::strtod(s, &end);
        if (end == s) return false;
        out[i] = T(v);
        s = end;
    }
    return true;
}

// Reads the lines of a parameter file: at most 255 characters each; a longer
// line ends the reading. Each line "key : text" (or "key: text") goes into
// the map; a later line with the same key replaces the earlier one.
// Keys of the file's fixed lines besides the table rows.
constexpr const char* kFixedFileKeys[] = {
    "Tu", "Tv", "Tk", "IsUseCalibParam", "CalibParam", "IsUseSingleEye", "SingleEyeParam"};

// A sensor-listed register name is written as a key only when it reads back
// as the same single key: no control character (a line break would add key
// lines), no ':', no blank at either end, and none of the file's own keys.
bool IsPlainFileKey(const char* name) {
    const size_t n = std::strlen(name);
    // Blanks at either end would be lost on reading, because ReadKeyedLines trims them around the
    // colon, and the key would no longer match the name.
    if (n == 0 || name[0] == ' ' || name[n - 1] == ' ') return false;
    for (size_t i = 0; i < n; ++i) {
        // Without the unsigned type, bytes from 0x80 up could be negative and would count as
        // control characters.
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (c < 0x20 || c == 0x7F || c == ':') return false;
    }
    for (const char* k : kFixedFileKeys)
        if (std::strcmp(name, k) == 0) return false;
    // A sensor name with the table prefix could replace the line of a table row, since the later
    // of two equal keys wins.
    return std::strncmp(name, kFileKeyPrefix, std::strlen(kFileKeyPrefix)) != 0;
}

// Splits at the first colon, so the text may hold further colons. "Tu : 1.5" has its colon at
// offset 3; the key "Tu " is trimmed to "Tu" and the text becomes "1.5". Lines without a colon or
// with nothing before it are skipped.
std::map<std::string, std::string> ReadKeyedLines(FILE* f) {
    std::map<std::string, std::string> lines;
    char buf[256];
    while (std::fgets(buf, sizeof(buf), f)) {
        size_t n = std::strlen(buf);
        bool ended = n > 0 && buf[n - 1] == '\n';
        // fgets stores at most 255 characters, the line break included. A full buffer without a
        // line break means the line goes on, and its rest would be taken for a new line. Only the
        // last line of the file may lack the break.
        if (!ended && !std::feof(f)) break;
        while (n > 0 && (buf[n - 1] == '\n' || buf[n - 1] == '\r')) buf[--n] = 0;
        const char* colon = std::strchr(buf, ':');
        if (!colon || colon == buf) continue;
        std::string key(buf, size_t(colon - buf));
        while (!key.empty() && key.back() == ' ') key.pop_back();
        const char* text = colon + 1;
        while (*text == ' ') ++text;
        if (!key.empty()) lines[key] = text;
    }
    return lines;
}

}  // namespace

const char* CQxXilinxHardwareLaserAlgo::RowName(int32_t row) {
    return row >= 0 && row < kiTableRows ? s_AlgoRows[row].szName : nullptr;
}
uint32_t CQxXilinxHardwareLaserAlgo::RowAddress(int32_t row) {
    return row >= 0 && row < kiTableRows ? s_AlgoRows[row].nAddress : 0;
}

// The constructor is private, so callers outside the class get their object here. The allocation
// gives nullptr on failure instead of throwing, and the lambda hands the pointers to _Init.
bool CQxXilinxHardwareLaserAlgo::CreateInstance(IQxDeviceCmdChannel* ch, IQxLumotrixDevice* device, uint32_t capability,
                                                IQxHardwareLaserAlgo** out) {
    return QxHandOut(new (std::nothrow) CQxXilinxHardwareLaserAlgo(), out,
                     [&](CQxXilinxHardwareLaserAlgo* t) { return t->_Init(device, ch, capability); });
}

// Keeps plain pointers and takes no reference, so the channel and the device must outlive this
// object. The other methods use both without a null check and rely on the refusal here.
bool CQxXilinxHardwareLaserAlgo::_Init(IQxLumotrixDevice* device, IQxDeviceCmdChannel* ch, uint32_t capability) {
    if (!ch || !device) return false;
    m_pCmdExecuter = ch;
    m_pDevice = device;
    m_nCapability = capability;
    return true;
}

// ---------------------------------------------------------------- single registers

int CQxXilinxHardwareLaserAlgo::_SetBit(uint32_t bit, uint8_t on) {
    uint32_t v = 0;
    if (int rc = QxReg::GetInto(*m_pCmdExecuter, kSupportSS, v)) return rc;
    v = on ? (v | bit) : (v & ~bit);
    return QxReg::SetValue(*m_pCmdExecuter, kSupportSS, v);
}
int CQxXilinxHardwareLaserAlgo::EnableSupportSS(uint8_t on) { return _SetBit(0x1, on); }
int CQxXilinxHardwareLaserAlgo::EnableSupportSingleReflect(uint8_t on) { return _SetBit(0x2, on); }
uint32_t CQxXilinxHardwareLaserAlgo::IsEnableSupportSS(int* err) {
    return QxReg::GetValue<uint32_t>(*m_pCmdExecuter, kSupportSS, err) & 0x1;
}
uint32_t CQxXilinxHardwareLaserAlgo::IsEnableSupportSingleReflect(int* err) {
    return (QxReg::GetValue<uint32_t>(*m_pCmdExecuter, kSupportSS, err) >> 1) & 0x1;
}

// Makes a plain setter and getter for one 32-bit register. The first argument forms the method
// name and the second the constant, and they may differ: MaxLineWidth uses kPkInfoMaxLineWidth.
// Values pass through unchecked; a setting that needs a check, such as the smoothing gain, is
// written out by hand below.
#define QX_ALGO_REG(name, reg)                                          \
    int CQxXilinxHardwareLaserAlgo::Set##name(uint32_t value) {         \
        return QxReg::SetValue(*m_pCmdExecuter, k##reg, value);         \
    }                                                                   \
    uint32_t CQxXilinxHardwareLaserAlgo::Get##name(int* err) {          \
        return QxReg::GetValue<uint32_t>(*m_pCmdExecuter, k##reg, err); \
    }
QX_ALGO_REG(LineDispatchWinSize, LineDispatchWinSize)
QX_ALGO_REG(LineDispatchWinMinThres, LineDispatchWinMinThres)
QX_ALGO_REG(LinePDMinGap, LinePDMinGap)
QX_ALGO_REG(LinePDRecordEdgePkgFlagIn, LinePDRecordEdgePkgFlagIn)
QX_ALGO_REG(PkInfoPnsrMinCheckLen, PkInfoPnsrMinCheckLen)
QX_ALGO_REG(PkInfoPixelBoundary, PkInfoPixelBoundary)
QX_ALGO_REG(MaxLineWidth, PkInfoMaxLineWidth)
QX_ALGO_REG(PkInfoPkWpkSameRng, PkInfoPkWpkSameRng)
QX_ALGO_REG(PkInfoMax3DWidth, PkInfoMax3DWidth)
QX_ALGO_REG(PkInfoStaureateValTh, PkInfoStaureateValTh)
QX_ALGO_REG(PkInfoGaussLineWidth, PkInfoGaussLineWidth)
QX_ALGO_REG(PkInfoGaussMaxDeviation, PkInfoGaussMaxDeviation)
QX_ALGO_REG(RgnMacroRemoveWeakEnd, RgnMacroRemoveWeakEnd)
QX_ALGO_REG(RgnMacroWeakEndChkLen, RgnMacroWeakEndChkLen)
QX_ALGO_REG(RgnMacroMinEnergyK, RgnMacroMinEnergyK)
QX_ALGO_REG(RgnMacroValidRgnMinLen, RgnMacroValidRgnMinLen)
QX_ALGO_REG(CalibPtSnrTh, CalibPtSnrTh)
QX_ALGO_REG(CalibBetterPtValTh, CalibBetterPtValTh)
QX_ALGO_REG(CalibBetterPtRunLenTh, CalibBetterPtRunLenTh)
QX_ALGO_REG(CalibBetterRgnPtNumTh, CalibBetterRgnPtNumTh)
QX_ALGO_REG(CalibBetterRgnPtNumRatio, CalibBetterRgnPtNumRatio)
QX_ALGO_REG(CalibBetterIterateWinTh, CalibBetterIterateWinTh)
QX_ALGO_REG(CalibParallaxOffset, CalibParallaxOffset)
QX_ALGO_REG(DistVarth, LrPtGenDistVrTh)
QX_ALGO_REG(LrPtGenWeakEnhangceFlag, LrPtGenWeakEnhangceFlag)
QX_ALGO_REG(LrPtGenStrongSSFlag, LrPtGenStrongSSFlag)
QX_ALGO_REG(LrPtGenValidSSLenTh, LrPtGenValidSSLenTh)
QX_ALGO_REG(LrPtGenSupportMultiMatch, LrPtGenSupportMultiMatch)
QX_ALGO_REG(LrPtGenNoisyLenTh, LrPtGenNoisyLenTh)
QX_ALGO_REG(LrPtGenSsMaxParallaxDeviTh, LrPtGenSsMaxParallaxDeviTh)
QX_ALGO_REG(LrPtGenLargeDepthOfField, LrPtGenLargeDepthOfField)
QX_ALGO_REG(LrPtGenMultiChkRunLenTh, LrPtGenMultiChkRunLenTh)
QX_ALGO_REG(SmoothingWinSize, SmoothingWinSize)
QX_ALGO_REG(DegenerationTh, DegenerationTh)
QX_ALGO_REG(DeGenerationNoiseTh, DeGenerationNoiseTh)
QX_ALGO_REG(PlaneFlag, PlaneFlag)
QX_ALGO_REG(Compute3DSmoothing, Compute3DSmoothing)
QX_ALGO_REG(DynamicCalibParamMode, DynamicCalibMode)
QX_ALGO_REG(StaticCalibParamMode, StaticCalibMode)
#undef QX_ALGO_REG

int CQxXilinxHardwareLaserAlgo::SetSmoothingDigiGain(uint32_t value) {
    uint32_t window = 0;
    // The check uses the window size the sensor holds now, so a caller who changes both has to set
    // the window first. If the size cannot be read, the gain is not written.
    if (int rc = QxReg::GetInto(*m_pCmdExecuter, kSmoothingWinSize, window)) return rc;
    // With a window of 1 only the gains 0 and 1 pass; a gain of 2 is refused and the register
    // keeps its value. Other window sizes put no limit on the gain here.
    if (window == 1 && value > 1) {
        QxLogUtils::PrintLog(1, "Invalid Param, LL Value Is %d", int(window));
        return keErrorCode_OutOfRange;
    }
    return QxReg::SetValue(*m_pCmdExecuter, kSmoothingDigiGain, value);
}
uint32_t CQxXilinxHardwareLaserAlgo::GetSmoothingDigiGain(int* err) {
    return QxReg::GetValue<uint32_t>(*m_pCmdExecuter, kSmoothingDigiGain, err);
}

int CQxXilinxHardwareLaserAlgo::SetPresetProfile(EQxLaserObjectDetectPresetProfile profile) {
    // Keep counts as success without any register access. It has to be tested before the range
    // check, which lets only 0 to 3 through to the register.
    if (profile == keLaserObjectDetectPresetProfile_Keep) return 0;
    if (profile < 0 || profile > 3) return keErrorCode_InvalidParam;
    return QxReg::SetValue(*m_pCmdExecuter, kPresetProfile, uint32_t(profile));
}
int CQxXilinxHardwareLaserAlgo::GetPresetProfile(EQxLaserObjectDetectPresetProfile& profile) {
    return QxReg::GetInto(*m_pCmdExecuter, kPresetProfile, profile);
}

int CQxXilinxHardwareLaserAlgo::SetCustomPlaneFlag(int32_t flag) {
    return QxReg::SetValue(*m_pCmdExecuter, kCustomPlaneFlag, flag);
}
int32_t CQxXilinxHardwareLaserAlgo::GetCustomPlaneFlag(int* err) {
    return QxReg::GetValue<int32_t>(*m_pCmdExecuter, kCustomPlaneFlag, err);
}
int CQxXilinxHardwareLaserAlgo::SetAutoPlaneFlag(uint8_t flag) {
    return QxReg::SetFlag(*m_pCmdExecuter, kAutoPlaneFlag, flag);
}
uint32_t CQxXilinxHardwareLaserAlgo::GetAutoPlaneFlag(int* err) {
    return QxReg::GetValue<uint32_t>(*m_pCmdExecuter, kAutoPlaneFlag, err);
}
int CQxXilinxHardwareLaserAlgo::UseStaticCalibParam(uint8_t on) {
    return QxReg::SetFlag(*m_pCmdExecuter, kUseStaticCalib, on);
}
uint32_t CQxXilinxHardwareLaserAlgo::IsUseStaticCalibParam(int* err) {
    return QxReg::GetValue<uint32_t>(*m_pCmdExecuter, kUseStaticCalib, err);
}
int CQxXilinxHardwareLaserAlgo::UseDynamicCalibParam(uint8_t on) {
    return QxReg::SetFlag(*m_pCmdExecuter, kUseDynamicCalib, on);
}
uint32_t CQxXilinxHardwareLaserAlgo::IsUseDynamicCalibParam(int* err) {
    return QxReg::GetValue<uint32_t>(*m_pCmdExecuter, kUseDynamicCalib, err);
}
int CQxXilinxHardwareLaserAlgo::EnableCompute3DSingleEye(uint8_t on) {
    return QxReg::SetFlag(*m_pCmdExecuter, kSingleEye, on);
}
uint32_t CQxXilinxHardwareLaserAlgo::IsEnableCompute3DSingleEye(int* err) {
    return QxReg::GetValue<uint32_t>(*m_pCmdExecuter, kSingleEye, err);
}
// The pointer carries no length: it must point to five doubles, the size SaveAlgoParam uses with
// the matching getter.
int CQxXilinxHardwareLaserAlgo::SetRefPlaneCalibParam(const double* params) {
    if (!params) return keErrorCode_NullParam;
    return QxReg::SetBytes(*m_pCmdExecuter, kRefPlaneParam, params);
}
int CQxXilinxHardwareLaserAlgo::GetRefPlaneCalibParam(double* params) {
    if (!params) return keErrorCode_NullParam;
    return QxReg::GetBytes(*m_pCmdExecuter, kRefPlaneParam, params);
}
// Expects four floats, as SaveAlgoParam and LoadAlgoParam pass them.
int CQxXilinxHardwareLaserAlgo::SetCompute3DSEParam(const float* params) {
    if (!params) return keErrorCode_NullParam;
    return QxReg::SetBytes(*m_pCmdExecuter, kSingleEyeParam, params);
}
int CQxXilinxHardwareLaserAlgo::GetCompute3DSEParam(float* params) {
    if (!params) return keErrorCode_NullParam;
    return QxReg::GetBytes(*m_pCmdExecuter, kSingleEyeParam, params);
}

// ---------------------------------------------------------------- automatic registers

bool CQxXilinxHardwareLaserAlgo::_SensorRegCount(uint32_t& n) {
    if (QxReg::GetInto(*m_pCmdExecuter, kSensorRegCount, n) != 0) return false;
    if (n > kiMaxSensorRegs) {
        QxLogUtils::PrintLog(2, "Sensor Register Count %u Capped", n);
        n = kiMaxSensorRegs;
    }
    return true;
}

bool CQxXilinxHardwareLaserAlgo::_IndexAddress(int32_t index, uint32_t& address) const {
    if (index < 0) return false;
    if (index < kiTableRows) {
        address = s_AlgoRows[index].nAddress;
        return true;
    }
    // Values lie four bytes apart, so index 40 is at the base address plus 8. The sum is made in
    // 64 bits because a large index would wrap around in 32 bits and hit an unrelated register.
    uint64_t a = kSensorRegValues.nAddress + 4 * uint64_t(index - kiTableRows);
    // 0xFFFFFFFC is the last address at which four bytes still fit below the 32-bit end.
    if (a > 0xFFFFFFFCull) return false;
    address = uint32_t(a);
    return true;
}

int32_t CQxXilinxHardwareLaserAlgo::GetAutoRegCount(int* err) {
    uint32_t n = 0;
    if (!_SensorRegCount(n)) n = 0;  // a sensor that does not answer lists nothing
    // A sensor that does not answer is no error for the caller: the table rows still exist, so the
    // count is then 38 and err is 0.
    if (err) *err = 0;
    return kiTableRows + int32_t(n);
}

// The buffer must hold kiNameSize characters, since that size is given to CopyText whatever the
// caller passed. Table names need no sensor access; the sensor's own are asked for with an index
// that starts at 0 again, so index 38 asks for entry 0.
int CQxXilinxHardwareLaserAlgo::GetAutoRegName(int32_t index, char* name) {
    if (!name) return keErrorCode_NullParam;
    if (index < 0) return keErrorCode_InvalidParam;
    if (index < kiTableRows) {
        QxReg::CopyText(name, kiNameSize, reinterpret_cast<const uint8_t*>(s_AlgoRows[index].szName),
                        uint32_t(std::strlen(s_AlgoRows[index].szName)));
        return 0;
    }
    return QxReg::ReadIndexed(*m_pCmdExecuter, kSensorRegName.nAddress, uint32_t(index - kiTableRows),
                              [&](const uint8_t* d, uint32_t n) {
                                  // An empty reply counts as an error, so callers do not take an
                                  // empty name for a real one.
                                  if (n == 0) return int(keErrorCode_ResponseLengthMismatch);
                                  QxReg::CopyText(name, kiNameSize, d, n);
                                  return 0;
                              });
}

uint32_t CQxXilinxHardwareLaserAlgo::GetAutoRegType(int32_t index, int* err) {
    if (index < 0) {
        if (err) *err = keErrorCode_InvalidParam;
        return 0;
    }
    if (index < kiTableRows) {
        if (err) *err = 0;
        // Table rows are all reported as type 1, which the file code below treats as int32; type 2
        // is a float there.
        return 1;
    }
    uint32_t type = 0;
    int rc = QxReg::ReadIndexed(*m_pCmdExecuter, kSensorRegType.nAddress, uint32_t(index - kiTableRows),
                                [&](const uint8_t* d, uint32_t n) {
                                    // The copy below takes four bytes, so a shorter reply has to
                                    // be refused first. Longer replies are accepted and their rest
                                    // is ignored.
                                    if (n < 4) return int(keErrorCode_ResponseLengthMismatch);
                                    std::memcpy(&type, d, 4);
                                    return 0;
                                });
    if (err) *err = rc;
    return rc == 0 ? type : 0;
}

int CQxXilinxHardwareLaserAlgo::GetAutoRegVal(int32_t index, unsigned char* value) {
    if (!value) return keErrorCode_NullParam;
    uint32_t address = 0;
    if (!_IndexAddress(index, address)) return keErrorCode_InvalidParam;
    return QxReg::GetBytes(*m_pCmdExecuter, R4(address), value);
}

int CQxXilinxHardwareLaserAlgo::SetAutoRegVal(int32_t index, const unsigned char* value, uint32_t length) {
    // A null value passes only together with length 0; the length itself goes to the channel as
    // given.
    if (length && !value) return keErrorCode_NullParam;
    uint32_t address = 0;
    if (!_IndexAddress(index, address)) return keErrorCode_InvalidParam;
    return m_pCmdExecuter->SetRegister(address, value, length);
}

// The first call reads all names, one after another, and concurrent callers wait for it. Later
// calls return a copy of the same list, so registers the sensor lists afterwards do not appear. An
// index into the list equals the automatic index, which is why an unreadable name still gets an
// entry.
std::vector<CQxXilinxHardwareLaserAlgo::AutoRegInfo> CQxXilinxHardwareLaserAlgo::RegisterList() {
    std::call_once(m_ListOnce, [this] {
        const int32_t n = GetAutoRegCount(nullptr);
        // If building throws, call_once lets the next caller try again, and the entries of the
        // broken attempt must not stay.
        m_RegList.clear();
        m_RegList.reserve(size_t(n));
        for (int32_t i = 0; i < n; ++i) {
            AutoRegInfo e{i, {}};
            // A name that cannot be read repeats the one before it.
            if (GetAutoRegName(i, e.szName) != 0 && !m_RegList.empty())
                std::memcpy(e.szName, m_RegList.back().szName, kiNameSize);
            m_RegList.push_back(e);
        }
    });
    return m_RegList;
}

int CQxXilinxHardwareLaserAlgo::_FindByName(const char* name, int32_t& index) {
    if (!name) return keErrorCode_NullParam;
    // Called for its effect of building m_RegList; the returned copy is dropped. After that
    // nothing changes the member, so the loop reads it without a lock.
    RegisterList();  // the list is fixed once built
    for (const AutoRegInfo& e : m_RegList)
        if (std::strncmp(e.szName, name, kiNameSize) == 0) {
            index = e.nIndex;
            return 0;
        }
    return keErrorCode_UnknownRegName;
}

int CQxXilinxHardwareLaserAlgo::GetAutoRegVal(const char* name, unsigned char* value) {
    int32_t index = 0;
    if (int rc = _FindByName(name, index)) return rc;
    return GetAutoRegVal(index, value);
}

int CQxXilinxHardwareLaserAlgo::SetAutoRegVal(const char* name, const unsigned char* value, uint32_t length) {
    int32_t index = 0;
    if (int rc = _FindByName(name, index)) return rc;
    return SetAutoRegVal(index, value, length);
}

// ---------------------------------------------------------------- parameter file

int32_t CQxXilinxHardwareLaserAlgo::_CalibParamState() {
    {
        CQxRef<IQxDeviceDebugInterface> debug;
        if (m_pDevice->QueryDebugInterface(debug.put()) && debug) {
            int err = 0;
            int32_t v = debug->GetCurrentCalibParam(&err);
            if (err == 0) return v;
        }
    }
    bool swingOn = false;
    {
        CQxRef<IQxSwingMotorDevice> swing;
        swingOn = m_pDevice->QuerySwingDevice(swing.put()) && swing && swing->IsEnable();
    }
    if (swingOn) {
        // Only the low byte decides, so 0x100 counts as off. With the swing device on, the dynamic
        // switch is not looked at, even when the static parameters are unsupported or off.
        if (IsSupportStaticCalibParam() && (IsUseStaticCalibParam(nullptr) & 0xFF))
            return QxReg::GetValue<int32_t>(*m_pCmdExecuter, kStaticCalibMode, nullptr);
        return 0;
    }
    if (!(IsUseDynamicCalibParam(nullptr) & 0xFF)) return 0;
    int32_t mode = 1;
    QxReg::GetInto(*m_pCmdExecuter, kDynamicCalibMode, mode);
    return mode;
}

void CQxXilinxHardwareLaserAlgo::SaveAlgoParam(const char* path) {
    if (!path) return;
    // Opening for writing empties an existing file at once, before the first register is read.
    FILE* f = std::fopen(path, "w");
    if (!f) {
        QxLogUtils::PrintLog(1, "Open Algo Param File Failed");
        return;
    }
    for (int32_t row = 0; row < kiTableRows; ++row) {
        int32_t v = 0;
        // A row that cannot be read gets no line, so a later load leaves that register alone.
        if (QxReg::GetInto(*m_pCmdExecuter, s_AlgoRows[row], v) == 0)
            std::fprintf(f, "%s : %d\n", FileKey(row).c_str(), v);
    }
    float t[3];
    if (QxReg::GetBytes(*m_pCmdExecuter, kProjection, t) == 0)
        std::fprintf(f, "Tu : %f\nTv : %f\nTk : %f\n", double(t[0]), double(t[1]), double(t[2]));

    double plane[5] = {};
    // These lines are written whatever happens, so a failed read has to give plain zeros and not
    // whatever it left in the array. The same holds for the four floats below.
    if (GetRefPlaneCalibParam(plane) != 0) std::memset(plane, 0, sizeof(plane));
    float se[4] = {};
    if (GetCompute3DSEParam(se) != 0) std::memset(se, 0, sizeof(se));
    char calib[256];
    std::snprintf(calib, sizeof(calib),
                  "IsUseCalibParam: %d\nCalibParam: %lf %lf %lf %lf %lf\nIsUseSingleEye: %d\n"
                  "SingleEyeParam: %f %f %f %f\n",
                  _CalibParamState(), plane[0], plane[1], plane[2], plane[3], plane[4],
                  int(IsEnableCompute3DSingleEye(nullptr) & 0xFF), double(se[0]), double(se[1]), double(se[2]),
                  double(se[3]));
    std::fputs(calib, f);

    uint32_t n = 0;
    if (_SensorRegCount(n)) {
        for (uint32_t j = 0; j < n; ++j) {
            const int32_t index = kiTableRows + int32_t(j);
            char name[kiNameSize];
            // One unreadable name skips only that register; the loop goes on with the next.
            if (GetAutoRegName(index, name) != 0) continue;
            if (!IsPlainFileKey(name)) {
                QxLogUtils::PrintLog(2, "Sensor Register %u Name Is No Plain Key, Not Saved", j);
                continue;
            }
            // The name goes out before the value is read. If the read fails or the type is neither
            // 1 nor 2, the text stays empty, and on loading neither parser finds a number in it,
            // so the register is not written.
            std::fprintf(f, "%s : ", name);
            int err = 0;
            uint32_t type = GetAutoRegType(index, &err);
            unsigned char raw[4];
            if (err == 0 && GetAutoRegVal(index, raw) == 0) {
                if (type == 1) {
                    int32_t v;
                    std::memcpy(&v, raw, 4);
                    std::fprintf(f, "%d", v);
                } else if (type == 2) {
                    float v;
                    std::memcpy(&v, raw, 4);
                    // %g keeps six significant digits, so 0.123456789 is saved as 0.123457 and
                    // loads as that rounded value.
                    std::fprintf(f, "%g", double(v));
                }
            }
            std::fputc('\n', f);
        }
    }
    std::fflush(f);
    std::fclose(f);
}

void CQxXilinxHardwareLaserAlgo::LoadAlgoParam(const char* path) {
    if (!path) return;
    FILE* f = std::fopen(path, "r");
    if (!f) return;
    // The file is read completely and closed before the first register is written, so no return
    // further down has to close it.
    const std::map<std::string, std::string> lines = ReadKeyedLines(f);
    std::fclose(f);
    auto find = [&](const std::string& key) -> const std::string* {
        auto it = lines.find(key);
        return it == lines.end() ? nullptr : &it->second;
    };

    for (int32_t row = 0; row < kiTableRows; ++row) {
        const std::string* text = find(FileKey(row));
        int32_t v = 0;
        // A missing line or one without a valid number leaves the register as it is. Results of
        // the writes are not looked at, so a refused register does not stop the ones after it.
        if (!text || !ParseInt(*text, v)) continue;
        QxReg::SetValue(*m_pCmdExecuter, s_AlgoRows[row], v);
        // The plane flag is held in a second register too, and both get the same value from the
        // file.
        if (row == kRowPlaneFlag) QxReg::SetValue(*m_pCmdExecuter, kPlaneFlagCopy, v);
    }
    float t[3] = {};
    const std::string* tu = find("Tu");
    const std::string* tv = find("Tv");
    const std::string* tk = find("Tk");
    // All three numbers must parse, because they are written as one block; a single missing line
    // leaves the whole block unchanged.
    if (tu && tv && tk && ParseReals(*tu, &t[0], 1) && ParseReals(*tv, &t[1], 1) && ParseReals(*tk, &t[2], 1))
        QxReg::SetBytes(*m_pCmdExecuter, kProjection, t);

    // {int32 state; 4 zero bytes; five doubles}
    const std::string* state = find("IsUseCalibParam");
    const std::string* params = find("CalibParam");
    int32_t s = 0;
    double plane[5] = {};
    // State and plane go to the sensor in one record, so both lines are needed and CalibParam must
    // hold all five numbers.
    if (state && params && ParseInt(*state, s) && ParseReals(*params, plane, 5)) {
        // 48 bytes are 4 for the state, 4 of padding and 5 times 8 for the doubles. Clearing the
        // array makes the padding zero, and the doubles start at offset 8.
        uint8_t record[48] = {};
        std::memcpy(record, &s, 4);
        std::memcpy(record + 8, plane, sizeof(plane));
        QxReg::SetBytes(*m_pCmdExecuter, kCalibRecord, record);
    }
    int32_t single = 0;
    if (const std::string* text = find("IsUseSingleEye"); text && ParseInt(*text, single))
        EnableCompute3DSingleEye(uint8_t(single));
    float se[4] = {};
    if (const std::string* text = find("SingleEyeParam"); text && ParseReals(*text, se, 4)) SetCompute3DSEParam(se);

    uint32_t n = 0;
    if (!_SensorRegCount(n)) return;
    for (uint32_t j = 0; j < n; ++j) {
        const int32_t index = kiTableRows + int32_t(j);
        char name[kiNameSize];
        // The same key test as in saving, so a sensor name equal to a fixed key such as "Tu"
        // cannot pick up that line's text.
        if (GetAutoRegName(index, name) != 0 || !IsPlainFileKey(name)) continue;
        const std::string* text = find(name);
        if (!text) continue;
        int err = 0;
        // The file does not record types, so the sensor is asked again: the text "3" becomes the
        // integer 3 for type 1 and the bits of 3.0 for type 2. Without a known type nothing is
        // written.
        uint32_t type = GetAutoRegType(index, &err);
        if (err != 0) continue;
        unsigned char raw[4];
        if (type == 1) {
            int32_t v = 0;
            if (!ParseInt(*text, v)) continue;
            std::memcpy(raw, &v, 4);
        } else if (type == 2) {
            float v = 0;
            if (!ParseReals(*text, &v, 1)) continue;
            std::memcpy(raw, &v, 4);
        } else {
            continue;
        }
        SetAutoRegVal(index, raw, 4);
    }
}
