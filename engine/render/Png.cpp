/*
 * Encodes pictures to PNG in memory with stb_image_write, compiled into this unit as static
 * functions without file output; the library hands its bytes to a callback that appends them to
 * the caller's vector.
 */
#include "engine/render/Png.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#endif
#include <stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace engine {

bool EncodePng(const uint8_t* firstRow, int width, int height, int channels, int stride,
               std::vector<uint8_t>& png) {
    // The callback only appends, so bytes from an earlier picture would otherwise precede the new
    // one.
    png.clear();
    auto sink = [](void* ctx, void* data, int size) {
        auto* out = static_cast<std::vector<uint8_t>*>(ctx);
        out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
    };
    return stbi_write_png_to_func(sink, &png, width, height, channels, firstRow, stride) != 0;
}

}  // namespace engine
