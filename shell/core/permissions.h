#pragma once
// Placeholder: the permission data types and the check live here (being written).
namespace ov {
struct PermissionData {};
}  // namespace ov
