// A bounded text builder for the error messages: writes what fits, always
// NUL-terminates, and counts the full length the way snprintf does.
#pragma once

#include <cstddef>
#include <cstdint>

namespace corvane {

class TextWriter {
public:
    TextWriter(char* buf, std::size_t size) noexcept : buf_(buf), size_(size) {}

    void put(const char* s) noexcept {
        for (; *s != '\0'; ++s) put_char(*s);
    }

    void put_int(std::int64_t v) noexcept {
        // Work on the magnitude as unsigned so the most negative value prints too.
        std::uint64_t mag = v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
        char digits[20];
        int n = 0;
        do {
            digits[n++] = static_cast<char>('0' + mag % 10);
            mag /= 10;
        } while (mag != 0);
        if (v < 0) put_char('-');
        while (n > 0) put_char(digits[--n]);
    }

    // Terminates the text and returns its full, uncut length.
    std::size_t finish() noexcept {
        if (size_ > 0) buf_[len_ < size_ ? len_ : size_ - 1] = '\0';
        return len_;
    }

private:
    void put_char(char c) noexcept {
        if (len_ + 1 < size_) buf_[len_] = c;
        ++len_;
    }

    char* buf_;
    std::size_t size_;
    std::size_t len_ = 0;
};

}  // namespace corvane
