// The one way into the TOML library. The library recurses once per level of
// nesting, while parsing and again when it frees the tree, so a hostile file
// of a few hundred kilobytes would run the stack out; every reader parses
// through here, where such a document is refused before the library sees it.
#pragma once

#include <cstddef>
#include <string_view>

#include <toml++/toml.h>

namespace os {

// Levels a document may nest: a table header's parts, a dotted key's parts
// and the inline arrays and tables inside a value add up along the way. Real
// files nest two or three; twice this still fits a 2 MB stack.
constexpr size_t kTomlDepthLimit = 128;

// toml::parse of the text (source names the document in the parser's source
// regions), or a parse error at the place where the document first nests
// deeper than kTomlDepthLimit. Never throws.
toml::parse_result parse_toml(std::string_view text, std::string_view source = {});

}  // namespace os
