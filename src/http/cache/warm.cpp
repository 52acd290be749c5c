/*
 * Builds the store's snapshot ahead of its readers, then releases the memory the build left
 * behind.
 */
#include "http/cache/warm.h"

#include <exception>
#include <string>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "db/db.h"
#include "log/log.h"
#include "store/store.h"

namespace movra::http::cache {

void GiveBack(store::Store& store) {
  store.db().ReleaseMemory();
#ifdef __GLIBC__
  malloc_trim(0);
#endif
}

void WarmCaches(store::Store& store) {
  try {
    store.Current();
  } catch (const std::exception& e) {
    log::Warn(std::string("The caches will be built by their first readers: ") + e.what());
    // Thrown on after logging, so GiveBack runs only after a successful build.
    throw;
  }
  GiveBack(store);
}

}  // namespace movra::http::cache
