// Chart options and figure cards of the returns sections.
import { percentAxis, timeAxis } from "../charts/axis";
import { timeOption, type TimeSeries } from "../charts/options";
import { formatDate, formatPercent, tone } from "../format";
import type { Benchmark, Figures, ReturnsPoint, RollingPoint } from "../api/returns";

// As the figure cards take them.
interface Card {
  label: string;
  value: string;
  tone?: "gain" | "loss" | "";
  note?: string;
}

const percent = (v: number | null) => (v === null ? "—" : formatPercent(v, { sign: true }));

// Percentage points, for the gap between two rates.
export function formatPoints(v: number | null): string {
  if (v === null) return "—";
  const text = formatPercent(v, { sign: true }).replace("%", "");
  return `${text} pp`;
}

// The nominal XIRR with the real one beneath it, the benchmark's the same
// way, and the gap between the two nominal figures.
export function figureCards(f: Figures, benchmark: Benchmark | null): Card[] {
  const real = (v: number | null) => (v === null ? "Real: no index yet" : `Real: ${percent(v)}`);
  const cards: Card[] = [
    { label: "XIRR", value: percent(f.xirr), tone: tone(f.xirr), note: real(f.real_xirr) },
  ];
  if (benchmark) {
    cards.push({
      label: `${benchmark.name} XIRR`,
      value: percent(f.benchmark_xirr),
      tone: f.benchmark_xirr === null ? "" : tone(f.benchmark_xirr),
      note: f.benchmark_xirr === null ? "No price on some flow's day" : real(f.benchmark_real_xirr),
    });
    cards.push({
      label: `Against ${benchmark.name}`,
      value: formatPoints(f.difference),
      tone: f.difference === null ? "" : tone(f.difference),
      note: "XIRR less the benchmark's",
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

function percentTooltip(items: PercentItem | PercentItem[]): string {
  const list = Array.isArray(items) ? items : [items];
  if (list.length === 0) return "";
  const day = formatDate(new Date(Number(list[0].axisValue)));
  const lines = list.map((item) => {
    const value = Array.isArray(item.value) ? item.value[1] : item.value;
    return `${item.marker ?? ""}${item.seriesName}: <b>${value === null ? "—" : percent(Number(value))}</b>`;
  });
  return [day, ...lines].join("<br/>");
}

const windows = [
  ["1y", "xirr_1y", "real_xirr_1y"],
  ["3y", "xirr_3y", "real_xirr_3y"],
  ["5y", "xirr_5y", "real_xirr_5y"],
] as const;

// The nominal lines shown, the real ones one legend click away; a window
// longer than the series so far has no point (null).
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
    tooltip: { ...base.tooltip, formatter: percentTooltip },
    yAxis: percentAxis,
  };
}
