import { describe, expect, it } from "vitest";
import { checkTransaction, type Transaction } from "./check";
import { DuplicateFinder, fromListing, payeeLikeness } from "./duplicates";

const tx = (text: string): Transaction => {
  const checked = checkTransaction(text);
  if (!checked.tx) throw new Error(checked.error);
  return checked.tx;
};

// A listing entry: postings as [account, amount] in INR, or with quantity and commodity.
const entry = (id: string, day: string, payee: string, postings: [string, number, number?, string?][]) => ({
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

const listing = fromListing([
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
]);

describe("duplicates", () => {
  it.each([
    ["the same entry", "2024/04/01 BIG BAZAAR KORAMANGALA\n    Expenses:Food    1250.00 INR\n    Assets:Checking", "a"],
    ["a few days later, payee shortened", "2024/04/04 Big Bazaar\n    Expenses:Food    1250 INR\n    Assets:Checking", "a"],
    ["another account, same amount", "2024/03/29 BIG BAZAAR\n    Expenses:Shopping    1250 INR\n    Assets:Checking", "a"],
    ["five days apart", "2024/04/06 BIG BAZAAR\n    Expenses:Food    1250 INR\n    Assets:Checking", null],
    ["another amount", "2024/04/01 BIG BAZAAR\n    Expenses:Food    1251 INR\n    Assets:Checking", null],
    ["another payee", "2024/04/01 SWIGGY\n    Expenses:Food    1250 INR\n    Assets:Checking", null],
    ["a fund bought at a price", '2024/04/10 Parag Parikh Flexi Cap Fund Direct Growth\n    Assets:Equity:PPFAS    18.512 PPFCFDG @ 54.0210 INR\n    Assets:Checking    -1000.00 INR\n    Expenses:Misc', "c"],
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
    expect(listing[0].text).toBe("2024/04/01 BIG BAZAAR KORAMANGALA\n    Expenses:Food    1250 INR\n    Assets:Checking    -1250 INR");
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
