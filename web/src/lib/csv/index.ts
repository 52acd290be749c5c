// CSV of a table as shown: its visible columns and rows in their order, with
// raw numbers rather than the grouped text of the page.
import Papa from "papaparse";

export type Cell = string | number | boolean | Date | null | undefined;

function raw(cell: Cell): string | number {
  if (cell === null || cell === undefined) return "";
  if (cell instanceof Date) {
    const day = cell.toISOString();
    return day.endsWith("T00:00:00.000Z") ? day.slice(0, 10) : day;
  }
  if (typeof cell === "boolean") return cell ? "true" : "false";
  return cell;
}

// Every line, the last included, ends with CRLF.
export function toCSV(header: string[], rows: Cell[][]): string {
  const text = Papa.unparse(
    { fields: header, data: rows.map((row) => row.map(raw)) },
    { newline: "\r\n", escapeFormulae: false },
  );
  return text.endsWith("\r\n") ? text : `${text}\r\n`;
}

export function downloadCSV(name: string, header: string[], rows: Cell[][]) {
  // A byte-order mark lets spreadsheet programs read the rupee sign and names as UTF-8.
  const blob = new Blob(["\ufeff", toCSV(header, rows)], { type: "text/csv;charset=utf-8" });
  const url = URL.createObjectURL(blob);
  const link = document.createElement("a");
  link.href = url;
  link.download = name.endsWith(".csv") ? name : `${name}.csv`;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 0);
}
