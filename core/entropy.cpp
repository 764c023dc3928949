// Random bytes from the operating system, and the texts of its failures.
#include "entropy.hpp"

#include <cerrno>
#include <cstring>

#include "text_writer.hpp"

#if defined(_WIN32)
#include <windows.h>
#include <bcrypt.h>
#else
#include <unistd.h>
#if defined(__APPLE__)
#include <sys/random.h>  // getentropy's home there
#endif
#endif

namespace corvane {

namespace {
// getentropy refuses requests above this size; the Windows call takes the same chunks,
// so that both systems see the same sequence of requests.
constexpr std::uint64_t kMaxChunk = 256;

constexpr std::int32_t kErrnoNotPositive = 65537;
constexpr std::int32_t kUnexpectedReturn = 65538;

#if defined(_WIN32)
// getentropy's contract on top of BCryptGenRandom: 0, or -1 with errno set. The
// NTSTATUS of a failure becomes the errno nearest in meaning.
int system_random(void* buf, std::size_t len) noexcept {
    const NTSTATUS status =
        ::BCryptGenRandom(nullptr, static_cast<PUCHAR>(buf), static_cast<ULONG>(len), BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    if (status >= 0) return 0;
    switch (static_cast<std::uint32_t>(status)) {
        case 0xC000000DU: errno = EINVAL; break;  // STATUS_INVALID_PARAMETER
        case 0xC0000017U: errno = ENOMEM; break;  // STATUS_NO_MEMORY
        default: errno = EIO; break;
    }
    return -1;
}

const char* system_error_text(int err, char* buf, std::size_t size) noexcept {
    return ::strerror_s(buf, size, err) == 0 ? buf : nullptr;
}
#else
int system_random(void* buf, std::size_t len) noexcept { return ::getentropy(buf, len); }

// strerror_r comes in two shapes: GNU returns the text (which may not live in buf),
// XSI returns 0 and fills buf. Overloading on the result type accepts either.
[[maybe_unused]] const char* strerror_text(char* gnu_result, const char*) noexcept { return gnu_result; }
[[maybe_unused]] const char* strerror_text(int xsi_result, const char* buf) noexcept {
    return xsi_result == 0 ? buf : nullptr;
}

const char* system_error_text(int err, char* buf, std::size_t size) noexcept {
    return strerror_text(::strerror_r(err, buf, size), buf);
}
#endif
}  // namespace

std::int32_t fill_random(void* dest, std::uint64_t len) noexcept {
    auto* pos = static_cast<unsigned char*>(dest);
    while (len > 0) {
        const std::size_t chunk = len < kMaxChunk ? len : kMaxChunk;
        const int rc = system_random(pos, chunk);
        if (rc != 0) [[unlikely]] {
            if (rc != -1) return kUnexpectedReturn;
            const int err = errno;
            return err > 0 ? -err : kErrnoNotPositive;
        }
        pos += chunk;
        len -= chunk;
    }
    return 0;
}

std::size_t format_entropy_error(std::int32_t code, char* buf, std::size_t size) noexcept {
    TextWriter w(buf, size);
    if (code < 0 && code != INT32_MIN) {
        const int err = -code;
        char scratch[256];
        scratch[0] = '\0';
        const char* text = system_error_text(err, scratch, sizeof scratch);
        if (text == nullptr) {
            w.put("Unknown error ");
            w.put_int(err);
        } else {
            w.put(text);
        }
        w.put(" (os error ");
        w.put_int(err);
        w.put(")");
    } else if (code == kErrnoNotPositive) {
        w.put("errno: did not return a positive value");
    } else if (code == kUnexpectedReturn) {
        w.put("unexpected situation");
    } else {
        w.put("Unknown Error: ");
        w.put_int(code);
    }
    return w.finish();
}

}  // namespace corvane
