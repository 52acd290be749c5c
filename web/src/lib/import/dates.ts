// Statement dates are read strictly in the template's own pattern, so that a
// header row or a running-balance cell is never taken for a date.
import dayjs from "dayjs";
import customParseFormat from "dayjs/plugin/customParseFormat";

dayjs.extend(customParseFormat);

// The journal's own date form.
export const journalDateFormat = "YYYY/MM/DD";

export function parseDate(text: unknown, format: string): dayjs.Dayjs | null {
  if (typeof text !== "string") return null;
  const day = dayjs(text.trim(), format, true);
  return day.isValid() ? day : null;
}

export function isDate(text: unknown, format: string): boolean {
  return parseDate(text, format) !== null;
}

// The date in journal form, or "" when it does not read in the pattern.
export function formatDate(text: unknown, format: string): string {
  return parseDate(text, format)?.format(journalDateFormat) ?? "";
}
