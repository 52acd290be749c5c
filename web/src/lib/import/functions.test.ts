import { describe, expect, it } from "vitest";
import { formatDate, isDate } from "./dates";
import { acronym, amount, findAbove, isBlank, negate, regexpTest } from "./functions";
import { render } from "./render";
import { columnLetter, fromCells, readCSV, readWorkbook } from "./sheet";
import * as XLSX from "xlsx";

describe("dates in the patterns of the built-in templates", () => {
  it.each([
    ["DD-MMM-YYYY", "30-Apr-2023", "2023/04/30"],
    ["DD/MM/YY", "01/04/23", "2023/04/01"],
    ["DD/MM/YYYY", "05/04/2023", "2023/04/05"],
    ["YYYY-MM-DD", "2023-04-10", "2023/04/10"],
    ["D MMM YYYY", "1 Apr 2023", "2023/04/01"],
    ["D MMM YYYY", "21 Dec 2023", "2023/12/21"],
    ["DD/MM/YY", " 31/12/99 ", "1999/12/31"],
  ])("%s reads %j", (format, text, journal) => {
    expect(isDate(text, format)).toBe(true);
    expect(formatDate(text, format)).toBe(journal);
  });

  it.each([
    ["DD-MMM-YYYY", "30-04-2023"],
    ["DD-MMM-YYYY", "31-Apr-2023"],
    ["DD/MM/YY", "01/04/2023"],
    ["DD/MM/YY", "04/13/23"],
    ["DD/MM/YYYY", "5/4/2023"],
    ["YYYY-MM-DD", "2023-02-29"],
    ["YYYY-MM-DD", "2023-04-10 10:00"],
    ["D MMM YYYY", "Txn Date"],
    ["DD/MM/YYYY", ""],
  ])("%s refuses %j", (format, text) => {
    expect(isDate(text, format)).toBe(false);
    expect(formatDate(text, format)).toBe("");
  });

  it("refuses what is not text", () => {
    expect(isDate(undefined, "DD/MM/YY")).toBe(false);
  });
});

describe("cell functions", () => {
  it.each([
    ["", true],
    ["   ", true],
    ["\t\u00a0", true],
    [undefined, true],
    ["0", false],
    [" x ", false],
  ])("isBlank(%j) is %s", (cell, blank) => {
    expect(isBlank(cell)).toBe(blank);
  });

  it.each([
    ["1,25,400.00", undefined, "125400.00"],
    [" 450.00 ", undefined, "450.00"],
    ["1,000", undefined, "1000"],
    ["-12.5", undefined, "-12.5"],
    ["0.1", undefined, "0.1"],
    ["", "0", "0"],
    ["   ", "0", "0"],
    ["", undefined, ""],
    ["17.30", "0", "17.30"],
  ])("amount(%j, default %j) is %j", (cell, fallback, text) => {
    expect(amount(cell, fallback)).toBe(text);
  });

  it.each([
    ["1,000.00", "-1000.00"],
    ["-250", "250"],
    ["+3", "-3"],
    ["0.00", "0.00"],
    ["", ""],
  ])("negate(%j) is %j", (cell, text) => {
    expect(negate(cell)).toBe(text);
  });

  it.each([
    ["Parag Parikh Flexi Cap Fund Direct Growth", "PPFCFDG"],
    ["axis long-term equity fund - direct", "ALTEFD"],
    ["  UTI Nifty 50 Index  ", "UN5I"],
    ["", ""],
  ])("acronym(%j) is %j", (cell, text) => {
    expect(acronym(cell)).toBe(text);
  });

  it("regexpTest matches anywhere unless anchored", () => {
    expect(regexpTest("Billing for Q1", ".*Billing.*")).toBe(true);
    expect(regexpTest("By Contribution", ".*Billing.*")).toBe(false);
    expect(regexpTest("x LIMITED", "^LIMITED")).toBe(false);
  });

  const rows = fromCells("s", [
    ["", "ACME SOFTWARE PRIVATE LIMITED"],
    ["", "Sr. No."],
    ["", "1"],
    ["", "BETA LIMITED"],
    ["", ""],
    ["", "2"],
  ]).rows;
  it.each([
    [2, "LIMITED", "ACME SOFTWARE PRIVATE LIMITED"],
    [5, "LIMITED", "BETA LIMITED"],
    [3, "LIMITED", "ACME SOFTWARE PRIVATE LIMITED"],
    [0, "LIMITED", ""],
    [2, "NOWHERE", ""],
    [5, undefined, "BETA LIMITED"],
  ])("findAbove from row %i with %j is %j", (index, pattern, found) => {
    expect(findAbove(rows, index, "B", pattern)).toBe(found);
  });

  it("findAbove of a column the sheet does not have finds nothing", () => {
    expect(findAbove(rows, 5, "Q", "LIMITED")).toBe("");
  });
});

describe("sheets", () => {
  it.each([
    [0, "A"],
    [25, "Z"],
    [26, "AA"],
    [51, "AZ"],
    [52, "BA"],
    [701, "ZZ"],
    [702, "AAA"],
  ])("column %i is %s", (index, letters) => {
    expect(columnLetter(index)).toBe(letters);
  });

  it("reads CSV with quoted commas, ragged rows and a byte-order mark", () => {
    const sheet = readCSV('\uFEFFDate,Narration,Amount\n01/04/23,"SWIGGY, BLR","1,500.00"\n\n02/04/23\n');
    expect(sheet.columns).toEqual(["A", "B", "C"]);
    expect(sheet.rows).toEqual([
      { A: "Date", B: "Narration", C: "Amount" },
      { A: "01/04/23", B: "SWIGGY, BLR", C: "1,500.00" },
      { A: "", B: "", C: "" },
      { A: "02/04/23", B: "", C: "" },
    ]);
  });

  it.each(["xlsx", "xls"] as const)("reads a %s workbook's cells as the sheet shows them", (bookType) => {
    const ws = XLSX.utils.aoa_to_sheet([
      ["Date", "Amount"],
      ["01/04/23", 1500],
    ]);
    ws["B2"].z = "#,##0.00";
    const book = XLSX.utils.book_new();
    XLSX.utils.book_append_sheet(book, ws, "Statement");
    XLSX.utils.book_append_sheet(book, XLSX.utils.aoa_to_sheet([["other"]]), "Notes");
    const data = XLSX.write(book, { type: "array", bookType }) as ArrayBuffer;
    const sheets = readWorkbook(data);
    expect(sheets.map((s) => s.name)).toEqual(["Statement", "Notes"]);
    expect(sheets[0].rows[1]).toEqual({ A: "01/04/23", B: "1,500.00" });
  });
});

describe("rendering", () => {
  const rows = fromCells("s", [
    ["head", "x"],
    ["01/04/23", "A & B <shop>"],
  ]).rows;

  it("writes one text per accepted row and marks the others skipped", () => {
    const out = render('{{#if (isDate A "DD/MM/YY")}}\n{{date A "DD/MM/YY"}} {{B}}\n{{/if}}', rows, null);
    expect(out.error).toBeNull();
    expect(out.rows.map((r) => r.text)).toEqual([null, "2023/04/01 A & B <shop>\n"]);
    expect(out.journal).toBe("2023/04/01 A & B <shop>\n");
  });

  it("answers a broken template with its error instead of text", () => {
    const out = render("{{#if A}}no end", rows, null);
    expect(out.error).toMatch(/Parse error|Expecting/);
    expect(out.journal).toBe("");
  });

  it("answers an unknown function with an error", () => {
    expect(render("{{nosuch A}}", rows, null).error).toMatch(/nosuch/);
  });
});
