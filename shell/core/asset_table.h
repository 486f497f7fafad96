#pragma once
// Placeholder: the embedded asset table lives here (being written).
namespace ov {
class AssetTable {};
}  // namespace ov
