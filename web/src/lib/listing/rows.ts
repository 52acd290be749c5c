// The rows of a long list that are drawn: those in view, and `overscan`
// more on each side so that a scroll does not show a gap before they come.
// `top` is the scroll position past the list's own start.
export function rowWindow(
  top: number,
  height: number,
  count: number,
  rowHeight: number,
  overscan: number,
) {
  const first = Math.max(0, Math.floor(top / rowHeight) - overscan);
  const last = Math.min(count, Math.max(first, Math.ceil((top + height) / rowHeight) + overscan));
  return { first, last };
}
