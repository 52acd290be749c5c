import { describe, expect, test } from "vitest";
import { squarify } from "./treemap";

describe("squarify", () => {
  const into = { x: 10, y: 20, w: 600, h: 400 };

  test.each([[[6, 6, 4, 3, 2, 2, 1]], [[100, 1, 1]], [[5]], [[3, 0, 2]]])(
    "areas in proportion to %j fill the rectangle without overlap",
    (values) => {
      const rects = squarify(values, into);
      const total = values.reduce((a, b) => a + b, 0);
      rects.forEach((r, i) => {
        expect(r.w * r.h).toBeCloseTo((values[i] / total) * into.w * into.h, 6);
        if (values[i] === 0) return;
        expect(r.x).toBeGreaterThanOrEqual(into.x - 1e-9);
        expect(r.y).toBeGreaterThanOrEqual(into.y - 1e-9);
        expect(r.x + r.w).toBeLessThanOrEqual(into.x + into.w + 1e-9);
        expect(r.y + r.h).toBeLessThanOrEqual(into.y + into.h + 1e-9);
        for (const o of rects.slice(i + 1)) {
          const apart =
            r.x + r.w <= o.x + 1e-9 ||
            o.x + o.w <= r.x + 1e-9 ||
            r.y + r.h <= o.y + 1e-9 ||
            o.y + o.h <= r.y + 1e-9;
          expect(apart || o.w * o.h === 0).toBe(true);
        }
      });
    },
  );

  test("equal values on a square come out as squares", () => {
    const rects = squarify([1, 1, 1, 1], { x: 0, y: 0, w: 100, h: 100 });
    for (const r of rects) expect([r.w, r.h]).toEqual([50, 50]);
  });

  test("nothing to lay out gives empty rectangles", () => {
    expect(squarify([0, -1], into).every((r) => r.w === 0 && r.h === 0)).toBe(true);
    expect(squarify([], into)).toEqual([]);
  });
});
