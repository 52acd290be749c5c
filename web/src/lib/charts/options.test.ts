import { describe, expect, it } from "vitest";
import { thin } from "./options";

describe("thinning a daily series", () => {
  it("keeps short series whole", () => {
    expect(thin([1, 2, 3], 5)).toEqual([1, 2, 3]);
  });

  it("keeps the first, every k-th and the last point", () => {
    const days = Array.from({ length: 10 }, (_, i) => i);
    expect(thin(days, 4)).toEqual([0, 3, 6, 9]);
    expect(thin(days, 3)).toEqual([0, 4, 8, 9]);
  });
});
