// The places on the screen that several screens share, each named once: the key bar, the
// panel's message, the question box, the pop-up and the large window. A box comes with the
// area it covers, its shadow included, which is what is saved while it stands.
#pragma once

#include "platform/graphics.h"

namespace layout {

using plat::Rect;

// The dark grey bar of key names at the bottom (the game's own starts at x 7).
constexpr Rect kKeyBar{10, 446, 621, 476};
// The intro's key bar stands five rows higher, rows 441 to 471.
constexpr Rect kEntryKeyBar{10, 441, 621, 471};
// Where the panel says that the result enters the best list.
constexpr Rect kBestListMessage{100, 415, 300, 430};
// The green box of a J/N question, and what it covers with its shadow.
constexpr Rect kQuestionBox{400, 360, 600, 420};
constexpr Rect kQuestionArea{400, 360, 607, 428};
// The box of a wrong-key pop-up, and what it covers with its shadow.
constexpr Rect kPopupBox{80, 360, 275, 420};
constexpr Rect kPopupArea{80, 360, 283, 428};
// The large blue window of the helps, the manual and the diskette check; what it covers with
// its shadow; and the page inside its frame below the title.
constexpr Rect kLargeWindow{100, 90, 520, 300};
constexpr Rect kLargeWindowArea{100, 90, 528, 309};
constexpr Rect kLargeWindowPage{104, 110, 516, 292};

}  // namespace layout
