// Pieces of chart options that several pages share.
import { formatAbbreviated, formatDate, formatMoney, formatMonth } from "../format";

export const moneyAxis = {
  type: "value",
  axisLabel: { formatter: (v: number) => formatAbbreviated(v) },
  splitLine: { lineStyle: { opacity: 0.3 } },
};

export const percentAxis = {
  type: "value",
  axisLabel: { formatter: (v: number) => `${v}%` },
  splitLine: { lineStyle: { opacity: 0.3 } },
};

export const timeAxis = {
  type: "time",
  // The first and last labels keep inside the chart instead of being cut at its edges.
  axisLabel: {
    formatter: (v: number) => formatMonth(new Date(v)),
    hideOverlap: true,
    alignMinLabel: "left",
    alignMaxLabel: "right",
  },
};

interface TooltipItem {
  axisValue?: number | string;
  marker?: string;
  seriesName?: string;
  value?: unknown;
}

// Tooltip of a time axis: the day, then each series' amount.
export function timeTooltip(items: TooltipItem | TooltipItem[]): string {
  const list = Array.isArray(items) ? items : [items];
  if (list.length === 0) return "";
  const day = formatDate(new Date(Number(list[0].axisValue)));
  const lines = list.map((item) => {
    const value = Array.isArray(item.value) ? Number(item.value[1]) : Number(item.value);
    return `${item.marker ?? ""}${item.seriesName}: <b>${formatMoney(value)}</b>`;
  });
  return [day, ...lines].join("<br/>");
}

export const palette = [
  "#2563eb",
  "#16a34a",
  "#f59e0b",
  "#dc2626",
  "#7c3aed",
  "#0891b2",
  "#db2777",
  "#65a30d",
  "#ea580c",
  "#4f46e5",
  "#0d9488",
  "#a16207",
];
