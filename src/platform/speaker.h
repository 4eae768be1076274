// The PC speaker: square-wave tones, each change stamped with the virtual clock.
#pragma once

namespace plat {

// Switches the speaker on at f Hz; for f of 18 or less it does nothing at all.
void sound(int frequency);
void nosound();

}  // namespace plat
