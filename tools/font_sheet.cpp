// Writes PNG sheets of every font at every size and of the drawing primitives, for a person
// to look at:  font_sheet OUTDIR
#include <cstdio>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/graphics.h"
#include "platform/internal/graphics_state.h"
#include "platform/internal/png.h"
#include "platform/internal/screen.h"

using namespace plat;

namespace {

bool save(const std::string& path) {
    Rgb pal[16];
    currentPalette(pal);
    std::vector<std::uint8_t> rgb(kScreenWidth * kScreenHeight * 3);
    const std::uint8_t* fb = framebuffer();
    for (int i = 0; i < kScreenWidth * kScreenHeight; ++i) {
        rgb[3 * i] = pal[fb[i]].r;
        rgb[3 * i + 1] = pal[fb[i]].g;
        rgb[3 * i + 2] = pal[fb[i]].b;
    }
    bool ok = writePng(path, kScreenWidth, kScreenHeight, rgb.data());
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", path.c_str());
    return ok;
}

void fontSheet(int font, const char* name, const std::string& dir) {
    initgraph();
    setbkcolor(WHITE);
    settextjustify(LEFT_TEXT, BOTTOM_TEXT);
    int y = 4;
    for (int size = 1; size <= 10 && y < 470; ++size) {
        settextstyle(font, HORIZ_DIR, size);
        int h = textheight("Ag");
        y += h + 2;
        if (y > 478) break;
        setcolor(size % 2 ? BLUE : RED);
        std::string label = std::to_string(size) + ": Nelavi, das Apfelwürmchen ÄÖÜß";
        outtextxy(4, y, label.c_str());
        setcolor(LIGHTGRAY);
        line(0, y, 3, y);
    }
    save(dir + "/font-" + name + ".png");
}

// The small font at size 4, the size of the helps, the manual and the messages, with texts of
// the game on their own backgrounds; written at 1:1 and magnified 4 times.
void smallTextSheet(const std::string& dir) {
    initgraph();
    setbkcolor(WHITE);
    settextjustify(LEFT_TEXT, BOTTOM_TEXT);
    settextstyle(SMALL_FONT, HORIZ_DIR, 4);
    setfillstyle(SOLID_FILL, BLUE);
    bar(0, 0, 159, 119);
    setcolor(YELLOW);
    const char* lines[] = {"Würmchen ZURÜCK Hauptmenü !", "ÄPFEL Öffnung Übel äöüß",
                           "e a s c o  ease cases oases", "Drücke F1 für Hilfe, ESC: Ende.",
                           "(J/N)? 0123456789 \"Zeit\" 1-2", "Du hast genügend Zeit", "Qualität jagt Python;"};
    int y = 12;
    for (const char* l : lines) {
        outtextxy(3, y, l);
        y += 12;
    }
    setfillstyle(SOLID_FILL, LIGHTRED);
    bar(1, 101, 129, 109);
    setcolor(YELLOW);
    outtextxy(6, 108, "Das Würmchen entsteht");
    save(dir + "/small-size4-1x.png");
    // Magnify the top left 160x120 four times in place, from the bottom right corner up.
    std::vector<unsigned char> src(framebuffer(), framebuffer() + kScreenWidth * 120);
    for (int y4 = 0; y4 < 480; ++y4)
        for (int x4 = 0; x4 < 640; ++x4) putpixel(x4, y4, src[(y4 / 4) * kScreenWidth + x4 / 4]);
    save(dir + "/small-size4-4x.png");
}

// Every glyph of the small font's pixel face, code by code (32 to a row, codes 32..255), each
// centred in the advance of the stroked small font; below each row the same codes drawn with
// the strokes at the same size. Then the game help's opening lines in both, so the layouts can
// be compared. Written at 1:1 and magnified 4 times, tile by tile.
void pixelFaceSheet(const std::string& dir) {
    initgraph();
    setbkcolor(WHITE);
    settextjustify(LEFT_TEXT, BOTTOM_TEXT);
    settextstyle(SMALL_FONT, HORIZ_DIR, 4);
    int y = 12;
    for (int row = 1; row < 8; ++row) {
        for (bool pixel : {true, false}) {
            detail::gfx.pixelFace = pixel;
            setcolor(pixel ? BLUE : RED);
            for (int i = 0; i < 32; ++i) {
                const char cp[2] = {static_cast<char>(row * 32 + i), '\0'};
                outtextxy(4 + 19 * i, y, cp437ToUtf8(static_cast<unsigned char>(cp[0])).c_str());
            }
            y += 11;
        }
        y += 4;
    }
    const char* lines[] = {"* CURSOR-TASTEN: Mit den CURSOR-Tasten können Sie das ",
                           "         Würmschen in alle vier Richtungen steuern.",
                           "-> Neueingabe oder ENTER.  1-2  a/b  a=b  <x>  * ANLEITUNG",
                           "                    - SEITE 1 -                       |"};
    for (const char* l : lines)
        for (bool pixel : {true, false}) {
            detail::gfx.pixelFace = pixel;
            setcolor(pixel ? BLUE : RED);
            outtextxy(4, y, l);
            y += 11;
        }
    // The exit label, upwards on its post, and the time-bar message in its bar.
    detail::gfx.pixelFace = true;
    setfillstyle(SOLID_FILL, LIGHTGREEN);
    bar(621, 5, 633, 55);
    setcolor(YELLOW);
    settextstyle(SMALL_FONT, VERT_DIR, 4);
    outtextxy(621, 50, "AUSGANG");
    settextstyle(SMALL_FONT, HORIZ_DIR, 4);
    setfillstyle(SOLID_FILL, LIGHTRED);
    bar(481, 371, 609, 379);
    outtextxy(486, 378, "Das Würmchen entsteht");
    save(dir + "/pixel-face-1x.png");
    std::vector<unsigned char> src(framebuffer(), framebuffer() + kScreenWidth * kScreenHeight);
    // Tiles of 160x120 pixels over what was drawn, each magnified 4 times.
    for (int oy = 0; oy < y; oy += 120)
        for (int ox = 0; ox < kScreenWidth; ox += 160) {
            for (int y4 = 0; y4 < 480; ++y4)
                for (int x4 = 0; x4 < 640; ++x4) putpixel(x4, y4, src[(oy + y4 / 4) * kScreenWidth + ox + x4 / 4]);
            save(dir + "/pixel-face-4x-" + std::to_string(oy / 120) + std::to_string(ox / 160) + ".png");
        }
}

void charsetSheet(const std::string& dir) {
    initgraph();
    setbkcolor(WHITE);
    setcolor(DARKGRAY);
    settextstyle(DEFAULT_FONT, HORIZ_DIR, 1);
    outtextxy(10, 10, "┌──────────┐ ╔══════════╗ ░▒▓█ ▀▄▌▐ ☺☻♥♦♣♠ ÄÖÜäöüß αßπΣ");
    outtextxy(10, 30, "│ Box 437  │ ║ double   ║ ½¼ ±≥≤÷≈ °∙·√ⁿ² ■ ►◄↕‼¶§");
    outtextxy(10, 50, "└──────────┘ ╚══════════╝");
    save(dir + "/charset-8x8.png");
}

void primitivesSheet(const std::string& dir) {
    initgraph();
    setbkcolor(LIGHTCYAN);
    for (int t : {NORM_WIDTH, THICK_WIDTH}) {
        int ox = t == NORM_WIDTH ? 0 : 320;
        setlinestyle(SOLID_LINE, 0, t);
        setcolor(BLUE);
        line(ox + 10, 10, ox + 300, 60);
        line(ox + 10, 70, ox + 60, 200);
        rectangle(ox + 80, 80, ox + 200, 140);
        setfillstyle(SOLID_FILL, YELLOW);
        bar3d(ox + 220, 100, ox + 290, 140, 8, 1);
        setcolor(RED);
        circle(ox + 60, 260, 40);
        arc(ox + 180, 260, 20, 160, 40);
        arc(ox + 180, 280, 180, 0, 30);
        setcolor(GREEN);
        setfillstyle(SOLID_FILL, GREEN);
        for (int i = 0; i < 10; ++i) {
            circle(ox + 20 + 9 * i, 340, 4);
            floodfill(ox + 20 + 9 * i, 340, GREEN);
        }
    }
    save(dir + "/primitives.png");
}

}  // namespace

int main(int argc, char** argv) {
    std::string dir = argc > 1 ? argv[1] : ".";
    fontSheet(DEFAULT_FONT, "default", dir);
    fontSheet(SMALL_FONT, "small", dir);
    fontSheet(GOTHIC_FONT, "gothic", dir);
    smallTextSheet(dir);
    pixelFaceSheet(dir);
    charsetSheet(dir);
    primitivesSheet(dir);
    return 0;
}
