// File and directory helpers. Functions that answer with an int give 0 for
// yes / success and a negative result code otherwise (IsFileExist gives 0
// when the file exists).
#pragma once
#include <cstdint>
#include <string>

namespace QxFilesUtils {
int IsFileExist(const char* path);                  // 0, or keErrorCode_NameNotFound
int DoesDirExist(const char* path, int flags = 0);  // 0, or keErrorCode_NameNotFound; flags unused
// Creates the directory and any missing parents; 0 also when it exists.
int CreateDir(const char* path);
// Size in bytes; -1 when the file does not exist or is not a regular file.
int64_t GetFileSize(const char* path);
// With a null buffer writes the file size to *length. Otherwise reads at
// most *length bytes and writes the count read to *length. 0 on success.
int ReadFile(const char* path, void* buffer, uint32_t* length);
// Writes (or appends) length bytes; 0 on success.
int WriteFile(const char* path, const void* data, uint32_t length, bool append);

// The working directory without a trailing separator ("" on failure).
std::string GetCurrentPath();
int GetCurrentPath(char* buffer, uint32_t size);
// Directory part of a path without the trailing separator ("" when none).
std::string GetPurePath(const char* path);
int GetPurePath(const char* path, char* buffer, uint32_t size);
// File name part of a path.
std::string GetPureName(const char* path);
int GetPureName(const char* path, char* buffer, uint32_t size);
// "<current directory>/<name>.<ext>" (no dot when ext is null or empty).
std::string MakeCurDirFileName(const char* name, const char* ext);
int MakeCurDirFileName(const char* name, const char* ext, char* buffer, uint32_t size);
// True for a non-empty name without a path separator and other than "." and "..".
bool IsPlainFileName(const char* name);
}  // namespace QxFilesUtils
