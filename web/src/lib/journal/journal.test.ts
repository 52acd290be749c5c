import { Text } from "@codemirror/state";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { place } from "./completion";
import { highlightTree } from "@lezer/highlight";
import { templateHighlighter, templateLanguage } from "./handlebars";
import { highlightJournal } from "./spans";
import { diagnostics, refusal, Validator, type LedgerFileError } from "./validation";

// The text of every highlighted span with its class, in order.
function spans(text: string): [string, string][] {
  const all = highlightJournal(text);
  expect(all.map((s) => s.text).join("")).toBe(text);
  return all.filter((s) => s.cls !== "").map((s) => [s.text, s.cls.replace("tok-", "")]);
}

describe("journal highlighting", () => {
  it("marks the parts of a transaction", () => {
    expect(
      spans(
        "2023/04/01 * (42) Grocer & Co ; weekly\n" +
          "    Expenses:Food Stuff    1,250.50 INR ; cash\n" +
          "    Assets:Equity:NIFTY  10 NIFTY @ 148.23 INR\n" +
          "    Assets:Checking\n",
      ),
    ).toEqual([
      ["2023/04/01", "date"],
      ["*", "status"],
      ["(42)", "code"],
      ["Grocer & Co", "payee"],
      ["; weekly", "comment"],
      ["Expenses:Food Stuff", "account"],
      ["1,250.50", "amount"],
      ["INR", "commodity"],
      ["; cash", "comment"],
      ["Assets:Equity:NIFTY", "account"],
      ["10", "amount"],
      ["NIFTY", "commodity"],
      ["@", "operator"],
      ["148.23", "amount"],
      ["INR", "commodity"],
      ["Assets:Checking", "account"],
    ]);
  });

  it("marks comments, directives and prices", () => {
    expect(
      spans(
        "; a comment line\n" +
          "# another\n" +
          "include other.ledger\n" +
          "commodity INR\n" +
          "P 2023/04/01 NIFTY 148.23 INR\n" +
          "    ; a note inside a transaction\n",
      ),
    ).toEqual([
      ["; a comment line", "comment"],
      ["# another", "comment"],
      ["include", "directive"],
      ["other.ledger", "text"],
      ["commodity", "directive"],
      ["INR", "commodity"],
      ["P", "directive"],
      ["2023/04/01", "date"],
      ["NIFTY", "commodity"],
      ["148.23", "amount"],
      ["INR", "commodity"],
      ["; a note inside a transaction", "comment"],
    ]);
  });

  it("reads negative amounts and commodities written first", () => {
    expect(
      spans("2023-04-01 Loan\n    Liabilities:Homeloan\t-3500000 INR\n    Assets:Cash  $-5.00\n"),
    ).toEqual([
      ["2023-04-01", "date"],
      ["Loan", "payee"],
      ["Liabilities:Homeloan", "account"],
      ["-3500000", "amount"],
      ["INR", "commodity"],
      ["Assets:Cash", "account"],
      ["$", "commodity"],
      ["-5.00", "amount"],
    ]);
  });
});

describe("template highlighting", () => {
  it("marks blocks, functions, cells, strings and hash keys inside the braces only", () => {
    const text =
      '{{#if (isDate A "DD/MM/YY")}}\n{{date A "DD/MM/YY"}} paid {{{amount E default="0"}}}\n{{/if}}';
    const out: [string, string][] = [];
    highlightTree(templateLanguage.parser.parse(text), templateHighlighter, (from, to, cls) => {
      out.push([text.slice(from, to), cls.replace("tok-hb-", "")]);
    });
    expect(out).toEqual([
      ["{{", "brace"],
      ["#if", "block"],
      ["(", "brace"],
      ["isDate", "helper"],
      ["A", "cell"],
      ['"DD/MM/YY"', "string"],
      // neighbours of one class come as one span
      [")}}", "brace"],
      ["{{", "brace"],
      ["date", "helper"],
      ["A", "cell"],
      ['"DD/MM/YY"', "string"],
      ["}}", "brace"],
      ["{{{", "brace"],
      ["amount", "helper"],
      ["E", "cell"],
      ["default", "key"],
      ["=", "brace"],
      ['"0"', "string"],
      ["}}}", "brace"],
      ["{{", "brace"],
      ["/if", "block"],
      ["}}", "brace"],
    ]);
  });
});

