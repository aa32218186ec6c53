// UTF-8 read one character at a time: the one decoder that the platform
// layer, the utilities and the host share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace k3platform {

// Length of the well-formed UTF-8 sequence that starts at pos, with its code
// point; 0 (codePoint untouched) for bytes that are not one (an overlong form,
// a surrogate, a code point past U+10FFFF, a cut sequence), or pos at the end.
size_t utf8SequenceAt(std::string_view text, size_t pos, uint32_t& codePoint);

// Length of the character at pos as a reader that goes on past bad bytes takes
// it: a well-formed sequence whole, any other byte alone; 0 at the end.
size_t utf8CharacterLength(std::string_view text, size_t pos);

} // namespace k3platform
