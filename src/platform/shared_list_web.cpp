// The shared best list in the browser: the page sends a result's recording itself, to the
// server the page came from, when the player has ticked that it should (web/shared-list.js).
// The program in the page has no network of its own.
#include "platform/internal/runtime_state.h"
#include "platform/internal/shared_list.h"
#include "platform/messages.h"

namespace plat {

void startSending() {
    if (!rt.opts.server.empty()) tellOnce("--server is for the window: in the browser the page sends the results");
}
void stopSending() {}
void queueResult(const std::string&, const std::string&) {}
int submitCommand() {
    tellOnce("--submit is for the window: in the browser the page sends the results");
    return kExitUsage;
}

}  // namespace plat
