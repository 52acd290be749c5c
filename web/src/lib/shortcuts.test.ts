import { describe, expect, it } from "vitest";
import pages from "../pages.json";
import { goTo, shortcut } from "./shortcuts";

describe("shortcuts", () => {
  it.each([
    ["?", false, { kind: "help" }],
    ["/", false, { kind: "focus" }],
    ["n", false, { kind: "add" }],
    ["g", false, { kind: "wait" }],
    ["t", true, { kind: "go", path: "/ledger/transaction" }],
    ["G", true, { kind: "go", path: "/assets/gain" }],
    ["x", false, null],
    ["7", true, null],
  ] as const)("%s (after g: %s) does %j", (key, afterG, action) => {
    expect(shortcut(key, afterG)).toEqual(action);
  });

  it("reaches every page of the menu with a letter of its own", () => {
    const paths = pages.flatMap((e) => ("pages" in e ? e.pages! : [e])).map((p) => p.path);
    expect(goTo.map((g) => g.path).sort()).toEqual([...paths].sort());
    expect(new Set(goTo.map((g) => g.key)).size).toBe(goTo.length);
  });
});
