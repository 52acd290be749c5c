import Papa from "papaparse";
import { describe, expect, it } from "vitest";
import { toCSV } from "./index";

describe("CSV of a table", () => {
  it("quotes commas, quotes and line breaks and keeps non-ASCII text", () => {
    const rows = [
      ["Shop, Pune", 'The "best" dosa', -1234.5],
      ["Café ₹ नमस्ते", "two\nlines", 0],
    ];
    const text = toCSV(["Payee", "Note", "Amount"], rows);
    expect(text.split("\r\n")[0]).toBe("Payee,Note,Amount");
    expect(text).toContain('"Shop, Pune","The ""best"" dosa",-1234.5');
    const parsed = Papa.parse<string[]>(text, { skipEmptyLines: true }).data;
    expect(parsed).toEqual([
      ["Payee", "Note", "Amount"],
      ["Shop, Pune", 'The "best" dosa', "-1234.5"],
      ["Café ₹ नमस्ते", "two\nlines", "0"],
    ]);
  });

  it("writes raw numbers, days as ISO dates and empty cells for missing values", () => {
    const text = toCSV(
      ["Date", "Value", "Missing"],
      [[new Date("2023-04-05T00:00:00Z"), 1234567.891, null]],
    );
    expect(text).toBe("Date,Value,Missing\r\n2023-04-05,1234567.891,\r\n");
  });

  it("writes only the header for a table without rows", () => {
    expect(toCSV(["A", "B"], [])).toBe("A,B\r\n");
  });
});
