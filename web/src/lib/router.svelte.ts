// Client-side routing by the browser's path: links inside the app change the
// history entry instead of loading a new document.

let current = $state(window.location.pathname);

// A page with unsaved work can refuse to be left (the guard asks the user).
let leaveGuard: (() => boolean) | null = null;

export function setLeaveGuard(guard: (() => boolean) | null) {
  leaveGuard = guard;
}

window.addEventListener("popstate", () => {
  if (window.location.pathname !== current && leaveGuard && !leaveGuard()) {
    history.pushState(null, "", current);
    return;
  }
  current = window.location.pathname;
});

export const router = {
  get path() {
    return current;
  },
};

export function navigate(path: string) {
  if (path === current) return;
  if (leaveGuard && !leaveGuard()) return;
  history.pushState(null, "", path);
  current = path;
  window.scrollTo(0, 0);
}

// Click handler for the app's root: follows same-origin links in place.
export function interceptLinks(event: MouseEvent) {
  if (event.defaultPrevented || event.button !== 0) return;
  if (event.metaKey || event.ctrlKey || event.shiftKey || event.altKey) return;
  const anchor = (event.target as Element | null)?.closest("a");
  if (!anchor || anchor.target || anchor.hasAttribute("download")) return;
  const url = new URL(anchor.href, window.location.href);
  if (url.origin !== window.location.origin) return;
  event.preventDefault();
  navigate(url.pathname);
}
