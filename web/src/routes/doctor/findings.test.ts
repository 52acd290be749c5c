import { describe, expect, it } from "vitest";
import { accountOf, groupFindings } from "./findings";

const issue = (summary: string, details: string, level: "danger" | "warning" = "danger") => ({
  level,
  summary,
  description: `about ${summary}`,
  details,
});

describe("doctor findings", () => {
  it.each([
    ["<b>Assets:Bank</b> account went negative on 05 Jan 2024", "Assets:Bank"],
    ["<b>12.0000</b> got credited to <b>Income:Salary</b> on 01 Apr 2023", "Income:Salary"],
    [
      "01 Apr 2023\tAssets:Equity:NIFTY\t1.0000 @ <b>10.0000</b> INR <br />doesn't match",
      "Assets:Equity:NIFTY",
    ],
    ["<b>Note: 2</b> about <b>Expenses:Food</b>", "Expenses:Food"],
    ["something else", "Other"],
  ])("finds the account in %j", (details, account) => {
    expect(accountOf(details)).toBe(account);
  });

  it("groups by rule and account with counts, dangers first", () => {
    const groups = groupFindings([
      issue("Unit Price Mismatch", "01 Apr 2023\tAssets:A\t1 @ <b>2</b>", "warning"),
      issue("Debit Entry", "<b>-1.0000</b> got debited from <b>Expenses:Food</b> on 01 Apr 2023"),
      issue("Debit Entry", "<b>-2.0000</b> got debited from <b>Expenses:Rent</b> on 01 Apr 2023"),
      issue("Debit Entry", "<b>-3.0000</b> got debited from <b>Expenses:Rent</b> on 02 Apr 2023"),
    ]);
    expect(
      groups.map((g) => [g.summary, g.count, g.accounts.map((a) => [a.account, a.details.length])]),
    ).toEqual([
      [
        "Debit Entry",
        3,
        [
          ["Expenses:Rent", 2],
          ["Expenses:Food", 1],
        ],
      ],
      ["Unit Price Mismatch", 1, [["Assets:A", 1]]],
    ]);
    expect(groups[0].description).toBe("about Debit Entry");
  });
});
