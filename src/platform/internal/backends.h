// The two backends.
#pragma once

#include <memory>

#include "platform/internal/backend.h"
#include "platform/options.h"

namespace plat {

// Each backend tells `events` what happens; the runtime outlives it.
std::unique_ptr<Backend> makeHeadlessBackend(const Options& options, BackendEvents& events);
std::unique_ptr<Backend> makeWindowBackend(const Options& options, BackendEvents& events);

}  // namespace plat
