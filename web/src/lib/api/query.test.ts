import { describe, expect, it } from "vitest";
import { queryParams, queryRoute } from "./query";

const now = new Date("2024-02-10T00:00:00Z");

describe("query parameters", () => {
  it.each([
    ["", "ALL", ""],
    ["  ", "ALL", ""],
    [" payee:chai  date:2019 ", "ALL", "q=payee%3Achai++date%3A2019"],
    ["food", "1Y", "q=food&from=2023-02-10"],
    ["", "FY", "from=2023-04-01"],
    ["", "2019-04-01..2020-03-31", "from=2019-04-01&to=2020-03-31"],
    ["", "..2020-03-31", "to=2020-03-31"],
  ] as const)("%j over %s asks %s", (query, range, text) => {
    expect(queryParams(query, range, now).toString()).toBe(text);
  });

  it("adds the window to the route", () => {
    const params = queryParams("amt:>1000", "ALL", now);
    expect(queryRoute("/api/query/postings", params, { offset: 200, limit: 100 })).toBe(
      "/api/query/postings?q=amt%3A%3E1000&offset=200&limit=100",
    );
    expect(queryRoute("/api/query/prices/csv", new URLSearchParams())).toBe(
      "/api/query/prices/csv",
    );
  });
});
