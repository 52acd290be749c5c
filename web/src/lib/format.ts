// Posting dates are calendar days at midnight UTC, so days are read in UTC.
const amount = new Intl.NumberFormat("en-IN", {
  minimumFractionDigits: 2,
  maximumFractionDigits: 2,
});

const quantity = new Intl.NumberFormat("en-IN", { maximumFractionDigits: 4 });

export function formatCurrency(value: number): string {
  return amount.format(value);
}

export function formatQuantity(value: number): string {
  return quantity.format(value);
}

export function formatDate(date: Date): string {
  const y = date.getUTCFullYear();
  const m = String(date.getUTCMonth() + 1).padStart(2, "0");
  const d = String(date.getUTCDate()).padStart(2, "0");
  return `${y}-${m}-${d}`;
}
