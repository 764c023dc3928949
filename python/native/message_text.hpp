// The growable message text of failed calls: built only when a call fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace corvane::py {

// A growable UTF-8 message, built only when a call fails. Running out of memory is
// remembered rather than reported at each step; the owner checks ok() once at the end.
class Text {
public:
    Text() noexcept = default;
    Text(const Text&) = delete;
    Text& operator=(const Text&) = delete;
    Text(Text&& other) noexcept;
    Text& operator=(Text&& other) noexcept;
    ~Text();

    Text& add(std::string_view s) noexcept;
    Text& add_decimal(std::uint64_t value) noexcept;

    bool ok() const noexcept { return !failed_; }
    const char* data() const noexcept { return data_ != nullptr ? data_ : ""; }
    std::size_t size() const noexcept { return size_; }
    std::string_view view() const noexcept { return {data(), size_}; }

private:
    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
    bool failed_ = false;
};

}  // namespace corvane::py
