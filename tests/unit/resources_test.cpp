// The eight tray icons among the program's resources: they load by name,
// each group holds the four images in their formats, and the drawn pictures
// show the theme's frame and inner square, the glyph, and the red bar of the
// Num Lock off-icons. The test program links the same resource script as
// Vantrel.exe, so its own module carries the icons.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace {

struct IconCase {
    const wchar_t* name;
    bool dark;
    bool crossed;  // the red bar of a Num Lock off-picture
};
// The resource name, ASCII, for test names and messages.
std::string Narrow(const wchar_t* name) {
    std::string text;
    for (const wchar_t* p = name; *p; ++p) text += char(*p);
    return text;
}
void PrintTo(const IconCase& icon, std::ostream* out) {
    *out << Narrow(icon.name);
}

const IconCase iconCases[] = {
    {L"ADark_Num_on", true, false},    {L"Dark_Num_off", true, true},
    {L"Dark_Caps_on", true, false},    {L"Dark_Caps_off", true, false},
    {L"Light_Num_on", false, false},   {L"Light_Num_off", false, true},
    {L"Light_Caps_on", false, false},  {L"Light_Caps_off", false, false},
};

// The images of a group, in the order of its directory, with the width of
// the frame drawn around the inner square at that size.
struct SizeCase {
    int size;
    int frame;
};
const SizeCase sizeCases[] = {{256, 12}, {48, 2}, {32, 2}, {16, 1}};

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};
void PrintTo(const Rgb& c, std::ostream* out) {
    *out << "(" << c.r << "," << c.g << "," << c.b << ")";
}
const Rgb white{255, 255, 255};
const Rgb black{0, 0, 0};
const Rgb pureRed{255, 0, 0};

// The layout of RT_GROUP_ICON data (packed to 2 bytes, as the resource
// compiler writes it).
#pragma pack(push, 2)
struct GroupIconHeader {
    WORD reserved;
    WORD type;
    WORD count;
};
struct GroupIconEntry {
    BYTE width;
    BYTE height;
    BYTE colorCount;
    BYTE reserved;
    WORD planes;
    WORD bitCount;
    DWORD bytesInRes;
    WORD id;
};
#pragma pack(pop)

std::vector<BYTE> ResourceBytes(const wchar_t* name, const wchar_t* type) {
    HMODULE module = GetModuleHandleW(nullptr);
    HRSRC found = FindResourceW(module, name, type);
    if (!found) return {};
    HGLOBAL loaded = LoadResource(module, found);
    const BYTE* data = loaded ? static_cast<const BYTE*>(LockResource(loaded)) : nullptr;
    if (!data) return {};
    return std::vector<BYTE>(data, data + SizeofResource(module, found));
}

std::vector<GroupIconEntry> GroupEntries(const wchar_t* name) {
    std::vector<BYTE> bytes = ResourceBytes(name, RT_GROUP_ICON);
    if (bytes.size() < sizeof(GroupIconHeader)) return {};
    GroupIconHeader header;
    std::memcpy(&header, bytes.data(), sizeof header);
    if (header.type != 1 || bytes.size() < sizeof header + header.count * sizeof(GroupIconEntry)) return {};
    std::vector<GroupIconEntry> entries(header.count);
    std::memcpy(entries.data(), bytes.data() + sizeof header, header.count * sizeof(GroupIconEntry));
    return entries;
}

