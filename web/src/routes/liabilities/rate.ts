// The routes' "apr" is the loan's return seen from the lender's side of the
// journal's signs (an ordinary 9 % loan answers about -9); the pages show
// the rate the borrower pays.
export function borrowerRate(apr: number): number {
  return apr === 0 ? 0 : -apr;
}
