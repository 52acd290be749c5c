import { describe, expect, it } from "vitest";
import { checkTransaction, type Transaction } from "./check";
import {
  DuplicateFinder,
  dayText,
  fromListing,
  missingSpans,
  payeeLikeness,
  spanOf,
} from "./duplicates";

const tx = (text: string): Transaction => {
  const checked = checkTransaction(text);
  if (!checked.tx) throw new Error(checked.error);
  return checked.tx;
};

// A listing entry: postings as [account, amount] in INR, or with quantity and commodity.
const entry = (
  id: string,
  day: string,
  payee: string,
  postings: [string, number, number?, string?][],
) => ({
  id,
  date: `${day}T00:00:00Z`,
  payee,
  postings: postings.map(([account, amount, quantity, commodity]) => ({
    account,
    amount,
    quantity: quantity ?? amount,
    commodity: commodity ?? "INR",
  })),
});

const listing = fromListing(
  [
    entry("a", "2024-04-01", "BIG BAZAAR KORAMANGALA", [
      ["Expenses:Food", 1250],
      ["Assets:Checking", -1250],
    ]),
    entry("b", "2024-04-03", "Coffee", [
      ["Expenses:Food", 80],
      ["Assets:Checking", -80],
    ]),
    entry("c", "2024-04-10", "Parag Parikh Flexi Cap", [
      ["Assets:Equity:PPFAS", 1000.04, 18.512, "PPFCFDG"],
      ["Assets:Checking", -1000],
      ["Expenses:Misc", -0.04],
    ]),
  ],
  "INR",
);

describe("duplicates", () => {
  it.each([
    [
      "the same entry",
      "2024/04/01 BIG BAZAAR KORAMANGALA\n    Expenses:Food    1250.00 INR\n    Assets:Checking",
      "a",
    ],
    [
      "a few days later, payee shortened",
      "2024/04/04 Big Bazaar\n    Expenses:Food    1250 INR\n    Assets:Checking",
      "a",
    ],
    [
      "another account, same amount",
      "2024/03/29 BIG BAZAAR\n    Expenses:Shopping    1250 INR\n    Assets:Checking",
      "a",
    ],
    [
      "five days apart",
      "2024/04/06 BIG BAZAAR\n    Expenses:Food    1250 INR\n    Assets:Checking",
      null,
    ],
    [
      "another amount",
      "2024/04/01 BIG BAZAAR\n    Expenses:Food    1251 INR\n    Assets:Checking",
      null,
    ],
    [
      "another payee",
      "2024/04/01 SWIGGY\n    Expenses:Food    1250 INR\n    Assets:Checking",
      null,
    ],
    [
      "a fund bought at a price",
      "2024/04/10 Parag Parikh Flexi Cap Fund Direct Growth\n    Assets:Equity:PPFAS    18.512 PPFCFDG @ 54.0210 INR\n    Assets:Checking    -1000.00 INR\n    Expenses:Misc",
      "c",
    ],
  ])("%s", (_, text, id) => {
    expect(new DuplicateFinder(listing).find(tx(text))?.id ?? null).toBe(id);
  });

  it("answers each journal entry for one row only, until a new rendering", () => {
    const finder = new DuplicateFinder(listing);
    const coffee = tx("2024/04/03 Coffee\n    Expenses:Food    80 INR\n    Assets:Checking");
    expect(finder.find(coffee)?.id).toBe("b");
    expect(finder.find(coffee)).toBeNull();
    finder.reset();
    expect(finder.find(coffee)?.id).toBe("b");
  });

  it("shows the matching entry", () => {
    expect(listing[0].text).toBe(
      "2024/04/01 BIG BAZAAR KORAMANGALA\n    Expenses:Food    1250 INR\n    Assets:Checking    -1250 INR",
    );
  });

  it("writes the matching entry in the default currency it is given", () => {
    const [usd] = fromListing(
      [entry("u", "2024-04-01", "Diner", [["Expenses:Food", 12.5]])],
      "USD",
    );
    expect(usd.text).toBe("2024/04/01 Diner\n    Expenses:Food    12.5 USD");
  });

  it("finds an entry given to the finder after it was made", () => {
    const finder = new DuplicateFinder();
    const coffee = tx("2024/04/03 Coffee\n    Expenses:Food    80 INR\n    Assets:Checking");
    expect(finder.find(coffee)).toBeNull();
    finder.add(listing);
    expect(finder.find(coffee)?.id).toBe("b");
  });

  it("asks the journal for the days around the rows, and only for days not asked before", () => {
    const span = spanOf([
      tx("2024/04/10 A\n    Expenses:Food    1 INR\n    Assets:Checking"),
      tx("2024/04/03 B\n    Expenses:Food    1 INR\n    Assets:Checking"),
    ]);
    expect(span && [dayText(span.from), dayText(span.to)]).toEqual(["2024-03-30", "2024-04-14"]);
    expect(spanOf([])).toBeNull();
    const d = (text: string) => Date.parse(text) / 86_400_000;
    const spans = (covered: [string, string] | null, wanted: [string, string]) =>
      missingSpans(covered && { from: d(covered[0]), to: d(covered[1]) }, {
        from: d(wanted[0]),
        to: d(wanted[1]),
      }).map((m) => [dayText(m.from), dayText(m.to)]);
    expect(spans(null, ["2024-04-01", "2024-04-30"])).toEqual([["2024-04-01", "2024-04-30"]]);
    expect(spans(["2024-04-01", "2024-04-30"], ["2024-04-05", "2024-04-20"])).toEqual([]);
    expect(spans(["2024-04-01", "2024-04-30"], ["2024-03-25", "2024-05-02"])).toEqual([
      ["2024-03-25", "2024-03-31"],
      ["2024-05-01", "2024-05-02"],
    ]);
    // A later statement month: the days between are asked too, so that what is known stays one span.
    expect(spans(["2024-04-01", "2024-04-30"], ["2024-06-01", "2024-06-10"])).toEqual([
      ["2024-05-01", "2024-06-10"],
    ]);
  });

  it.each([
    ["BIG BAZAAR", "Big Bazaar Koramangala", 1],
    ["UPI-SWIGGY-ORDER", "swiggy order", 1],
    ["RENT APRIL", "Rent May", 0.5],
    ["x", "y", 0],
    ["", "", 1],
  ])("likeness of %j and %j is %d", (a, b, like) => {
    expect(payeeLikeness(a, b)).toBe(like);
  });
});
