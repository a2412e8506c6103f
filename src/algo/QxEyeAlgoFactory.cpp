/*
 * Turns an algorithm type or package name into a loaded library and, where asked, an object made
 * from it. Each load attaches a product data reader to the device for the length of the call,
 * tries the library directory first and falls back to the image stored on the sensor, which is
 * used only if sensor code is switched on. CreateAlgo has no such fallback and needs a library
 * file or a row that is already loaded. Loaded handles live in the table of QxEyeAlgoLibUtils, not
 * in the factory, so all factories share them.
 */
#include "algo/QxEyeAlgoFactory.h"

#include <dlfcn.h>

#include <cstring>
#include <vector>

#include "algo/QxEyeAlgoLibUtils.h"
#include "algo/QxEyeProductDataReader.h"
#include "algo/QxEyeProductDataWriter.h"
#include "algo/QxLumoGetObjCenter.h"
#include "algo/QxLumoLogisticalAlgo.h"
#include "kernel/QxLogUtils.h"

namespace U = QxEyeAlgoLibUtils;

namespace {
using FnCreateAIObject = int (*)(SQxAICreateParam*);

// A reader attached to the device for the length of one load.
struct SQxBoundReader {
    CQxRef<IQxEyeProductDataReader> reader;
    // Runs on every return path of the caller, and before the member gives up its reference, so
    // the reader still exists when it is detached.
    ~SQxBoundReader() {
        if (reader) reader->DetachDevice();
    }
};

// With checkAttach false a failed attach is ignored, which suits a caller that reads nothing from
// the sensor. The reader is handed over through bound, so the caller's scope detaches it even
// after an error here.
int MakeReader(IQxEyeAlgoFactory* f, IQxDevice* device, SQxBoundReader& bound, bool checkAttach) {
    if (f->CreateProductDataReader(bound.reader.put()) != 0 || !bound.reader) {
        QxLogUtils::PrintLog(1, "Create Product Reader Failed");
        return keErrorCode_AlgoLoadFailed;
    }
    const int rc = bound.reader->AttachDevice(device);
    if (rc != 0 && checkAttach) {
        QxLogUtils::PrintLog(1, "Algo Bind Device Failed");
        return rc;
    }
    return 0;
}

// Reads the image stored under one of the names (the first that is there).
// The length comes first; an absent image or one of length 0 is -79935.
// Code from the sensor is refused unless switched on.
int ReadImage(IQxEyeProductDataReader* reader, const std::vector<std::string>& names, std::vector<uint8_t>& image) {
    uint32_t length = 0;
    const std::string* found = nullptr;
    for (const std::string& n : names) {
        length = 0;
        // A null buffer asks for the length alone. A failed read and a length of 0 both move on to
        // the next name.
        if (reader->ReadInnerLib(n.c_str(), nullptr, length) == 0 && length) {
            found = &n;
            break;
        }
    }
    if (!found) {
        QxLogUtils::PrintLog(1, "DataLength is 0");
        return keErrorCode_ZeroDataLength;
    }
    // Tested after the lookup, so a missing image gives the zero-length code whether or not the
    // switch is on.
    if (!U::IsDeviceCodeEnabled()) {
        QxLogUtils::PrintLog(1,
                             "Load Library %s From Device Refused: Sensor Code Is Switched Off (QXLV_LOAD_SENSOR_CODE)",
                             found->c_str());
        return keErrorCode_AlgoLoadFailed;
    }
    image.resize(length);
    return reader->ReadInnerLib(found->c_str(), image.data(), length);
}
}  // namespace

bool QxCreateEyeAlgoFactory(IQxEyeAlgoFactory** out) { return CQxEyeAlgoFactory::CreatInstance(out); }

bool CQxEyeAlgoFactory::CreatInstance(IQxEyeAlgoFactory** out) {
    if (!out) {
        QxLogUtils::PrintLog(1, "Param is Null");
        return false;
    }
    // The lambda may call the private _Init because it stands inside a member function.
    const bool ok =
        QxHandOut(new (std::nothrow) CQxEyeAlgoFactory(), out, [](CQxEyeAlgoFactory* f) { return f->_Init(); });
    if (!ok) QxLogUtils::PrintLog(1, "init Algo Factory Failed");
    return ok;
}

