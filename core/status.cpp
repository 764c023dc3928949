// Message texts of the generation errors.
#include "status.hpp"

#include "entropy.hpp"
#include "text_writer.hpp"

namespace corvane {

// Each case builds its text through TextWriter, so the return is the uncut length however small
// buf is; Ok gets an empty, terminated text and returns 0.
std::size_t format_generation_error(GenerationResult result, char* buf, std::size_t size) noexcept {
    switch (result.status) {
        case Status::TimestampOutOfRange: {
            TextWriter w(buf, size);
            w.put("unix millisecond timestamp must fit within 48 bits");
            return w.finish();
        }
        case Status::RandomSourceFailed: {
            static constexpr char kPrefix[] = "random source failed: ";
            constexpr std::size_t kPrefixLen = sizeof kPrefix - 1;
            TextWriter w(buf, size);
            w.put(kPrefix);
            // This terminates the prefix in case no room is left after it; when size exceeds
            // kPrefixLen, the code's text is written from where that terminator sits.
            w.finish();
            // The code's text goes straight after the prefix, cut to what is left.
            if (size > kPrefixLen)
                return kPrefixLen + format_entropy_error(result.entropy_code, buf + kPrefixLen, size - kPrefixLen);
            // With no room after the prefix, the code's text goes to a scratch byte at size 0 so
            // its length still counts: size 10 returns 22 plus that length.
            char none[1];
            return kPrefixLen + format_entropy_error(result.entropy_code, none, 0);
        }
        case Status::BufferTooShort: {
            TextWriter w(buf, size);
            w.put("output buffer is shorter than count * 16 bytes");
            return w.finish();
        }
        case Status::CountTooLarge: {
            TextWriter w(buf, size);
            w.put(kCountTooLargeText);
            return w.finish();
        }
        case Status::Ok: break;
    }
    TextWriter w(buf, size);
    return w.finish();
}

}  // namespace corvane
