// The panic screens: text-mode imitations of other programs.
#pragma once

void showPanicScreen();
