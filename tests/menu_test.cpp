// The main menu, its help and the manual, driven through the keyboard over a game screen.
#include <gtest/gtest.h>

#include "core/game_state.h"
#include "field/field.h"
#include "manual/manual.h"
#include "menu/menu.h"
#include "platform/internal/graphics_state.h"
#include "platform/internal/keys.h"
#include "platform/internal/tone.h"
#include "platform/platform.h"
#include "screens/screens.h"
#include "worm/worm.h"
#include "support.h"

using namespace plat;

namespace {

std::vector<test::Frame> frames;
void (*setup)();
void (*call)();
std::vector<unsigned char> before, after;
bool returned;

// Runs `what` (the menu unless told) over picture 4's game screen with the given keys.
void drive(std::vector<std::uint16_t> keys, void (*prepare)() = nullptr, void (*what)() = runMainMenu) {
    setup = prepare;
    call = what;
    returned = false;
    frames = test::feedKeys(std::move(keys), [] {
        test::freshPlay();
        gs.level = 4;
        drawGameScreen();
        drawPictureLayout(gs.level);
        if (setup) setup();
        before = test::snapshot();
        call();
        after = test::snapshot();
        returned = true;
    });
}

std::uint16_t key(char c) { return *keyCodeForChar(static_cast<unsigned char>(c)); }

void show(const std::vector<unsigned char>& screen) { test::showScreen(screen); }

bool itemHighlighted(const std::vector<unsigned char>& screen, int x, int y, const char* text) {
    show(screen);
    return getpixel(x - 2, y - 10) == LIGHTGRAY && test::textShown(x, y, text, RED);
}

// A wrong-key pop-up stands for 250 delay units times the speed class: seconds of game time.
bool popupBetween(size_t i) { return test::pauseBetween(frames, i) > 1000000; }

}  // namespace

TEST(MainMenu, OpensOnColumnOneAndReturnOpensTheManualWhichGivesTheScreenBack) {
    drive({KEY_ENTER, KEY_ENTER});
    ASSERT_EQ(frames.size(), 3u);
    show(frames[0].screen);
    EXPECT_TRUE(test::textShown(50, 22, "ANLEITUNG", LIGHTRED));
    EXPECT_EQ(getpixel(12, 6), LIGHTBLUE);
    EXPECT_TRUE(test::textShown(202, 22, " PIELABLAUF", YELLOW));
    EXPECT_TRUE(test::textShown(202, 22, "S", LIGHTRED));
    EXPECT_TRUE(test::textShown(368, 22, " IVERSES", YELLOW));
    EXPECT_TRUE(test::textShown(20, 459, "CURSORTASTEN / ANFANGSBUCHSTABE", YELLOW, DEFAULT_FONT, 0));
    EXPECT_EQ(getpixel(180, 125), DARKGRAY);  // the drop-down's shadow
    EXPECT_TRUE(itemHighlighted(frames[0].screen, 50, 56, "ANLEITUNG"));
    show(frames[1].screen);
    EXPECT_TRUE(test::textShown(265, 102, "ANLEITUNG", YELLOW, DEFAULT_FONT, 0));
    EXPECT_TRUE(test::textShown(120, 264, "1. Spielfeld: Hier bewegt sich das Würmchen.", YELLOW, SMALL_FONT, 4));
    EXPECT_TRUE(test::textShown(200, 459, "CURSOR oben", YELLOW, DEFAULT_FONT, 0));
    EXPECT_EQ(test::compareScreens(frames[0].screen, frames[2].screen, "manual-closed"), "");
    EXPECT_FALSE(returned);  // the manual keeps the menu open
}

