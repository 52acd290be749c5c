import { describe, expect, it } from "vitest";
import {
  balanceOf,
  defaultStyle,
  detectStyle,
  entryText,
  mainFile,
  problems,
  type Draft,
  type PostingDraft,
} from "./entry";

const posting = (account: string, amount = "", commodity = "", price = ""): PostingDraft => ({
  account,
  amount,
  commodity,
  price,
});

const sample = `; comment
2022/04/01 Opening balance
    Assets:Checking                                    900000.00 INR
    Equity:Opening

2022/04/01 Home purchase
    Assets:House                                 1 APT @ 4200000 INR
    Liabilities:Homeloan                             -3500000.00 INR
    Assets:Checking

2022/04/03 Rent
    Expenses:Rent                                       28000.00 INR
    Assets:Checking
`;

describe("the journal's style", () => {
  it("reads date separator, indentation, the amounts' column and decimals", () => {
    expect(detectStyle(sample)).toEqual({
      dateSeparator: "/",
      indent: "    ",
      align: "end",
      column: 68,
      commodityFirst: false,
      commoditySpace: true,
      decimals: 2,
      commodity: "INR",
    });
  });

  it.each([
    [
      "dashes, a tab, amounts starting at one column, a symbol before the number",
      "2024-01-05 Shop\n\tExpenses:Food      $12.5\n\tAssets:Cash\n2024-01-06 Shop\n\tExpenses:Fuel      $40.25\n\tAssets:Cash   $-40.25\n",
      {
        dateSeparator: "-",
        indent: "\t",
        align: "start",
        column: 20,
        commodityFirst: true,
        commoditySpace: false,
        commodity: "$",
      },
    ],
    [
      "two blanks and no lining up",
      "2024.01.05 A\n  Expenses:Food  12 EUR\n  Assets:Cash\n2024.01.06 B\n  Expenses:Rent and more  800 EUR\n  Assets:Bank   -800 EUR\n  Assets:Cash  3 EUR\n",
      { dateSeparator: ".", indent: "  ", align: "none", column: 0, commodity: "EUR", decimals: 0 },
    ],
  ])("%s", (_, text, expected) => {
    expect(detectStyle(text)).toMatchObject(expected);
  });

  it("writes bare numbers into a journal of bare numbers", () => {
    const style = detectStyle(
      "2024/01/05 A\n    Expenses:Food    12.50\n    Assets:Cash\n2024/01/06 B\n    Expenses:Rent    800.00\n    Assets:Cash\n",
    );
    expect(style.commodity).toBe("");
    const text = entryText(
      {
        date: "2024-02-01",
        payee: "C",
        postings: [posting("Expenses:Food", "5"), posting("Assets:Cash")],
      },
      style,
    );
    expect(text).toBe("2024/02/01 C\n    Expenses:Food    5.00\n    Assets:Cash\n");
  });

  it("keeps the defaults for a journal without transactions", () => {
    expect(detectStyle("; nothing yet\ninclude other.ledger\n", "USD")).toEqual({
      ...defaultStyle,
      commodity: "USD",
    });
  });
});

describe("the entry as journal text", () => {
  const draft: Draft = {
    date: "2024-03-05",
    payee: " Chai Point ",
    postings: [posting("Expenses:Food", "1,250.5"), posting("Assets:Checking"), posting("", "")],
  };

  it("writes the journal's style: amounts end at its column, the usual commodity and decimals", () => {
    const text = entryText(draft, detectStyle(sample));
    expect(text).toBe(
      `2024/03/05 Chai Point\n    Expenses:Food${" ".repeat(40)}1250.50 INR\n    Assets:Checking\n`,
    );
    // The amount ends where the journal's amounts end.
    expect(text.split("\n")[1].length).toBe(sample.split("\n")[2].length);
  });

  it("writes units at a price and a commodity before the number", () => {
    const style = {
      ...defaultStyle,
      dateSeparator: "-" as const,
      commodityFirst: true,
      commoditySpace: false,
      commodity: "₹",
    };
    const fund: Draft = {
      date: "2024-03-05",
      payee: "SIP",
      postings: [
        posting("Assets:Equity:NIFTY", "10.123", "NIFTY", "150.5"),
        posting("Assets:Checking", "-1523.51"),
      ],
    };
    expect(entryText(fund, style)).toBe(
      "2024-03-05 SIP\n    Assets:Equity:NIFTY  NIFTY 10.123 @ ₹150.5\n    Assets:Checking  -₹1523.51\n",
    );
  });

  it("quotes a commodity the journal programs would not read bare", () => {
    const d: Draft = {
      date: "2024-03-05",
      payee: "X",
      postings: [posting("Assets:A", "2", "NIFTY 50"), posting("Assets:B")],
    };
    expect(entryText(d, defaultStyle)).toContain('2 "NIFTY 50"');
  });
});

