import { describe, expect, it } from "vitest";
import { formatDate, isDate } from "./dates";
import { checkTransaction, commodityText } from "./check";
import { acronym, amount, findAbove, isBlank, negate, regexpTest } from "./functions";
import { buildModel } from "./predict";
import { render } from "./render";
import { columnLetter, fromCells, readBytes, readCSV, readWorkbook } from "./sheet";
import * as XLSX from "xlsx";

describe("dates in the patterns of the built-in templates", () => {
  it.each([
    ["DD-MMM-YYYY", "30-Apr-2023", "2023/04/30"],
    ["DD/MM/YY", "01/04/23", "2023/04/01"],
    ["DD/MM/YYYY", "05/04/2023", "2023/04/05"],
    ["YYYY-MM-DD", "2023-04-10", "2023/04/10"],
    ["D MMM YYYY", "1 Apr 2023", "2023/04/01"],
    ["D MMM YYYY", "21 Dec 2023", "2023/12/21"],
    ["D MMM YYYY", "01 Jan 2027", "2027/01/01"],
    ["DD-MMM-YYYY", "5-Feb-2024", "2024/02/05"],
    ["DD/MM/YY", "3/04/23", "2023/04/03"],
    ["YYYY-MM-DD", "2023-04-9", "2023/04/09"],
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
    ["D MMM YYYY", "001 Jan 2027"],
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
    ["₹ 1,250.00", undefined, "1250.00"],
    ["Rs. 80", undefined, "80"],
    ["-450.50 INR", undefined, "-450.50"],
    ["(7.421)", undefined, "(7.421)"],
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

  it("findAbove with match answers the column beside the cell that matched", () => {
    const deductors = fromCells("s", [
      ["1", "ACME SOFTWARE PRIVATE LTD", "BLRA12345B"],
      ["", "Sr. No.", "Section"],
      ["", "1", "192"],
      ["2", "STATE BANK OF INDIA", "MUMS98765C"],
      ["", "1", "194A"],
    ]).rows;
    const tan = "^[A-Z]{4}[0-9]{5}[A-Z]$";
    expect(findAbove(deductors, 2, "B", tan, "C")).toBe("ACME SOFTWARE PRIVATE LTD");
    expect(findAbove(deductors, 4, "B", tan, "C")).toBe("STATE BANK OF INDIA");
    expect(findAbove(deductors, 0, "B", tan, "C")).toBe("");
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
    const sheet = readCSV(
      '\uFEFFDate,Narration,Amount\n01/04/23,"SWIGGY, BLR","1,500.00"\n\n02/04/23\n',
    );
    expect(sheet.columns).toEqual(["A", "B", "C"]);
    expect(sheet.rows).toEqual([
      { A: "Date", B: "Narration", C: "Amount" },
      { A: "01/04/23", B: "SWIGGY, BLR", C: "1,500.00" },
      { A: "", B: "", C: "" },
      { A: "02/04/23", B: "", C: "" },
    ]);
  });

  it.each(["xlsx", "xls"] as const)(
    "reads a %s workbook's cells as the sheet shows them",
    (bookType) => {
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
    },
  );
});

describe("rendering", () => {
  const rows = fromCells("s", [
    ["head", "x", ""],
    ["01/04/23", "A & B <shop>", "12.50"],
    ["1/4/2023", "other", "1"],
  ]).rows;
  const template =
    '{{#if (isDate A "DD/MM/YY")}}\n{{date A "DD/MM/YY"}} {{B}}\n    Expenses:Food    {{amount C}} INR\n    Assets:Checking\n{{/if}}';

  it("writes one transaction per accepted row and says why the others were not written", () => {
    const out = render(template, rows, null);
    expect(out.error).toBeNull();
    expect(out.rows.map((r) => r.text)).toEqual([
      null,
      "2023/04/01 A & B <shop>\n    Expenses:Food    12.50 INR\n    Assets:Checking",
      null,
    ]);
    expect(out.rows.map((r) => r.reason)).toEqual([
      '"head" is not a date in DD/MM/YY',
      null,
      '"1/4/2023" is not a date in DD/MM/YY',
    ]);
    expect(out.journal).toBe(
      "2023/04/01 A & B <shop>\n    Expenses:Food    12.50 INR\n    Assets:Checking\n",
    );
  });

  it.each([
    ['{{#if (and (isDate A "DD/MM/YY") (isBlank B))}}x{{/if}}', 1, '"A & B <shop>" is not blank'],
    ['{{#if (not (isDate A "DD/MM/YY"))}}x{{/if}}', 1, '"01/04/23" is a date in DD/MM/YY'],
    ['{{#if (eq B "x")}}x{{/if}}', 1, '"A & B <shop>" is not "x"'],
    ['{{#if (regexpTest B "^Z")}}x{{/if}}', 1, '"A & B <shop>" does not match ^Z'],
    ["{{#if C}}x{{/if}}", 0, "the condition is empty"],
    ["{{#unless (isBlank B)}}{{/unless}}", 1, "the template wrote nothing"],
  ])("the reason of %s on row %i", (t, row, reason) => {
    expect(render(t, rows, null).rows[row].reason).toBe(reason);
  });

  it("answers a broken template with its error instead of text", () => {
    const out = render("{{#if A}}no end", rows, null);
    expect(out.error).toMatch(/Parse error|Expecting/);
    expect(out.journal).toBe("");
  });

  it.each([
    ["{{nosuch A}}", 'line 1: unknown template function "nosuch"'],
    [
      'x\n\n    {{{predictAcount prefix="Income"}}}',
      'line 3: unknown template function "predictAcount" (did you mean "predictAccount"?)',
    ],
    [
      "a\n{{predictAcount}}",
      'line 2: unknown name (neither a template function nor a column) "predictAcount" (did you mean "predictAccount"?)',
    ],
    [
      '{{#if (isdate A "DD")}}{{/if}}',
      'line 1: unknown template function "isdate" (did you mean "isDate"?)',
    ],
  ])("names an unknown function of %j with its line", (t, error) => {
    expect(render(t, rows, null).error).toBe(error);
  });

  it("knows every function the built-in templates call, columns and the block helpers", () => {
    expect(
      render(
        "{{A}} {{AB}} {{@index}} {{this}} {{#each x}}{{/each}} {{#with A}}{{../B}}{{/with}}",
        rows,
        null,
      ).error,
    ).toBeNull();
  });

  it.each([
    [
      "a narration with a line break",
      "2023/04/01 x\ny\n    A    1 INR\n    B",
      /line 2 \("y"\) does not start with a blank/,
    ],
    ["units in parentheses", "2023/04/01 x\n    A    (7.4) X @ 1 INR\n    B", /not a number/],
    [
      "a commodity with a digit",
      "2023/04/01 x\n    A    7 UN5I @ 1 INR\n    B",
      /commodity "UN5I" must be quoted/,
    ],
    ["a blank posting line", "2023/04/01 x\n    \t\n    B", /line 2 is blank/],
    ["no calendar day", "2023/02/30 x\n    A    1 INR\n    B", /no calendar day/],
    ["no date", "x\n    A    1 INR\n    B", /does not start with a date/],
    ["two open postings", "2023/04/01 x\n    A    1 INR\n    B\n    C", /more than one posting/],
    [
      "unbalanced",
      "2023/04/01 x\n    A    1.00 INR\n    B    -0.99 INR",
      /do not balance: they leave 0.01 INR/,
    ],
    ["one posting", "2023/04/01 x\n    A    1 INR", /at least two postings/],
  ])("refuses %s", (_, text, reason) => {
    const checked = checkTransaction(text);
    expect(checked.tx).toBeNull();
    expect(checked.error).toMatch(reason);
  });

  it.each([
    "2023/04/01 x\n    A    1 INR\n    B",
    '2023/04/01 x\n    A    7.421 "UN5IGDP" @ 134.75 INR\n    B    -1000 INR\n    C    ; rounding',
    "2023/04/01 x ; note\n    ; comment\n    A    0 NPS_E @ 0 INR\n    B",
    "2023/04/01 x\n    A    ₹ 12\n    B    -12 ₹",
    "2023/04/01 x\n    A\t1.5 INR\n    B    -1.5 INR",
  ])("reads %j", (text) => {
    expect(checkTransaction(text).error).toBeNull();
  });

  it.each([
    ["INR", "INR"],
    ["NPS_E", "NPS_E"],
    ["UN5IGDP", '"UN5IGDP"'],
    ["A B", '"A B"'],
    ["X-Y", '"X-Y"'],
    ["", ""],
  ])("commodity %j is written %s", (name, text) => {
    expect(commodityText(name)).toBe(text);
  });

  it("fills predicted accounts from the payee and amount, not from the other cells", () => {
    const sheet = fromCells("s", [["01/04/23", "SWIGGY", "450.00", "99,550.00 balance rent"]]).rows;
    const m = buildModel({
      tf_idf: { "Expenses:Food": { swiggy: 1 }, "Expenses:Rent": { rent: 1, "99": 1, "550": 1 } },
      index: {
        docs: { "Expenses:Food": { swiggy: 1 }, "Expenses:Rent": { rent: 1, "99": 1, "550": 1 } },
        tokens: {
          swiggy: { "Expenses:Food": 1 },
          rent: { "Expenses:Rent": 1 },
          "99": { "Expenses:Rent": 1 },
          "550": { "Expenses:Rent": 1 },
        },
      },
    });
    const out = render(
      '{{date A "DD/MM/YY"}} {{B}}\n    {{predictAccount prefix="Expenses"}}    {{amount C}} INR\n    Assets:Checking',
      sheet,
      m,
    );
    expect(out.rows[0].text).toBe(
      "2023/04/01 SWIGGY\n    Expenses:Food    450.00 INR\n    Assets:Checking",
    );
    expect(out.rows[0].predicted).toEqual([{ posting: 0, prefix: "Expenses", text: "450 SWIGGY" }]);
  });
});

describe("files that are no statement", () => {
  const bytes = (text: string) => new TextEncoder().encode(text).buffer;
  it.each([
    [
      "statement.pdf",
      bytes("%PDF-1.7\n%\u00e2\u00e3\n1 0 obj\n"),
      /statement\.pdf is a PDF document, not a spreadsheet or CSV file: nothing was read/,
    ],
    ["scan.csv", new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0, 0, 0, 13]).buffer, /is a PNG image/],
    ["blob.csv", new Uint8Array([1, 2, 3, 0, 5, 6]).buffer, /is a binary file/],
    ["empty.csv", new ArrayBuffer(0), /empty\.csv is empty \(0 bytes\): there is no row to import/],
    ["blank.csv", bytes(",,\n,,\n"), /holds 2 lines without any value/],
    [
      "broken.xlsx",
      new Uint8Array([0x50, 0x4b, 0x03, 0x04, 9, 9, 9, 9, 9, 9]).buffer,
      /could not be read as a spreadsheet/,
    ],
  ])("%s is refused with what was read", (name, data, message) => {
    expect(() => readBytes(name, data)).toThrow(message);
  });

  it("reads a workbook whatever its name says", () => {
    const book = XLSX.utils.book_new();
    XLSX.utils.book_append_sheet(book, XLSX.utils.aoa_to_sheet([["a", "b"]]), "S");
    const data = XLSX.write(book, { type: "array", bookType: "xlsx" }) as ArrayBuffer;
    expect(readBytes("statement.csv", data)[0].rows).toEqual([{ A: "a", B: "b" }]);
  });
});
