// Text placement under each justification, the fonts' sizes, and code page 437.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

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

// The groups of pixels of colour c in the area, 8-connected: pixels that touch, even at a
// corner, are one group. Each group is given by its box and pixel count.
struct Group {
    test::Box box;
    int pixels = 0;
};
std::vector<Group> groupsOf(int c, int left, int top, int right, int bottom) {
    std::vector<Group> groups;
    std::vector<bool> seen(static_cast<size_t>(kScreenWidth) * kScreenHeight);
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x) {
            if (getpixel(x, y) != c || seen[y * kScreenWidth + x]) continue;
            Group g;
            std::vector<std::pair<int, int>> todo = {{x, y}};
            seen[y * kScreenWidth + x] = true;
            while (!todo.empty()) {
                auto [px, py] = todo.back();
                todo.pop_back();
                ++g.pixels;
                g.box.left = std::min(g.box.left, px);
                g.box.right = std::max(g.box.right, px);
                g.box.top = std::min(g.box.top, py);
                g.box.bottom = std::max(g.box.bottom, py);
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        int nx = px + dx, ny = py + dy;
                        if (nx < left || nx > right || ny < top || ny > bottom) continue;
                        if (getpixel(nx, ny) != c || seen[ny * kScreenWidth + nx]) continue;
                        seen[ny * kScreenWidth + nx] = true;
                        todo.push_back({nx, ny});
                    }
            }
            groups.push_back(g);
        }
    std::sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) { return a.pixels > b.pixels; });
    return groups;
}

TEST_F(Text, SmallFontAtSize4KeepsUmlautDotsApartAndItsLettersDistinct) {
    settextjustify(LEFT_TEXT, BOTTOM_TEXT);
    for (int size : {4, 0}) {
        for (const char* umlaut : {"ä", "ö", "ü", "Ä", "Ö", "Ü"}) {
            initgraph();
            setcolor(YELLOW);
            settextstyle(SMALL_FONT, HORIZ_DIR, size);
            outtextxy(100, 100, umlaut);
            auto groups = groupsOf(YELLOW, 90, 80, 120, 110);
            ASSERT_EQ(groups.size(), 3u) << umlaut << " at size " << size << ": its dots touch the letter";
            // Both dots stand above the letter's body with at least one free row between.
            for (int i : {1, 2}) EXPECT_LT(groups[i].box.bottom + 1, groups[0].box.top) << umlaut;
            EXPECT_NE(groups[1].box.left, groups[2].box.left) << umlaut;
        }
    }
    // A real exclamation mark: a stroke and a point below it, apart.
    initgraph();
    setcolor(YELLOW);
    settextstyle(SMALL_FONT, HORIZ_DIR, 4);
    outtextxy(100, 100, "!");
    auto marks = groupsOf(YELLOW, 90, 80, 120, 110);
    ASSERT_EQ(marks.size(), 2u);
    EXPECT_GT(marks[0].box.bottom - marks[0].box.top, 1);
    EXPECT_LT(marks[0].box.bottom + 1, marks[1].box.top);
    // e, a, s, c and o are different pictures.
    std::vector<std::vector<unsigned char>> shapes;
    for (const char* letter : {"e", "a", "s", "c", "o"}) {
        initgraph();
        setcolor(YELLOW);
        settextstyle(SMALL_FONT, HORIZ_DIR, 4);
        outtextxy(100, 100, letter);
        auto shot = test::snapshot();
        for (const auto& other : shapes) EXPECT_NE(shot, other) << letter;
        shapes.push_back(shot);
    }
}

TEST_F(Text, BottomJustifiedTextEndsOnItsRowForEveryFont) {
    struct Case {
        int font, size;
        const char* text;
    };
    const Case cases[] = {
        {DEFAULT_FONT, 1, "gjpqy"}, {SMALL_FONT, 4, "Du hast genügend Zeit"}, {SMALL_FONT, 4, "jQ,;"},
        {SMALL_FONT, 7, "gjpqy"},   {GOTHIC_FONT, 2, "gjpqy"},                {GOTHIC_FONT, 5, "Apfelwürmchen"},
    };
    for (const auto& c : cases) {
        initgraph();
        setcolor(YELLOW);
        settextjustify(LEFT_TEXT, BOTTOM_TEXT);
        settextstyle(c.font, HORIZ_DIR, c.size);
        outtextxy(100, 200, c.text);
        test::Box b = test::boxOf(YELLOW);
        EXPECT_LE(b.bottom, 200) << c.text << " font " << c.font << " size " << c.size;
        EXPECT_GE(b.bottom, 198) << c.text << " font " << c.font << " size " << c.size;
        // The text's box as textheight gives it ends on the same row.
        EXPECT_GE(b.top, 200 - textheight(c.text) + 1 - 2) << c.text;  // capital umlaut dots may rise above it
    }
    // The time-bar message with its descender and umlaut stays inside the bar (391..399).
    initgraph();
    setcolor(YELLOW);
    settextjustify(LEFT_TEXT, BOTTOM_TEXT);
    settextstyle(SMALL_FONT, HORIZ_DIR, 4);
    outtextxy(386, 398, "Du hast genügend Zeit");
    test::Box b = test::boxOf(YELLOW);
    EXPECT_GE(b.top, 391);
    EXPECT_EQ(b.bottom, 398);
}

