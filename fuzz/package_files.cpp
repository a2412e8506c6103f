// Fuzzes the reader of program package files: the layout check, the digest
// of the data, the suite's file forms and unpacking into a short buffer.
// Input: the file's bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "device/QxUpdatePackageSuite.h"
#include "kernel/QxLogUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = (QxLogUtils::SetLogParam(0, nullptr), true);
    (void)quiet;
    auto file = QxFileUtils::MemoryReader(data, size);
    QxPackage::SQxLayout layout;
    if (QxPackage::ReadLayout(*file, layout) == 0 && layout.eKind != QxPackage::keKind_None) {
        if (layout.nDataPos + layout.nDataSize > size) __builtin_trap();  // a layout must fit the bytes
        char md5[33];
        QxPackage::DigestData(*file, layout, md5);
    }
    IQxUpdatePackageSuite* suite = nullptr;
    if (!QxCreateUpdatePackageCreator(&suite)) return 0;
    IQxUpdatePackageSuite::SQxPackageInfo info;
    suite->IsValidPackage(file.get(), &info);
    suite->IsUpdatePackage(file.get(), &info);
    uint8_t mask[8];
    int pos = 0, n = 0;
    if (suite->QueryUpdatePackageDataPos(file.get(), mask, pos, n) && (pos < 0 || n < 0 || uint64_t(pos) + n > size))
        __builtin_trap();
    delete suite;
    return 0;
}
