import type { Gain, Overview } from "$lib/api/reports";

// The daily series of a group of accounts: on every day, the sum over the
// accounts of their latest point on or before that day (an emptied account
// keeps its final investment, withdrawal and gain; one not yet opened adds 0).
export function combine(gains: Gain[]): Overview[] {
  const series = gains.map((g) => g.overview_timeline ?? []).filter((t) => t.length);
  const days = [...new Set(series.flatMap((t) => t.map((p) => p.date.getTime())))].sort(
    (a, b) => a - b,
  );
  const cursor = series.map(() => -1);
  return days.map((day) => {
    const sum: Overview = {
      date: new Date(day),
      investment_amount: 0,
      withdrawal_amount: 0,
      gain_amount: 0,
    };
    series.forEach((points, i) => {
      while (cursor[i] + 1 < points.length && points[cursor[i] + 1].date.getTime() <= day)
        cursor[i]++;
      const p = points[cursor[i]];
      if (!p) return;
      sum.investment_amount += p.investment_amount;
      sum.withdrawal_amount += p.withdrawal_amount;
      sum.gain_amount += p.gain_amount;
    });
    return sum;
  });
}
