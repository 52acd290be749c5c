import { describe, expect, it } from "vitest";
import { choices, headerRow, namePattern, recall, remember } from "./remember";
import { fromCells } from "./sheet";

function memory(): Storage {
  const map = new Map<string, string>();
  return {
    get length() {
      return map.size;
    },
    clear: () => map.clear(),
    getItem: (k) => map.get(k) ?? null,
    key: (i) => [...map.keys()][i] ?? null,
    removeItem: (k) => void map.delete(k),
    setItem: (k, v) => void map.set(k, v),
  };
}

const hdfc = fromCells("s", [
  ["Statement of account", "", ""],
  ["Account 5010023456789", "", ""],
  ["Date", "Narration", "Withdrawal Amt."],
  ["01/04/24", "SWIGGY", "450.00"],
]).rows;
const other = fromCells("s", [["Txn Date", "Description", "Debit"]]).rows;

describe("remembered templates", () => {
  it("knows a statement by its name without digits and by its header row", () => {
    expect(namePattern("HDFC_5010023456789_2024-04.csv")).toBe("hdfc_#_#-#.csv");
    expect(headerRow(hdfc)).toBe("Date|Narration|Withdrawal Amt.");
    expect(headerRow(fromCells("s", [["1", "2"]]).rows)).toBe("");
  });

  it("chooses again what was chosen for the same bank: header first, then file name", () => {
    const storage = memory();
    remember("HDFC_2024-04.csv", hdfc, "My HDFC", storage);
    remember("sbi-2024-04.csv", other, "SBI Account Statement", storage);
    const list = choices(storage);
    expect(recall(list, "HDFC_2024-05.csv", hdfc)).toBe("My HDFC");
    expect(recall(list, "renamed.csv", hdfc)).toBe("My HDFC");
    expect(recall(list, "HDFC_2024-06.csv", other)).toBe("SBI Account Statement");
    expect(recall(list, "HDFC_2024-06.csv", fromCells("s", [["x"]]).rows)).toBe("My HDFC");
    expect(recall(list, "unknown.csv", fromCells("s", [["x"]]).rows)).toBeNull();
    remember("HDFC_2024-05.csv", hdfc, "HDFC Account Statement", storage);
    expect(recall(choices(storage), "HDFC_2024-07.csv", hdfc)).toBe("HDFC Account Statement");
    expect(choices(storage)).toHaveLength(2);
  });

  it("reads a broken store as empty", () => {
    const storage = memory();
    storage.setItem("movra.import.templates", "{not json");
    expect(choices(storage)).toEqual([]);
  });
});
