// The share of each account group (two levels deep) in the value of all
// assets, per day of the allocation timeline, for the days a range shows.
import { palette } from "$lib/charts/axis";
import { thin } from "$lib/charts/options";
import { accountPrefix } from "$lib/group";
import type { TimelineDay } from "$lib/api/reports";
import { filterRange, type Range } from "$lib/range";

// A day of "aggregates_timeline" as the route writes it: dates are text.
export type { TimelineDay };

export interface Shares {
  groups: string[];
  // Per group, [day, percent] for each day shown.
  series: [number, number][][];
}

interface Day {
  // The latest date of the day's accounts: its placeholder parents carry
  // the zero day (year 1), its accounts the day's date.
  latest: string;
  read: () => TimelineDay;
}

// The timeline is megabytes of text (every day holds every account), and a
// chart shows a few hundred of its days: the text is cut into days where one
// day's last account closes, `}},{`, and only the days shown are parsed.
// A cut elsewhere (an account named with those characters) leaves a piece
// that does not parse, and then the whole text is read.
function cutDays(text: string): Day[] | null {
  const t = text.trim();
  if (t === "" || t === "null" || t === "[]") return [];
  if (!t.startsWith("[{") || !t.endsWith("}]")) return null;
  const pieces: string[] = [];
  let from = 1;
  for (let at = t.indexOf("}},{", from); at >= 0; at = t.indexOf("}},{", from)) {
    pieces.push(t.slice(from, at + 2));
    from = at + 3;
  }
  pieces.push(t.slice(from, t.length - 1));
  return pieces.map((piece) => {
    let latest = "";
    for (let at = piece.indexOf('"date":"'); at >= 0; at = piece.indexOf('"date":"', at + 8)) {
      const date = piece.slice(at + 8, piece.indexOf('"', at + 8));
      if (date > latest) latest = date;
    }
    return { latest, read: () => JSON.parse(piece) as TimelineDay };
  });
}

function wholeDays(text: string): Day[] {
  const days = (JSON.parse(text) as TimelineDay[] | null) ?? [];
  return days.map((day) => {
    let latest = "";
    for (const key in day) if (day[key].date > latest) latest = day[key].date;
    return { latest, read: () => day };
  });
}

export function shareSeries(timeline: string, range: Range, now = new Date()): Shares {
  const cut = cutDays(timeline);
  if (cut) {
    try {
      return sharesOf(cut, range, now);
    } catch {
      // a piece was not a day: read it all
    }
  }
  return sharesOf(wholeDays(timeline), range, now);
}

function sharesOf(days: Day[], range: Range, now: Date): Shares {
  // The range and the thinning pick the days before any of them is summed;
  // shares move slowly, and about 700 points draw the same picture as every day.
  const dated = days
    .filter((d) => d.latest)
    .map((d) => ({ date: new Date(d.latest), read: d.read }));
  const groupOf = new Map<string, string>();
  const shown = thin(filterRange(dated, range, now), 700).map(({ date, read }) => {
    const day = read();
    const sums = new Map<string, number>();
    let total = 0;
    for (const key in day) {
      const a = day[key];
      if (a.market_amount === 0 && a.amount === 0) continue;
      let group = groupOf.get(a.account);
      if (group === undefined) {
        group = accountPrefix(a.account, 2);
        groupOf.set(a.account, group);
      }
      sums.set(group, (sums.get(group) ?? 0) + a.market_amount);
      total += a.market_amount;
    }
    return { date: date.getTime(), sums, total };
  });
  const groups = [...new Set(shown.flatMap((d) => [...d.sums.keys()]))].sort();
  return {
    groups,
    series: groups.map((g) =>
      shown.map((d) => [d.date, d.total ? ((d.sums.get(g) ?? 0) / d.total) * 100 : 0]),
    ),
  };
}

// One colour per account group, the same in every chart of the page: the
// groups in name order take the palette's colours in turn; a group that only
// the history knows takes the next one free.
export function groupColours(groups: Iterable<string>): (group: string) => string {
  const known = [...new Set(groups)].sort();
  const index = new Map(known.map((g, i) => [g, i]));
  return (group) => {
    if (!index.has(group)) index.set(group, index.size);
    return palette[index.get(group)! % palette.length];
  };
}
