// PNG through libpng's simplified API, written to memory.
#include <png.h>

#include <cstring>

#include "tools/render/render.h"

namespace orinrender {

// The first attempt offers a quarter of the RGB size plus 4096 bytes; for a 1000×1000 picture that
// is 754,096. When the buffer is too small, libpng fails and puts the size it needs into `size`,
// so the second attempt offers exactly that amount.
std::string encode_png(const Picture& picture, std::string& bytes) {
    png_alloc_size_t size = picture.rgb.size() / 4 + 4096;
    for (int attempt = 0; attempt < 2; ++attempt) {
        png_image image;
        std::memset(&image, 0, sizeof image);
        image.version = PNG_IMAGE_VERSION;
        image.width = static_cast<png_uint_32>(picture.width);
        image.height = static_cast<png_uint_32>(picture.height);
        image.format = PNG_FORMAT_RGB;
        bytes.resize(size);
        const png_alloc_size_t offered = size;
        if (png_image_write_to_memory(&image, bytes.data(), &size, 0, picture.rgb.data(), 0,
                                      nullptr)) {
            bytes.resize(size);
            return {};
        }
        // If libpng did not ask for more room than was offered, the failure has some other cause.
        if (size <= offered) return image.message;  // not a matter of room
    }
    return "libpng keeps asking for more room";
}

}  // namespace orinrender