TEST(MainMenu, RowsAndColumnsMoveByCursorAndFirstLetter) {
    struct Step {
        std::uint16_t key;
        int x, y;  // the item highlighted afterwards
        const char* text;
    };
    const Step steps[] = {
        {KEY_UP, 50, 56, "ANLEITUNG"},    {KEY_DOWN, 50, 56, "ANLEITUNG"},
        {KEY_LEFT, 505, 56, "EINSEHEN"},  {KEY_DOWN, 505, 72, "LÖSCHEN"},
        {KEY_DOWN, 505, 56, "EINSEHEN"},  {KEY_DOWN, 505, 72, "LÖSCHEN"},
        {KEY_UP, 505, 56, "EINSEHEN"},    {KEY_RIGHT, 50, 56, "ANLEITUNG"},
        {key('s'), 184, 56, "ZURÜCK ZUM SPIEL"}, {key('s'), 184, 88, "SPEICH. SPIELSTAND"},
        {key('l'), 184, 104, "LADEN SPIELSTAND"}, {key('n'), 184, 72, "NEUES SPIEL"},
        {key('z'), 184, 56, "ZURÜCK ZUM SPIEL"}, {KEY_UP, 184, 104, "LADEN SPIELSTAND"},
        {key('d'), 350, 56, "TON"},  {key('v'), 350, 88, "VERRÜCKT"},
        {key('w'), 350, 72, "WURM-TEMPO"}, {key('p'), 350, 104, "PANIK-"},
        {key('t'), 350, 56, "TON"},  {key('b'), 505, 56, "EINSEHEN"},
        {key('l'), 505, 72, "LÖSCHEN"},   {key('e'), 505, 56, "EINSEHEN"},
    };
    std::vector<std::uint16_t> keys;
    for (const Step& s : steps) keys.push_back(s.key);
    drive(keys);
    ASSERT_EQ(frames.size(), keys.size() + 1);
    for (size_t i = 0; i < std::size(steps); ++i) {
        const Step& s = steps[i];
        EXPECT_TRUE(itemHighlighted(frames[i + 1].screen, s.x, s.y, s.text)) << "after step " << i << " expected " << s.text;
        EXPECT_FALSE(popupBetween(i)) << i;
    }
    // A row change leaves the item before it plain: first letter light red, rest yellow.
    show(frames[2 + 2].screen);  // LÖSCHEN highlighted, EINSEHEN plain
    EXPECT_TRUE(test::textShown(505, 56, "E", LIGHTRED));
    EXPECT_TRUE(test::textShown(505, 56, " INSEHEN", YELLOW));
    EXPECT_EQ(getpixel(503, 46), BLUE);
}

TEST(MainMenu, LettersOfTheOpenColumnOrOutsideTheirsChangeNothingAndWrongKeysShowThePopup) {
    // Column 1 is open: A, and Z N T W V E of other columns, leave the screen as it is; L and P
    // redraw the highlighted item in place.
    drive({key('a'), key('z'), key('n'), key('t'), key('w'), key('v'), key('e'), key('l'), key('p'),
           key('d'), key('d'), key('b'), key('b'), key('A'), KEY_ESC, 0x1E41 /* Caps Lock a */, KEY_F2, key('x')});
    ASSERT_EQ(frames.size(), 19u);
    for (size_t i = 0; i < 9; ++i) {
        EXPECT_EQ(test::compareScreens(frames[0].screen, frames[i + 1].screen, "menu-letter-" + std::to_string(i)), "");
        EXPECT_FALSE(popupBetween(i)) << i;
    }
    EXPECT_EQ(test::compareScreens(frames[10].screen, frames[11].screen, "menu-d-on-3"), "");
    EXPECT_EQ(test::compareScreens(frames[12].screen, frames[13].screen, "menu-b-on-4"), "");
    for (size_t i = 13; i < 18; ++i) {
        EXPECT_TRUE(popupBetween(i)) << i;
        EXPECT_EQ(test::compareScreens(frames[13].screen, frames[i + 1].screen, "menu-wrong-" + std::to_string(i)), "");
    }
}

TEST(MainMenu, TheThirdTitleReadsDiversUntilItIsFirstHighlighted) {
    drive({key('d'), key('a')});
    show(frames[0].screen);
    EXPECT_TRUE(test::textShown(368, 22, "DIVERSES", YELLOW) || test::textShown(368, 22, " IVERSES", YELLOW));
    show(frames[1].screen);
    EXPECT_TRUE(test::textShown(368, 22, "DIVERS", LIGHTRED));
    show(frames[2].screen);
    EXPECT_TRUE(test::textShown(368, 22, " IVERS", YELLOW));
    EXPECT_EQ(test::countColour(YELLOW, 368 + 6 * 8, 12, 368 + 8 * 8, 22), 0);  // "ES" is gone
}

