#pragma once
// The two ways assets are addressed: source files under the resource folder, or content
// bundles under the bundle root. Stored as a 32-bit integer.

#include <cstdint>

enum class AssetLoadMode : int32_t { Editor = 0, AssetBundler = 1 };
