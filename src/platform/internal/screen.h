// The screen as the backends, the screenshots and the tests read it: the framebuffer and its
// palette, whether the shown picture changed, and the cells of the text console.
#pragma once

#include <cstdint>
#include <string>

#include "platform/console.h"
#include "platform/graphics.h"

namespace plat {

const std::uint8_t* framebuffer();  // kScreenWidth * kScreenHeight colour numbers, row by row
void currentPalette(Rgb out[16]);
bool takeScreenDirty();              // true once after every change of the shown picture
void markScreenDirty();

const ConsoleCell& consoleCell(int column, int row);  // 0-based
int consoleCursorColumn();                            // 0-based screen position
int consoleCursorRow();
std::string consoleRowUtf8(int row);                  // 0-based, trailing blanks kept

}  // namespace plat
