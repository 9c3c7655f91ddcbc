// The intro's six pictures, painted in code: bitmaps 600-604 (256 x 256, light on black, added
// onto the scene) and 605 (512 x 512, the lit background), written as 24-bit bottom-up BMP files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace duskwind {

// A picture being painted: linear RGB values in 0..1 (brighter values are clipped when stored),
// row 0 at the top.
struct Picture {
    int width;
    int height;
    std::vector<double> red;
    std::vector<double> green;
    std::vector<double> blue;
};

constexpr int firstIntroBitmap = 600;
constexpr int lastIntroBitmap = 605;

// Paints bitmap `id` (600..605); an empty picture for any other id.
Picture paintIntroBitmap(int id);
// The whole BMP file of a picture: BITMAPFILEHEADER, 40-byte BITMAPINFOHEADER, bottom row first,
// blue-green-red, rows padded to 4 bytes, no colour table.
std::vector<std::uint8_t> bmpFileBytes(const Picture& picture);
// The file name a bitmap is stored under in resources/: "bitmap_600.bmp" ...
std::string introBitmapFileName(int id);
// Writes all six into the folder; false, with a message on stderr, when a file cannot be written.
bool writeIntroBitmaps(const std::string& folder);

}  // namespace duskwind