uint32_t BigEndian32(const BYTE* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// The icon as Windows draws it at a size, row by row from the top. A
// background that no icon uses shows through wherever the icon is not opaque.
const Rgb background{0x12, 0x34, 0x56};

std::vector<Rgb> DrawnPixels(const wchar_t* name, int size) {
    std::vector<Rgb> pixels;
    HICON icon = static_cast<HICON>(
        LoadImageW(GetModuleHandleW(nullptr), name, IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
    if (!icon) return pixels;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = size;
    info.bmiHeader.biHeight = -size;  // top-down rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    HDC dc = CreateCompatibleDC(nullptr);
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (dc && bitmap && bits) {
        HGDIOBJ old = SelectObject(dc, bitmap);
        uint32_t* dib = static_cast<uint32_t*>(bits);
        std::fill(dib, dib + size * size, uint32_t(background.r << 16 | background.g << 8 | background.b));
        if (DrawIconEx(dc, 0, 0, icon, size, size, 0, nullptr, DI_NORMAL)) {
            GdiFlush();
            for (int i = 0; i < size * size; ++i)
                pixels.push_back({int(dib[i] >> 16 & 0xFF), int(dib[i] >> 8 & 0xFF), int(dib[i] & 0xFF)});
        }
        SelectObject(dc, old);
    }
    if (bitmap) DeleteObject(bitmap);
    if (dc) DeleteDC(dc);
    DestroyIcon(icon);
    return pixels;
}

bool Reddish(const Rgb& c) {
    return c.r - std::max(c.g, c.b) > 64;
}

std::string CaseName(const testing::TestParamInfo<IconCase>& info) {
    std::string name = Narrow(info.param.name);
    std::erase(name, '_');
    return name;
}

class IconResource : public testing::TestWithParam<IconCase> {};

TEST_P(IconResource, LoadsWithLoadIcon) {
    EXPECT_NE(LoadIconW(GetModuleHandleW(nullptr), GetParam().name), nullptr);
}

TEST_P(IconResource, GroupListsFourSizesInTheirFormats) {
    const IconCase& icon = GetParam();
    std::vector<GroupIconEntry> entries = GroupEntries(icon.name);
    ASSERT_EQ(entries.size(), std::size(sizeCases));
    const WORD smallBits = icon.dark ? 8 : 32;
    for (size_t i = 0; i < entries.size(); ++i) {
        const int size = sizeCases[i].size;
        const GroupIconEntry& entry = entries[i];
        SCOPED_TRACE(size);
        EXPECT_EQ(entry.width, size == 256 ? 0 : size);  // 0 stands for 256
        EXPECT_EQ(entry.height, entry.width);
        EXPECT_EQ(entry.planes, 1);
        EXPECT_EQ(entry.bitCount, size == 256 ? 32 : smallBits);
        std::vector<BYTE> image = ResourceBytes(MAKEINTRESOURCEW(entry.id), RT_ICON);
        ASSERT_EQ(image.size(), entry.bytesInRes);
        if (size == 256) {
            // PNG: signature, then IHDR with 256 x 256, 8 bits, RGBA, not interlaced.
            const BYTE signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
            ASSERT_GE(image.size(), 33u);
            EXPECT_EQ(std::memcmp(image.data(), signature, sizeof signature), 0);
            EXPECT_EQ(std::memcmp(image.data() + 12, "IHDR", 4), 0);
            EXPECT_EQ(BigEndian32(image.data() + 16), 256u);
            EXPECT_EQ(BigEndian32(image.data() + 20), 256u);
            EXPECT_EQ(image[24], 8);  // bits per channel
            EXPECT_EQ(image[25], 6);  // RGBA
            EXPECT_EQ(image[28], 0);  // not interlaced
            continue;
        }
        BITMAPINFOHEADER header;
        ASSERT_GE(image.size(), sizeof header);
        std::memcpy(&header, image.data(), sizeof header);
        EXPECT_EQ(header.biSize, sizeof header);
        EXPECT_EQ(header.biWidth, size);
        EXPECT_EQ(header.biHeight, 2 * size);  // colour bitmap and AND mask
        EXPECT_EQ(header.biBitCount, smallBits);
        EXPECT_EQ(header.biCompression, DWORD(BI_RGB));
        const size_t colours = smallBits == 8 ? (header.biClrUsed ? header.biClrUsed : 256) : 0;
        const size_t xorBytes = size_t(size) * size * smallBits / 8;
        const size_t maskBytes = size_t((size + 31) / 32 * 4) * size;
        ASSERT_EQ(image.size(), sizeof header + colours * 4 + xorBytes + maskBytes);
        const BYTE* palette = image.data() + sizeof header;
        const BYTE* xorBits = palette + colours * 4;
        const BYTE* mask = xorBits + xorBytes;
        EXPECT_TRUE(std::all_of(mask, mask + maskBytes, [](BYTE b) { return b == 0; })) << "AND mask not opaque";
        if (smallBits == 32) {
            for (size_t p = 0; p < xorBytes; p += 4) ASSERT_EQ(xorBits[p + 3], 255) << "pixel " << p / 4;
        } else {
            auto holds = [&](Rgb c) {
                for (size_t k = 0; k < colours; ++k)
                    if (palette[4 * k + 2] == c.r && palette[4 * k + 1] == c.g && palette[4 * k] == c.b) return true;
                return false;
            };
            EXPECT_TRUE(holds(white));
            EXPECT_TRUE(holds(black));
            EXPECT_TRUE(holds(pureRed));
        }
    }
}

TEST_P(IconResource, DrawnPicturesShowFrameInnerSquareGlyphAndBar) {
    const IconCase& icon = GetParam();
    const Rgb ink = icon.dark ? white : black;
    const Rgb paper = icon.dark ? black : white;
    for (const SizeCase& sc : sizeCases) {
        const int size = sc.size;
        const int f = sc.frame;
        const int side = size - 2 * f;
        SCOPED_TRACE(size);
        std::vector<Rgb> pixels = DrawnPixels(icon.name, size);
        ASSERT_EQ(pixels.size(), size_t(size) * size);
        auto at = [&](int x, int y) { return pixels[size_t(y) * size + x]; };

        EXPECT_EQ(std::count(pixels.begin(), pixels.end(), background), 0) << "not every pixel opaque";
        // The frame all round, then the inner square at the two corners that
        // neither glyph nor bar reaches.
        for (int d = 0; d < f; ++d)
            for (int i = 0; i < size; ++i) {
                ASSERT_EQ(at(i, d), ink) << i << "," << d;
                ASSERT_EQ(at(i, size - 1 - d), ink) << i << "," << size - 1 - d;
                ASSERT_EQ(at(d, i), ink) << d << "," << i;
                ASSERT_EQ(at(size - 1 - d, i), ink) << size - 1 - d << "," << i;
            }
        EXPECT_EQ(at(size - 1 - f, f), paper);
        EXPECT_EQ(at(f, size - 1 - f), paper);

        // The bar covers the inner square's diagonal from corner to corner;
        // no other picture has any red in it.
        int red = 0;
        for (const Rgb& c : pixels) red += Reddish(c);
        if (icon.crossed) {
            for (int i = 0; i < side; ++i) ASSERT_EQ(at(f + i, f + i), pureRed) << "diagonal " << i;
            EXPECT_GE(red, side * 2);
        } else {
            EXPECT_EQ(red, 0);
        }

        // A glyph in the frame's colour inside the inner square; without the
        // bar over it, its ink is centred.
        int inked = 0, left = size, right = -1, top = size, bottom = -1;
        for (int y = f; y < size - f; ++y)
            for (int x = f; x < size - f; ++x)
                if (at(x, y) == ink) {
                    ++inked;
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        EXPECT_GE(inked, side * side / 16);
        if (!icon.crossed) {
            const double tolerance = std::max(1.0, side / 16.0);
            EXPECT_NEAR((left + right) / 2.0, size / 2.0 - 0.5, tolerance);
            EXPECT_NEAR((top + bottom) / 2.0, size / 2.0 - 0.5, tolerance);
            EXPECT_GE(bottom - top + 1, side / 3);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(AllEight, IconResource, testing::ValuesIn(iconCases), CaseName);

// The height of the glyph's ink at 32 pixels.
int GlyphHeight(const wchar_t* name, Rgb ink) {
    const int size = 32, f = 2;
    std::vector<Rgb> pixels = DrawnPixels(name, size);
    if (pixels.empty()) return 0;
    int top = size, bottom = -1;
    for (int y = f; y < size - f; ++y)
        for (int x = f; x < size - f; ++x)
            if (pixels[size_t(y) * size + x] == ink) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    return bottom - top + 1;
}

TEST(IconResources, CapsOnShowsTallerLetterThanCapsOff) {
    struct Theme {
        const char* theme;
        const wchar_t* on;
        const wchar_t* off;
        Rgb ink;
    };
    for (const Theme& t : {Theme{"dark", L"Dark_Caps_on", L"Dark_Caps_off", white},
                           Theme{"light", L"Light_Caps_on", L"Light_Caps_off", black}}) {
        SCOPED_TRACE(t.theme);
        const int capital = GlyphHeight(t.on, t.ink);
        const int small = GlyphHeight(t.off, t.ink);
        EXPECT_GT(small, 0);
        EXPECT_GT(capital, small + 2);
    }
}

BOOL CALLBACK CollectName(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR list) {
    if (!IS_INTRESOURCE(name)) reinterpret_cast<std::vector<std::wstring>*>(list)->push_back(name);
    return TRUE;
}

TEST(IconResources, DarkNumOnIsTheFirstIconGroup) {
    // The shell shows the first icon group as the program's own icon.
    std::vector<std::wstring> names;
    EnumResourceNamesW(GetModuleHandleW(nullptr), RT_GROUP_ICON, CollectName,
                       reinterpret_cast<LONG_PTR>(&names));
    ASSERT_EQ(names.size(), std::size(iconCases));
    EXPECT_EQ(names.front(), L"ADARK_NUM_ON");
}

}  // namespace
