// The ten pictures as data, drawn by one small interpreter, and the exit gate.
#include <vector>

#include "field/colour_code.h"
#include "field/field.h"
#include "core/game_state.h"
#include "platform/platform.h"

using namespace plat;

namespace {

// The name hides plat::Rect inside this unnamed namespace; at file scope below it, a plain Rect
// would be ambiguous.
struct Rect {
    short x1, y1, x2, y2;
};

// A strip whose inner outline or filling differ from the standard ones. Without an inner
// outline of its own the standard one is drawn.
struct SpecialStrip {
    bool ownInnerOutline;
    Rect innerOutline;
    // Has no standard fallback: as soon as a run names a special strip, this rectangle is what
    // gets filled, so it must be given even if only the outline differs.
    Rect filling;
    bool fillingFirst;  // drawn before the outlines, else after them
};

// Both ends are included. For a strip they are its two ends; for mortar, from is the first line
// and to is the limit no line may pass.
struct Run {
    short from, to;
    const SpecialStrip* special = nullptr;
};

// The two line kinds draw nothing; they switch the line width for the pieces that follow them in
// the list.
enum class Kind {
    VerticalStrips,    // at columns a1..a2, one strip per run of rows
    HorizontalStrips,  // at rows a1..a2, one strip per run of columns
    MortarAcrossVertical,    // horizontal lines from x a1 to a2, at the rows of each run
    MortarAcrossHorizontal,  // vertical lines from y a1 to a2, at the columns of each run
    ThickLines,
    NormalLines,
};

// Which axis a1 and a2 lie on depends on the kind: x for vertical strips and their mortar, y for
// horizontal ones. The runs lie on the other axis.
struct Piece {
    Kind kind;
    short a1 = 0, a2 = 0;
    std::vector<Run> runs = {};
    short every = 7;
};

// The filling goes on first because it is longer than the standard one, which would cover rows 28
// to 239. Rows 27 and 240 are painted over by the inner outline and row 241 by the outer one,
// while row 242 stays grey below the strip.
const SpecialStrip kPicture2Upper{false, {}, {289, 27, 293, 242}, true};
const SpecialStrip kPicture2Lower{false, {}, {289, 252, 293, 375}, true};
// The strip ends at row 306, and its inner outline shares that last row instead of stopping at
// 305, so the filling can go down to 305.
const SpecialStrip kPicture10Column188{true, {189, 252, 195, 306}, {190, 253, 194, 305}, false};
// Drawn last, the filling reaches row 160, the strip's last one, so columns 424 to 428 are grey
// there, where both outlines had run.
const SpecialStrip kPicture10Column422{true, {423, 108, 429, 160}, {424, 109, 428, 160}, false};

using K = Kind;
// Shared by the strips at y 89 and y 233. Runs that end at 43 and start again at 53 leave columns
// 44 to 52 open, a passage of nine pixels.
const std::vector<Run> kPicture10Rows89 = {{8, 43}, {53, 133}, {143, 232}, {242, 349}, {359, 457}, {467, 565}, {575, 619}};
const std::vector<Run> kPicture10Mortar89 = {{15, 36}, {61, 124}, {149, 226}, {250, 341}, {366, 450}, {474, 558}, {583, 611}};
const std::vector<Run> kPicture10Rows161 = {{17, 88}, {116, 205}, {215, 322}, {332, 493}, {503, 610}};
const std::vector<Run> kPicture10Mortar161 = {{24, 80}, {122, 199}, {223, 314}, {339, 486}, {511, 602}};
const std::vector<Run> kPicture10Columns = {{35, 124}, {134, 196}, {206, 268}, {278, 367}};
const std::vector<Run> kPicture10ColumnMortar = {{41, 118}, {141, 190}, {213, 262}, {284, 361}};

// Indexed by level - 1. Pieces are painted in list order, so mortar must follow its strip or the
// filling would cover it, and pictures 1 and 2 must end with NormalLines or the thick width would
// carry over into later drawing. The shared run lists are copied in here, so they have to be
// defined above.
const std::vector<Piece> kPictures[10] = {
    // 1
    {{K::HorizontalStrips, 233, 241, {{107, 538}}},
     {K::ThickLines},
     {K::MortarAcrossHorizontal, 233, 241, {{140, 500}}, 30},
     {K::NormalLines}},
    // 2
    {{K::VerticalStrips, 287, 295, {{26, 241, &kPicture2Upper}, {251, 376, &kPicture2Lower}}},
     {K::ThickLines},
     {K::MortarAcrossVertical, 287, 295, {{57, 207}, {282, 342}}, 30},
     {K::NormalLines}},
    // 3
    {{K::VerticalStrips, 98, 106, {{26, 124}, {134, 376}}},
     {K::MortarAcrossVertical, 98, 106, {{33, 117}, {139, 370}}},
     {K::VerticalStrips, 521, 529, {{26, 267}, {278, 376}}},
     {K::MortarAcrossVertical, 521, 529, {{34, 258}, {285, 369}}}},
    // 4
    {{K::VerticalStrips, 98, 106, {{89, 241}}},
     {K::VerticalStrips, 521, 529, {{89, 241}}},
     {K::MortarAcrossVertical, 98, 106, {{95, 235}}},
     {K::MortarAcrossVertical, 521, 529, {{95, 235}}},
     {K::HorizontalStrips, 89, 97, {{98, 457}, {467, 529}}},
     {K::HorizontalStrips, 233, 241, {{98, 169}, {179, 529}}},
     {K::MortarAcrossHorizontal, 89, 97, {{106, 449}, {473, 522}}},
     {K::MortarAcrossHorizontal, 233, 241, {{105, 161}, {186, 522}}}},
    // 5
    {{K::VerticalStrips, 287, 295, {{26, 331}, {341, 376}}},
     {K::MortarAcrossVertical, 287, 295, {{31, 325}, {348, 369}}},
     {K::VerticalStrips, 260, 268, {{26, 70}, {80, 376}}},
     {K::MortarAcrossVertical, 260, 268, {{34, 62}, {88, 368}}}},
    // 6
    {{K::VerticalStrips, 287, 295, {{26, 206}, {260, 376}}},
     {K::MortarAcrossVertical, 287, 295, {{32, 200}, {265, 370}}},
     {K::HorizontalStrips, 233, 241, {{8, 259}, {323, 619}}},
     {K::MortarAcrossHorizontal, 233, 241, {{14, 252}, {331, 611}}}},
    // 7
    {{K::VerticalStrips, 98, 106, {{89, 124}, {134, 241}}},
     {K::VerticalStrips, 521, 529, {{89, 196}, {206, 241}}},
     {K::VerticalStrips, 287, 295, {{89, 241}}},
     {K::MortarAcrossVertical, 98, 106, {{96, 117}, {144, 235}}},
     {K::MortarAcrossVertical, 521, 529, {{97, 188}, {213, 234}}},
     {K::MortarAcrossVertical, 287, 295, {{95, 235}}},
     {K::HorizontalStrips, 89, 97, {{98, 529}}},
     {K::HorizontalStrips, 233, 241, {{98, 529}}},
     {K::MortarAcrossHorizontal, 89, 97, {{103, 523}}},
     {K::MortarAcrossHorizontal, 233, 241, {{103, 523}}}},
    // 8
    {{K::VerticalStrips, 98, 106, {{26, 124}, {134, 376}}},
     {K::MortarAcrossVertical, 98, 106, {{33, 117}, {139, 370}}},
     {K::VerticalStrips, 287, 295, {{26, 331}, {341, 376}}},
     {K::MortarAcrossVertical, 287, 295, {{31, 325}, {348, 369}}},
     {K::VerticalStrips, 521, 529, {{26, 267}, {278, 376}}},
     {K::MortarAcrossVertical, 521, 529, {{34, 258}, {285, 369}}},
     {K::VerticalStrips, 260, 268, {{26, 70}, {80, 376}}},
     {K::MortarAcrossVertical, 260, 268, {{34, 62}, {88, 368}}}},
    // 9
    {{K::VerticalStrips, 188, 196, {{116, 223}}},
     {K::MortarAcrossVertical, 188, 196, {{126, 210}}},
     {K::VerticalStrips, 98, 106, {{89, 313}}},
     {K::VerticalStrips, 521, 529, {{89, 313}}},
     {K::VerticalStrips, 287, 295, {{134, 196}, {206, 268}}},
     {K::MortarAcrossVertical, 287, 295, {{141, 190}, {213, 262}}},
     {K::MortarAcrossVertical, 98, 106, {{96, 306}}},
     {K::MortarAcrossVertical, 521, 529, {{96, 306}}},
     {K::HorizontalStrips, 161, 169, {{116, 205}}},
     {K::MortarAcrossHorizontal, 161, 169, {{122, 199}}},
     {K::HorizontalStrips, 89, 97, {{98, 457}, {467, 529}}},
     {K::HorizontalStrips, 233, 241, {{98, 169}, {179, 529}}},
     {K::MortarAcrossHorizontal, 89, 97, {{106, 449}, {473, 522}}},
     {K::MortarAcrossHorizontal, 233, 241, {{105, 161}, {186, 522}}},
     {K::HorizontalStrips, 305, 313, {{98, 457}, {467, 529}}},
     {K::MortarAcrossHorizontal, 305, 313, {{106, 449}, {473, 522}}},
     {K::HorizontalStrips, 161, 169, {{332, 493}}},
     {K::MortarAcrossHorizontal, 161, 169, {{339, 486}}}},
    // 10
    {{K::VerticalStrips, 98, 106, kPicture10Columns},
     {K::MortarAcrossVertical, 98, 106, kPicture10ColumnMortar},
     {K::VerticalStrips, 188, 196, {{26, 70}, {80, 106}, {116, 223}, {251, 306, &kPicture10Column188}, {323, 376}}},
     {K::MortarAcrossVertical, 188, 196, {{34, 62}, {126, 210}, {257, 299}, {329, 371}}},
     {K::VerticalStrips, 287, 295, kPicture10Columns},
     {K::MortarAcrossVertical, 287, 295, kPicture10ColumnMortar},
     {K::VerticalStrips, 422, 430, {{26, 79}, {107, 160, &kPicture10Column422}, {179, 286}, {296, 322}, {332, 376}}},
     {K::MortarAcrossVertical, 422, 430, {{31, 73}, {112, 154}, {186, 277}, {340, 368}}},
     {K::VerticalStrips, 521, 529, kPicture10Columns},
     {K::MortarAcrossVertical, 521, 529, kPicture10ColumnMortar},
     {K::HorizontalStrips, 89, 97, kPicture10Rows89},
     {K::MortarAcrossHorizontal, 89, 97, kPicture10Mortar89},
     {K::HorizontalStrips, 161, 169, kPicture10Rows161},
     {K::MortarAcrossHorizontal, 161, 169, kPicture10Mortar161},
     {K::HorizontalStrips, 233, 241, kPicture10Rows89},
     {K::MortarAcrossHorizontal, 233, 241, kPicture10Mortar89},
     {K::HorizontalStrips, 305, 313, kPicture10Rows161},
     {K::MortarAcrossHorizontal, 305, 313, kPicture10Mortar161}},
};

void outline(const Rect& r) {
    setcolor(field::kWallOutline);
    rectangle(r.x1, r.y1, r.x2, r.y2);
}

void filling(const Rect& r) {
    setfillstyle(SOLID_FILL, field::kWallFilling);
    bar(r.x1, r.y1, r.x2, r.y2);
}

// A strip: two brown outlines, one inside the other, and a light-grey filling.
void drawStrip(const Rect& r, const SpecialStrip* special) {
    // Example: picture 4's strip from 98,89 to 106,241 gets the inner outline 99,90 to 105,240 and
    // the filling 100,91 to 104,239. The casts are needed because braces do not allow an int sum
    // to be narrowed to short.
    const Rect inner{static_cast<short>(r.x1 + 1), static_cast<short>(r.y1 + 1), static_cast<short>(r.x2 - 1),
                     static_cast<short>(r.y2 - 1)};
    const Rect fill{static_cast<short>(r.x1 + 2), static_cast<short>(r.y1 + 2), static_cast<short>(r.x2 - 2),
                    static_cast<short>(r.y2 - 2)};
    if (!special) {
        outline(r);
        outline(inner);
        filling(fill);
        return;
    }
    if (special->fillingFirst) filling(special->filling);
    outline(r);
    outline(special->ownInnerOutline ? special->innerOutline : inner);
    // A filling drawn after the outlines may overwrite parts of them, one drawn before is cut back
    // by them; exactly one of the two tests holds.
    if (!special->fillingFirst) filling(special->filling);
}

void drawPiece(const Piece& p) {
    // The mortar lines rely on this colour; strips set theirs again in outline().
    setcolor(field::kWallOutline);
    switch (p.kind) {
        case Kind::VerticalStrips:
            for (const Run& r : p.runs) drawStrip({p.a1, r.from, p.a2, r.to}, r.special);
            break;
        case Kind::HorizontalStrips:
            for (const Run& r : p.runs) drawStrip({r.from, p.a1, r.to, p.a2}, r.special);
            break;
        case Kind::MortarAcrossVertical:
            // The limit is included: 57 to 207 in steps of 30 gives six lines, the last at 207.
            // The step must be above zero or the loop would not end.
            for (const Run& r : p.runs)
                for (int y = r.from; y <= r.to; y += p.every) line(p.a1, y, p.a2, y);
            break;
        case Kind::MortarAcrossHorizontal:
            for (const Run& r : p.runs)
                for (int x = r.from; x <= r.to; x += p.every) line(x, p.a1, x, p.a2);
            break;
        case Kind::ThickLines: setlinestyle(SOLID_LINE, 0, THICK_WIDTH); break;
        case Kind::NormalLines: setlinestyle(SOLID_LINE, 0, NORM_WIDTH); break;
    }
}

}  // namespace

