// Keeps an open page current with the server's data. The server counts each
// publication of new data (a sync, also one the journal's change started);
// the shell asks for that count every few seconds while the document is in
// view, and when it moves, `live.changes` counts up and whatever loaded data
// (Load, the listings) loads it again in place. While the journal cannot be
// read, `live.journalError` holds the accounting program's error; the data
// shown then is that of the last sync that could read it. While the journal
// is being synced (at the server's start, say), `live.syncing` is true and
// the data shown is that of the last sync until the generation moves.
import { answer, forgetShared } from "./index";
import type { Status } from "./types";

export type { Status };

export const getStatus = () => answer("/api/status");

// Written here only.
class Live {
  changes = $state(0);
  journalError = $state<string | null>(null);
  syncing = $state(false);
}

export const live = new Live();
let known: number | null = null;

// One answer of the status route; the first only sets what is current.
export function observe(status: Status) {
  live.journalError = status.watching ? status.journal_error : null;
  live.syncing = status.syncing === true;
  if (known !== null && status.generation !== known) {
    forgetShared();
    live.changes++;
  }
  known = status.generation;
}

// Asks every `every` ms while the document is visible, at once when it
// comes back into view; stops for good when the server does not watch the
// journal and no sync is running. Returns what stops it.
export function follow(every = 1500): () => void {
  let timer: ReturnType<typeof setTimeout> | undefined;
  let asking = false;
  let stopped = false;
  const stop = () => {
    stopped = true;
    clearTimeout(timer);
    document.removeEventListener("visibilitychange", resume);
  };
  async function ask() {
    timer = undefined;
    if (stopped || asking || document.hidden) return;
    asking = true;
    try {
      const status = await getStatus();
      observe(status);
      if (!status.watching && !status.syncing) stop();
    } catch {
      // The server is away for a moment (a restart): asked again.
    } finally {
      asking = false;
    }
    if (!stopped && !document.hidden) timer = setTimeout(ask, every);
  }
  function resume() {
    if (!document.hidden && timer === undefined) void ask();
  }
  document.addEventListener("visibilitychange", resume);
  void ask();
  return stop;
}

export type Answer<T> = { data: T } | { error: Error };

// Loads now and again whenever the server's data changes or anything the
// load reads changes (a page's chosen account, say); called from a
// component. Only the latest load's answer is taken, so answers never come
// out of order.
export function keepLoaded<T>(load: () => Promise<T>, take: (answer: Answer<T>) => void) {
  let latest = 0;
  $effect(() => {
    void live.changes;
    const mine = ++latest;
    load().then(
      (data) => mine === latest && take({ data }),
      (error: Error) => mine === latest && take({ error }),
    );
  });
}
