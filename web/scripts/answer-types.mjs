// The shapes of the server's answers as the front end declares them: the
// interface `Routes` of src/lib/api/routes.ts (route -> answer type), read
// with the TypeScript compiler. The build takes the date members of each
// answer from here (the pages' parse turns them into Date objects), and
// tests/e2e/shapes.test.mjs checks every answer of a running server
// against its type.
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import ts from "typescript";

export const webDir = join(dirname(fileURLToPath(import.meta.url)), "..");
export const routesFile = join(webDir, "src", "lib", "api", "routes.ts");

// A date the pages read as a Date: its JSON text, at whole seconds with Z or
// a signed hh:mm offset (as the front end's reader wants it).
export const dateTimeText = /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(?:Z|[+-]\d{2}:\d{2})$/;

// The declared answer type of each route of `Routes`, and a checker to read
// them with. `file` names another table (a test's).
export function loadRoutes(file = routesFile) {
  const config = ts.readConfigFile(join(webDir, "tsconfig.json"), ts.sys.readFile);
  const { options } = ts.parseJsonConfigFileContent(config.config, ts.sys, webDir);
  const program = ts.createProgram([file], { ...options, noEmit: true });
  const checker = program.getTypeChecker();
  const source = program.getSourceFile(file);
  if (!source) throw new Error(`${file} cannot be read`);
  const table = source.statements.find(
    (s) => ts.isInterfaceDeclaration(s) && s.name.text === "Routes",
  );
  if (!table) throw new Error(`${file} declares no interface Routes`);
  const type = checker.getTypeAtLocation(table.name);
  const routes = checker
    .getPropertiesOfType(type)
    .map((p) => ({ path: p.name, type: checker.getTypeOfSymbol(p) }));
  return { checker, routes };
}

// What a type is, in the terms of a JSON value.
function kindOf(checker, type) {
  const f = type.flags;
  if (f & (ts.TypeFlags.Any | ts.TypeFlags.Unknown)) return { kind: "any" };
  if (f & ts.TypeFlags.Undefined) return { kind: "undefined" };
  if (f & ts.TypeFlags.Null) return { kind: "null" };
  if (f & ts.TypeFlags.BooleanLiteral)
    return { kind: "boolean", literal: type.intrinsicName === "true" };
  if (f & ts.TypeFlags.Boolean) return { kind: "boolean" };
  if (f & ts.TypeFlags.NumberLiteral) return { kind: "number", literal: type.value };
  if (f & ts.TypeFlags.Number) return { kind: "number" };
  if (f & ts.TypeFlags.StringLiteral) return { kind: "string", literal: type.value };
  if (type.aliasSymbol?.name === "DateText") return { kind: "string", date: true };
  if (f & (ts.TypeFlags.String | ts.TypeFlags.TemplateLiteral)) return { kind: "string" };
  if (type.isUnion()) return { kind: "union", members: type.types };
  if (isDate(type)) return { kind: "string", date: true, revived: true };
  if (checker.isTupleType(type)) return { kind: "array", tuple: checker.getTypeArguments(type) };
  if (checker.isArrayType(type)) return { kind: "array", items: checker.getTypeArguments(type)[0] };
  if (f & (ts.TypeFlags.Object | ts.TypeFlags.Intersection)) {
    const members = new Map();
    for (const p of checker.getPropertiesOfType(type)) {
      members.set(p.name, {
        type: checker.getTypeOfSymbol(p),
        optional: (p.flags & ts.SymbolFlags.Optional) !== 0,
      });
    }
    const index = checker
      .getIndexInfosOfType(type)
      .find((i) => i.keyType.flags & ts.TypeFlags.String);
    return { kind: "object", members, values: index?.type };
  }
  return { kind: "unsupported" };
}

// The global Date, not a type of the same name.
function isDate(type) {
  const symbol = type.symbol;
  return (
    symbol?.name === "Date" &&
    (symbol.declarations ?? []).some((d) =>
      /[\\/]typescript[\\/]lib[\\/]lib\./.test(d.getSourceFile().fileName),
    )
  );
}

function kinds(checker) {
  const known = new Map();
  return (type) => {
    let k = known.get(type);
    if (!k) known.set(type, (k = kindOf(checker, type)));
    return k;
  };
}

const describe = (checker) => (type) =>
  checker.typeToString(type, undefined, ts.TypeFormatFlags.NoTruncation);

function jsonKind(value) {
  if (value === null) return "null";
  if (Array.isArray(value)) return "array";
  return typeof value;
}

// Where the Date members of an answer of `type` are: a tree whose leaves are
// true, with "[]" for the items of an array and "*" for every member of an
// object typed by an index signature; null when it has none. The pages'
// parse walks only these paths.
export function datePaths(checker, type) {
  const kind = kinds(checker);
  const text = describe(checker);
  const open = new Set();
  function walk(t) {
    const k = kind(t);
    if (k.revived) return true;
    if (open.has(t)) return null;
    open.add(t);
    try {
      const into = {};
      const add = (key, sub) => {
        if (sub === null) return;
        if (sub === true || into[key] === true) {
          if (into[key] !== undefined && into[key] !== sub)
            throw new Error(
              `${text(t)}: ${key} is a Date in one member of a union and not in another`,
            );
          into[key] = sub;
        } else into[key] = merge(into[key], sub);
      };
      if (k.kind === "union") {
        let tree = null;
        for (const member of k.members) {
          const sub = walk(member);
          if (sub === true) {
            if (tree !== null) throw new Error(`${text(t)}: a Date beside an object in one union`);
            return true;
          }
          tree = merge(tree, sub);
        }
        return tree;
      }
      if (k.kind === "array") for (const item of k.tuple ?? [k.items]) add("[]", walk(item));
      if (k.kind === "object") {
        for (const [name, member] of k.members) add(name, walk(member.type));
        if (k.values) add("*", walk(k.values));
      }
      return Object.keys(into).length ? into : null;
    } finally {
      open.delete(t);
    }
  }
  return walk(type);
}

