// The window's own overlay: the pause with the window's keys, the volume for two seconds after
// a volume key, and which recording is watched. Drawn over the picture as the window shows it,
// after the game's pixels were looked up, never into the game's framebuffer: screenshots,
// recordings and their screen checksums see the game alone.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/fonts/fonts.h"
#include "platform/internal/window_backend.h"

namespace plat {

namespace {

// The watched recording's note stays this long at the start, and again after a key the
// player pressed that does not reach the game.
constexpr std::int64_t kWatchNoteMicros = 4000000;

}  // namespace

void WindowBackend::noteWatchedKey() {
    if (watching_) watchNoteUntil_ = steadyMicros() + kWatchNoteMicros;
}

std::vector<std::string> WindowBackend::overlayLines() const {
    if (paused_) {
        return {pausedByKey_ ? "Pause - weiter mit Pause oder F9"
                             : "Pause - weiter, sobald das Fenster den Fokus hat",
                "",
                "F6 Ton aus/an   F7 leiser   F8 lauter",
                "F10 Bild speichern   F11 Vollbild   F12 schneller"};
    }
    std::vector<std::string> lines;
    if (titleUntil_) lines.push_back(volumeShown_);
    if (watching_ && watchNoteUntil_ && steadyMicros() < watchNoteUntil_) {
        lines.push_back(watched_.empty() ? "Aufzeichnung" : "Aufzeichnung: " + watched_);
        lines.push_back("F12 schneller, ESC Ende");
    }
    return lines;
}

// A box darkened behind the lines, with a thin frame: the pause in the middle of the picture,
// a volume or the watched recording near its top. `rows` is the height of what is shown (480 in
// graphics mode, 400 for the text console).
void WindowBackend::drawOverlay(std::uint32_t* argb, int pitch, int rows) const {
    if (overlay_.empty()) return;
    std::vector<std::string> lines;
    size_t widest = 0;
    for (const auto& l : overlay_) {
        lines.push_back(toCp437(l));
        widest = std::max(widest, lines.back().size());
    }
    const int lineHeight = 16, padX = 16, padY = 10;
    const int w = std::min(kScreenWidth, static_cast<int>(widest) * 8 + 2 * padX);
    const int h = static_cast<int>(lines.size()) * lineHeight + 2 * padY;
    const int left = (kScreenWidth - w) / 2;
    const int top = paused_ ? (rows - h) / 2 : 24;
    for (int y = top; y < top + h && y < rows; ++y) {
        std::uint32_t* row = argb + static_cast<std::ptrdiff_t>(y) * pitch;
        for (int x = left; x < left + w; ++x) {
            const bool frame = y == top || y == top + h - 1 || x == left || x == left + w - 1;
            row[x] = frame ? 0xFF808080u : (0xFF000000u | ((row[x] >> 2) & 0x003F3F3Fu));
        }
    }
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& text = lines[i];
        const int x0 = left + (w - static_cast<int>(text.size()) * 8) / 2;
        const int y0 = top + padY + static_cast<int>(i) * lineHeight;
        const std::uint32_t ink = i == 0 ? 0xFFFFFFFFu : 0xFFC0C0C0u;
        for (int gy = 0; gy < 16 && y0 + gy < rows; ++gy) {
            std::uint32_t* row = argb + static_cast<std::ptrdiff_t>(y0 + gy) * pitch;
            for (size_t c = 0; c < text.size(); ++c) {
                const unsigned bits = fonts::kBitmap8x16[static_cast<unsigned char>(text[c])][gy];
                const int x = x0 + static_cast<int>(c) * 8;
                if (x < 0 || x + 8 > kScreenWidth) continue;
                for (int gx = 0; gx < 8; ++gx)
                    if (bits & (0x80u >> gx)) row[x + gx] = ink;
            }
        }
    }
}

// The overlay that should be seen now; a change of it, like an uncovered or resized window,
// is painted at once, whether the game draws meanwhile or its clock stands.
void WindowBackend::repaintIfDue() {
    std::vector<std::string> lines = overlayLines();
    if (lines != overlay_) {
        overlay_ = std::move(lines);
        repaintDue_ = true;
    }
    if (!repaintDue_) return;
    repaintDue_ = false;
    lastSurface_ = nullptr;  // the whole window, borders included
    present();
}

}  // namespace plat
