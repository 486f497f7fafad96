#pragma once

#include "shell/core/app_context.h"
#include "shell/core/asset_table.h"

namespace ov::context {

// Builds the program's application context in one pass from its constants, taking over the
// embedded asset table. The input is constant, so a failure here is a fault of the build: it
// aborts rather than hand back a partly built record.
ov::AppContext build_app_context(ov::AssetTable assets);

}  // namespace ov::context
