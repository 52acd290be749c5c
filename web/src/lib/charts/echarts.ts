// ECharts is loaded only by pages that draw charts, and in parts: the base
// (lines, bars, axes) and each rarer chart kind when an option first uses it.
import type { EChartsCoreOption } from "echarts/core";

export type ChartOption = EChartsCoreOption;
export type { ECElementEvent } from "echarts/core";
export type ECharts = typeof import("echarts/core");

const extras: Record<string, () => Promise<unknown>> = {
  sankey: () => import("./extra/sankey"),
};

let base: Promise<ECharts> | undefined;

// Starts fetching the base (and the named rarer kinds a page draws) as soon
// as a chart page's code runs, in parallel with the page's JSON.
export function preloadECharts(...parts: string[]): Promise<ECharts> {
  base ??= import("./base").then((m) => m.echarts);
  // A failure shows when the chart asks for the part again.
  for (const part of parts) extras[part]().catch(() => {});
  return base;
}

export function neededParts(option: ChartOption): string[] {
  const series = (option as { series?: { type?: string }[] }).series ?? [];
  const parts = new Set<string>();
  for (const s of series) {
    if (s.type && s.type in extras) parts.add(s.type);
  }
  return [...parts];
}

export async function loadECharts(option: ChartOption): Promise<ECharts> {
  const [echarts] = await Promise.all([preloadECharts(), ...neededParts(option).map((p) => extras[p]())]);
  return echarts;
}
