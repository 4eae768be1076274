/*
 * Picks the backend by the URL's prefix; whatever has no known one is opened as an SQLite path.
 */
#include "server/storage.h"

namespace server {

std::unique_ptr<Storage> openStorage(const std::string& url) {
    if (url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0) return openPostgres(url);
    if (url.rfind("sqlite:", 0) == 0) return openSqlite(url.substr(7));
    return openSqlite(url);
}

}  // namespace server
