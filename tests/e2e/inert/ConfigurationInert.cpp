// Rows of the inert-export test: named parameter configurations.
#include "e2e/inert/InertRows.h"

namespace qxinert {
namespace {

// The order of the rows carries meaning: a configuration called "inert" is saved first, and the
// restore and remove rows then use that same name. Rename it in all of them together.
Rows ConfigurationRows() {
    using H = void*;
    return {
        // named parameter configurations
        {"QxLv_SaveUserConfig", "",
         [](H h) {
             // The name here is the key for the later rows.
             SQxUserConfigInfo info{"inert", "a configuration"};
             return QxLv_SaveUserConfig(h, info, "x", 1);
         }},
        {"QxLv_ReadConfigNameList", "",
         [](H h) {
             // Static storage keeps 200 records off the stack. It is zeroed once, so entries
             // written by one run of the row are still there in the next.
             static SQxUserConfigInfo infos[200];
             int n = 0;
             return QxLv_ReadConfigNameList(h, infos, &n);
         }},
        {"QxLv_RestoreUserConfigFromName", "",
         [](H h) {
             // Both outputs start empty, so extra stays null if the restore hands nothing over.
             void* extra = nullptr;
             unsigned n = 0;
             const int rc = QxLv_RestoreUserConfigFromName(h, "inert", &extra, &n);
             // Runs whatever rc is, so on a failed restore it may be given the address of a null
             // pointer.
             QxLv_ReleaseUserConfigExtData(&extra);
             return rc;
         }},
        {"QxLv_RemoveUserConfigFromName", "", [](H h) { return QxLv_RemoveUserConfigFromName(h, "inert"); }},
        {"QxLv_RemoveAllUserConfig", "", [](H h) { return QxLv_RemoveAllUserConfig(h); }},
        {"QxLv_SaveUserConfigToFile", "", [](H h) { return QxLv_SaveUserConfigToFile(h, "inert.cfg", nullptr, 0); }},
        {"QxLv_RestoreUserConfigFromFile", "",
         [](H h) { return QxLv_RestoreUserConfigFromFile(h, "inert.cfg", nullptr, nullptr); }},
        {"QxLv_SaveDefaultConfig", "", [](H h) { return QxLv_SaveDefaultConfig(h, nullptr, 0); }},
        {"QxLv_RestoreDefaultConfig", "", [](H h) { return QxLv_RestoreDefaultConfig(h, nullptr, nullptr); }},
    };
}
const CQxFamily kConfiguration{3500, "configuration", ConfigurationRows};

}  // namespace
}  // namespace qxinert
