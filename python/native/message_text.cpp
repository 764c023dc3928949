// The growable message text of failed calls.
#include "message_text.hpp"

#include <cstdlib>
#include <cstring>
#include <utility>

namespace corvane::py {

// An append-only, NUL-terminated text on malloc'd memory. add grows it by doubling, and
// add_decimal formats a number and appends it through add. The first failed realloc sets a sticky
// flag that makes every later append a no-op. Moves hand over the buffer and the flag, leaving the
// source empty and not failed.
Text::Text(Text&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)),
      failed_(std::exchange(other.failed_, false)) {}

Text& Text::operator=(Text&& other) noexcept {
    if (this != &other) {
        std::free(data_);
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
        failed_ = std::exchange(other.failed_, false);
    }
    return *this;
}

Text::~Text() { std::free(data_); }

Text& Text::add(std::string_view s) noexcept {
    if (failed_) return *this;
    // Room for a terminating NUL too, so data() is always a C string.
    if (size_ + s.size() + 1 > capacity_) {
        // For example, an empty Text given 100 bytes tries 64 and then 128, which fits the 101
        // needed.
        std::size_t want = capacity_ == 0 ? 64 : capacity_ * 2;
        while (want < size_ + s.size() + 1) want *= 2;
        auto* grown = static_cast<char*>(std::realloc(data_, want));
        if (grown == nullptr) {
            failed_ = true;
            return *this;
        }
        data_ = grown;
        capacity_ = want;
    }
    if (!s.empty()) std::memcpy(data_ + size_, s.data(), s.size());
    size_ += s.size();
    data_[size_] = '\0';
    return *this;
}

Text& Text::add_decimal(std::uint64_t value) noexcept {
    // Twenty places fit 18446744073709551615, the largest uint64. Digits fill from the right end.
    char digits[20];
    std::size_t n = 0;
    do {
        digits[sizeof digits - 1 - n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    return add({digits + sizeof digits - n, n});
}

}  // namespace corvane::py
