// The smallest Polars expression plugin behind the C interface (version 0.1): `identity`
// hands its one input back as it came. bench/dataframes.py measures it beside the same
// pass through a Python batch function, to weigh a plugin against the uuid namespace's
// batches over Arrow: what a plugin would save is the difference, the kernels costing
// the same either way. Built by bench/dataframes.py; never shipped.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" {

struct ArrowSchema {
    const char* format;
    const char* name;
    const char* metadata;
    std::int64_t flags;
    std::int64_t n_children;
    ArrowSchema** children;
    ArrowSchema* dictionary;
    void (*release)(ArrowSchema*);
    void* private_data;
};

struct ArrowArray;

struct SeriesExport {
    ArrowSchema* field;
    ArrowArray** arrays;
    std::size_t len;
    void (*release)(SeriesExport*);
    void* private_data;
};

struct CallerContext {
    bool parallelized;
};

__attribute__((visibility("default"))) std::uint32_t _polars_plugin_get_version() { return 0u << 16 | 1u; }

__attribute__((visibility("default"))) const char* _polars_plugin_get_last_error_message() { return "probe failed"; }

namespace {

// A schema of its own: the format and name copied into one block that release frees.
void release_schema(ArrowSchema* schema) {
    std::free(schema->private_data);
    schema->release = nullptr;
}

}  // namespace

__attribute__((visibility("default"))) void _polars_plugin_field_identity(const ArrowSchema* fields, std::size_t,
                                                                          ArrowSchema* out, const std::uint8_t*,
                                                                          std::size_t) {
    const std::size_t format = std::strlen(fields[0].format) + 1;
    const std::size_t name = std::strlen(fields[0].name) + 1;
    auto* block = static_cast<char*>(std::malloc(format + name));
    if (block == nullptr) return;
    std::memcpy(block, fields[0].format, format);
    std::memcpy(block + format, fields[0].name, name);
    *out = ArrowSchema{block, block + format, nullptr, fields[0].flags, 0, nullptr, nullptr, release_schema, block};
}

__attribute__((visibility("default"))) void _polars_plugin_identity(const SeriesExport* inputs, std::size_t,
                                                                    const std::uint8_t*, std::size_t, SeriesExport* out,
                                                                    const CallerContext*) {
    // The plugin owns its input: handing it over whole passes that on.
    *out = inputs[0];
}

}  // extern "C"
