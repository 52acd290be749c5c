// Chart options the pages share: money over time.
import { moneyAxis, timeAxis, timeTooltip } from "./axis";

export interface TimeSeries {
  name: string;
  points: [number, number][];
  area?: boolean;
  stack?: string;
  colour?: string;
  dashed?: boolean;
  // The account the series is, for a legend entry that links to its page.
  account?: string;
}

const legend = { type: "scroll", top: 0 };
const grid = { left: 8, right: 16, top: 36, bottom: 8, containLabel: true };

// A daily series over ten years has more points than the chart has pixels;
// every k-th day (and the last) draws the same line for a fraction of the work.
export function thin<T>(points: T[], most = 1200): T[] {
  if (points.length <= most) return points;
  const step = Math.ceil(points.length / most);
  return points.filter((_, i) => i % step === 0 || i === points.length - 1);
}

export function timeOption(series: TimeSeries[]) {
  return {
    legend,
    grid,
    tooltip: { trigger: "axis", formatter: timeTooltip },
    xAxis: timeAxis,
    yAxis: moneyAxis,
    series: series.map((s) => ({
      name: s.name,
      type: "line",
      showSymbol: false,
      stack: s.stack,
      data: thin(s.points),
      lineStyle: { width: 1.5, type: s.dashed ? "dashed" : "solid", color: s.colour },
      itemStyle: s.colour ? { color: s.colour } : undefined,
      areaStyle: s.area ? { opacity: 0.25 } : undefined,
    })),
  };
}