// Frequencies the speaker was switched to, in order.
std::vector<int> tones() {
    std::vector<int> f;
    for (const auto& c : speakerLog())
        if (c.divisor) f.push_back(kTimerHz / c.divisor);
    return f;
}

TEST(MainMenu, OptionsChangeAtOnceWithTheirTonesWhateverTheSound) {
    // TON off and on at speed class 6; VERRÜCKT on; PANIK- three times; WURM-TEMPO from 7.
    drive({key('d'), KEY_ENTER, KEY_ENTER, key('v'), KEY_ENTER, key('p'), KEY_ENTER, KEY_ENTER, KEY_ENTER, key('w'),
           KEY_ENTER, key('t')},
          [] {
              gs.speedFactor = 6;
              gs.tempo = 7;
          });
    EXPECT_EQ(gs.soundOn, 1);
    EXPECT_EQ(gs.wormNoiseFreq, 80);
    EXPECT_EQ(gs.inverseSteering, 1);
    EXPECT_EQ(gs.panicScreen, 1);
    EXPECT_EQ(gs.tempo, 1);
    EXPECT_EQ(tones(), (std::vector<int>{500, 1000, 1000, 1000, 1500, 500, 500}));
    show(frames[2].screen);  // TON switched off: the value in red on the bar
    EXPECT_TRUE(test::textShown(382, 56, "  AUS", RED));
    show(frames[5].screen);
    EXPECT_TRUE(test::textShown(405, 88, "  EIN", RED));
    // PANIK- runs 2, 3, 1 with its words; plain again after the move to W, light green.
    const char* words[] = {"      WORD", "      DOS", "      PASCAL"};
    for (int i = 0; i < 3; ++i) {
        show(frames[7 + i].screen);
        EXPECT_TRUE(test::textShown(350, 104, words[i], RED)) << words[i];
    }
    show(frames[10].screen);
    EXPECT_TRUE(test::textShown(350, 104, "      PASCAL", LIGHTGREEN));
    show(frames[11].screen);  // the panel's tempo at once
    EXPECT_TRUE(test::textShown(220, 415, "1", LIGHTRED));
    EXPECT_EQ(getpixel(229, 406), LIGHTGREEN);
    show(frames[12].screen);  // TON was highlighted and left: its plain value is green
    EXPECT_TRUE(test::textShown(382, 56, "  EIN", RED));
    show(frames[11].screen);
    EXPECT_TRUE(test::textShown(382, 56, "  EIN", GREEN));
    EXPECT_TRUE(test::textShown(405, 88, "  EIN", LIGHTGREEN));
}

TEST(MainMenu, ClosingPutsBackEveryPixelAndKeepsTheLineStyle) {
    struct Case {
        std::vector<std::uint16_t> keys;
        int worms, roundOver, level, newGame;
    } cases[] = {
        {{key('s'), KEY_ENTER}, 2, 0, 4, 0},                       // ZURÜCK ZUM SPIEL
        {{key('s'), key('n'), KEY_ENTER}, 3, 1, 1, 1},             // NEUES SPIEL
        {{key('s'), key('s'), KEY_ENTER, KEY_F3}, 2, 0, 4, 0},     // SPEICH. SPIELSTAND, left with F3
        {{key('s'), key('l'), KEY_ENTER, KEY_F3}, 2, 0, 4, 0},     // LADEN SPIELSTAND, nothing loaded
        {{KEY_LEFT, KEY_LEFT, key('s'), KEY_ENTER}, 2, 0, 4, 0},   // from another column
    };
    for (const Case& c : cases) {
        drive(c.keys, [] {
            gs.wormsLeft = 2;
            gs.roundOver = 0;
            gs.newGame = 0;
        });
        ASSERT_TRUE(returned);
        EXPECT_EQ(frames.size(), c.keys.size());
        EXPECT_EQ(gs.roundOver, c.roundOver);
        EXPECT_EQ(gs.level, c.level);
        EXPECT_EQ(gs.newGame, c.newGame);
        EXPECT_EQ(gs.wormsLeft, c.worms);
        // All but the key bar, which the game loop draws again.
        show(after);
        setfillstyle(SOLID_FILL, BLACK);
        plat::bar(0, 440, 639, 479);
        std::vector<unsigned char> a = test::snapshot();
        show(before);
        plat::bar(0, 440, 639, 479);
        EXPECT_EQ(test::compareScreens(test::snapshot(), a, "menu-closed"), "");
        linesettingstype ls;
        getlinesettings(&ls);
        EXPECT_EQ(ls.linestyle, SOLID_LINE);
        EXPECT_EQ(ls.upattern, 3u);
        EXPECT_EQ(ls.thickness, NORM_WIDTH);
    }
}

