// Scales, ticks and paths for the charts drawn as SVG without a chart library
// (the first page draws one, so that its download stays small).

// About `count` round values covering [low, high]: steps of 1, 2 or 5 times a
// power of ten, the first at or below low and the last at or above high.
export function niceTicks(low: number, high: number, count = 5): number[] {
  if (!Number.isFinite(low) || !Number.isFinite(high)) return [0];
  if (low > high) [low, high] = [high, low];
  if (low === high) {
    if (low === 0) return [0, 1];
    const pad = Math.abs(low) * 0.1;
    [low, high] = [low - pad, high + pad];
  }
  const raw = (high - low) / Math.max(1, count);
  const power = 10 ** Math.floor(Math.log10(raw));
  const step = [1, 2, 5, 10].map((m) => m * power).find((s) => s >= raw) ?? 10 * power;
  const first = Math.floor(low / step) * step;
  const ticks: number[] = [];
  for (let i = 0; i <= 2 * count + 2; i++) {
    // Rounding keeps 0.1 + 0.2 from showing as 0.30000000000000004.
    ticks.push(Number(((Math.round(first / step) + i) * step).toPrecision(12)));
    if (ticks[i] >= high) break;
  }
  return ticks;
}

const DAY = 86_400_000;

// Tick days on a time axis between two instants: the first of January of
// every k-th year over long spans, the first of every k-th month otherwise.
export function timeTicks(from: number, to: number, most = 6): number[] {
  if (!(to > from)) return [from];
  const start = new Date(from);
  const years = (to - from) / (365.25 * DAY);
  const ticks: number[] = [];
  if (years > 2) {
    const every = [1, 2, 5, 10, 20].find((k) => years / k <= most) ?? 50;
    let year = Math.ceil(start.getFullYear() / every) * every;
    if (new Date(year, 0, 1).getTime() < from) year += every;
    for (; new Date(year, 0, 1).getTime() <= to; year += every)
      ticks.push(new Date(year, 0, 1).getTime());
  } else {
    const months = Math.max(1, years * 12);
    const every = [1, 2, 3, 6, 12].find((k) => months / k <= most) ?? 12;
    let month = start.getFullYear() * 12 + start.getMonth();
    month = Math.ceil(month / every) * every;
    for (; ; month += every) {
      const day = new Date(Math.floor(month / 12), month % 12, 1).getTime();
      if (day > to) break;
      if (day >= from) ticks.push(day);
    }
  }
  return ticks;
}

export interface Scale {
  (value: number): number;
  domain: [number, number];
}

// A linear map of [d0, d1] onto [r0, r1]; a point domain maps to the middle.
// Clamped, values outside the domain map to its ends (a fixed axis).
export function linear(d0: number, d1: number, r0: number, r1: number, clamp = false): Scale {
  const span = d1 - d0;
  const at = (v: number) => (clamp ? Math.min(Math.max(v, Math.min(d0, d1)), Math.max(d0, d1)) : v);
  const scale = ((v: number) =>
    span === 0 ? (r0 + r1) / 2 : r0 + ((at(v) - d0) / span) * (r1 - r0)) as Scale;
  scale.domain = [d0, d1];
  return scale;
}

// The SVG path of a polyline, and of the area between it and the baseline y.
export function linePath(points: [number, number][], x: Scale, y: Scale): string {
  let d = "";
  for (let i = 0; i < points.length; i++) {
    d += `${i === 0 ? "M" : "L"}${x(points[i][0]).toFixed(1)},${y(points[i][1]).toFixed(1)}`;
  }
  return d;
}

export function areaPath(points: [number, number][], x: Scale, y: Scale, baseline: number): string {
  if (points.length === 0) return "";
  const base = y(baseline).toFixed(1);
  const first = x(points[0][0]).toFixed(1);
  const last = x(points[points.length - 1][0]).toFixed(1);
  return `M${first},${base}${linePath(points, x, y).replace(/^M/, "L")}L${last},${base}Z`;
}

// The area between two polylines over the same times (a stacked band):
// along the upper one, then back along the lower one.
export function bandPath(
  upper: [number, number][],
  lower: [number, number][],
  x: Scale,
  y: Scale,
): string {
  if (upper.length === 0) return "";
  let back = "";
  for (let i = lower.length - 1; i >= 0; i--)
    back += `L${x(lower[i][0]).toFixed(1)},${y(lower[i][1]).toFixed(1)}`;
  return `${linePath(upper, x, y)}${back}Z`;
}

// Series of one stack drawn on top of each other: each point's value added
// to those of the series before it on the same day (series share their days).
export function stackPoints(series: { points: [number, number][]; stack?: string }[]): {
  upper: [number, number][];
  lower: [number, number][] | null;
}[] {
  const tops = new Map<string, [number, number][]>();
  return series.map((s) => {
    if (!s.stack) return { upper: s.points, lower: null };
    const below = tops.get(s.stack);
    const lower: [number, number][] = below ?? s.points.map(([t]) => [t, 0]);
    const upper = s.points.map(([t, v], i) => [t, v + (lower[i]?.[1] ?? 0)] as [number, number]);
    tops.set(s.stack, upper);
    return { upper, lower };
  });
}

// The index of the point whose time is nearest to t, in points sorted by time.
export function nearest(points: [number, number][], t: number): number {
  let lo = 0;
  let hi = points.length - 1;
  if (hi < 0) return -1;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (points[mid][0] < t) lo = mid + 1;
    else hi = mid;
  }
  if (lo > 0 && t - points[lo - 1][0] < points[lo][0] - t) return lo - 1;
  return lo;
}

// Where the pointer is in the SVG drawing the element it is over.
export function pointerAt(event: PointerEvent): { x: number; y: number } {
  const box = (event.currentTarget as SVGElement).ownerSVGElement!.getBoundingClientRect();
  return { x: event.clientX - box.left, y: event.clientY - box.top };
}
