// The panic screens. Until they are built, SPACE only restarts the picture.
#include "panic/panic.h"

void showPanicScreen() {}