TEST_F(Text, SmallFontAtSize4DrawsAnAsteriskAndAnArrow) {
    settextjustify(LEFT_TEXT, BOTTOM_TEXT);
    settextstyle(SMALL_FONT, HORIZ_DIR, 4);
    // Under the text at y = 200 the capitals stand on row 199 and reach row 194; the asterisk
    // keeps to their upper half, reaches their top and is no plus: below its single top pixel
    // its arms spread wider than the centre stroke.
    outtextxy(100, 200, "H");
    const test::Box capital = test::boxOf(YELLOW);
    initgraph();
    setcolor(YELLOW);
    settextjustify(LEFT_TEXT, BOTTOM_TEXT);
    settextstyle(SMALL_FONT, HORIZ_DIR, 4);
    outtextxy(100, 200, "*");
    const test::Box star = test::boxOf(YELLOW);
    EXPECT_LE(star.bottom, (capital.top + capital.bottom) / 2);
    EXPECT_LE(star.top, capital.top);
    EXPECT_EQ(test::countColour(YELLOW, 0, star.top, 639, star.top), 1);
    const test::Box arms = test::boxOf(YELLOW, 0, star.top + 1, 639, star.top + 1);
    EXPECT_GT(arms.right - arms.left + 1, test::countColour(YELLOW, 0, star.top + 1, 639, star.top + 1));
    // "->" is one arrow: hyphen and ">" meet at the point's height; apart they are two marks.
    struct Case {
        const char* text;
        size_t groups;
    } cases[] = {{"->", 1}, {"- >", 2}, {"-", 1}, {">", 1}};
    for (const Case& c : cases) {
        initgraph();
        setcolor(YELLOW);
        settextjustify(LEFT_TEXT, BOTTOM_TEXT);
        settextstyle(SMALL_FONT, HORIZ_DIR, 4);
        outtextxy(100, 200, c.text);
        EXPECT_EQ(groupsOf(YELLOW, 90, 180, 140, 210).size(), c.groups) << c.text;
    }
}

// Where a screen puts text at a fixed point after a gothic glyph, the glyph's ink ends before
// that point: the initials of the rhyme, the farewell and the name box before their words,
// the name box's colon before the name field.
TEST_F(Text, GothicInkEndsWhereTheNextTextBegins) {
    struct Case {
        int x, size;
        const char* text;
        int next;
    } cases[] = {
        {60, 5, "H", 90}, {60, 5, "V", 90}, {60, 5, "D", 90}, {60, 4, "D", 80}, {80, 1, "ein Name : ", 160},
    };
    for (const Case& c : cases) {
        initgraph();
        setcolor(YELLOW);
        settextjustify(LEFT_TEXT, BOTTOM_TEXT);
        settextstyle(GOTHIC_FONT, HORIZ_DIR, c.size);
        outtextxy(c.x, 200, c.text);
        EXPECT_LT(test::boxOf(YELLOW).right, c.next) << c.text << " at size " << c.size;
    }
}

TEST_F(Text, GothicSIsRoundNotLong) {
    // The long s rises to the capitals' height; the round s is as high as the x.
    settextjustify(LEFT_TEXT, BOTTOM_TEXT);
    settextstyle(GOTHIC_FONT, HORIZ_DIR, 5);
    outtextxy(100, 200, "s");
    test::Box s = test::boxOf(YELLOW);
    initgraph();
    setcolor(YELLOW);
    settextjustify(LEFT_TEXT, BOTTOM_TEXT);
    settextstyle(GOTHIC_FONT, HORIZ_DIR, 5);
    outtextxy(100, 200, "a");
    test::Box a = test::boxOf(YELLOW);
    EXPECT_LE(std::abs(s.top - a.top), 2);
    EXPECT_LE(s.bottom, a.bottom + 2);
}

}  // namespace
