/*
 * Provides the storage for gs, the single global GameState object.
 */
#include "frame/game_state.h"

GameState gs;
