/*
 * Selects the game's record type at start-up and reads its extra field, falling back to the
 * field's default.
 */
#include "services/PelProfile.h"

#include "engine/core/Engine.h"

namespace Pel {

int Profile::MyTest() {
    auto d = Data();
    return d ? d->mytest : Model::ProfileModel{}.mytest;
}

void Profile::SelectRecordType() { SetDataType<Model::ProfileModel>(); }

PEL_STARTUP_HOOK(AfterSceneLoad, PelProfile_SelectRecordType) { Profile::SelectRecordType(); }

}  // namespace Pel
