#pragma once

// What differs between builds of the program, defined per executable by ov_add_program(): the
// online site's address and the embedded asset table made for it.

#include <string_view>

#include "shell/core/asset_table.h"

namespace ov::program {

std::string_view site_url();
AssetTable embedded_assets();

}  // namespace ov::program
