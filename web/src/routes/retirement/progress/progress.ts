// Target corpus under the safe-withdrawal-rate rule and how far the savings are.
export function progress({
  savings_total,
  swr,
  yearly_expense,
}: {
  savings_total: number;
  swr: number;
  yearly_expense: number;
}) {
  const target = swr > 0 ? (yearly_expense * 100) / swr : 0;
  return {
    target,
    percent: target > 0 ? (savings_total / target) * 100 : 0,
    years: yearly_expense > 0 ? savings_total / yearly_expense : 0,
  };
}
