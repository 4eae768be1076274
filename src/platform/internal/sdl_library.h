// SDL, opened at run time: the table of the functions the window backend calls, looked up by
// name in libSDL2 when a window is first wanted. The backend's sources call them through
// internal/sdl.h.
#pragma once

#include <SDL.h>
#include <SDL_syswm.h>

#include <string>

namespace plat {

// SDL is opened when a window is wanted, not when the program starts: a headless run, a replay
// without a window, --version and --help load no SDL, X11, Wayland or sound library at all.
// The functions the window uses are looked up by name once; each call of the window backend
// goes through them (internal/sdl.h).
#define NELAVI_SDL_FUNCTIONS(X) \
    X(SDL_CloseAudioDevice) \
    X(SDL_CreateRenderer) \
    X(SDL_CreateTexture) \
    X(SDL_CreateWindow) \
    X(SDL_DestroyRenderer) \
    X(SDL_DestroyTexture) \
    X(SDL_DestroyWindow) \
    X(SDL_GL_GetProcAddress) \
    X(SDL_GameControllerClose) \
    X(SDL_GameControllerGetAxis) \
    X(SDL_GameControllerGetButtonFromString) \
    X(SDL_GameControllerOpen) \
    X(SDL_GetCurrentDisplayMode) \
    X(SDL_GetCurrentVideoDriver) \
    X(SDL_GetDisplayUsableBounds) \
    X(SDL_GetError) \
    X(SDL_GetHint) \
    X(SDL_GetRendererInfo) \
    X(SDL_GetRendererOutputSize) \
    X(SDL_GetWindowFlags) \
    X(SDL_GetWindowPixelFormat) \
    X(SDL_GetWindowSurface) \
    X(SDL_Init) \
    X(SDL_InitSubSystem) \
    X(SDL_JoystickGetDeviceInstanceID) \
    X(SDL_LockSurface) \
    X(SDL_LockTexture) \
    X(SDL_OpenAudioDevice) \
    X(SDL_PauseAudioDevice) \
    X(SDL_PollEvent) \
    X(SDL_Quit) \
    X(SDL_QuitSubSystem) \
    X(SDL_RenderCopy) \
    X(SDL_RenderFillRects) \
    X(SDL_RenderPresent) \
    X(SDL_RenderSetViewport) \
    X(SDL_SetHint) \
    X(SDL_SetRenderDrawColor) \
    X(SDL_SetWindowFullscreen) \
    X(SDL_SetWindowTitle) \
    X(SDL_GetWindowWMInfo) \
    X(SDL_StartTextInput) \
    X(SDL_TLSCleanup) \
    X(SDL_UnlockSurface) \
    X(SDL_UnlockTexture) \
    X(SDL_UpdateWindowSurface) \
    X(SDL_UpdateWindowSurfaceRects) \
    X(SDL_WaitEventTimeout)

struct SdlLibrary {
#define NELAVI_SDL_MEMBER(name) decltype(&::name) name = nullptr;
    NELAVI_SDL_FUNCTIONS(NELAVI_SDL_MEMBER)
#undef NELAVI_SDL_MEMBER
};
extern SdlLibrary sdlLibrary;

// Opens SDL and finds its functions, once; false with the reason when that fails.
bool openSdl(std::string& why);

// Keeps every library loaded until the process ends, where the leak checker runs.
void keepLibrariesForTheLeakChecker();

}  // namespace plat
