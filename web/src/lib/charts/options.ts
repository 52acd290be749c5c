// Chart options the pages share: money over time, stacked bars by category.
import { formatAbbreviated } from "../format";
import { categoryTooltip, moneyAxis, timeAxis, timeTooltip } from "./axis";

export interface TimeSeries {
  name: string;
  points: [number, number][];
  area?: boolean;
  stack?: string;
  colour?: string;
  dashed?: boolean;
}

const legend = { type: "scroll", top: 0 };
const grid = { left: 8, right: 16, top: 36, bottom: 8, containLabel: true };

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
      sampling: "lttb",
      stack: s.stack,
      data: s.points,
      lineStyle: { width: 1.5, type: s.dashed ? "dashed" : "solid", color: s.colour },
      itemStyle: s.colour ? { color: s.colour } : undefined,
      areaStyle: s.area ? { opacity: 0.25 } : undefined,
    })),
  };
}

export interface BarSeries {
  name: string;
  values: number[];
}

export function stackedBarOption(categories: string[], series: BarSeries[]) {
  return {
    legend,
    grid,
    tooltip: { trigger: "axis", axisPointer: { type: "shadow" }, formatter: categoryTooltip },
    xAxis: { type: "category", data: categories, axisLabel: { hideOverlap: true } },
    yAxis: { type: "value", axisLabel: { formatter: formatAbbreviated } },
    series: series.map((s) => ({
      name: s.name,
      type: "bar",
      stack: "total",
      data: s.values,
      emphasis: { focus: "series" },
      large: categories.length > 300,
    })),
  };
}
