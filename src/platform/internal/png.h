#pragma once

#include <cstdint>
#include <string>

namespace plat {

// Writes 8-bit RGB pixels (3 bytes a pixel, row by row) as a PNG file; false when it cannot.
bool writePng(const std::string& path, int width, int height, const std::uint8_t* rgb);
// Reads a PNG file as 8-bit RGB; false when it cannot.
bool readPng(const std::string& path, int& width, int& height, std::string& rgb);

}  // namespace plat
