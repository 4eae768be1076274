// Code page 437, the character set of the PC's screen fonts. The game holds its texts as
// UTF-8; the screen and the keyboard speak code page 437.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace plat {

// UTF-8 to code page 437 bytes; a character the code page lacks becomes '?'.
std::string toCp437(std::string_view utf8);
// One code page 437 byte to UTF-8 (codes 1..31 and 127 as their screen symbols).
std::string cp437ToUtf8(unsigned char code);
// The characters of a UTF-8 text one by one (a byte that starts no valid sequence stands alone).
std::vector<std::string> utf8Characters(std::string_view utf8);
// The code page 437 byte of a Unicode code point, or -1.
int cp437FromCodePoint(char32_t cp);

}  // namespace plat
