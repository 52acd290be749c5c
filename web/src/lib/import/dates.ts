// Statement dates are read strictly in the template's own pattern, so that a
// header row or a running-balance cell is never taken for a date. A day is
// read with or without its leading zero whichever way the pattern writes it:
// banks print "01 Jan 2027" and "1 Jan 2027" alike.
import dayjs from "dayjs";
import customParseFormat from "dayjs/plugin/customParseFormat";

dayjs.extend(customParseFormat);

// The journal's own date form.
const journalDateFormat = "YYYY/MM/DD";

// The pattern and the same pattern with the day's other width.
function dayForms(format: string): string[] {
  const other = format.includes("DD")
    ? format.replace("DD", "D")
    : format.replace(/(^|[^D])D(?!D)/, "$1DD");
  return other === format ? [format] : [format, other];
}

function parseDate(text: unknown, format: string): dayjs.Dayjs | null {
  if (typeof text !== "string") return null;
  const trimmed = text.trim();
  for (const f of dayForms(format)) {
    const day = dayjs(trimmed, f, true);
    if (day.isValid()) return day;
  }
  return null;
}

export function isDate(text: unknown, format: string): boolean {
  return parseDate(text, format) !== null;
}

// The date in journal form, or "" when it does not read in the pattern.
export function formatDate(text: unknown, format: string): string {
  return parseDate(text, format)?.format(journalDateFormat) ?? "";
}
