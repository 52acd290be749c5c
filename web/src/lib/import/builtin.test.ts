// Each built-in template over a small statement of its kind, into the exact
// journal text; every sample holds rows the template must skip.
import { readFileSync } from "node:fs";
import { describe, expect, it } from "vitest";
import { buildModel, type TfIdf } from "./predict";
import { render } from "./render";
import { fromCells } from "./sheet";

const templates = new URL("../../../../templates/", import.meta.url);
const template = (name: string) => readFileSync(new URL(`${name}.handlebars`, templates), "utf8");

// A model written the way the server weighs documents (one token per account
// is enough to steer the prediction).
function model(docs: Record<string, string[]>): TfIdf {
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
    "Expenses:Food": ["swiggy", "order", "zomato"],
    "Expenses:Rent": ["rent", "april"],
    "Income:Interest:SBI": ["interest", "sbi"],
    "Income:Salary:Acme": ["salary", "acme"],
  }),
);

const cases: [string, string[][], string][] = [
  [
    "Annual Income Tax Statement 26AS",
    [
      ["Sr. No.", "Name of Deductor", "TAN of Deductor", "", "", "", "", "", "", "Total Amount Paid / Credited"],
      ["1", "ACME SOFTWARE PRIVATE LIMITED", "BLRA12345B", "", "", "", "", "", "", "15,00,000.00"],
      ["", "Sr. No.", "Section", "Transaction Date", "Status", "Date of Booking", "", "", "", "Amount Paid / Credited"],
      ["", "1", "192", "30-Apr-2023", "F", "15-May-2023", "", "", "", "1,25,000.00"],
      ["", "2", "192", "31-May-2023", "F", "15-Jun-2023", "", "", "", "1,25,000.00"],
      ["2", "SAVINGS BANK LIMITED", "MUMS98765C", "", "", "", "", "", "", "4,000.00"],
      ["", "1", "194A", "31-Mar-2024", "F", "15-Apr-2024", "", "", "", "4,000.00"],
    ],
    "2023/04/30 TDS deducted by ACME SOFTWARE PRIVATE LIMITED\n" +
      "    Income:Unknown    125000.00 INR\n" +
      "    Expenses:Tax\n\n" +
      "2023/05/31 TDS deducted by ACME SOFTWARE PRIVATE LIMITED\n" +
      "    Income:Unknown    125000.00 INR\n" +
      "    Expenses:Tax\n\n" +
      "2024/03/31 TDS deducted by SAVINGS BANK LIMITED\n" +
      "    Income:Unknown    4000.00 INR\n" +
      "    Expenses:Tax\n",
  ],
  [
    "HDFC Account Statement",
    [
      ["Date", "Narration", "Chq./Ref.No.", "Withdrawal Amt.", "Deposit Amt.", "Closing Balance"],
      ["01/04/23", "POS 4321 SWIGGY ORDER", "0000123", " 450.00 ", " 0.00 ", "99,550.00"],
      ["03/04/23", "NEFT ACME SALARY APR", "0000124", "0.00", "1,25,400.00", "2,24,950.00"],
      ["", "STATEMENT SUMMARY", "", "450.00", "1,25,400.00", ""],
    ],
    "2023/04/01 POS 4321 SWIGGY ORDER\n" +
      "    Expenses:Food    450.00 INR\n" +
      "    Assets:Checking\n\n" +
      "2023/04/03 NEFT ACME SALARY APR\n" +
      "    Assets:Checking    125400.00 INR\n" +
      "    Income:Salary:Acme\n",
  ],
  [
    "ICICI Credit Card Statement",
    [
      ["Date", "Sr.No.", "Transaction Details", "Reward Points", "Intl.Amount", "Amount(in Rs)", "Cr"],
      ["05/04/2023", "1", "ZOMATO ORDER BANGALORE", "4", "", "1,234.50", ""],
      ["06/04/2023", "2", "PAYMENT RECEIVED THANK YOU", "0", "", "5,000.00", "CR"],
      ["07/04/2023", "3", "RENT APRIL NOBROKER", "0", "", "28,000.00", "  "],
    ],
    "2023/04/05 ZOMATO ORDER BANGALORE\n" +
      "    Expenses:Food    1234.50 INR\n" +
      "    Assets:Checking\n\n" +
      "2023/04/07 RENT APRIL NOBROKER\n" +
      "    Expenses:Rent    28000.00 INR\n" +
      "    Assets:Checking\n",
  ],
  [
    "Kuvera Transactions",
    [
      ["Date", "Folio Number", "Name of the Fund", "Order", "Units", "NAV", "Current Nav", "Amount (INR)"],
      ["2023-04-10", "123/45", "Parag Parikh Flexi Cap Fund Direct Growth", "buy", "18.512", "54.0210", "55.10", "1,000.00"],
      ["2023-04-11", "123/45", "Parag Parikh Flexi Cap Fund Direct Growth", "sell", "5", "55", "55.10", "275.00"],
    ],
    "2023/04/10 Parag Parikh Flexi Cap Fund Direct Growth\n" +
      "    Assets:Equity:PPFAS    18.512 PPFCFDG @ 54.0210 INR\n" +
      "    Assets:Checking    -1000.00 INR\n" +
      "    Expenses:Misc    ; takes up any small residual difference left by rounding\n",
  ],
  [
    "National Pension Scheme",
    [
      ["Date", "Particulars", "", "Amount", "NAV E", "Units E", "", "NAV C", "Units C", "Total", "NAV G", "Units G"],
      ["15-Apr-2023", "By Contribution for April", "", "5000", "35.1234", "71.1841", "", "22.5", "44.4444", "5,000.00", "30.1", "33.2226"],
      ["30-Apr-2023", "Billing for Q1 charges", "", "", "", "", "", "", "", "12.50", "", ""],
      ["01-May-2023", "Uncleared contribution", "", "", "", "", "", "", "", "", "", ""],
    ],
    "2023/04/15 By Contribution for April\n" +
      "    Assets:Equity:NPS    71.1841 NPS_E @ 35.1234 INR\n" +
      "    Assets:Debt:NPS_C    44.4444 NPS_C @ 22.5 INR\n" +
      "    Assets:Debt:NPS_G    33.2226 NPS_G @ 30.1 INR\n" +
      "    Assets:Checking\n\n" +
      "2023/04/30 Billing for Q1 charges\n" +
      "    Assets:Equity:NPS    0 NPS_E @ 0 INR\n" +
      "    Assets:Debt:NPS_C    0 NPS_C @ 0 INR\n" +
      "    Assets:Debt:NPS_G    0 NPS_G @ 0 INR\n" +
      "    Expenses:Charges:NPS\n",
  ],
  [
    "SBI Account Statement",
    [
      ["Txn Date", "Value Date", "Description", "Ref No./Cheque No.", "Debit", "Credit", "Balance"],
      ["1 Apr 2023", "1 Apr 2023", "BY TRANSFER INTEREST CREDIT", "", "", "1,234.00", "1,00,000.00"],
      ["2 Apr 2023", "2 Apr 2023", "TO TRANSFER RENT APRIL", "", "28,000.00", " ", "72,000.00"],
      ["", "", "Computer generated statement", "", "", "", ""],
    ],
    "2023/04/01 BY TRANSFER INTEREST CREDIT\n" +
      "    Assets:Checking    1234.00 INR\n" +
      "    Income:Interest:SBI\n\n" +
      "2023/04/02 TO TRANSFER RENT APRIL\n" +
      "    Expenses:Rent    28000.00 INR\n" +
      "    Assets:Checking\n",
  ],
];

describe("built-in templates", () => {
  it.each(cases)("%s", (name, cells, journal) => {
    const out = render(template(name), fromCells(name, cells).rows, journalModel);
    expect(out.error).toBeNull();
    expect(out.journal).toBe(journal);
    expect(out.rows.some((r) => r.text === null)).toBe(true);
  });
});
