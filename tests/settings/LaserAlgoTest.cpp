// Laser-algorithm registers: the parameter file saved from one simulated
// sensor and loaded into another, files that are cut short or reordered,
// automatic registers by index and by name.
#include <fstream>
#include <map>
#include <sstream>

#include "common/QxTestLog.h"
#include "hardware/QxXilinxHardwareLaserAlgo.h"
#include "settings/SettingsFixture.h"

namespace {

using namespace qxsettings;

// The 38 table registers, row by row, as the sensor describes them.
const uint32_t kRowAddress[38] = {0x600004, 0x600008, 0x60000C, 0x600010, 0x600014, 0x600018, 0x60001C, 0x600020,
                                  0x600024, 0x600028, 0x60002C, 0x600030, 0x600034, 0x600038, 0x60003C, 0x600040,
                                  0x600044, 0x600048, 0x60004C, 0x600050, 0x600054, 0x600058, 0x60005C, 0x600064,
                                  0x600068, 0x60006C, 0x600070, 0x600074, 0x600078, 0x60007C, 0x600080, 0x600084,
                                  0x60012C, 0x600130, 0x600060, 0x600134, 0x600138, 0x60013C};
// Registers the file carries besides the table rows.
const uint32_t kOtherRegisters[] = {0x4000AC, 0x60015C, 0x30012C, 0x300130, 0x800000, 0x800004, 0x800008, 0x600160};

// A file that cannot be opened comes back as an empty string, so a save that wrote nothing shows
// up as failed text searches in the tests.
std::string ReadFile(const std::string& path) {
    std::ifstream f(path);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}
// The temporary stream is closed at the end of the statement, so the whole text is on disk before
// a following LoadAlgoParam opens the file.
void WriteFile(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

// Packs the floats in memory order, four bytes each, so the result can be set as a register's
// content or compared with one byte for byte.
Bytes F32s(std::initializer_list<float> v) {
    Bytes b;
    for (float f : v) b = Cat(b, Raw(&f, 4));
    return b;
}
Bytes F64s(std::initializer_list<double> v) {
    Bytes b;
    for (double d : v) b = Cat(b, Raw(&d, 8));
    return b;
}

// Tests set register values directly in the simulator and mostly check them there too, so a save
// or load is judged by the sensor's bytes and not by the library's own readers.
class LaserAlgo : public SettingsTest {
protected:
    struct Sensor {
        std::unique_ptr<SimDevice> s;
        IQxHardwareLaserAlgo* algo = nullptr;
        // The destructor body runs before the members are destroyed, so the algorithm object is
        // released while its device still exists. Releasing it after s would be too late.
        ~Sensor() { QxSafeRelease(&algo); }
    };
    std::unique_ptr<Sensor> Open() {
        auto x = std::make_unique<Sensor>();
        x->s = Make();
        EXPECT_TRUE(x->s->dev->QueryHardwareLaserAlgo(&x->algo));
        return x;
    }
    // Values exactly representable in the file's text forms.
    void Fill(SimDevice& d) {
        // Gives every row its own value, with two of three negative so that the sign has to
        // survive the text form. Row 0 gets 1000, row 1 gets -983, row 2 gets -2966 and row 3 gets
        // 1051, so a value landing in the wrong row is noticed.
        for (int i = 0; i < 38; ++i) d.sim->SetRegisterU32(kRowAddress[i], uint32_t(1000 + 17 * i - (i % 3) * 2000));
        d.sim->SetRegister(0x4000AC, F32s({0.5f, -1.25f, 3.0f}));
        d.sim->SetRegister(0x300104, F64s({1.5, -2.25, 0.125, 4, 5.75}));
        d.sim->SetRegisterU32(0x300100, 1);  // dynamic calibration parameters in use ...
        d.sim->SetRegisterU32(0x600144, 4);  // ... with mode 4
        d.sim->SetRegisterU32(0x30012C, 1);
        d.sim->SetRegister(0x300130, F32s({0.25f, 0.5f, 0.75f, 1.0f}));
        // The second field is the type: 2 is stored as float bits and 1 as a signed integer, so
        // 0xFFFFFFF9 has to appear in the file as -7. The values lie one after the other from
        // 0x800000, four bytes apart.
        d.sim->SetAutoRegisters(
            {{"AutoGainK", 2, 0x40200000u /* 2.5f */}, {"AutoWinLen", 1, 9}, {"AutoNeg", 1, 0xFFFFFFF9u}});
    }
    // The debug query of the calibration state fails, so the dynamic state counts.
    void NoCalibQuery(SimDevice& d) {
        d.sim->SetCommandHandler(qxsim::cmd::Debug, [](const qxsim::TcpFrame&) { return qxsim::Reply{-80000, {}}; });
    }
    // Every listed register must exist in the simulator, because the result of GetRegister is
    // dereferenced unchecked. The three addresses from 0x800000 also need a list of at least three
    // automatic registers.
    std::map<uint32_t, Bytes> Snapshot(SimDevice& d) {
        std::map<uint32_t, Bytes> m;
        for (uint32_t a : kRowAddress) m[a] = *d.sim->GetRegister(a);
        for (uint32_t a : kOtherRegisters) m[a] = *d.sim->GetRegister(a);
        return m;
    }
    TempDir dir;
};

TEST_F(LaserAlgo, SavedFileLoadsByteExactIntoAnotherSensor) {
    auto a = Open(), b = Open();
    Fill(*a->s);
    NoCalibQuery(*a->s);
    // The second sensor lists the same names and types, since loading finds automatic registers by
    // name. Its values start at zero, so equality afterwards can only come from the load.
    b->s->sim->SetAutoRegisters({{"AutoGainK", 2, 0}, {"AutoWinLen", 1, 0}, {"AutoNeg", 1, 0}});
    const std::string path = dir.File("AlgoParamFile.txt");
    a->algo->SaveAlgoParam(path.c_str());
    const std::string text = ReadFile(path);
    // This is row 3 at 0x600010: 1000 + 17 * 3 = 1051, with nothing subtracted because 3 % 3 is 0.
    EXPECT_NE(text.find("keXilinxReg_Algo_LinePDMinGap : 1051\n"), std::string::npos);
    EXPECT_NE(text.find("Tu : 0.500000\nTv : -1.250000\nTk : 3.000000\n"), std::string::npos);
    EXPECT_NE(text.find("IsUseCalibParam: 4\nCalibParam: 1.500000 -2.250000 0.125000 4.000000 5.750000\n"
                        "IsUseSingleEye: 1\nSingleEyeParam: 0.250000 0.500000 0.750000 1.000000\n"),
              std::string::npos);
    EXPECT_NE(text.find("AutoGainK : 2.5\nAutoWinLen : 9\nAutoNeg : -7\n"), std::string::npos);

    b->algo->LoadAlgoParam(path.c_str());
    auto want = Snapshot(*a->s), got = Snapshot(*b->s);
    for (uint32_t r : kRowAddress) EXPECT_EQ(got[r], want[r]) << std::hex << r;
    EXPECT_EQ(got[0x4000AC], want[0x4000AC]);
    EXPECT_EQ(got[0x30012C], want[0x30012C]);
    EXPECT_EQ(got[0x300130], want[0x300130]);
    for (uint32_t r : {0x800000u, 0x800004u, 0x800008u}) EXPECT_EQ(got[r], want[r]) << std::hex << r;
    // The last table row holds 1000 + 17 * 37 - 2000 = -371, and both addresses must carry it
    // after the load.
    EXPECT_EQ(got[0x600160], want[0x60013C]);  // the plane flag goes to its copy too
    // {int32 state; 4 zero bytes; five doubles}
    EXPECT_EQ(got[0x60015C], Cat(LE32({4, 0}), F64s({1.5, -2.25, 0.125, 4, 5.75})));
    // Saving the second sensor gives the same file back.
    NoCalibQuery(*b->s);
    // The load put the calibration into 0x60015C, but a save takes it from these dynamic
    // registers. They have to be set by hand here, or the second file would not have the same
    // calibration lines.
    b->s->sim->SetRegister(0x300104, F64s({1.5, -2.25, 0.125, 4, 5.75}));
    b->s->sim->SetRegisterU32(0x300100, 1);
    b->s->sim->SetRegisterU32(0x600144, 4);
    const std::string again = dir.File("again.txt");
    b->algo->SaveAlgoParam(again.c_str());
    EXPECT_EQ(ReadFile(again), text);
}

// Register names come from the sensor: a name that would not read back as
// the same one key (a line break or ':' in it, blanks at its ends, or one of
// the file's own keys) is left out of the file with a log line, and is not
// looked up when loading; plain names round-trip as before.
TEST_F(LaserAlgo, SensorNamesThatAreNoPlainKeyAreNotSaved) {
    auto a = Open(), b = Open();
    Fill(*a->s);
    NoCalibQuery(*a->s);
    // The first five names each break the key rule in a different way and only the last is plain.
    // The values differ, so a leaked one could be told from the real setting.
    const std::vector<qxsim::AutoReg> listed = {{"Evil\nTu : 99", 1, 5},
                                                {"Gain:Tv", 1, 6},
                                                {"Tk", 1, 7},
                                                {" Padded", 1, 8},
                                                {"keXilinxReg_Algo_PlaneFlag", 1, 9},
                                                {"AutoWinLen", 1, 10}};
    a->s->sim->SetAutoRegisters(listed);
    std::vector<qxsim::AutoReg> cleared = listed;
    for (auto& r : cleared) r.value = 0;
    // The target sensor knows the bad names as well, so a load that did look them up would find a
    // register to write.
    b->s->sim->SetAutoRegisters(cleared);
    const std::string path = dir.File("AlgoParamFile.txt");
    qxtest::CQxLogCapture log;
    a->algo->SaveAlgoParam(path.c_str());
    EXPECT_EQ(log.Count("Not Saved"), 5);
    const std::string text = ReadFile(path);
    EXPECT_NE(text.find("\nAutoWinLen : 10\n"), std::string::npos);
    // Every key line of the file is one of its own keys or the plain name.
    std::istringstream lines(text);
    std::map<std::string, int> keys;
    // The key is cut at the colon and keeps the blank before it, which is why the projection key
    // is counted as "Tu " below. A second line smuggled in by the line break in the first name
    // would raise that count to 2.
    for (std::string line; std::getline(lines, line);) ++keys[line.substr(0, line.find(':'))];
    for (auto& [key, n] : keys) EXPECT_EQ(n, 1) << key;
    EXPECT_EQ(keys.count("Tu "), 1u);
    // 38 table rows, then the seven keys Tu, Tv, Tk, IsUseCalibParam, CalibParam, IsUseSingleEye
    // and SingleEyeParam, then AutoWinLen.
    EXPECT_EQ(keys.size(), 38u + 7u + 1u);
    // Loading writes the projection as saved and only the plain name's register.
    b->s->sim->ClearLog();
    b->algo->LoadAlgoParam(path.c_str());
    EXPECT_EQ(*b->s->sim->GetRegister(0x4000AC), F32s({0.5f, -1.25f, 3.0f}));
    std::vector<uint32_t> autoWrites;
    // Automatic registers start at 0x800000, above all the table and parameter addresses, so the
    // address alone picks out their writes.
    for (auto& e : b->s->sim->Log(qxsim::cmd::WriteRegister))
        if (e.Word(0) >= 0x800000) autoWrites.push_back(e.Word(0));
    // The address follows the position in the sensor's list, not in the file: AutoWinLen is entry
    // 5, so it is written at 0x800014 although it is the only automatic register saved.
    EXPECT_EQ(autoWrites, (std::vector<uint32_t>{0x800000 + 4 * 5}));
    EXPECT_EQ(*b->s->sim->GetRegister(0x800000 + 4 * 5), LE32({10}));
}

TEST_F(LaserAlgo, TruncatedFileWritesNothingExtra) {
    auto a = Open(), b = Open();
    Fill(*a->s);
    NoCalibQuery(*a->s);
    const std::string path = dir.File("AlgoParamFile.txt");
    a->algo->SaveAlgoParam(path.c_str());
    std::string text = ReadFile(path);
    // Cut after the fifth table line and in the middle of the sixth.
    size_t cut = 0;
    // Each round moves cut just past the next line break, so after five rounds it is the start of
    // the sixth line. The ten characters kept from there, "keXilinxRe", end inside the key.
    for (int i = 0; i < 5; ++i) cut = text.find('\n', cut) + 1;
    WriteFile(path, text.substr(0, cut + 10));
    b->s->sim->ClearLog();
    b->algo->LoadAlgoParam(path.c_str());
    std::vector<uint32_t> written;
    for (auto& e : b->s->sim->Log(qxsim::cmd::WriteRegister)) written.push_back(e.Word(0));
    // The vector checks order and number as well: five rows in table order, and no default written
    // for the projection, calibration, single-eye or automatic registers whose lines are gone.
    EXPECT_EQ(written, (std::vector<uint32_t>{0x600004, 0x600008, 0x60000C, 0x600010, 0x600014}));
}

TEST_F(LaserAlgo, RowsMatchByKeyNotByPosition) {
    auto b = Open();
    const std::string path = dir.File("reordered.txt");
    // A row the sensor could not read is missing, and the others come in another order.
    WriteFile(path,
              "keXilinxReg_Algo_PlaneFlag : 3\n"
              "keXilinxReg_Algo_SupportSS : 1\n"
              "keXilinxReg_Algo_LineDispatchWinSize : notanumber\n"
              "keXilinxReg_Algo_LinePDRecordEdgePkgFlagIn : -12\n"
              "IsUseSingleEye: 0\n");
    b->s->sim->ClearLog();
    b->algo->LoadAlgoParam(path.c_str());
    std::map<uint32_t, uint32_t> written;
    for (auto& e : b->s->sim->Log(qxsim::cmd::WriteRegister)) written[e.Word(0)] = e.Word(1);
    // PlaneFlag is written twice, to its row and to its copy. The text "notanumber" causes no
    // write at all rather than a zero, and -12 is sent as 0xFFFFFFF4. IsUseSingleEye without a
    // SingleEyeParam line writes the switch but leaves 0x300130 alone.
    EXPECT_EQ(written, (std::map<uint32_t, uint32_t>{
                           {0x60013C, 3}, {0x600160, 3}, {0x600004, 1}, {0x600014, 0xFFFFFFF4u}, {0x30012C, 0}}));
}

TEST_F(LaserAlgo, UnreadableRowIsLeftOutOfTheFile) {
    auto a = Open();
    // 0x600010 is the LinePDMinGap row. Its failed read must drop that one line and let the save
    // go on with the other 37.
    a->s->sim->SetFault(qxsim::cmd::ReadRegister, 0x600010, qxsim::Fault{qxsim::Fault::Error, -1});
    const std::string path = dir.File("p.txt");
    a->algo->SaveAlgoParam(path.c_str());
    const std::string text = ReadFile(path);
    EXPECT_EQ(text.find("LinePDMinGap"), std::string::npos);
    size_t rows = 0;
    for (size_t p = text.find("keXilinxReg_Algo_"); p != std::string::npos; p = text.find("keXilinxReg_Algo_", p + 1))
        ++rows;
    EXPECT_EQ(rows, 37u);
}

TEST_F(LaserAlgo, AutomaticRegistersByIndexAndName) {
    auto a = Open();
    // The 38 table rows come first, followed by the three registers the simulator lists by
    // default. A null error pointer is accepted.
    EXPECT_EQ(a->algo->GetAutoRegCount(nullptr), 41);
    uint8_t v[4] = {};
    a->s->sim->SetRegisterU32(0x60013C, 6);
    EXPECT_EQ(a->algo->GetAutoRegVal("PlaneFlag", v), 0);
    EXPECT_EQ(v[0], 6);
    // Names are compared with case, so this is an unknown register although "PlaneFlag" was just
    // found.
    EXPECT_EQ(a->algo->GetAutoRegVal("planeflag", v), keErrorCode_UnknownRegName);
    EXPECT_EQ(a->algo->GetAutoRegVal("AutoWinLen", v), 0);
    EXPECT_EQ(v[0], 7);
    const float f = 4.5f;
    EXPECT_EQ(a->algo->SetAutoRegVal("AutoGainK", reinterpret_cast<const uint8_t*>(&f), 4), 0);
    EXPECT_EQ(*a->s->sim->GetRegister(0x800000), Raw(&f, 4));
    a->s->sim->ClearLog();
    int err = 5;
    // Index 5 is still a table row, and its type is answered without any request. Starting err at
    // 5 shows that success really stores 0.
    EXPECT_EQ(a->algo->GetAutoRegType(5, &err), 1u);
    EXPECT_EQ(err, 0);
    EXPECT_TRUE(a->s->Requests().empty());
    char name[64];
    EXPECT_EQ(a->algo->GetAutoRegName(-1, name), keErrorCode_InvalidParam);
    EXPECT_EQ(a->algo->GetAutoRegVal(-1, v), keErrorCode_InvalidParam);
    EXPECT_EQ(a->algo->SetAutoRegVal(-5, v, 4), keErrorCode_InvalidParam);
    EXPECT_EQ(a->algo->GetAutoRegType(-1, &err), 0u);
    EXPECT_EQ(err, keErrorCode_InvalidParam);
    // The log was last cleared before the type query, so this also proves that no negative index,
    // for reading or writing, reached the sensor.
    EXPECT_TRUE(a->s->Requests().empty());
}

TEST_F(LaserAlgo, SensorWithoutListedRegistersHasTheTableOnly) {
    auto a = Open();
    a->s->sim->SetFault(qxsim::cmd::ReadRegister, 0x700064, qxsim::Fault{qxsim::Fault::Error, -1});
    int err = 9;
    // A failed read of the sensor's own list is not reported as an error: the count falls back to
    // the 38 table rows and err is set to 0.
    EXPECT_EQ(a->algo->GetAutoRegCount(&err), 38);
    EXPECT_EQ(err, 0);
    auto* impl = dynamic_cast<CQxXilinxHardwareLaserAlgo*>(a->algo);
    ASSERT_NE(impl, nullptr);
    auto list = impl->RegisterList();
    ASSERT_EQ(list.size(), 38u);
    EXPECT_STREQ(list[37].szName, "PlaneFlag");
    uint8_t v[4];
    EXPECT_EQ(a->algo->GetAutoRegVal("AutoWinLen", v), keErrorCode_UnknownRegName);
}

TEST_F(LaserAlgo, LongSensorNamesAreCutAndTerminated) {
    auto a = Open();
    a->s->sim->SetAutoRegisters({{std::string(100, 'n'), 1, 0}});
    char name[64];
    std::memset(name, 'x', sizeof(name));
    // Index 38 is the first entry after table rows 0 to 37. The buffer is filled with 'x'
    // beforehand, so a length of 63 means the terminator was really written into the last of the
    // 64 bytes.
    EXPECT_EQ(a->algo->GetAutoRegName(38, name), 0);
    EXPECT_EQ(std::strlen(name), 63u);
}

TEST_F(LaserAlgo, BitsOfTheSupportRegister) {
    auto a = Open();
    a->s->sim->SetRegisterU32(0x600004, 1);
    EXPECT_EQ(a->algo->EnableSupportSingleReflect(1), 0);
    // Bit 0 is SupportSS and bit 1 is single reflect. The register goes from 1 to 3 here and to 2
    // when SupportSS is switched off, so each setter must keep the other's bit.
    EXPECT_EQ(a->s->sim->GetRegister(0x600004)->at(0), 3);
    EXPECT_EQ(a->algo->IsEnableSupportSS(nullptr), 1u);
    EXPECT_EQ(a->algo->EnableSupportSS(0), 0);
    EXPECT_EQ(a->algo->IsEnableSupportSingleReflect(nullptr), 1u);
    EXPECT_EQ(a->algo->IsEnableSupportSS(nullptr), 0u);
    a->s->sim->SetFault(qxsim::cmd::ReadRegister, 0x600004, qxsim::Fault{qxsim::Fault::Error, -2});
    a->s->sim->ClearLog();
    // Changing one bit needs the current value first. When that read fails, its error is returned
    // and nothing is written, as a guessed value would overwrite the other bit.
    EXPECT_EQ(a->algo->EnableSupportSS(1), -2);
    EXPECT_EQ(a->s->sim->CountCommand(qxsim::cmd::WriteRegister), 0u);
}

TEST_F(LaserAlgo, SmoothingGainAndPresetProfileChecks) {
    auto a = Open();
    a->s->sim->SetRegisterU32(0x60012C, 1);
    a->s->sim->ClearLog();
    EXPECT_EQ(a->algo->SetSmoothingDigiGain(2), keErrorCode_OutOfRange);
    EXPECT_EQ(a->algo->SetSmoothingDigiGain(1), 0);
    // One write after two calls: the refused gain of 2 never reached the sensor.
    EXPECT_EQ(a->s->sim->CountCommand(qxsim::cmd::WriteRegister), 1u);
    EXPECT_EQ(a->algo->SetPresetProfile(keLaserObjectDetectPresetProfile_Keep), 0);
    EXPECT_EQ(a->algo->SetPresetProfile(EQxLaserObjectDetectPresetProfile(4)), keErrorCode_InvalidParam);
    // The count has not moved, so the Keep profile succeeds without touching the sensor and the
    // invalid value 4 is refused before any write.
    EXPECT_EQ(a->s->sim->CountCommand(qxsim::cmd::WriteRegister), 1u);
}

}  // namespace
