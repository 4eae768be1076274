// The HTTP service: the routes of the API, the page, the browser build, health and metrics,
// one log line a request.
#pragma once

#include "server/options.h"

namespace server {

// Runs until SIGTERM or SIGINT; the exit code.
int serve(const ServerOptions& options);

}  // namespace server
