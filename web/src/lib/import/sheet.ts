// A statement as the templates see it: rows of cells addressed by the
// spreadsheet's column letters (A, B, ..., Z, AA, ...), every cell as text.
import Papa from "papaparse";
import * as XLSX from "xlsx";

export type Row = Record<string, string>;

export interface Sheet {
  name: string;
  columns: string[];
  rows: Row[];
}

export function columnLetter(index: number): string {
  let letters = "";
  for (let n = index + 1; n > 0; n = Math.floor((n - 1) / 26)) {
    letters = String.fromCharCode(65 + ((n - 1) % 26)) + letters;
  }
  return letters;
}

export function fromCells(name: string, cells: unknown[][]): Sheet {
  const width = cells.reduce((w, row) => Math.max(w, row.length), 0);
  const columns = Array.from({ length: width }, (_, i) => columnLetter(i));
  const rows = cells.map((row) => {
    const named: Row = {};
    columns.forEach((letter, i) => {
      const value = row[i];
      named[letter] = value === undefined || value === null ? "" : String(value);
    });
    return named;
  });
  return { name, columns, rows };
}

export function readCSV(text: string, name = "CSV"): Sheet {
  const parsed = Papa.parse<string[]>(text.replace(/^\uFEFF/, ""), { skipEmptyLines: false });
  const cells = parsed.data;
  // Papa Parse answers a final empty line as a row with one empty cell.
  if (cells.length > 0 && cells[cells.length - 1].every((c) => c === "")) cells.pop();
  return fromCells(name, cells);
}

// Every sheet of a workbook, each cell as the spreadsheet shows it (its number
// format applied), since the templates read dates and amounts as written.
export function readWorkbook(data: ArrayBuffer): Sheet[] {
  const book = XLSX.read(data, { type: "array" });
  return book.SheetNames.map((name) => {
    const cells = XLSX.utils.sheet_to_json<unknown[]>(book.Sheets[name], {
      header: 1,
      raw: false,
      defval: "",
      blankrows: true,
    });
    return fromCells(name, cells);
  });
}

const workbookTypes = /\.(xlsx|xlsm|xlsb|xls|ods)$/i;

export async function readFile(file: File): Promise<Sheet[]> {
  if (workbookTypes.test(file.name)) return readWorkbook(await file.arrayBuffer());
  return [readCSV(await file.text(), file.name)];
}
