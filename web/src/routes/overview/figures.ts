import type { Overview } from "$lib/api/reports";

// The figures the overview shows, derived from one day of the series.
export function figures(point: Overview) {
  const netInvestment = point.investment_amount - point.withdrawal_amount;
  const netWorth = netInvestment + point.gain_amount;
  return { netWorth, netInvestment, gain: point.gain_amount };
}
