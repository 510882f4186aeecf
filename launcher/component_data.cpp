#include "component_data.h"

#include "component_keys.h"

#include <iterator>

namespace {

constexpr const char* pathEntries[] = {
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
static_assert(std::size(pathEntries) == 34);

// Each empty list gets its own array so that no two arguments alias.
constexpr const char* firstExtraEntries[] = {""};
constexpr const char* secondExtraEntries[] = {""};
constexpr const char* applicationOptionEntries[] = {""};

}  // namespace

extern const ComponentData componentData = {
    .publicKeyText = componentPublicKeyText,
    .componentName = "Kolvane",
    .componentPrefix = "",
    .applicationKeyText = componentApplicationKeyText,
    .pathList = {pathEntries, std::size(pathEntries)},
    .firstExtraList = {firstExtraEntries, 0},
    .secondExtraList = {secondExtraEntries, 0},
    .applicationOptions = {applicationOptionEntries, 0},
    .entryName = "kolvane",
};
