// Rows of the inert-export test: user profiles.
#include "e2e/inert/InertRows.h"

namespace qxinert {
namespace {

// Writes, reads and restores a sensor's stored settings, returning each export's code without
// comparing the data read back. The rows lean on each other in list order: a setting is saved at
// index 1 under the name "inert" and to a file, and the restore rows then ask for that same index,
// name and file. Moving a restore ahead of its save would make it ask for something these rows
// have not yet stored. The data blocks follow the same pattern, each written before it is read.
Rows ProfileRows() {
    using H = void*;
    return {
        // user profiles (cfgB)
        {"QxLv_ReadProfileNameList", "",
         [](H h) {
             // Ten slots of 64 characters, 640 bytes in all; the array decays to a pointer to
             // 64-character rows, so the second size is part of the argument's type.
             char names[10][64];
             return QxLv_ReadProfileNameList(h, names);
         }},
        {"QxLv_SaveUserSetting", "", [](H h) { return QxLv_SaveUserSetting(h, 1, "inert"); }},
        {"QxLv_SaveUserSettingToFile", "", [](H h) { return QxLv_SaveUserSettingToFile(h, "inert-profile.prf"); }},
        {"QxLv_RestoreUserSettingFromIndex", "", [](H h) { return QxLv_RestoreUserSettingFromIndex(h, 1); }},
        {"QxLv_RestoreUserSettingFromName", "", [](H h) { return QxLv_RestoreUserSettingFromName(h, "inert"); }},
        {"QxLv_RestoreUserSettingFromFile", "",
         [](H h) { return QxLv_RestoreUserSettingFromFile(h, "inert-profile.prf"); }},
        {"QxLv_SaveDefaultSetting", "", [](H h) { return QxLv_SaveDefaultSetting(h); }},
        {"QxLv_RestoreDefaultSetting", "", [](H h) { return QxLv_RestoreDefaultSetting(h); }},
        {"QxLv_WriteDefaultData", "", [](H h) { return QxLv_WriteDefaultData(h, "abcd", 4); }},
        {"QxLv_ReadDefaultData", "",
         [](H h) {
             char b[4];
             return QxLv_ReadDefaultData(h, b, 4);
         }},
        {"QxLv_WriteRuntimeData", "", [](H h) { return QxLv_WriteRuntimeData(h, "abcd", 4); }},
        {"QxLv_ReadRuntimeData", "",
         [](H h) {
             char b[4];
             return QxLv_ReadRuntimeData(h, b, 4);
         }},
        {"QxLv_QueryUserProfileCount", "",
         [](H h) {
             int n = 0;
             return QxLv_QueryUserProfileCount(h, &n);
         }},
        {"QxLv_QueryUserProfileMaxLength", "",
         [](H h) {
             int n = 0;
             return QxLv_QueryUserProfileMaxLength(h, &n);
         }},
        {"QxLv_WriteUserProfile", "", [](H h) { return QxLv_WriteUserProfile(h, 1, "abcd", 4); }},
        {"QxLv_ReadUserProfile", "",
         [](H h) {
             // Has room for exactly the four characters of "abcd" that the row above writes, with
             // no terminating zero, so b is not a C string.
             char b[4];
             return QxLv_ReadUserProfile(h, 1, b, 4);
         }},
        {"QxLv_WriteUseProfileHeadBlock", "", [](H h) { return QxLv_WriteUseProfileHeadBlock(h, "abcd", 4); }},
        {"QxLv_ReadUseProfileHeadBlock", "",
         [](H h) {
             char b[4];
             return QxLv_ReadUseProfileHeadBlock(h, b, 4);
         }},
    };
}
const CQxFamily kProfile{3400, "profile", ProfileRows};

}  // namespace
}  // namespace qxinert