TEST(MainMenu, WithoutMemoryForItsAreasTheMenuDoesNotOpen) {
    testing::internal::CaptureStderr();
    drive({key('s'), KEY_ENTER}, [] { limitImageMemory(20000); });
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(returned);
    EXPECT_TRUE(frames.empty());
    EXPECT_EQ(test::compareScreens(before, after, "menu-no-memory"), "");
    EXPECT_NE(err.find("not enough memory"), std::string::npos) << err;
}

TEST(MenuHelp, EachContextShowsItsTextAndTheKeyStaysForTheCaller) {
    struct Case {
        void (*open)();
        int y;
        const char* line;
        int keyX;
        const char* keyText;
    } cases[] = {
        {[] { showMenuHelp(1); }, 288, "* BESTENLISTE: Hier gibt es zwei Auswahlmöglickeiten", 300, "RETURN"},
        {[] { showMenuHelp(2); }, 180, "  Spielstand wird geladen und es geht sofort ins Spiel zurück", 265, "F3"},
        {[] { showMenuHelp(3); }, 108, "* SPEICHERN SPIELSTAND:", 130, "F2"},
    };
    for (const Case& c : cases) {
        static int waiting;
        static void (*open)();
        open = c.open;
        drive({KEY_DOWN}, nullptr, [] {
            open();
            waiting = keysWaiting();
        });
        ASSERT_EQ(frames.size(), 1u);
        show(frames[0].screen);
        EXPECT_TRUE(test::textShown(280, 102, "HILFE", YELLOW, DEFAULT_FONT, 0));
        EXPECT_TRUE(test::textShown(20, 459, "BELIEBIGE TASTE DRÜCKEN", YELLOW, DEFAULT_FONT, 0));
        EXPECT_TRUE(test::textShown(120, c.y, c.line, YELLOW, SMALL_FONT, 4)) << c.line;
        EXPECT_EQ(waiting, 1);
        show(after);
        EXPECT_TRUE(test::textShown(c.keyX, 459, c.keyText, YELLOW, DEFAULT_FONT, 0));
        // The window and its shadow lay inside the saved area: above the key bar all is back.
        EXPECT_EQ(test::compareScreens(std::vector<unsigned char>(before.begin(), before.begin() + 640 * 440),
                                       std::vector<unsigned char>(after.begin(), after.begin() + 640 * 440),
                                       "menu-help-closed"),
                  "");
    }
}

TEST(MenuHelp, F1InTheMenuOpensItAndTheClosingKeyIsFlushed) {
    drive({KEY_F1, KEY_LEFT, key('s'), KEY_ENTER});
    ASSERT_EQ(frames.size(), 4u);
    show(frames[1].screen);
    EXPECT_TRUE(test::textShown(120, 120, "* ANLEITUNG: Sie erhalten eine komplette Beschreibung", YELLOW, SMALL_FONT, 4));
    // The Left that closed the help did not move the menu.
    EXPECT_EQ(test::compareScreens(frames[0].screen, frames[2].screen, "menu-after-help"), "");
}