void drawPictureLayout(int level) {
    // A level outside 1 to 10 leaves the screen as it is and places no apples; without this test
    // level - 1 would index outside the table.
    if (level < 1 || level > 10) return;
    setcolor(field::kWallOutline);
    setfillstyle(SOLID_FILL, field::kWallFilling);
    for (const Piece& p : kPictures[level - 1]) drawPiece(p);
    // Comes after the walls, so that no strip is painted over an apple.
    placeApples();
}

void openExit() {
    // Repaints nine pixels of the field's right edge, rows 170 to 178. The erased colour makes
    // meets() return Free there instead of Frame, which is what lets the worm through.
    setcolor(field::kErased);
    line(620, 170, 620, 178);
    // Both post colours are deadly in meets(): yellow counts as the worm itself, blue as the
    // frame. Each outline lies one pixel outside its filling.
    setfillstyle(SOLID_FILL, field::kExitPost);
    bar(621, 105, 633, 155);
    bar(621, 192, 633, 242);
    setcolor(field::kExitPostOutline);
    rectangle(620, 104, 634, 156);
    rectangle(620, 191, 634, 243);
    settextstyle(SMALL_FONT, VERT_DIR, 4);
    outtextxy(621, 150, "AUSGANG");
    outtextxy(621, 237, "AUSGANG");
}

void applyWarp() {
    // Has to run after the level gets its starting value, which would otherwise replace the warp.
    if (plat::options().warp >= 1) gs.level = static_cast<std::int16_t>(plat::options().warp);
}
