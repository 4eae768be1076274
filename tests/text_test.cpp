// Text placement under each justification, the fonts' sizes, and code page 437.
#include <gtest/gtest.h>

#include "platform/cp437.h"
#include "platform/graphics.h"
#include "support.h"

using namespace plat;

namespace {

class Text : public ::testing::Test {
protected:
    void SetUp() override {
        initgraph();
        setcolor(YELLOW);
    }
};

TEST_F(Text, CodePage437OfTheGermanCharactersAndTheShadedBlock) {
    EXPECT_EQ(toCp437("ÄÖÜäöüß"), "\x8E\x99\x9A\x84\x94\x81\xE1");
    EXPECT_EQ(toCp437("▓╔═╗│π"), "\xB2\xC9\xCD\xBB\xB3\xE3");
    EXPECT_EQ(toCp437("€"), "?");
    EXPECT_EQ(cp437ToUtf8(0x8E), "Ä");
}

struct JustifyCase {
    int h, v;
    int left, top;  // expected cell box corner for "HH" at (100, 100)
};

TEST_F(Text, BitmapFontStandsWhereTheJustificationPutsIt) {
    const JustifyCase cases[] = {
        {LEFT_TEXT, TOP_TEXT, 100, 100},    {LEFT_TEXT, BOTTOM_TEXT, 100, 93},
        {RIGHT_TEXT, BOTTOM_TEXT, 85, 93},  {CENTER_TEXT, CENTER_TEXT, 92, 96},
        {RIGHT_TEXT, TOP_TEXT, 85, 100},
    };
    for (const auto& c : cases) {
        initgraph();
        setcolor(YELLOW);
        settextjustify(c.h, c.v);
        settextstyle(DEFAULT_FONT, HORIZ_DIR, 0);
        outtextxy(100, 100, "\xE2\x96\x88\xE2\x96\x88");  // two full blocks fill their cells
        test::Box b = test::boxOf(YELLOW);
        EXPECT_EQ(b.left, c.left) << c.h << "/" << c.v;
        EXPECT_EQ(b.top, c.top) << c.h << "/" << c.v;
        EXPECT_EQ(b.right - b.left, 15);
        EXPECT_EQ(b.bottom - b.top, 7);
    }
    EXPECT_EQ(textwidth("abc"), 24);
    EXPECT_EQ(textheight("abc"), 8);
}

TEST_F(Text, VerticalTextReadsUpwardsFromItsPointOnTheRight) {
    settextjustify(LEFT_TEXT, BOTTOM_TEXT);
    settextstyle(DEFAULT_FONT, VERT_DIR, 1);
    outtextxy(300, 200, "\xE2\x96\x80");  // upper half block: its top is on the left when turned
    test::Box b = test::boxOf(YELLOW);
    EXPECT_EQ(b.left, 300);
    EXPECT_EQ(b.right, 303);
    EXPECT_EQ(b.bottom, 200);
    EXPECT_EQ(b.top, 193);
    // The exit labels stay on their 13-pixel posts.
    initgraph();
    setcolor(BLUE);
    settextjustify(LEFT_TEXT, BOTTOM_TEXT);
    settextstyle(SMALL_FONT, VERT_DIR, 4);
    outtextxy(621, 150, "AUSGANG");
    b = test::boxOf(BLUE);
    EXPECT_GE(b.left, 621);
    EXPECT_LE(b.right, 633);
    EXPECT_LE(b.bottom, 150);
    EXPECT_GE(b.top, 105);
}

TEST_F(Text, StrokedFontsFitTheBoxesTheGameDrawsThemIn) {
    settextjustify(LEFT_TEXT, BOTTOM_TEXT);
    // Help lines of the small font at size 4, 12 pixels apart, inside x 110..517.
    settextstyle(SMALL_FONT, HORIZ_DIR, 4);
    const char* longest[] = {
        "         kann sofort unterbrochen werden. Ungelegene Besucher denken",
        "         Sie arbeiten z.B. in Turbo-PASCAL oder in WORD. Rücksprung",
        "         ins aktuelle Spiel mit ESC. Die Simulation kann im Hauptmenü",
        "*SPACE:  Am Bildschirm erscheint eine Softwaresimulation. Das Spiel",
    };
    for (const char* t : longest) EXPECT_LE(110 + textwidth(t), 517) << t;
    EXPECT_LE(textheight("Ag"), 11);
    // "Das Würmchen entsteht" stays inside the time bar (381..509, 391..399).
    initgraph();
    setcolor(YELLOW);
    settextjustify(LEFT_TEXT, BOTTOM_TEXT);
    settextstyle(SMALL_FONT, HORIZ_DIR, 4);
    outtextxy(386, 398, "Das Würmchen entsteht");
    test::Box b = test::boxOf(YELLOW);
    EXPECT_GE(b.top, 391);
    EXPECT_LE(b.bottom, 399);
    EXPECT_LE(b.right, 509);
    // The gothic letters of the title word at size 9 stand 70 pixels apart.
    settextstyle(GOTHIC_FONT, HORIZ_DIR, 9);
    for (const char* l : {"N", "E", "L", "A", "V", "I"}) EXPECT_LT(textwidth(l), 70) << l;
    // The gothic title at size 1 fits above the field's frame at y 25.
    initgraph();
    setcolor(LIGHTRED);
    settextjustify(LEFT_TEXT, BOTTOM_TEXT);
    settextstyle(GOTHIC_FONT, HORIZ_DIR, 1);
    outtextxy(11, 20, "Nelavi, das Apfelwürmchen");
    b = test::boxOf(LIGHTRED);
    EXPECT_GE(b.top, 0);
    EXPECT_LT(b.bottom, 25);
    // The subtitle at size 5 stays inside the title screen's frame.
    settextstyle(GOTHIC_FONT, HORIZ_DIR, 5);
    EXPECT_LT(100 + textwidth(" das Apfel-Würmchen"), 630);
}

TEST_F(Text, StrokedTextWidthMatchesWhatIsDrawn) {
    settextjustify(LEFT_TEXT, TOP_TEXT);
    settextstyle(SMALL_FONT, HORIZ_DIR, 8);
    outtextxy(50, 50, "HUI");
    test::Box b = test::boxOf(YELLOW);
    EXPECT_GE(b.left, 50);
    EXPECT_LE(b.right, 50 + textwidth("HUI"));
    EXPECT_GT(b.right, 50 + textwidth("HUI") * 3 / 4);
    EXPECT_GE(b.top, 50);
}

}  // namespace