TEST(Manual, PagesWrapAfterThreeUpStaysOnOneAndAKeyWithCharacter13Closes) {
    drive({KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_UP, KEY_LEFT, key('x'), KEY_ESC, 0x320D /* Ctrl+M */}, nullptr, showManual);
    ASSERT_TRUE(returned);
    ASSERT_EQ(frames.size(), 8u);
    struct Expect {
        int y;
        const char* title;
        const char* line;
    } pages[] = {
        {280, "                    - SEITE 1 -                       ", "1. Spielfeld: Hier bewegt sich das Würmchen."},
        {280, "                    - SEITE 2 -                       ", "ZEIT:   Die aktuelle Uhrzeit wird ausgegeben."},
        {288, "                    - SEITE 3 -                       ", "SPACE-TASTE: Softwaresimulation. Zurück zum Spiel mit ESC"},
        {280, "                    - SEITE 1 -                       ", "1. SPIELFELD: Hier bewegt sich das Würmchen."},
        {280, "                    - SEITE 1 -                       ", "1. SPIELFELD: Hier bewegt sich das Würmchen."},
    };
    for (int i = 0; i < 5; ++i) {
        show(frames[i].screen);
        EXPECT_TRUE(test::textShown(120, pages[i].y, pages[i].title, YELLOW, SMALL_FONT, 4)) << i;
        EXPECT_TRUE(test::textShown(120, 264, pages[i].line, YELLOW, SMALL_FONT, 4) ||
                    test::textShown(120, 252, pages[i].line, YELLOW, SMALL_FONT, 4))
            << i;
    }
    for (size_t i = 4; i < 7; ++i) {
        EXPECT_TRUE(popupBetween(i)) << i;
        EXPECT_EQ(test::compareScreens(frames[4].screen, frames[i + 1].screen, "manual-wrong"), "");
    }
    // All is back but the key bar, which the menu draws again.
    EXPECT_EQ(test::compareScreens(std::vector<unsigned char>(before.begin(), before.begin() + 640 * 440),
                                   std::vector<unsigned char>(after.begin(), after.begin() + 640 * 440),
                                   "manual-closed-after-paging"),
              "");
}

// The layouts of these windows rest on the widths of the stroked small font (blanks centre a
// title, indents line up under the text after a label), so the pixel face that stands in for
// it at size 4 must take the same room for every text, and its ink must stay in that room.
TEST(TextLayout, TheHelpsTheMenuHelpAndTheManualTakeTheStrokedFontsWidths) {
    struct Window {
        const char* what;
        std::vector<std::uint16_t> keys;
        void (*open)();
    } windows[] = {
        {"game help", {KEY_ENTER}, showGameHelp},
        {"menu help", {KEY_ENTER}, [] { showMenuHelp(1); }},
        {"load help", {KEY_ENTER}, [] { showMenuHelp(2); }},
        {"save help", {KEY_ENTER}, [] { showMenuHelp(3); }},
        {"manual", {KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_ENTER}, showManual},
        {"name entry help", {KEY_F1, key('q'), key('A'), KEY_ENTER}, introAndNameEntry},
    };
    static std::vector<std::string> drawn;  // the texts the run drew with the pixel face
    drawn.clear();
    for (const Window& w : windows) {
        const size_t before = drawn.size();
        drive(w.keys, [] { detail::gfx.pixelFaceTexts = &drawn; }, w.open);
        EXPECT_TRUE(returned) << w.what;
        EXPECT_GE(drawn.size(), before + 5) << w.what;
    }
    detail::gfx.pixelFaceTexts = nullptr;  // the runtime the last run left
    initgraph();
    settextjustify(LEFT_TEXT, BOTTOM_TEXT);
    settextstyle(SMALL_FONT, HORIZ_DIR, 4);
    for (const std::string& t : drawn) {
        detail::gfx.pixelFace = false;
        const int stroked = textwidth(t.c_str());
        detail::gfx.pixelFace = true;
        EXPECT_EQ(textwidth(t.c_str()), stroked) << '"' << t << '"';
        cleardevice();
        setcolor(YELLOW);
        outtextxy(100, 200, t.c_str());
        const test::Box ink = test::boxOf(YELLOW);
        if (ink.empty()) continue;
        EXPECT_GE(ink.left, 100) << '"' << t << '"';
        EXPECT_LE(ink.right, 100 + stroked) << '"' << t << '"';
    }
}

