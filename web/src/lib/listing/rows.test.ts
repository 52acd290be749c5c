import { describe, expect, it } from "vitest";
import { rowWindow } from "./rows";

describe("the rows drawn of a long list", () => {
  it.each([
    // top, height, count, row height, overscan → first, last
    [0, 300, 1000, 30, 8, 0, 18],
    [3000, 300, 1000, 30, 8, 92, 118],
    [29_800, 300, 1000, 30, 8, 985, 1000],
    [0, 300, 5, 30, 8, 0, 5],
    [0, 300, 0, 30, 8, 0, 0],
    // Scrolled above the list's start (a header in view): from the first row.
    [-40, 300, 1000, 30, 8, 0, 17],
  ])(
    "at %d px in %d px of %d rows (%d px, %d more) draws %d..%d",
    (top, height, count, row, overscan, first, last) => {
      expect(rowWindow(top, height, count, row, overscan)).toEqual({ first, last });
    },
  );
});