function merge(a, b) {
  if (!a) return b;
  if (!b) return a;
  const out = { ...a };
  for (const [key, sub] of Object.entries(b)) {
    if (out[key] === true || sub === true) {
      if (out[key] !== undefined && out[key] !== sub)
        throw new Error(`${key} is a Date in one member of a union and not in another`);
      out[key] = sub;
    } else out[key] = merge(out[key], sub);
  }
  return out;
}

// The disagreements of a JSON value with its declared type: one entry per
// place, the path of the first value found there (array items and members
// of index signatures written [] and {}) and how many values disagreed.
export function disagreements(checker, type, value) {
  const kind = kinds(checker);
  const text = describe(checker);
  const found = new Map();
  const note = (where, shape, message) => {
    const key = `${shape}\u0000${message}`;
    const entry = found.get(key);
    if (entry) entry.count++;
    else
      found.set(key, {
        path: where || "(the answer)",
        shape: shape || "(the answer)",
        message,
        count: 1,
      });
  };

  // Errors of the value at one place, given to `report`.
  function check(t, v, where, shape, report) {
    const k = kind(t);
    const got = jsonKind(v);
    switch (k.kind) {
      case "any":
        return;
      case "union": {
        // JSON has no undefined: an optional member's type without it.
        const members = k.members.filter((m) => kind(m).kind !== "undefined");
        if (members.length === 1) return check(members[0], v, where, shape, report);
        let best = null;
        for (const member of members) {
          const errors = [];
          check(member, v, where, shape, (...e) => errors.push(e));
          if (errors.length === 0) return;
          // Inside an object or array the member of that kind says where:
          // the one whose words ("kind": "square") the value holds, else
          // the one with the fewest disagreements.
          const mk = kind(member);
          if (!((got === "object" || got === "array") && mk.kind === got)) continue;
          const score = (mk.kind === "object" && !wordsHeld(mk, v) ? 1e9 : 0) + errors.length;
          if (best === null || score < best.score) best = { score, errors };
        }
        if (best) for (const e of best.errors) report(...e);
        else
          report(
            where,
            shape,
            `is ${shown(v)}, the type says ${text(t).replace(/ \| undefined$/, "")}`,
          );
        return;
      }
      case "unsupported":
        return report(where, shape, `has a type the check cannot read: ${text(t)}`);
      case "undefined":
        return report(where, shape, `is ${shown(v)}, the type says undefined`);
      case "null":
      case "boolean":
      case "number":
      case "string":
        if (got !== k.kind) return report(where, shape, `is ${shown(v)}, the type says ${text(t)}`);
        if (k.literal !== undefined && v !== k.literal)
          return report(where, shape, `is ${shown(v)}, the type says ${text(t)}`);
        if (k.date && !dateTimeText.test(v))
          return report(
            where,
            shape,
            `is ${shown(v)}, which is no RFC 3339 date (the type says ${text(t)})`,
          );
        return;
      case "array":
        if (got !== "array")
          return report(where, shape, `is ${shown(v)}, the type says ${text(t)}`);
        if (k.tuple) {
          if (v.length !== k.tuple.length)
            return report(where, shape, `has ${v.length} items, the type says ${text(t)}`);
          k.tuple.forEach((item, i) =>
            check(item, v[i], `${where}[${i}]`, `${shape}[${i}]`, report),
          );
          return;
        }
        v.forEach((item, i) => check(k.items, item, `${where}[${i}]`, `${shape}[]`, report));
        return;
      case "object": {
        if (got !== "object")
          return report(where, shape, `is ${shown(v)}, the type says ${text(t)}`);
        for (const key of Object.keys(v)) {
          const member = k.members.get(key);
          const at = where ? `${where}.${key}` : key;
          if (member) check(member.type, v[key], at, shape ? `${shape}.${key}` : key, report);
          else if (k.values)
            check(k.values, v[key], `${where}[${JSON.stringify(key)}]`, `${shape}{}`, report);
          else report(at, shape ? `${shape}.${key}` : key, "is in the answer but not in the type");
        }
        for (const [key, member] of k.members) {
          if (!member.optional && !(key in v)) {
            report(
              where ? `${where}.${key}` : key,
              shape ? `${shape}.${key}` : key,
              "is in the type but missing from the answer",
            );
          }
        }
        return;
      }
    }
  }
  check(type, value, "", "", note);
  return [...found.values()];
}

// Whether an object holds the words its type fixes (its members typed by
// one literal), as a tagged union's member is told apart.
function wordsHeld(k, v) {
  for (const [key, member] of k.members) {
    const f = member.type.flags;
    if (
      f & (ts.TypeFlags.StringLiteral | ts.TypeFlags.NumberLiteral) &&
      key in v &&
      v[key] !== member.type.value
    )
      return false;
  }
  return true;
}

function shown(v) {
  if (v === null) return "null";
  if (Array.isArray(v)) return "an array";
  if (typeof v === "object") return "an object";
  const t = JSON.stringify(v);
  return `${typeof v} ${t.length > 40 ? `${t.slice(0, 40)}…` : t}`;
}
