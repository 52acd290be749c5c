// ECharts is loaded only by the charts that still draw with it (the rolling
// returns), from its modular entry points: the rest are SVG of our own.
import type { EChartsCoreOption } from "echarts/core";

export type ChartOption = EChartsCoreOption;
export type ECharts = typeof import("echarts/core");

let base: Promise<ECharts> | undefined;

// Starts fetching the library as soon as a chart's code runs, in parallel
// with the page's JSON.
export function loadECharts(): Promise<ECharts> {
  base ??= import("./base").then((m) => m.echarts);
  return base;
}
