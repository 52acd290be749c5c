// The template chosen for a bank's statements, remembered in this browser: a
// statement is known by its file name with the digits left out (banks number
// their exports by date and account) and by its header row.
import type { Row } from "./sheet";

const key = "movra.import.templates";
const most = 50;

export interface Choice {
  pattern: string;
  header: string;
  template: string; // the template's name
}

export function namePattern(fileName: string): string {
  return fileName.toLowerCase().replace(/\d+/g, "#");
}

// The first row of several cells that hold text and no number: the column titles.
export function headerRow(rows: Row[]): string {
  for (const row of rows.slice(0, 50)) {
    const cells = Object.values(row).map((c) => c.trim());
    const titles = cells.filter((c) => c !== "" && !/\d/.test(c));
    if (titles.length >= 2 && titles.length >= cells.filter((c) => c !== "").length - 1)
      return cells.join("|").replace(/\|+$/, "");
  }
  return "";
}

export function choices(storage: Storage | undefined = globalThis.localStorage): Choice[] {
  try {
    const list = JSON.parse(storage?.getItem(key) ?? "[]");
    return Array.isArray(list) ? list : [];
  } catch {
    return [];
  }
}

// The remembered template: the same header row first, else the same name pattern.
export function recall(list: Choice[], fileName: string, rows: Row[]): string | null {
  const header = headerRow(rows);
  const pattern = namePattern(fileName);
  const both = list.find((c) => c.header === header && c.pattern === pattern);
  const byHeader = header === "" ? undefined : list.find((c) => c.header === header);
  return (both ?? byHeader ?? list.find((c) => c.pattern === pattern))?.template ?? null;
}

export function remember(
  fileName: string,
  rows: Row[],
  template: string,
  storage: Storage | undefined = globalThis.localStorage,
) {
  if (!storage) return;
  const choice = { pattern: namePattern(fileName), header: headerRow(rows), template };
  const list = choices(storage).filter(
    (c) => !(c.pattern === choice.pattern && c.header === choice.header),
  );
  list.unshift(choice);
  try {
    storage.setItem(key, JSON.stringify(list.slice(0, most)));
  } catch {
    // A full or refused storage only costs the next choice.
  }
}
