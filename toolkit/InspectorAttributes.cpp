/*
 * Registers the empty BrushPrefab component under the name "Tavrik.BrushPrefab".
 */
#include "toolkit/InspectorAttributes.h"

namespace Tavrik {

PEL_REGISTER_TYPE(BrushPrefab, "Tavrik.BrushPrefab");

}  // namespace Tavrik
