// The share of each account group (two levels deep) in the value of all
// assets, per day of the allocation timeline, for the days a range shows.
import { thin } from "$lib/charts/options";
import { accountPrefix } from "$lib/group";
import { filterRange, type Range } from "$lib/range";

// A day of "aggregates_timeline" as the route writes it: dates are text.
export type TimelineDay = Record<string, { date: string; account: string; amount: number; market_amount: number }>;

export interface Shares {
  groups: string[];
  // Per group, [day, percent] for each day shown.
  series: [number, number][][];
}

export function shareSeries(timeline: TimelineDay[], range: Range, now = new Date()): Shares {
  // A day's accounts carry its date, its placeholder parents the zero day
  // (year 1): the latest date is the day's. The range and the thinning pick
  // the days before any of them is summed; shares move slowly, and about 700
  // points draw the same picture as every day.
  const dated: { date: Date; day: TimelineDay }[] = [];
  for (const day of timeline) {
    let latest = "";
    for (const key in day) if (day[key].date > latest) latest = day[key].date;
    if (latest) dated.push({ date: new Date(latest), day });
  }
  const groupOf = new Map<string, string>();
  const shown = thin(filterRange(dated, range, now), 700).map(({ date, day }) => {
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
    series: groups.map((g) => shown.map((d) => [d.date, d.total ? ((d.sums.get(g) ?? 0) / d.total) * 100 : 0])),
  };
}
