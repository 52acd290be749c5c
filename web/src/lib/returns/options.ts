// Chart options and figure cards of the returns sections.
import { percentAxis } from "../charts/axis";
import { timeOption, type TimeSeries } from "../charts/options";
import { formatDate, formatPercent, tone } from "../format";
import { NA, reasonText, shortReason } from "../rate";
import type { Benchmark, Figures, ReturnsPoint, RollingPoint } from "../api/returns";

// As the figure cards take them.
interface Card {
  label: string;
  value: string;
  tone?: "gain" | "loss" | "";
  note?: string;
}

const percent = (v: number | null) => (v === null ? NA : formatPercent(v, { sign: true }));

// Percentage points, for the gap between two rates.
export function formatPoints(v: number | null): string {
  if (v === null) return NA;
  const text = formatPercent(v, { sign: true }).replace("%", "");
  return `${text} pp`;
}

// The nominal XIRR with the real one beneath it, the benchmark's the same
// way, and the gap between the two nominal figures; a figure not found is
// "n/a" with its reason beneath.
export function figureCards(f: Figures, benchmark: Benchmark | null): Card[] {
  const why = (key: string) => reasonText(f.reasons[key]);
  const real = (v: number | null, key: string) =>
    v === null ? `Real: n/a, ${why(key)}` : `Real: ${percent(v)}`;
  const card = (
    label: string,
    v: number | null,
    key: string,
    realValue: number | null,
    realKey: string,
  ): Card => ({
    label,
    value: percent(v),
    tone: v === null ? "" : tone(v),
    note: v === null ? why(key) : real(realValue, realKey),
  });
  const cards: Card[] = [card("XIRR", f.xirr, "xirr", f.real_xirr, "real_xirr")];
  if (benchmark) {
    cards.push(
      card(
        `${benchmark.name} XIRR`,
        f.benchmark_xirr,
        "benchmark_xirr",
        f.benchmark_real_xirr,
        "benchmark_real_xirr",
      ),
    );
    cards.push({
      label: `Against ${benchmark.name}`,
      value: formatPoints(f.difference),
      tone: f.difference === null ? "" : tone(f.difference),
      note: f.difference === null ? why("difference") : "XIRR less the benchmark's",
    });
  }
  return cards;
}

// Value and net investment, and the same flows in the benchmark dashed.
export function valueSeries(timeline: ReturnsPoint[], benchmark: string | null): TimeSeries[] {
  const series: TimeSeries[] = [
    { name: "Value", area: true, points: timeline.map((p) => [p.date.getTime(), p.value]) },
    { name: "Net investment", points: timeline.map((p) => [p.date.getTime(), p.net_investment]) },
  ];
  if (benchmark && timeline.length && timeline[0].benchmark_value !== undefined)
    series.push({
      name: `In ${benchmark}`,
      dashed: true,
      points: timeline.map((p) => [p.date.getTime(), p.benchmark_value ?? 0]),
    });
  return series;
}

interface PercentItem {
  axisValue?: number | string;
  marker?: string;
  seriesName?: string;
  value?: unknown;
}

const windows = [
  ["1y", "xirr_1y", "real_xirr_1y"],
  ["3y", "xirr_3y", "real_xirr_3y"],
  ["5y", "xirr_5y", "real_xirr_5y"],
] as const;

// A window with no rate leaves a gap in its line; the tooltip says why.
function percentTooltip(rows: RollingPoint[], keys: Map<string, string>) {
  const byDay = new Map(rows.map((r) => [r.date.getTime(), r]));
  return (items: PercentItem | PercentItem[]): string => {
    const list = Array.isArray(items) ? items : [items];
    if (list.length === 0) return "";
    const time = Number(list[0].axisValue);
    const row = byDay.get(time);
    const lines = list.map((item) => {
      const value = Array.isArray(item.value) ? item.value[1] : item.value;
      const reason = row?.reasons[keys.get(item.seriesName ?? "") ?? ""];
      let text = "—";
      if (value !== null && value !== undefined) text = percent(Number(value));
      else if (reason) text = `${NA} (${shortReason(reason)})`;
      return `${item.marker ?? ""}${item.seriesName}: <b>${text}</b>`;
    });
    return [formatDate(new Date(time)), ...lines].join("<br/>");
  };
}

// The nominal lines shown, the real ones one legend click away; a window
// longer than the series so far, or without a rate, has no point (null).
export function rollingOption(rows: RollingPoint[]) {
  const series = windows.flatMap(([label, nominal, real]) => [
    { name: label, key: nominal, dashed: false },
    { name: `${label} real`, key: real, dashed: true },
  ]);
  const base = timeOption(
    series.map((s) => ({
      name: s.name,
      dashed: s.dashed,
      points: rows.map((r) => [r.date.getTime(), r[s.key]]) as [number, number][],
    })),
  );
  return {
    ...base,
    legend: {
      ...base.legend,
      itemWidth: 14,
      itemGap: 6,
      selected: Object.fromEntries(series.filter((s) => s.dashed).map((s) => [s.name, false])),
    },
    tooltip: {
      ...base.tooltip,
      formatter: percentTooltip(rows, new Map(series.map((s) => [s.name, s.key]))),
    },
    yAxis: percentAxis,
  };
}
