// Client-side routing by the browser's path: links inside the app change the
// history entry instead of loading a new document. Page state that a link
// should reopen (time range, financial year) lives in the query string.

let current = $state(window.location.pathname);
let search = $state(window.location.search);

// A page with unsaved work can refuse to be left (the guard asks the user).
let leaveGuard: (() => boolean) | null = null;

export function setLeaveGuard(guard: (() => boolean) | null) {
  leaveGuard = guard;
}

window.addEventListener("popstate", () => {
  if (window.location.pathname !== current && leaveGuard && !leaveGuard()) {
    // Back where the user stays: the entry they left is pushed again.
    history.pushState(null, "", current + search);
    return;
  }
  current = window.location.pathname;
  search = window.location.search;
});

export const router = {
  get path() {
    return current;
  },
  get search() {
    return search;
  },
};

export function navigate(target: string) {
  const url = new URL(target, window.location.href);
  if (url.pathname === current && url.search === search) return;
  if (url.pathname !== current && leaveGuard && !leaveGuard()) return;
  history.pushState(null, "", url.pathname + url.search + url.hash);
  current = url.pathname;
  search = url.search;
  window.scrollTo(0, 0);
}

export function getParam(name: string): string | null {
  return new URLSearchParams(search).get(name);
}

// Replaces (does not push) the history entry: changing a control is not a
// new page for the back button. null or "" removes the parameter.
export function setParam(name: string, value: string | null) {
  setParams({ [name]: value });
}

// Several parameters in one replacement of the history entry.
export function setParams(values: Record<string, string | null>) {
  const params = new URLSearchParams(search);
  for (const [name, value] of Object.entries(values)) {
    if (value === null || value === "") params.delete(name);
    else params.set(name, value);
  }
  const text = params.toString();
  search = text ? `?${text}` : "";
  history.replaceState(null, "", current + search);
}

// Click handler for the app's root: follows same-origin links in place.
export function interceptLinks(event: MouseEvent) {
  if (event.defaultPrevented || event.button !== 0) return;
  if (event.metaKey || event.ctrlKey || event.shiftKey || event.altKey) return;
  const anchor = (event.target as Element | null)?.closest("a");
  if (!anchor || anchor.target || anchor.hasAttribute("download")) return;
  const url = new URL(anchor.href, window.location.href);
  if (url.origin !== window.location.origin) return;
  // A link within the page (the skip link, a heading) is the browser's.
  if (url.hash && url.pathname === current && url.search === search) return;
  event.preventDefault();
  navigate(url.pathname + url.search);
}
