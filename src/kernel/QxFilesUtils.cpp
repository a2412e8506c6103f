/*
 * Wraps POSIX and stdio calls in helpers that take a path and keep no state between calls. For the
 * path texts, the functions returning std::string do the work, and their buffer overloads pass the
 * result through ToBuffer, which delivers the whole text or an error. File contents go through
 * ReadFile and WriteFile, which open and close the file within the call.
 */
#include "kernel/QxFilesUtils.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "QxLv/QxLvErrors.h"

namespace QxFilesUtils {
namespace {
// Copies text into a caller's buffer; keErrorCode_NullBuffer when it does not fit.
int ToBuffer(const std::string& text, char* buffer, uint32_t size) {
    if (!buffer || size == 0) return keErrorCode_NullBuffer;
    // The terminator needs a byte too: 8 characters fit only from size 9. A text that does not fit
    // leaves an empty string, not a cut path that could name something else.
    if (text.size() >= size) {
        buffer[0] = 0;
        return keErrorCode_NullBuffer;
    }
    memcpy(buffer, text.c_str(), text.size() + 1);
    return 0;
}
bool Empty(const char* p) { return !p || !*p; }
}  // namespace

int IsFileExist(const char* path) {
    if (Empty(path)) return keErrorCode_NullParam;
    struct stat st;
    // stat follows symbolic links, so a link to a regular file counts as one.
    return stat(path, &st) == 0 && S_ISREG(st.st_mode) ? 0 : keErrorCode_NameNotFound;
}

int DoesDirExist(const char* path, int) {
    if (Empty(path)) return keErrorCode_NullParam;
    struct stat st;
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode) ? 0 : keErrorCode_NameNotFound;
}

int CreateDir(const char* path) {
    if (Empty(path)) return keErrorCode_NullParam;
    std::string p(path);
    // Makes each prefix in turn: "a/b/c" creates "a", "a/b" and "a/b/c". Starting at 1 passes over
    // the leading slash of an absolute path.
    for (size_t i = 1; i <= p.size(); ++i) {
        if (i < p.size() && p[i] != '/') continue;
        std::string part = p.substr(0, i);
        if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return keErrorCode_WriteFailed;
    }
    // EEXIST is also reported when a plain file has the name, so the result is checked to be a
    // directory.
    return DoesDirExist(path);
}

int64_t GetFileSize(const char* path) {
    if (Empty(path)) return -1;
    struct stat st;
    if (stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return int64_t(st.st_size);
}

int ReadFile(const char* path, void* buffer, uint32_t* length) {
    if (Empty(path) || !length) return keErrorCode_NullParam;
    if (IsFileExist(path) != 0) return keErrorCode_NameNotFound;
    if (!buffer) {
        int64_t n = GetFileSize(path);
        if (n < 0) return keErrorCode_FileReadFailed;
        // The size has to fit the 32-bit *length.
        if (n > int64_t(UINT32_MAX)) return keErrorCode_FileReadFailed;
        *length = uint32_t(n);
        return 0;
    }
    FILE* f = fopen(path, "rb");
    if (!f) return keErrorCode_FileOpenFailed;
    // A file longer than *length is read up to that count without an error; a caller that needs
    // all of it asks for the size first.
    size_t got = fread(buffer, 1, *length, f);
    // Must be read before fclose, which ends the life of the stream.
    bool err = ferror(f) != 0;
    fclose(f);
    if (err) return keErrorCode_FileReadFailed;
    *length = uint32_t(got);
    return 0;
}

int WriteFile(const char* path, const void* data, uint32_t length, bool append) {
    if (Empty(path) || (!data && length)) return keErrorCode_NullParam;
    FILE* f = fopen(path, append ? "ab" : "wb");
    if (!f) return keErrorCode_FileOpenFailed;
    // With length 0 the file has still been opened, so "wb" creates or empties it.
    bool ok = length == 0 || fwrite(data, 1, length, f) == length;
    // fclose writes out buffered data and can fail where fwrite did not. It stands first so that a
    // failed write cannot skip the close.
    ok = (fclose(f) == 0) && ok;
    return ok ? 0 : keErrorCode_WriteFailed;
}

std::string GetCurrentPath() {
    char buf[4096];
    // getcwd also fails when the path does not fit buf, which gives "".
    return getcwd(buf, sizeof buf) ? std::string(buf) : std::string();
}
int GetCurrentPath(char* buffer, uint32_t size) { return ToBuffer(GetCurrentPath(), buffer, size); }

std::string GetPurePath(const char* path) {
    if (Empty(path)) return {};
    std::string p(path);
    size_t at = p.find_last_of('/');
    if (at == std::string::npos) return {};
    // "/a" gives "/", while "/a/b" gives "/a".
    return at == 0 ? std::string("/") : p.substr(0, at);
}
int GetPurePath(const char* path, char* buffer, uint32_t size) { return ToBuffer(GetPurePath(path), buffer, size); }

std::string GetPureName(const char* path) {
    if (Empty(path)) return {};
    std::string p(path);
    size_t at = p.find_last_of('/');
    // A path ending in a slash gives "".
    return at == std::string::npos ? p : p.substr(at + 1);
}
int GetPureName(const char* path, char* buffer, uint32_t size) { return ToBuffer(GetPureName(path), buffer, size); }

std::string MakeCurDirFileName(const char* name, const char* ext) {
    std::string out = GetCurrentPath() + "/" + (name ? name : "");
    if (!Empty(ext)) out += std::string(".") + ext;
    return out;
}
int MakeCurDirFileName(const char* name, const char* ext, char* buffer, uint32_t size) {
    return ToBuffer(MakeCurDirFileName(name, ext), buffer, size);
}

bool IsPlainFileName(const char* name) {
    if (Empty(name)) return false;
    // The backslash counts as a separator too, though POSIX allows it in names.
    if (strchr(name, '/') || strchr(name, '\\')) return false;
    return strcmp(name, ".") != 0 && strcmp(name, "..") != 0;
}

}  // namespace QxFilesUtils
