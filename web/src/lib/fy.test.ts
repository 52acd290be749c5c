import { describe, expect, it } from "vitest";
import { fyEnd, fyHuman, fyKey, fyLabelYear, fyStart, sortFYLabels } from "./fy";

const day = (text: string) => new Date(`${text}T00:00:00Z`);

describe("financial years", () => {
  it.each([
    ["2023-03-31", "2022-23", "2022 - 23", "2022-04-01", "2023-03-31"],
    ["2023-04-01", "2023-24", "2023 - 24", "2023-04-01", "2024-03-31"],
    ["2024-01-15", "2023-24", "2023 - 24", "2023-04-01", "2024-03-31"],
    ["1999-06-01", "1999-00", "1999 - 00", "1999-04-01", "2000-03-31"],
  ])("%s lies in %s", (date, key, human, start, end) => {
    expect(fyKey(day(date))).toBe(key);
    expect(fyHuman(day(date))).toBe(human);
    expect(fyStart(day(date)).toISOString().slice(0, 10)).toBe(start);
    expect(fyEnd(day(date)).toISOString().slice(0, 10)).toBe(end);
  });

  it("reads both label forms and sorts newest first", () => {
    expect(fyLabelYear("2023-24")).toBe(2023);
    expect(fyLabelYear("2023 - 24")).toBe(2023);
    expect(fyLabelYear("FY23")).toBeNaN();
    expect(sortFYLabels(["2019 - 20", "2023 - 24", "2021 - 22"])).toEqual([
      "2023 - 24",
      "2021 - 22",
      "2019 - 20",
    ]);
  });
});