describe("completion places", () => {
  it.each([
    ["2023/04/01 Gro", { kind: "payees", from: 11 }],
    ["2023/04/01 * (12) Gro", { kind: "payees", from: 18 }],
    ["    Exp", { kind: "accounts", from: 4 }],
    ["    Expenses:Food Stu", { kind: "accounts", from: 4 }],
    ["\tAss", { kind: "accounts", from: 1 }],
    ["    Expenses:Food    120 IN", { kind: "commodities", from: 25 }],
    ["    Assets:Equity  10 NIF", { kind: "commodities", from: 22 }],
    ["P 2023/04/01 NIF", { kind: "commodities", from: 13 }],
    ["account Assets:Ba", { kind: "accounts", from: 8 }],
    ["commodity IN", { kind: "commodities", from: 10 }],
    ["; comment", null],
    ["    ; note", null],
    ["2023/04/01 Payee ; note", null],
  ])("%j", (before, expected) => {
    expect(place(before)).toEqual(expected);
  });
});

describe("validation marks", () => {
  const doc = Text.of(["2023/04/01 x", "    A  1 INR", "    B", "", "end"]);
  const error = (from: number, to: number): LedgerFileError => ({
    line_from: from,
    line_to: to,
    error: "Transaction does not balance",
    message: "1 INR",
  });

  it("covers whole lines and keeps inside the text", () => {
    expect(diagnostics(doc, [error(1, 3), error(5, 9), error(0, 0)])).toEqual([
      { from: 0, to: 31, severity: "error", message: "Transaction does not balance\n1 INR" },
      { from: 33, to: 36, severity: "error", message: "Transaction does not balance\n1 INR" },
      { from: 0, to: 12, severity: "error", message: "Transaction does not balance\n1 INR" },
    ]);
  });

  it("leaves the blank line after an entry out of the entry's mark", () => {
    const lines = (e: LedgerFileError) => {
      const [d] = diagnostics(doc, [e]);
      return [doc.lineAt(d.from).number, doc.lineAt(d.to).number];
    };
    expect(lines(error(1, 4))).toEqual([1, 3]);
    expect(lines(error(4, 4))).toEqual([3, 3]);
    expect(lines(error(4, 5))).toEqual([5, 5]);
  });

  it("puts a refusal on the line it names", () => {
    expect(refusal("line 3: python directives are not allowed")).toMatchObject({
      line_from: 3,
      line_to: 3,
    });
    expect(refusal("include outside the journal folder")).toMatchObject({
      line_from: 1,
      line_to: 1,
    });
  });
});

describe("Validator", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  function setup() {
    const calls: { text: string; answer: (e: LedgerFileError[]) => void }[] = [];
    const settled: string[] = [];
    const v = new Validator({
      delay: 300,
      check: (text) => new Promise((answer) => calls.push({ text, answer })),
      settled: (text) => settled.push(text),
    });
    return { v, calls, settled };
  }

  it("waits for a pause in typing and sends only the newest text", async () => {
    const { v, calls } = setup();
    v.update("a");
    await vi.advanceTimersByTimeAsync(200);
    v.update("ab");
    await vi.advanceTimersByTimeAsync(299);
    expect(calls).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(calls.map((c) => c.text)).toEqual(["ab"]);
  });

  it("keeps one request in flight and drops the answer for an older text", async () => {
    const { v, calls, settled } = setup();
    v.update("a");
    await vi.advanceTimersByTimeAsync(300);
    v.update("ab");
    v.update("abc");
    await vi.advanceTimersByTimeAsync(300);
    expect(calls.map((c) => c.text)).toEqual(["a"]);
    calls[0].answer([]);
    await vi.advanceTimersByTimeAsync(0);
    expect(settled).toEqual([]);
    expect(calls.map((c) => c.text)).toEqual(["a", "abc"]);
    calls[1].answer([]);
    await vi.advanceTimersByTimeAsync(0);
    expect(settled).toEqual(["abc"]);
  });

  it("applies an older answer when the text came back to it", async () => {
    const { v, calls, settled } = setup();
    v.update("a");
    await vi.advanceTimersByTimeAsync(300);
    v.update("ab");
    v.update("a");
    calls[0].answer([]);
    await vi.advanceTimersByTimeAsync(300);
    expect(settled).toEqual(["a"]);
    expect(calls.length).toBe(1);
  });
});
