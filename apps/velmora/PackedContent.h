#pragma once
// Before a run: content packed from sources that changed since would play the old scripts and
// resources without a word. A game folder's own sources (GAME/scripts, GAME/res) are packed
// into GAME/packaged again, with the options they were last packed with; for content packed
// from sources elsewhere, or signed (a run has no key, and keeps none), the run warns and
// names the command that packs them.

#include <filesystem>

namespace cli {

void RefreshPackedContent(const std::filesystem::path& gameDir);

}  // namespace cli
