// The two backends.
#pragma once

#include <memory>

#include "platform/internal/backend.h"
#include "platform/options.h"

namespace plat {

std::unique_ptr<Backend> makeHeadlessBackend(const Options& options);
std::unique_ptr<Backend> makeWindowBackend(const Options& options);

}  // namespace plat
