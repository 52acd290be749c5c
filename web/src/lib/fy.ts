// Financial years run from 1 April to 31 March. Labels follow the server:
// "2023-24" for keys, "2023 - 24" for display.

function fyStartYear(date: Date): number {
  const year = date.getUTCFullYear();
  return date.getUTCMonth() >= 3 ? year : year - 1;
}

export function fyStart(date: Date): Date {
  return new Date(Date.UTC(fyStartYear(date), 3, 1));
}

export function fyEnd(date: Date): Date {
  return new Date(Date.UTC(fyStartYear(date) + 1, 2, 31));
}

const twoDigits = (year: number) => String((year + 1) % 100).padStart(2, "0");

export function fyKey(date: Date): string {
  const year = fyStartYear(date);
  return `${year}-${twoDigits(year)}`;
}

export function fyHuman(date: Date): string {
  const year = fyStartYear(date);
  return `${year} - ${twoDigits(year)}`;
}

// The start year of a label in either form, or NaN.
export function fyLabelYear(label: string): number {
  const match = /^(\d{4})\s*-\s*\d{2}$/.exec(label.trim());
  return match ? Number(match[1]) : NaN;
}

// Labels newest first, as the year selectors list them.
export function sortFYLabels(labels: Iterable<string>): string[] {
  return [...labels].sort((a, b) => fyLabelYear(b) - fyLabelYear(a));
}
