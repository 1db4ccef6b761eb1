// A part of a text, clamped to the text: string_view::substr would throw for a start past the
// end, and the link library must neither throw nor carry the machinery for it.
#pragma once

#include <string_view>

inline std::u16string_view Slice(std::u16string_view text, std::size_t from,
                                 std::size_t count = std::u16string_view::npos) {
    if (from > text.size()) from = text.size();
    const std::size_t left = text.size() - from;
    return std::u16string_view(text.data() + from, count < left ? count : left);
}
