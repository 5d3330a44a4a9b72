// Images decoded from PNG (libpng) into 32-bit bitmaps that menus and lists
// can show.
#pragma once
#include <windows.h>
#include <cstddef>
#include <string>

// Makes image `number` from PNG bytes in memory; false when they do not
// decode (the image then has a null bitmap).
bool ImageFromPngMemory(int number, const void* data, size_t size);
// Loads a PNG file under a newly allocated number; 0 when it does not load.
int LoadImageFile(const std::wstring& path);
// Null when that image could not be made.
HBITMAP ImageBitmap(int number);
int ImageWidth(int number);
int ImageHeight(int number);
void ImagesEnd();
