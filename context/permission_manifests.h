#pragma once

#include "shell/core/permissions.h"

namespace ov::context {

// The program's permission manifests and its one capability, "default", resolved. Called once
// at start; the data is constant, so a resolution failure is a build fault and aborts.
PermissionData build_permission_data();

}  // namespace ov::context
