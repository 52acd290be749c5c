import { describe, expect, it } from "vitest";
import { literalTerm } from "./term";

describe("a term made from a name", () => {
  it.each([
    [" Chai (Point) ", "payee", true, 'payee:"^Chai \\(Point\\)$"'],
    ["Fund [A] 1.5*", "", false, '"Fund \\[A\\] 1\\.5\\*"'],
    ["C++ $ ^x|y {2} a\\b", "", false, '"C\\+\\+ \\$ \\^x\\|y \\{2\\} a\\\\b"'],
    ['A "B"', "payee", true, null],
    [" ", "payee", true, null],
  ])("%j in %j (whole: %s) is %j", (text, field, whole, term) => {
    expect(literalTerm(text, field, whole)).toBe(term);
  });
});