describe("the balance as typed", () => {
  const style = defaultStyle;
  const of = (...postings: PostingDraft[]) =>
    balanceOf({ date: "2024-01-01", payee: "x", postings }, style);

  it.each([
    ["balanced amounts", [posting("A", "100"), posting("B", "-100")], true, "Balanced."],
    [
      "one empty posting takes the rest",
      [posting("A", "100"), posting("B", "20.5"), posting("C")],
      true,
      "The posting without an amount takes -120.50 INR.",
    ],
    [
      "off by an amount",
      [posting("A", "100"), posting("B", "-90")],
      false,
      "Off by 10.00 INR: change an amount, or leave one empty to balance.",
    ],
    [
      "two empty postings",
      [posting("A", "100"), posting("B"), posting("C")],
      false,
      "Only one posting may be left without an amount.",
    ],
    [
      "an amount that is no number",
      [posting("A", "1o0"), posting("B")],
      false,
      "The amount of posting 1 is not a number.",
    ],
    [
      "units at a price",
      [posting("F", "10", "NIFTY", "150"), posting("B", "-1500")],
      true,
      "Balanced.",
    ],
    [
      "units for money, priced by the program",
      [posting("F", "10", "NIFTY"), posting("B", "-1500")],
      true,
      "Balanced at 10.00 NIFTY for 1500.00 INR.",
    ],
  ] as const)("%s", (_, postings, balanced, message) => {
    const b = of(...postings);
    expect([b.balanced, b.message]).toEqual([balanced, message]);
  });

  it("leaves out blank lines and sums without float noise", () => {
    expect(
      of(posting("A", "0.1"), posting("B", "0.2"), posting(""), posting("C", "-0.3")).message,
    ).toBe("Balanced.");
  });
});

describe("what keeps an entry from being saved", () => {
  it.each([
    [
      { date: "", payee: "", postings: [posting("A", "1")] },
      ["The date is missing.", "The payee is missing.", "An entry needs two postings or more."],
    ],
    [
      { date: "2024-01-01", payee: "x", postings: [posting("", "5"), posting("B")] },
      ["Posting 1 has an amount but no account."],
    ],
    [
      { date: "2024-01-01", payee: "x", postings: [posting("A;b", "5"), posting("B")] },
      ['The account of posting 1 cannot hold two blanks, a tab or a ";".'],
    ],
    [
      { date: "2024-01-01", payee: "a\nb", postings: [posting("A", "5"), posting("B")] },
      ["The payee cannot hold a line break."],
    ],
    [{ date: "2024-01-01", payee: "x", postings: [posting("A", "5"), posting("B")] }, []],
  ])("%j", (draft, expected) => {
    expect(problems(draft)).toEqual(expected);
  });
});

describe("the main file and a payee's query", () => {
  it.each([
    [
      [
        { name: "a.ledger", content: "include b.ledger\n" },
        { name: "b.ledger", content: "2024/01/01 x\n2024/01/02 y\n" },
      ],
      "a.ledger",
    ],
    [
      [
        { name: "a.ledger", content: "2024/01/01 x\n" },
        { name: "z.ledger", content: "2024/01/01 x\n2024/01/01 y\n" },
      ],
      "z.ledger",
    ],
    [
      [
        { name: "m.ledger", content: 'include "sub/y.ledger"\n' },
        { name: "y.ledger", content: "" },
      ],
      "m.ledger",
    ],
    [[], null],
  ])("%j has the main file %s", (files, main) => {
    expect(mainFile(files)).toBe(main);
  });
});
