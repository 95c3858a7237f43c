#pragma once
// Pel::Profile: the game's profile. Its record is Pel::Model::ProfileModel, selected by a
// start-up hook before the profile's start-up actions run.

#include <memory>

#include "services/Profile.h"

namespace Pel {
namespace Model {

// The game's profile record: the base fields, then its own.
struct ProfileModel : Infrastructure::Profile::Database {
    int32_t mytest = 1;
    PEL_FIELDS_DERIVED(Database, mytest)
};

}  // namespace Model

class Profile : public Infrastructure::Profile {
public:
    static int MyTest();
    // Makes ProfileModel the record type (the start-up hook).
    static void SelectRecordType();

private:
    static std::shared_ptr<Model::ProfileModel> Data() { return GetData<Model::ProfileModel>(); }
};

}  // namespace Pel
