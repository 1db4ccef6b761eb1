// Text in a buffer of fixed size, for the link library, which allocates nothing: a text that
// would not fit is refused as a whole and the buffer says so, rather than being cut short.
#pragma once

#include <cstddef>
#include <string_view>

namespace linklib {

template <std::size_t Capacity>
class FixedText {
public:
    FixedText() = default;
    explicit FixedText(std::u16string_view text) { Append(text); }
    FixedText(const FixedText&) = delete;
    FixedText& operator=(const FixedText&) = delete;

    // False, and the text stays as it was, when the addition does not fit with its NUL.
    bool Append(std::u16string_view text) {
        if (overflowed_ || text.size() > Capacity - 1 - size_) {
            overflowed_ = true;
            return false;
        }
        for (char16_t c : text) data_[size_++] = c;
        data_[size_] = u'\0';
        return true;
    }

    // Back to its first size units, for the next try at a name.
    void Truncate(std::size_t size) {
        if (size < size_) size_ = size;
        data_[size_] = u'\0';
        overflowed_ = false;
    }

    // Replaces the text with what fill(buffer, capacity) writes there: a NUL-terminated text whose
    // length it returns, or a negative count when it fails, which leaves the text empty.
    template <typename Fill>
    bool Assign(Fill fill) {
        const int length = fill(data_, static_cast<int>(Capacity));
        overflowed_ = false;
        size_ = length >= 0 && static_cast<std::size_t>(length) < Capacity ? static_cast<std::size_t>(length) : 0;
        data_[size_] = u'\0';
        return length >= 0 && size_ == static_cast<std::size_t>(length);
    }

    bool overflowed() const { return overflowed_; }
    std::size_t size() const { return size_; }
    std::u16string_view view() const { return std::u16string_view(data_, size_); }
    const char16_t* c_str() const { return data_; }

private:
    char16_t data_[Capacity] = {};
    std::size_t size_ = 0;
    bool overflowed_ = false;
};

}  // namespace linklib
