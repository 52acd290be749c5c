import { describe, expect, it } from "vitest";
import { buildModel, isUnder, predictAccount, rank, tokenize, weigh, type TfIdf } from "./predict";

describe("tokenize", () => {
  it.each([
    ["Grocer (Order/123): Food.Delivery", ["grocer", "order", "123", "food", "delivery"]],
    ["12.5 Rent", ["12", "5", "rent"]],
    ["-300 UPI-SWIGGY\tX", ["-300", "upi", "swiggy", "x"]],
    [
      'ACME LTD-SALARY GROCERIES, "Big" Bazaar;',
      ["acme", "ltd", "salary", "groceries", "big", "bazaar"],
    ],
    ["-300 ref-42 a -7 x-", ["-300", "ref", "42", "a", "-7", "x"]],
    ["₹1,250.00 पेट्रोल_पंप", ["1", "250", "00", "पेट्रोल", "पंप"]],
    ["ΟΔΟΣ İSTANBUL", ["οδοσ", "istanbul"]],
    ["  ÄPFEL Straße ", ["äpfel", "straße"]],
    ["", []],
    ["a  a", ["a", "a"]],
  ])("%j", (text, tokens) => {
    expect(tokenize(text)).toEqual(tokens);
  });
});

// Three accounts, written out as the server's answer would be:
//   Expenses:Food     swiggy ×2, order ×1      (2 distinct tokens)
//   Expenses:Rent     rent ×1, 28000 ×1
//   Income:Salary     salary ×1, swiggy ×1
// N = 3; swiggy is in two accounts, every other token in one.
const idf1 = Math.log(3 / 2) + 1; // token in one account
const idf2 = Math.log(3 / 3) + 1; // token in two accounts
const idf0 = Math.log(3 / 1) + 1; // token in none
const server: TfIdf = {
  index: {
    docs: {
      "Expenses:Food": { order: 1, swiggy: 2 },
      "Expenses:Rent": { "28000": 1, rent: 1 },
      "Income:Salary": { salary: 1, swiggy: 1 },
    },
    tokens: {
      "28000": { "Expenses:Rent": 1 },
      order: { "Expenses:Food": 1 },
      rent: { "Expenses:Rent": 1 },
      salary: { "Income:Salary": 1 },
      swiggy: { "Expenses:Food": 2, "Income:Salary": 1 },
    },
  },
  tf_idf: {
    "Expenses:Food": { order: idf1 / 2, swiggy: (2 / 2) * idf2 },
    "Expenses:Rent": { "28000": idf1 / 2, rent: idf1 / 2 },
    "Income:Salary": { salary: idf1 / 2, swiggy: idf2 / 2 },
  },
};

describe("ranking", () => {
  const model = buildModel(server);

  it("weighs a row's text like an account's document", () => {
    const w = weigh("Swiggy order 555 order", model);
    expect(w.get("swiggy")).toBeCloseTo(idf2 / 3, 12);
    expect(w.get("order")).toBeCloseTo((2 / 3) * idf1, 12);
    expect(w.get("555")).toBeCloseTo(idf0 / 3, 12);
  });

  it("orders the accounts by cosine similarity", () => {
    // q = (swiggy idf2/2, order idf1/2)
    const q = [idf2 / 2, idf1 / 2];
    const qn = Math.hypot(...q);
    const food = [idf2, idf1 / 2];
    const salary = [idf2 / 2, idf1 / 2];
    const foodScore = (q[0] * food[0] + q[1] * food[1]) / (qn * Math.hypot(...food));
    const salaryScore = (q[0] * salary[0]) / (qn * Math.hypot(...salary));
    const scores = rank("SWIGGY ORDER", model);
    expect(scores.map((s) => s.account)).toEqual(["Expenses:Food", "Income:Salary"]);
    expect(scores[0].score).toBeCloseTo(foodScore, 12);
    expect(scores[1].score).toBeCloseTo(salaryScore, 12);
  });

  it("keeps to the account prefix and falls back to an unknown account", () => {
    expect(predictAccount("SWIGGY ORDER", model, "Income")).toBe("Income:Salary");
    expect(predictAccount("rent 28000", model, "Expenses")).toBe("Expenses:Rent");
    expect(predictAccount("nothing alike", model, "Expenses")).toBe("Expenses:Unknown");
    expect(predictAccount("rent", model, "Assets")).toBe("Assets:Unknown");
    expect(predictAccount("rent", null, "Expenses")).toBe("Expenses:Unknown");
  });

  it("answers an empty model without a score", () => {
    const empty = buildModel({ tf_idf: {}, index: { docs: {}, tokens: {} } });
    expect(rank("rent", empty)).toEqual([]);
  });

  it.each([
    ["Income", "Income", true],
    ["Income:Salary", "Income", true],
    ["Income:Salary", "Income:", true],
    ["IncomeTax", "Income", false],
    ["Expenses:Food", "Income", false],
    ["Expenses:Food", "", true],
  ])("%s is under %j: %s", (account, prefix, under) => {
    expect(isUnder(account, prefix)).toBe(under);
  });
});
