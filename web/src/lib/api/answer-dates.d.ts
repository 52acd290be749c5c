// Written by the build from the route table (vite.config.ts): where each
// route's answer holds members typed Date.
declare module "virtual:answer-dates" {
  type DatePaths = { [key: string]: DatePaths | true };
  const dates: Record<string, DatePaths>;
  export default dates;
}
