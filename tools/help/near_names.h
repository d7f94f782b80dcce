// "Did you mean": the known names closest to a word the user typed, for unknown entries,
// directives, commands and keys. Near means the same letters in another case, a word that
// contains the name (`DrawLine` holds `Line`), or a few letters typed wrong, left out, added
// or swapped (`Lne`, `SetColour`, `Lien`).
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace wd::tools {

// The names nearest to `word` (all equally near, at most three), or none.
std::vector<std::string_view> NearNames(std::string_view word,
                                        std::span<const std::string_view> names);

// " (did you mean `A`?)", " (did you mean `A` or `B`?)", or "" when no name is near.
std::string DidYouMean(std::string_view word, std::span<const std::string_view> names);

}  // namespace wd::tools
