// Laser files through the C interface: the file object of the base layer
// created by type, its five operations, and the save of a tool's current
// result. A file pointer is looked up among the live file objects on every
// call: a pointer that is not one (never made, or already closed) counts as
// null.
#include <mutex>
#include <set>

#include "capi/QxLvFrameHelpers.h"
#include "kernel/QxLaserFile.h"

using namespace QxLvFrame;

namespace {
std::mutex s_mutex;
std::set<IQxLaserFile*> s_files;  // one reference each, the caller's

// The live file object behind the pointer, with an added reference.
CQxRef<IQxLaserFile> Lookup(QxLvLaserFile file) {
    std::lock_guard<std::mutex> lock(s_mutex);
    auto it = s_files.find(static_cast<IQxLaserFile*>(file));
    return it == s_files.end() ? CQxRef<IQxLaserFile>() : QxShare(*it);
}

// fn(file) -> int on a live file; none without one.
template <class Fn, class... A>
int OnFile(const char* name, QxLvLaserFile file, int none, Fn&& fn, const A&... args) {
    return Free(
        name, int(keErrorCode_NotSupported),
        [&]() -> int {
            CQxRef<IQxLaserFile> f = Lookup(file);
            return f ? fn(f.get()) : none;
        },
        file, args...);
}

// The save of the current result of the tool in slot kType as I.
template <class I, uint32_t kType, class Fn>
int SaveCurrent(const char* name, void* handle, const char* path, Fn&& save) {
    if (!path)
        return Free(
            name, int(keErrorCode_NullParam), [] { return int(keErrorCode_NullParam); }, handle, path);
    return Unguarded<Current<I, kType>>(
        name, handle, int(keErrorCode_NoResult), [&](I* r) { return save(r); }, path);
}
}  // namespace

QXLV_API int QxLv_IsSupportLaserType(const char* type) {
    return Free(
        __func__, 0, [&] { return QxIsSupportLaserType(type); }, type);
}

QXLV_API QxLvLaserFile QxLv_CreateLaserFile(int type) {
    return Free(
        __func__, QxLvLaserFile(nullptr),
        [&]() -> QxLvLaserFile {
            IQxLaserFile* f = nullptr;
            // Only known types become the enum (any other int is no value of it).
            if (type != keLaserFileType_Binary || !QxCreateLaserFile(keLaserFileType_Binary, &f)) return nullptr;
            std::lock_guard<std::mutex> lock(s_mutex);
            s_files.insert(f);
            return f;
        },
        type);
}

QXLV_API int QxLv_SetLaserFileParam(QxLvLaserFile file, uint32_t id, const void* data, uint32_t size) {
    return OnFile(
        __func__, file, int(keErrorCode_NullLaserFile), [&](IQxLaserFile* f) { return f->SetParam(id, data, size); },
        id, data, size);
}

QXLV_API int QxLv_OpenLaserFile(QxLvLaserFile file, const char* path, int layout, int mode) {
    return OnFile(
        __func__, file, int(keErrorCode_NullLaserFile), [&](IQxLaserFile* f) { return f->Open(path, mode, layout); },
        path, layout, mode);
}

QXLV_API int QxLv_WriteLaserFile(QxLvLaserFile file, const SQxLaserLineData* line) {
    return OnFile(
        __func__, file, int(keErrorCode_NullLaserFile),
        [&](IQxLaserFile* f) { return line ? f->Write(line) : int(keErrorCode_NullLaserFileData); }, line);
}

QXLV_API int QxLv_ReadLaserFile(QxLvLaserFile file, SQxLaserLineData* line) {
    return OnFile(
        __func__, file, 0, [&](IQxLaserFile* f) { return line ? f->Read(line) : 0; }, line);
}

QXLV_API int QxLv_CloseLaserFile(QxLvLaserFile file) {
    return OnFile(__func__, file, int(keErrorCode_NullLaserFile), [&](IQxLaserFile* f) {
        f->Close();
        {
            std::lock_guard<std::mutex> lock(s_mutex);
            if (s_files.erase(f) == 0) return int(keErrorCode_NullLaserFile);  // closed meanwhile
        }
        f->Release();  // the caller's reference; ours goes when the call ends
        return 0;
    });
}

QXLV_API int QxLv_SaveLaserFile(QxLvDeviceHandle handle, const char* path) {
    return SaveCurrent<IQxDetectLaserResult, keDetectType_Laser>(
        __func__, handle, path, [&](IQxDetectLaserResult* r) { return r->SaveData(path, 500.0, nullptr); });
}

QXLV_API int QxLv_SaveCircleMarkFile(QxLvDeviceHandle handle, const char* path) {
    return SaveCurrent<IQxDetectInfraredMarkResult, keDetectType_InfraredMark1>(
        __func__, handle, path, [&](IQxDetectInfraredMarkResult* r) { return r->SaveFile(path); });
}
