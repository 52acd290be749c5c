import { afterEach, describe, expect, it } from "vitest";
import {
  formatAbbreviated,
  formatAmount,
  formatCount,
  formatDate,
  formatMoney,
  formatNumber,
  formatPercent,
  setCurrency,
  tone,
} from "./index";

describe("amounts", () => {
  afterEach(() => setCurrency("INR"));

  it.each([
    [0, "0.00"],
    [-0.004, "0.00"],
    [5, "5.00"],
    [999.999, "1,000.00"],
    [123456.78, "1,23,456.78"],
    [12345678.9, "1,23,45,678.90"],
    [-3500000, "-35,00,000.00"],
    [1e15, "1,00,00,00,00,00,00,000.00"],
    [Number.NaN, "—"],
  ])("groups %d as %s", (value, text) => {
    expect(formatNumber(value)).toBe(text);
  });

  it.each([
    [1250, "1,250.00"],
    [54.021, "54.021"],
    [-0.12345, "-0.1235"],
    [-0.00001, "0.00"],
  ])("writes the entry amount %d as %s", (value, text) => {
    expect(formatAmount(value)).toBe(text);
  });

  it("counts with the same grouping", () => {
    expect(formatCount(1234567)).toBe("12,34,567");
  });

  it.each([
    [1234567.5, {}, "₹12,34,567.50"],
    [-1234567.5, {}, "-₹12,34,567.50"],
    [42, { sign: true }, "+₹42.00"],
    [-42, { sign: true }, "-₹42.00"],
    [-0.001, { sign: true }, "₹0.00"],
    [1234.567, { digits: 0 }, "₹1,235"],
  ])("writes %d with %o as %s", (value, options, text) => {
    expect(formatMoney(value, options)).toBe(text);
  });

  it.each([
    [0, "₹0"],
    [950, "₹950"],
    [45200, "₹45.2 K"],
    [1230000, "₹12.3 L"],
    [100000, "₹1 L"],
    [12000000, "₹1.2 Cr"],
    [-25000000, "-₹2.5 Cr"],
    [123456789012, "₹12,346 Cr"],
  ])("abbreviates %d as %s on axes", (value, text) => {
    expect(formatAbbreviated(value)).toBe(text);
  });

  it("uses the sign of the default currency, or its code", () => {
    setCurrency("USD");
    expect(formatMoney(-5)).toBe("-$5.00");
    setCurrency("CHF");
    expect(formatAbbreviated(2e7)).toBe("CHF 2 Cr");
  });

  it("signs percentages and tells gains from losses", () => {
    expect(formatPercent(12.345, { sign: true })).toBe("+12.35%");
    expect(formatPercent(-0.001, { sign: true })).toBe("0.00%");
    expect([tone(1), tone(-1), tone(0.001)]).toEqual(["gain", "loss", ""]);
  });
});

describe("dates", () => {
  it.each([
    ["2023-04-05T00:00:00Z", "05 Apr 2023"],
    ["2024-12-31T00:00:00Z", "31 Dec 2024"],
    // A day at midnight UTC stays that day wherever the browser is.
    ["2023-01-01T00:00:00Z", "01 Jan 2023"],
  ])("writes %s as %s", (text, shown) => {
    expect(formatDate(new Date(text))).toBe(shown);
  });
});
