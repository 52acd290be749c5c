#include "http/cache/warm.h"

#include <exception>
#include <future>
#include <string>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "db/db.h"
#include "log/log.h"
#include "service/interest.h"
#include "service/postings.h"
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
    // The interest postings are read beside the snapshot.
    auto interest = std::async(std::launch::async, [&store] { service::LoadInterestCache(store); });
    std::exception_ptr failed;
    try {
      service::LoadPostingSnapshot(store);
    } catch (...) {
      failed = std::current_exception();
    }
    interest.get();
    if (failed) std::rethrow_exception(failed);
  } catch (const std::exception& e) {
    log::Warn(std::string("The caches will be built by their first readers: ") + e.what());
    throw;
  }
  GiveBack(store);
}

}  // namespace movra::http::cache
