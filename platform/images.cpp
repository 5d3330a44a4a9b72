/*
 * Keeps decoded PNG images in a map from image number to bitmap and size. ImageFromPngMemory, with
 * a caller-chosen number, and LoadImageFile, with numbers counted up from 1000, both decode
 * through Decode and store through Store, which deletes whatever bitmap the number held before.
 * The accessors give null or zero for numbers never stored, and ImagesEnd deletes every bitmap and
 * empties the map.
 */
#include "platform/images.h"

#include <png.h>

#include <cstring>
#include <map>
#include <vector>

#include "platform/files.h"

namespace {

// A failed decode returns this default record: null bitmap, zero size.
struct ImageRecord {
    HBITMAP bitmap = nullptr;
    int width = 0;
    int height = 0;
};

std::map<int, ImageRecord> images;
// Only counts up, so LoadImageFile never hands out a number twice in a run, though
// ImageFromPngMemory may claim the same number.
int nextAllocated = 1000;

// Decodes PNG bytes into a top-down 32-bit DIB section with premultiplied
// alpha, which is what AlphaBlend, menus and image lists expect.
ImageRecord Decode(const void* data, size_t size) {
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data, size)) return {};
    image.format = PNG_FORMAT_BGRA;
    // With a row stride of 0 libpng writes rows of width*4 bytes back to back, matching a 32-bit
    // DIB whose rows need no padding, so the buffer maps byte for byte onto the section.
    std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        return {};
    }
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = static_cast<LONG>(image.width);
    // A negative height makes the DIB top-down, the row order libpng writes.
    info.bmiHeader.biHeight = -static_cast<LONG>(image.height);
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap) return {};
    auto* out = static_cast<unsigned char*>(bits);
    // Premultiplies each BGRA pixel: a channel of 200 with alpha 128 becomes 200*128/255 = 100,
    // and fully transparent pixels become all zero.
    for (size_t i = 0; i < pixels.size(); i += 4) {
        unsigned a = pixels[i + 3];
        out[i] = static_cast<unsigned char>(pixels[i] * a / 255);
        out[i + 1] = static_cast<unsigned char>(pixels[i + 1] * a / 255);
        out[i + 2] = static_cast<unsigned char>(pixels[i + 2] * a / 255);
        out[i + 3] = static_cast<unsigned char>(a);
    }
    return {bitmap, static_cast<int>(image.width), static_cast<int>(image.height)};
}

// A failed record overwrites too, so the number then has a null bitmap.
void Store(int number, const ImageRecord& record) {
    auto it = images.find(number);
    if (it != images.end() && it->second.bitmap) DeleteObject(it->second.bitmap);
    images[number] = record;
}

}  // namespace

bool ImageFromPngMemory(int number, const void* data, size_t size) {
    ImageRecord record = Decode(data, size);
    Store(number, record);
    return record.bitmap != nullptr;
}

int LoadImageFile(const std::wstring& path) {
    std::string bytes;
    // An empty or unreadable file uses up no number.
    if (!ReadWholeFile(path, bytes) || bytes.empty()) return 0;
    ImageRecord record = Decode(bytes.data(), bytes.size());
    if (!record.bitmap) return 0;
    int number = nextAllocated++;
    Store(number, record);
    return number;
}

HBITMAP ImageBitmap(int number) {
    auto it = images.find(number);
    return it == images.end() ? nullptr : it->second.bitmap;
}

int ImageWidth(int number) {
    auto it = images.find(number);
    return it == images.end() ? 0 : it->second.width;
}

int ImageHeight(int number) {
    auto it = images.find(number);
    return it == images.end() ? 0 : it->second.height;
}

void ImagesEnd() {
    for (auto& [number, record] : images)
        if (record.bitmap) DeleteObject(record.bitmap);
    images.clear();
}