int CQxEyeAlgoFactory::LoadAlgo(int type, IQxDevice* device) {
    if (!QxIsEyeDevice(device)) {
        QxLogUtils::PrintLog(1, "Param is Null");
        return keErrorCode_NullParam;
    }
    const int row = U::RowOfType(type);
    if (row < 0) return keErrorCode_AlgoLoadFailed;
    SQxBoundReader bound;
    if (int rc = MakeReader(this, device, bound, true)) return rc;
    // Also true when the row already holds a library, so a repeated load reads no image from the
    // sensor.
    if (U::LoadRowFromFile(row)) return 0;
    QxLogUtils::PrintLog(3, "Parse Device Data Failed");
    // The image is looked up under the loaded row's own name first, then
    // under the name of the row that carries the type's number.
    char own[64], byType[64];
    // The names differ only for types 5 and 6. Type 5 loads row 6, so MultiCalibEngine.dll is
    // looked up first and then row 5's SolvaneDataFusion.dll; type 1 loads row 1 and yields a
    // single name.
    U::QueryMultiDevName(row, own);
    U::QueryMultiDevName(type, byType);
    std::vector<std::string> names{own};
    if (std::strcmp(own, byType) != 0) names.emplace_back(byType);
    std::vector<uint8_t> image;
    if (int rc = ReadImage(bound.reader.get(), names, image)) return rc;
    if (!U::LoadRowFromImage(row, image.data(), image.size())) {
        QxLogUtils::PrintLog(1, "Parse Device Data Failed");
        return keErrorCode_AlgoLoadFailed;
    }
    return 0;
}

QX_FOREIGN_CALL int CQxEyeAlgoFactory::LoadAlgoPackage(const char* name, IQxDevice* device, void** object,
                                                       char* params) {
    SQxBoundReader bound;
    if (int rc = MakeReader(this, device, bound, true)) return rc;
    const bool named = name && name[0];
    // The name becomes part of a file path, so separators and dot names are refused before any
    // file is opened.
    if (named && !U::IsPlainName(name)) {
        QxLogUtils::PrintLog(1, "Package Name Refused: Not A Plain Name");
        return keErrorCode_AlgoLoadFailed;
    }
    char image[64] = {};
    // Copies at most 63 characters into a zeroed buffer, so the text is always terminated. Without
    // a name the default library is meant, and it is looked up on the sensor only.
    std::strncpy(image, named ? name : U::c_szDefaultLib, sizeof image - 1);
    void* lib = named ? U::OpenPackageFile(name) : nullptr;
    const char* entry = "QxCreateAIObject";
    if (!lib) {
        std::vector<uint8_t> bytes;
        if (int rc = ReadImage(bound.reader.get(), {image}, bytes)) return rc;
        lib = U::OpenImage(bytes.data(), bytes.size(), image);
        // The other entry applies only when this package comes from the sensor; the same package
        // opened from a file is entered through QxCreateAIObject.
        if (named && std::strcmp(name, "parcelcut") == 0) entry = "QxCreateLogisticsSWProc";
    }
    auto create = lib ? reinterpret_cast<FnCreateAIObject>(dlsym(lib, entry)) : nullptr;
    // Zeroed first, so fields the creation entry leaves alone reach the caller as null or zero
    // bytes.
    SQxAICreateParam p{};
    p.nSize = sizeof p;
    p.nVersion = 1;
    p.pDevice = device;
    if (!create || create(&p) != 0) {
        QxLogUtils::PrintLog(1, "Parse Device Data Failed");
        return keErrorCode_AlgoLoadFailed;  // a package library stays loaded, as every library does
    }
    // Both outputs are optional and are written only on success; params needs room for 64 bytes.
    if (object) *object = p.pObject;
    if (params) std::memcpy(params, p.szParams, sizeof p.szParams);
    return 0;
}

int CQxEyeAlgoFactory::CreateAlgo(int type, IQxDevice* device, IQxEyeAlgo** algo) {
    if (!QxIsEyeDevice(device)) {
        QxLogUtils::PrintLog(1, "Param is Null");
        return keErrorCode_NullParam;
    }
    SQxBoundReader bound;
    if (int rc = MakeReader(this, device, bound, false)) return rc;
    const int row = U::RowOfType(type);
    // Only these two types have a wrapper class. The test also keeps a row of -1 from being used
    // below.
    if (type != keEyeAlgoType_ObjCenter && type != keEyeAlgoType_Logistics) return keErrorCode_AlgoLoadFailed;
    // A row that LoadAlgo filled from a sensor image passes here as well, because only an empty
    // row needs the file.
    if (!U::LoadRowFromFile(row)) {
        QxLogUtils::PrintLog(1, "Parse Device Data Failed");
        return keErrorCode_AlgoLoadFailed;
    }
    const bool made = type == keEyeAlgoType_ObjCenter ? CQxLumoGetObjCenter::CreateInstance(algo)
                                                      : CQxLumoLogisticalAlgo::CreateInstance(algo);
    if (!made) {
        QxLogUtils::PrintLog(1, "Create Algo Failed");
        return keErrorCode_AlgoLoadFailed;
    }
    return 0;
}

int CQxEyeAlgoFactory::CreateProductDataWriter(IQxEyeProductDataWriter** out) {
    if (!CQxEyeProductDataWriter::CreateInstance(out)) {
        QxLogUtils::PrintLog(1, "Create Product Writer Failed");
        return -1;
    }
    return 0;
}

int CQxEyeAlgoFactory::CreateProductDataReader(IQxEyeProductDataReader** out) {
    // MakeReader replaces this code with keErrorCode_AlgoLoadFailed, so only direct callers see
    // it.
    return CQxEyeProductDataReader::CreateInstance(out) ? 0 : keErrorCode_NoProductDataReader;
}
