// The manual: three pages in a window over the game, paged with the cursor keys.
#pragma once

void showManual();
