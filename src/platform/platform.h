// Everything the game may use of the platform: drawing, the text console, the keyboard, the
// speaker, the clock, drives and data files, and the program's start and end.
#pragma once

#include "platform/console.h"
#include "platform/drives.h"
#include "platform/graphics.h"
#include "platform/keyboard.h"
#include "platform/messages.h"
#include "platform/internal/recording.h"
#include "platform/internal/runtime.h"
#include "platform/replays.h"
#include "platform/saved_area.h"
#include "platform/speaker.h"
#include "platform/timing.h"
