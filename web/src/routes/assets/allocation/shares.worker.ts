// Parses the allocation timeline (megabytes) and sums its shares off the
// page's thread; the page sends the timeline's text once, then ranges.
import type { Range } from "$lib/range";
import { shareSeries, type TimelineDay } from "./shares";

let timeline: TimelineDay[] = [];

self.onmessage = (event: MessageEvent<{ id: number; text?: string; range: Range }>) => {
  const { id, text, range } = event.data;
  if (text !== undefined) timeline = (JSON.parse(text) as TimelineDay[] | null) ?? [];
  self.postMessage({ id, shares: shareSeries(timeline, range) });
};
