import type ts from "typescript";

export const webDir: string;
export const routesFile: string;
export const dateTimeText: RegExp;
export type DatePaths = { [key: string]: DatePaths | true };
export function loadRoutes(file?: string): {
  checker: ts.TypeChecker;
  routes: { path: string; type: ts.Type }[];
};
export function datePaths(checker: ts.TypeChecker, type: ts.Type): DatePaths | true | null;
export function disagreements(
  checker: ts.TypeChecker,
  type: ts.Type,
  value: unknown,
): { path: string; shape: string; message: string; count: number }[];
