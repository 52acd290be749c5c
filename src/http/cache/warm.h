// Building the store's caches ahead of their readers, and giving back the
// memory such a build read and freed.
#pragma once

namespace movra::store {
class Store;
}

namespace movra::http::cache {

// Builds the snapshot of the store's current tables that the reports read.
// The account prediction is left to its first reader: its route's answer,
// built once the data is published. A failure is logged and thrown on.
void WarmCaches(store::Store& store);

// Gives back to the system what building a cache or an answer read and
// freed: SQLite's caches of whole tables, and the pages freed inside the
// allocator's heaps, which it would otherwise keep, so that the next build
// starts from what is kept.
void GiveBack(store::Store& store);

}  // namespace movra::http::cache
