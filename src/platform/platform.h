// Everything the game may use of the platform: drawing, the text console, the keyboard, the
// speaker, the clock, drives and data files, messages, and the program's start and end.
// The platform's own headers are in platform/internal/, which the game never includes.
#pragma once

#include "platform/console.h"
#include "platform/drives.h"
#include "platform/graphics.h"
#include "platform/key_zones.h"
#include "platform/keyboard.h"
#include "platform/messages.h"
#include "platform/replays.h"
#include "platform/run.h"
#include "platform/saved_area.h"
#include "platform/speaker.h"
#include "platform/timing.h"
