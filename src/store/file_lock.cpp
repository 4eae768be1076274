/*
 * Runs work on a shared data file under that file's own lock and reports whether it ran.
 */
#include "store/file_lock.h"

#include <string>

#include "platform/drives.h"
#include "platform/messages.h"

using namespace plat;

namespace {

bool withLock(const char* lockName, const char* guarded, const std::function<void()>& work) {
    // A named local, so that it stays in scope until work() has returned.
    DataLock lock(lockName);
    if (!lock.held()) {
        tellOnce("cannot write " + dataPath(guarded) + " (" + lock.why() + "); the old file is kept");
        return false;
    }
    work();
    return true;
}

}  // namespace

bool withBestListLocked(const std::function<void()>& work) { return withLock("besten.dat.lock", "besten.dat", work); }

bool withSavedGamesLocked(const std::function<void()>& work) { return withLock("gesamt.spl.lock", "gesamt.spl", work); }
