// Each built-in template over a statement of its kind, read from CSV and from
// XLSX, into the exact journal text; every statement holds rows the template
// must skip and the edge cases banks print. Every transaction written is then
// given to the real ledger and hledger, which must both accept it.
import { spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import Papa from "papaparse";
import * as XLSX from "xlsx";
import { afterAll, describe, expect, it } from "vitest";
import { buildModel, type TfIdf } from "./predict";
import { render } from "./render";
import { readBytes } from "./sheet";

const templates = new URL("../../../../templates/", import.meta.url);
const template = (name: string) => readFileSync(new URL(`${name}.handlebars`, templates), "utf8");

// A model written the way the server weighs documents (one token per account
// is enough to steer the prediction).
export function model(docs: Record<string, string[]>): TfIdf {
  const index: TfIdf["index"] = { docs: {}, tokens: {} };
  for (const [account, tokens] of Object.entries(docs)) {
    index.docs[account] = {};
    for (const t of tokens) {
      index.docs[account][t] = (index.docs[account][t] ?? 0) + 1;
      index.tokens[t] ??= {};
      index.tokens[t][account] = (index.tokens[t][account] ?? 0) + 1;
    }
  }
  const n = Object.keys(index.docs).length;
  const tf_idf: TfIdf["tf_idf"] = {};
  for (const [account, counts] of Object.entries(index.docs)) {
    const distinct = Object.keys(counts).length;
    tf_idf[account] = {};
    for (const [t, f] of Object.entries(counts)) {
      const d = Object.keys(index.tokens[t]).length;
      tf_idf[account][t] = (f / distinct) * (Math.log(n / (d + 1)) + 1);
    }
  }
  return { tf_idf, index };
}

const journalModel = buildModel(
  model({
    "Assets:Checking": ["salary", "rent", "swiggy"],
    "Assets:Equity:PPFAS": ["parag", "parikh", "flexi"],
    "Assets:Equity:UTI": ["uti", "nifty", "index"],
    "Expenses:Food": ["swiggy", "order", "zomato"],
    "Expenses:Rent": ["rent", "april"],
    "Expenses:Fuel": ["पेट्रोल", "petrol"],
    "Income:Interest:SBI": ["interest", "sbi", "state", "bank"],
    "Income:Salary:Acme": ["salary", "acme"],
  }),
);

interface Case {
  name: string;
  cells: string[][];
  journal: string;
  // Rows (from 1) written but refused as transactions, with a part of the reason.
  invalid?: [number, RegExp][];
}

const cases: Case[] = [
  {
    name: "Annual Income Tax Statement 26AS",
    cells: [
      [
        "Sr. No.",
        "Name of Deductor",
        "TAN of Deductor",
        "",
        "",
        "",
        "",
        "Total Amount Paid / Credited",
        "Total Tax Deducted",
        "Total TDS Deposited",
      ],
      [
        "1",
        "ACME SOFTWARE PRIVATE LTD",
        "BLRA12345B",
        "",
        "",
        "",
        "",
        "15,00,000.00",
        "1,50,000.00",
        "1,50,000.00",
      ],
      [
        "",
        "Sr. No.",
        "Section",
        "Transaction Date",
        "Status of Booking",
        "Date of Booking",
        "Remarks",
        "Amount Paid / Credited",
        "Tax Deducted",
        "TDS Deposited",
      ],
      [
        "",
        "1",
        "192",
        "30-Apr-2023",
        "F",
        "15-May-2023",
        "",
        "1,25,000.00",
        "12,500.00",
        "12,500.00",
      ],
      [
        "",
        "2",
        "192",
        "31-May-2023",
        "F",
        "15-Jun-2023",
        "",
        "1,25,000.00",
        "12,500.00",
        "12,500.00",
      ],
      [
        "2",
        "STATE BANK OF INDIA",
        "MUMS98765C",
        "",
        "",
        "",
        "",
        "40,000.00",
        "4,000.00",
        "4,000.00",
      ],
      [
        "",
        "Sr. No.",
        "Section",
        "Transaction Date",
        "Status of Booking",
        "Date of Booking",
        "Remarks",
        "Amount Paid / Credited",
        "Tax Deducted",
        "TDS Deposited",
      ],
      ["", "1", "194A", "31-Mar-2024", "F", "15-Apr-2024", "", "40,000.00", "4,000.00", "4,000.00"],
      [
        "3",
        "BETA INFRA LIMITED",
        "PNEB54321D",
        "",
        "",
        "",
        "",
        "10,000.00",
        "1,000.00",
        "1,000.00",
      ],
      ["", "1", "194C", "5-Feb-2024", "F", "15-Feb-2024", "", "10,000.00", "1,000.00", "1,000.00"],
    ],
    journal:
      "2023/04/30 TDS deducted by ACME SOFTWARE PRIVATE LTD\n" +
      "    Income:Salary:Acme    -12500.00 INR\n" +
      "    Expenses:Tax    12500.00 INR\n\n" +
      "2023/05/31 TDS deducted by ACME SOFTWARE PRIVATE LTD\n" +
      "    Income:Salary:Acme    -12500.00 INR\n" +
      "    Expenses:Tax    12500.00 INR\n\n" +
      "2024/03/31 TDS deducted by STATE BANK OF INDIA\n" +
      "    Income:Interest:SBI    -4000.00 INR\n" +
      "    Expenses:Tax    4000.00 INR\n\n" +
      "2024/02/05 TDS deducted by BETA INFRA LIMITED\n" +
      "    Income:Unknown    -1000.00 INR\n" +
      "    Expenses:Tax    1000.00 INR\n",
  },
  {
    name: "HDFC Account Statement",
    cells: [
      ["Date", "Narration", "Chq./Ref.No.", "Withdrawal Amt.", "Deposit Amt.", "Closing Balance"],
      ["01/04/23", "POS 4321 SWIGGY ORDER", "0000123", " 450.00 ", " 0.00 ", "99,550.00"],
      ["3/04/23", "NEFT-ACME LTD-SALARY APR", "0000124", "0.00", "1,25,400.00", "2,24,950.00"],
      ["04/04/23", 'UPI-"RAMU, TEA" ₹ STALL', "0000125", "20.00", "0.00", "2,24,930.00"],
      ["05/04/23", "UPI-BROKEN\nNARRATION", "0000126", "10.00", "0.00", "2,24,920.00"],
      ["", "STATEMENT SUMMARY", "", "480.00", "1,25,400.00", ""],
    ],
    journal:
      "2023/04/01 POS 4321 SWIGGY ORDER\n" +
      "    Expenses:Food    450.00 INR\n" +
      "    Assets:Checking\n\n" +
      "2023/04/03 NEFT-ACME LTD-SALARY APR\n" +
      "    Assets:Checking    125400.00 INR\n" +
      "    Income:Salary:Acme\n\n" +
      '2023/04/04 UPI-"RAMU, TEA" ₹ STALL\n' +
      "    Expenses:Unknown    20.00 INR\n" +
      "    Assets:Checking\n",
    invalid: [[5, /line break/]],
  },
  {
    name: "ICICI Credit Card Statement",
    cells: [
      [
        "Date",
        "Sr.No.",
        "Transaction Details",
        "Reward Points",
        "Intl.Amount",
        "Amount(in Rs)",
        "Cr",
      ],
      ["05/04/2023", "1", "ZOMATO ORDER BANGALORE", "4", "", "1,234.50", ""],
      ["06/04/2023", "2", "PAYMENT RECEIVED THANK YOU", "0", "", "5,000.00", "CR"],
      ["07/04/2023", "3", "RENT-APRIL NOBROKER", "28", "", "28,000.00", "  "],
      ["8/04/2023", "4", "इंडियन ऑयल पेट्रोल पंप", "12", "", "2,000.00", ""],
      ["09/04/2023", "5", "SWIGGY, ORDER", "2", "", "₹ 450.00", ""],
    ],
    journal:
      "2023/04/05 ZOMATO ORDER BANGALORE\n" +
      "    Expenses:Food    1234.50 INR\n" +
      "    Assets:Checking\n\n" +
      "2023/04/07 RENT-APRIL NOBROKER\n" +
      "    Expenses:Rent    28000.00 INR\n" +
      "    Assets:Checking\n\n" +
      "2023/04/08 इंडियन ऑयल पेट्रोल पंप\n" +
      "    Expenses:Fuel    2000.00 INR\n" +
      "    Assets:Checking\n\n" +
      "2023/04/09 SWIGGY, ORDER\n" +
      "    Expenses:Food    450.00 INR\n" +
      "    Assets:Checking\n",
  },
  {
    name: "Kuvera Transactions",
    cells: [
      [
        "Date",
        "Folio Number",
        "Name of the Fund",
        "Order",
        "Units",
        "NAV",
        "Current Nav",
        "Amount (INR)",
      ],
      [
        "2023-04-10",
        "123/45",
        "Parag Parikh Flexi Cap Fund Direct Growth",
        "buy",
        "18.512",
        "54.0210",
        "55.10",
        "1,000.00",
      ],
      [
        "2023-04-11",
        "123/45",
        "Parag Parikh Flexi Cap Fund Direct Growth",
        "sell",
        "5",
        "55",
        "55.10",
        "275.00",
      ],
      [
        "2023-04-12",
        "678/90",
        "UTI Nifty 50 Index Growth Direct Plan",
        "buy",
        "7.421",
        "134.7500",
        "135.00",
        "1,000.00",
      ],
      [
        "2023-04-13",
        "678/90",
        "UTI Nifty 50 Index Growth Direct Plan",
        "buy",
        "(7.421)",
        "134.7500",
        "135.00",
        "1,000.00",
      ],
    ],
    journal:
      "2023/04/10 Parag Parikh Flexi Cap Fund Direct Growth\n" +
      "    Assets:Equity:PPFAS    18.512 PPFCFDG @ 54.0210 INR\n" +
      "    Assets:Checking    -1000.00 INR\n" +
      "    Expenses:Misc    ; takes up any small residual difference left by rounding\n\n" +
      "2023/04/12 UTI Nifty 50 Index Growth Direct Plan\n" +
      '    Assets:Equity:UTI    7.421 "UN5IGDP" @ 134.7500 INR\n' +
      "    Assets:Checking    -1000.00 INR\n" +
      "    Expenses:Misc    ; takes up any small residual difference left by rounding\n",
    invalid: [[5, /not a number/]],
  },
  {
    name: "National Pension Scheme",
    cells: [
      [
        "Date",
        "Particulars",
        "",
        "Amount",
        "NAV E",
        "Units E",
        "",
        "NAV C",
        "Units C",
        "Total",
        "NAV G",
        "Units G",
      ],
      [
        "15-Apr-2023",
        "By Contribution for April",
        "",
        "5000",
        "35.1234",
        "71.1841",
        "",
        "22.5",
        "44.4444",
        "5,000.00",
        "30.1",
        "33.2226",
      ],
      ["30-Apr-2023", "Billing for Q1 charges", "", "", "", "", "", "", "", "12.50", "", ""],
      ["01-May-2023", "Uncleared contribution", "", "", "", "", "", "", "", "", "", ""],
      [
        "5-May-2023",
        "By Contribution for May",
        "",
        "5000",
        "35.5",
        "70.4225",
        "",
        "",
        "",
        "2,500.00",
        "",
        "",
      ],
    ],
    journal:
      "2023/04/15 By Contribution for April\n" +
      "    Assets:Equity:NPS    71.1841 NPS_E @ 35.1234 INR\n" +
      "    Assets:Debt:NPS_C    44.4444 NPS_C @ 22.5 INR\n" +
      "    Assets:Debt:NPS_G    33.2226 NPS_G @ 30.1 INR\n" +
      "    Assets:Checking\n\n" +
      "2023/04/30 Billing for Q1 charges\n" +
      "    Assets:Equity:NPS    0 NPS_E @ 0 INR\n" +
      "    Assets:Debt:NPS_C    0 NPS_C @ 0 INR\n" +
      "    Assets:Debt:NPS_G    0 NPS_G @ 0 INR\n" +
      "    Expenses:Charges:NPS\n\n" +
      "2023/05/05 By Contribution for May\n" +
      "    Assets:Equity:NPS    70.4225 NPS_E @ 35.5 INR\n" +
      "    Assets:Debt:NPS_C    0 NPS_C @ 0 INR\n" +
      "    Assets:Debt:NPS_G    0 NPS_G @ 0 INR\n" +
      "    Assets:Checking\n",
  },
  {
    name: "SBI Account Statement",
    cells: [
      ["Txn Date", "Value Date", "Description", "Ref No./Cheque No.", "Debit", "Credit", "Balance"],
      [
        "1 Apr 2023",
        "1 Apr 2023",
        "BY TRANSFER INTEREST CREDIT",
        "",
        "",
        "1,234.00",
        "1,00,000.00",
      ],
      ["02 Apr 2023", "2 Apr 2023", "TO TRANSFER RENT APRIL", "", "28,000.00", " ", "72,000.00"],
      [
        "01 Jan 2027",
        "01 Jan 2027",
        "TO TRANSFER-SWIGGY,ORDER",
        "",
        "1,00,000.00",
        "",
        "-28,000.00",
      ],
      ["", "", "Computer generated statement", "", "", "", ""],
    ],
    journal:
      "2023/04/01 BY TRANSFER INTEREST CREDIT\n" +
      "    Assets:Checking    1234.00 INR\n" +
      "    Income:Interest:SBI\n\n" +
      "2023/04/02 TO TRANSFER RENT APRIL\n" +
      "    Expenses:Rent    28000.00 INR\n" +
      "    Assets:Checking\n\n" +
      "2027/01/01 TO TRANSFER-SWIGGY,ORDER\n" +
      "    Expenses:Food    100000.00 INR\n" +
      "    Assets:Checking\n",
  },
];

const csvOf = (cells: string[][]) =>
  new TextEncoder().encode(Papa.unparse(cells, { newline: "\r\n" })).buffer;

// The sheet as a spreadsheet program writes it: amounts as numbers shown with
// their grouping, the rest as text.
function xlsxOf(cells: string[][]): ArrayBuffer {
  const numeric = /^-?[\d,]+\.\d\d$/;
  const sheet = XLSX.utils.aoa_to_sheet(
    cells.map((row) => row.map((c) => (numeric.test(c.trim()) ? Number(c.replace(/,/g, "")) : c))),
  );
  for (const [address, cell] of Object.entries(sheet)) {
    if (!address.startsWith("!") && typeof (cell as XLSX.CellObject).v === "number")
      (cell as XLSX.CellObject).z = "#,##0.00";
  }
  const book = XLSX.utils.book_new();
  XLSX.utils.book_append_sheet(book, sheet, "Statement");
  return XLSX.write(book, { type: "array", bookType: "xlsx" }) as ArrayBuffer;
}

const dir = mkdtempSync(join(tmpdir(), "movra-templates-"));
afterAll(() => rmSync(dir, { recursive: true, force: true }));

// What the program says about the text; "" when it reads it.
function refusal(program: "ledger" | "hledger", text: string): string {
  const file = join(dir, `${program}-${Math.random().toString(36).slice(2)}.ledger`);
  writeFileSync(file, text);
  const args =
    program === "ledger" ? ["--args-only", "-f", file, "balance"] : ["-f", file, "check"];
  const run = spawnSync(program, args, {
    encoding: "utf8",
    env: { PATH: process.env.PATH ?? "/usr/bin", LANG: "C.UTF-8" },
  });
  if (run.error) throw run.error;
  return run.status === 0 && !/error/i.test(run.stderr) ? "" : `${run.stdout}${run.stderr}`;
}

describe.each(cases)("$name", ({ name, cells, journal, invalid = [] }) => {
  it.each([
    ["CSV", `${name}.csv`, csvOf(cells)],
    ["XLSX", `${name}.xlsx`, xlsxOf(cells)],
  ])("from %s into the exact journal text, the invalid rows marked", (_, file, data) => {
    const [sheet] = readBytes(file, data);
    const out = render(template(name), sheet.rows, journalModel);
    expect(out.error).toBeNull();
    expect(out.journal).toBe(journal);
    expect(out.rows.some((r) => r.text === null)).toBe(true);
    const marked = out.rows.filter((r) => r.error !== null).map((r) => r.index + 1);
    expect(marked).toEqual(invalid.map(([row]) => row));
    for (const [row, reason] of invalid) expect(out.rows[row - 1].error).toMatch(reason);
  });

  it("writes only text that ledger and hledger both accept, and the marked rows are refused", () => {
    const out = render(
      template(name),
      readBytes(`${name}.csv`, csvOf(cells))[0].rows,
      journalModel,
    );
    expect(refusal("ledger", out.journal)).toBe("");
    expect(refusal("hledger", out.journal)).toBe("");
    for (const row of out.rows.filter((r) => r.error !== null)) {
      const refused = [refusal("ledger", row.text + "\n"), refusal("hledger", row.text + "\n")];
      expect(
        refused.some((r) => r !== ""),
        `row ${row.index + 1} is read by both programs: ${row.text}`,
      ).toBe(true);
    }
  });
});
