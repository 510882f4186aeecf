/*
 * Defines the one componentData object that start-up reads, from fixed tables and the two key
 * texts. The object holds only pointers and counts, so everything it points at needs static
 * storage.
 */
#include "component_data.h"

#include "component_keys.h"

#include <iterator>

namespace {

// Entries and their order reach the runtime as they stand here. The run test spells out the same
// 34 in its expected log line, so change both together.
constexpr const char* kPathEntries[] = {
    "Kolvane/",
    "toolbox/compiler/deploy/",
    "$TOOLBOXMATLABDIR/general/",
    "$TOOLBOXMATLABDIR/ops/",
    "$TOOLBOXMATLABDIR/lang/",
    "$TOOLBOXMATLABDIR/elmat/",
    "$TOOLBOXMATLABDIR/elfun/",
    "$TOOLBOXMATLABDIR/specfun/",
    "$TOOLBOXMATLABDIR/matfun/",
    "$TOOLBOXMATLABDIR/datafun/",
    "$TOOLBOXMATLABDIR/polyfun/",
    "$TOOLBOXMATLABDIR/funfun/",
    "$TOOLBOXMATLABDIR/sparfun/",
    "$TOOLBOXMATLABDIR/scribe/",
    "$TOOLBOXMATLABDIR/graph2d/",
    "$TOOLBOXMATLABDIR/graph3d/",
    "$TOOLBOXMATLABDIR/specgraph/",
    "$TOOLBOXMATLABDIR/graphics/",
    "$TOOLBOXMATLABDIR/uitools/",
    "$TOOLBOXMATLABDIR/strfun/",
    "$TOOLBOXMATLABDIR/imagesci/",
    "$TOOLBOXMATLABDIR/iofun/",
    "$TOOLBOXMATLABDIR/audiovideo/",
    "$TOOLBOXMATLABDIR/timefun/",
    "$TOOLBOXMATLABDIR/datatypes/",
    "$TOOLBOXMATLABDIR/verctrl/",
    "$TOOLBOXMATLABDIR/codetools/",
    "$TOOLBOXMATLABDIR/helptools/",
    "$TOOLBOXMATLABDIR/winfun/",
    "$TOOLBOXMATLABDIR/demos/",
    "toolbox/local/",
    "toolbox/compiler/",
    "library/",
    "C-Programs/",
};
// Catches a forgotten comma, which would silently join two neighbouring literals into one and
// leave 33 entries.
static_assert(std::size(kPathEntries) == 34);

// Each empty list gets its own array so that no two arguments alias.
constexpr const char* kFirstExtraEntries[] = {""};
constexpr const char* kSecondExtraEntries[] = {""};
constexpr const char* kApplicationOptionEntries[] = {""};

}  // namespace

// Designated initializers must follow the declaration order of ComponentData, so a member moved
// there has to move here too.
extern const ComponentData componentData = {
    .publicKeyText = componentPublicKeyText,
    .componentName = "Kolvane",
    .componentPrefix = "",
    .applicationKeyText = componentApplicationKeyText,
    .pathList = {kPathEntries, std::size(kPathEntries)},
    .firstExtraList = {kFirstExtraEntries, 0},
    .secondExtraList = {kSecondExtraEntries, 0},
    .applicationOptions = {kApplicationOptionEntries, 0},
    .entryName = "kolvane",
};
