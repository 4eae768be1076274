// The peer that tools/measure-window.sh weighs the game's window against: the least a program
// of the same kind does with SDL2 as it is usually used. A 640x480 surface of 8-bit pixels
// presented 13 times a second, waiting in SDL_WaitEventTimeout between, and a mono stream of
// 1024 samples a buffer open the whole time, fed silence by SDL's callback.
//   window_peer SECONDS
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void silence(void*, Uint8* stream, int bytes) { std::memset(stream, 0, static_cast<size_t>(bytes)); }

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO | SDL_INIT_EVENTS) != 0) {
        std::fprintf(stderr, "window_peer: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window* window = SDL_CreateWindow("window peer", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 640, 480, 0);
    SDL_Surface* pixels = SDL_CreateRGBSurfaceWithFormat(0, 640, 480, 8, SDL_PIXELFORMAT_INDEX8);
    if (!window || !pixels) {
        std::fprintf(stderr, "window_peer: %s\n", SDL_GetError());
        return 1;
    }
    SDL_AudioSpec want{};
    want.freq = 48000;
    want.format = AUDIO_F32SYS;
    want.channels = 1;
    want.samples = 1024;
    want.callback = silence;
    const SDL_AudioDeviceID audio = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    if (audio) SDL_PauseAudioDevice(audio, 0);
    else std::fprintf(stderr, "window_peer: no sound device (%s)\n", SDL_GetError());
    const Uint64 end = SDL_GetTicks64() + static_cast<Uint64>(seconds * 1000);
    Uint64 next = SDL_GetTicks64();
    for (int frame = 0; SDL_GetTicks64() < end; ++frame) {
        SDL_Event e;
        while (SDL_PollEvent(&e))
            if (e.type == SDL_QUIT) return 0;
        static_cast<Uint8*>(pixels->pixels)[frame % (640 * 480)] = static_cast<Uint8>(frame & 15);
        SDL_BlitSurface(pixels, nullptr, SDL_GetWindowSurface(window), nullptr);
        SDL_UpdateWindowSurface(window);
        next += 1000 / 13;
        const Uint64 now = SDL_GetTicks64();
        if (next > now) SDL_WaitEventTimeout(nullptr, static_cast<int>(next - now));
    }
    if (audio) SDL_CloseAudioDevice(audio);
    SDL_FreeSurface(pixels);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
