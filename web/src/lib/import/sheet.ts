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

// A file that is no spreadsheet and no text, by its first bytes.
function kindOf(bytes: Uint8Array): string | null {
  const starts = (...sig: number[]) => sig.every((b, i) => bytes[i] === b);
  if (starts(0x25, 0x50, 0x44, 0x46)) return "a PDF document";
  if (starts(0x89, 0x50, 0x4e, 0x47)) return "a PNG image";
  if (starts(0xff, 0xd8, 0xff)) return "a JPEG image";
  if (starts(0x47, 0x49, 0x46, 0x38)) return "a GIF image";
  if (starts(0x1f, 0x8b)) return "a gzip archive";
  if (starts(0x50, 0x4b, 0x03, 0x04)) return "a ZIP archive";
  if (starts(0xd0, 0xcf, 0x11, 0xe0)) return "an Office document";
  // Text has no NUL and few control characters.
  const sample = bytes.subarray(0, 4096);
  let control = 0;
  for (const b of sample) {
    if (b === 0) return "a binary file";
    if (b < 9 || (b > 13 && b < 32)) control++;
  }
  return control > sample.length / 20 ? "a binary file" : null;
}

class ReadError extends Error {}

// Every sheet of a file: a workbook by its name, else text read as CSV.
// A file that is neither, or holds no cell, is refused with what was read.
export function readBytes(name: string, data: ArrayBuffer): Sheet[] {
  const bytes = new Uint8Array(data);
  if (bytes.length === 0)
    throw new ReadError(`${name} is empty (0 bytes): there is no row to import`);
  const kind = kindOf(bytes);
  if (workbookTypes.test(name) || kind === "a ZIP archive" || kind === "an Office document") {
    let sheets: Sheet[];
    try {
      sheets = readWorkbook(data);
    } catch (err) {
      throw new ReadError(
        `${name} is ${kind ?? "no workbook"} that could not be read as a spreadsheet: ${(err as Error).message}`,
      );
    }
    if (sheets.every((s) => s.rows.every((r) => Object.values(r).every((c) => c.trim() === "")))) {
      throw new ReadError(
        `${name} is a workbook of ${sheets.length} ${sheets.length === 1 ? "sheet" : "sheets"} without any filled cell: there is no row to import`,
      );
    }
    return sheets;
  }
  if (kind) {
    throw new ReadError(
      `${name} is ${kind}, not a spreadsheet or CSV file: nothing was read. Export the statement as CSV, XLS or XLSX`,
    );
  }
  const sheet = readCSV(new TextDecoder().decode(bytes), name);
  if (sheet.rows.every((r) => Object.values(r).every((c) => c.trim() === ""))) {
    throw new ReadError(
      `${name} holds ${sheet.rows.length} ${sheet.rows.length === 1 ? "line" : "lines"} without any value: there is no row to import`,
    );
  }
  return [sheet];
}