// The page line is placed by its leading blanks; with the pixel face it stands where the
// stroked font puts it.
TEST(Manual, ThePageLineStandsWhereTheStrokedFontPutsIt) {
    drive({KEY_DOWN, KEY_DOWN, KEY_ENTER}, nullptr, showManual);
    ASSERT_EQ(frames.size(), 3u);
    const int lineY[] = {280, 280, 288};
    const char* lines[] = {"                    - SEITE 1 -                       ",
                           "                    - SEITE 2 -                       ",
                           "                    - SEITE 3 -                       "};
    for (int page = 0; page < 3; ++page) {
        // The page line is the only text on its rows.
        show(frames[page].screen);
        const test::Box shown = test::boxOf(YELLOW, 104, lineY[page] - 7, 516, lineY[page]);
        cleardevice();
        setcolor(YELLOW);
        settextjustify(LEFT_TEXT, BOTTOM_TEXT);
        settextstyle(SMALL_FONT, HORIZ_DIR, 4);
        detail::gfx.pixelFace = false;
        outtextxy(120, lineY[page], lines[page]);
        detail::gfx.pixelFace = true;
        const test::Box stroked = test::boxOf(YELLOW);
        ASSERT_FALSE(shown.empty() || stroked.empty()) << page + 1;
        EXPECT_NEAR((shown.left + shown.right) / 2.0, (stroked.left + stroked.right) / 2.0, 2.0)
            << "page " << page + 1 << ": " << shown.left << ".." << shown.right << ", stroked " << stroked.left << ".."
            << stroked.right;
        EXPECT_NEAR(shown.right - shown.left, stroked.right - stroked.left, 2) << "page " << page + 1;
    }
}

TEST(MainMenu, FromTheGameOptionsStayAfterZurueckAndNeuesSpielStartsAgainAtPictureOne) {
    // F2 at the third key test of picture 4; VERRÜCKT on, then back to the game.
    std::string dir = test::freshDir("menu-game");
    test::runGame(dir,
                  "polls 2\nkey F2\nidle\nkey d\nidle\nkey v\nidle\nkey Enter\nidle\nkey s\nidle\nkey Enter\n"
                  "polls 3\nstate back.json\n",
                  {"--warp", "4", "--max-seconds", "60"});
    std::string back = test::readFile(dir + "/back.json");
    EXPECT_EQ(test::jsonNumber(back, "inverseSteering"), 1);
    EXPECT_EQ(test::jsonNumber(back, "level"), 4);
    EXPECT_EQ(test::jsonNumber(back, "roundOver"), 0);
    EXPECT_GT(test::jsonNumber(back, "headX"), 399);  // still heading right
    EXPECT_EQ(test::jsonNumber(back, "headY"), 300);

    std::string fresh = test::freshDir("menu-new-game");
    test::writeFile(fresh + "/besten.dat", "");
    test::runGame(fresh, "polls 2\nkey F2\nidle\nkey s\nidle\nkey n\nidle\nkey Enter\npolls 3\nstate new.json\n",
                  {"--warp", "4", "--max-seconds", "60"});
    std::string listAfter = test::readFile(fresh + "/besten.dat");
    std::string again = test::readFile(fresh + "/new.json");
    EXPECT_EQ(test::jsonNumber(again, "level"), 1);
    EXPECT_EQ(test::jsonNumber(again, "wormsLeft"), 3);
    EXPECT_EQ(test::jsonNumber(again, "score"), 0);
    EXPECT_EQ(test::jsonNumber(again, "tempo"), 3);
    EXPECT_EQ(listAfter, "");  // the abandoned game wrote nothing into the best list
}
