/*
 * Turns YAML text into a read-only settings record and collects the mistakes found on the way.
 * build parses the text and passes the top-level mapping to decodeMap, which finds each key in a
 * table and hands its value to that key's decoder; nested mappings go through decodeMap again with
 * tables of their own. Decoders write into a Values that starts out with the defaults and report
 * to a shared Check, so reading goes on after a bad value. Only a check without errors yields a
 * Config; otherwise InvalidConfig carries the messages.
 */
#include "config/config.h"

#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <type_traits>
#include <utility>

#include "utils/glob.h"

namespace movra::config {

// The same words stand in kCommodityTypes, by which the file is read, so a new type needs an entry
// in both. The return after the switch serves values outside the enumerators.
std::string_view Name(CommodityType type) {
  switch (type) {
    case CommodityType::MutualFund:
      return "mutualfund";
    case CommodityType::NPS:
      return "nps";
    case CommodityType::Stock:
      return "stock";
  }
  return "";
}

std::string_view Name(TaxCategory category) {
  switch (category) {
    // None has no word in kTaxCategories, so a file cannot choose it by name.
    case TaxCategory::None:
      return "";
    case TaxCategory::Equity:
      return "equity";
    case TaxCategory::Debt:
      return "debt";
  }
  return "";
}

std::string_view Name(Backend backend) {
  return backend == Backend::HLedger ? "hledger" : "ledger";
}

namespace {

std::string joinLines(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& line : lines) out += (out.empty() ? "" : "\n") + line;
  return out;
}

}  // namespace

// The base class is initialised before errors_, so joinLines still sees the full list before it is
// moved away.
InvalidConfig::InvalidConfig(std::vector<std::string> errors)
    : movra::Error(ErrorCode::InvalidInput, joinLines(errors)), errors_(std::move(errors)) {}

// The initial values here are the defaults of all settings: a key left out of the file, or given
// without a value, leaves its field as written below.
struct Config::Values {
  std::string text;
  std::vector<std::string> warnings;
  std::string defaultCurrency = "INR";
  std::string journalPath;
  std::string dbPath;
  Backend ledgerCli = Backend::Ledger;
  std::vector<Commodity> commodities;
  std::vector<AllocationTarget> allocationTargets;
  std::vector<ScheduleALEntry> scheduleAL;
  Retirement retirement;
  std::optional<Commodity> benchmark;
  bool watchJournal = true;
  bool statuteTax = false;
  // A fraction, although the file gives a percent: 0.30 stands for 30.
  double slabRate = 0.30;
  int64_t programMemoryMB = 0;  // 0: not set
};

namespace {

using Values = Config::Values;

// The cast to unsigned char matters because tolower is undefined for negative values, which plain
// char can hold for bytes outside ASCII.
std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// Counts the insertions, deletions and substitutions that turn a into b, keeping a single row of
// the usual table. While row i is filled, row[j] still holds the value of row i-1 until it is
// overwritten, and diagonal holds the old row[j-1]. "cod" against "code" gives 1; two swapped
// neighbours, as in "cdoe", cost 2.
size_t editDistance(std::string_view a, std::string_view b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// What the check found, each message led by the place in the file.
struct Check {
  std::string file;
  std::vector<std::string> errors;
  std::vector<std::string> warnings;

  std::string at(const YAML::Node& node) const {
    YAML::Mark m = node.Mark();
    if (m.is_null()) return file + ": ";
    return file + ":" + std::to_string(m.line + 1) + ":" + std::to_string(m.column + 1) + ": ";
  }
  void Error(const YAML::Node& node, const std::string& text) { errors.push_back(at(node) + text); }
  void Warn(const YAML::Node& node, const std::string& text) {
    warnings.push_back(at(node) + text);
  }
};

// Stream formatting keeps short numbers short: 0.0 reads "0", where std::to_string would give
// "0.000000".
std::string numberText(double v) {
  std::ostringstream out;
  out << v;
  return out.str();
}

std::string inQuotes(std::string_view s) { return "\"" + std::string(s) + "\""; }

std::string shapeOf(const YAML::Node& node) {
  if (node.IsSequence()) return "a list";
  if (node.IsMap()) return "a mapping";
  return "the text " + inQuotes(node.Scalar());
}

// How a key's value is read into the record T that holds it: checked, and
// stored only when it passes.
template <class T>
using Decode = std::function<void(const YAML::Node& value, const std::string& key, Check&, T&)>;

template <class T>
struct Key {
  std::string_view name;
  Decode<T> decode;
  // Tested by decodeMap once the whole mapping has been read, as keys may come in any order.
  bool required = false;
};

// ---- the decoders of single values ----

bool scalar(const YAML::Node& v, const std::string& key, Check& check, const char* wanted) {
  // A null node is not a scalar, so callers have to deal with IsNull first; otherwise a key with
  // nothing after it would be reported as an error.
  if (v.IsScalar()) return true;
  check.Error(v, inQuotes(key) + " must be " + wanted + ", not " + shapeOf(v));
  return false;
}

// Text; a number is taken as its decimal text. An empty value (key: with
// nothing after it) keeps the default.
template <class T>
Decode<T> text(std::string T::*field) {
  // The captured member pointer names the field but not the record, so one function serves any
  // record type with a text field.
  return [field](const YAML::Node& v, const std::string& key, Check& check, T& into) {
    if (v.IsNull()) return;
    if (scalar(v, key, check, "a text")) into.*field = v.Scalar();
  };
}

template <class T>
Decode<T> number(double T::*field, std::optional<double> above = std::nullopt) {
  return [field, above](const YAML::Node& v, const std::string& key, Check& check, T& into) {
    if (v.IsNull() || !scalar(v, key, check, "a number")) return;
    double value = 0;
    // The conversion accepts YAML's .inf and .nan, which the isfinite test then refuses.
    if (!YAML::convert<double>::decode(v, value) || !std::isfinite(value)) {
      check.Error(v, inQuotes(key) + " must be a number, not " + inQuotes(v.Scalar()));
    } else if (above && !(value > *above)) {
      // The bound itself is refused: with above set to 0, as for swr, the value 0 is an error and
      // 0.01 passes.
      check.Error(v, inQuotes(key) + " must be more than " + numberText(*above) + ", not " +
                         inQuotes(v.Scalar()));
    } else {
      into.*field = value;
    }
  };
}

template <class T>
Decode<T> wholeDays(int64_t T::*field) {
  return [field](const YAML::Node& v, const std::string& key, Check& check, T& into) {
    if (v.IsNull() || !scalar(v, key, check, "a whole number of days")) return;
    int64_t value = 0;
    // The conversion has to use up the whole text, so "365" is stored while "1.5" and "365d" are
    // errors.
    if (!YAML::convert<int64_t>::decode(v, value))
      check.Error(v,
                  inQuotes(key) + " must be a whole number of days, not " + inQuotes(v.Scalar()));
    else
      into.*field = value;
  };
}

// A whole number of megabytes, more than zero and small enough for bytes.
template <class T>
Decode<T> megabytes(int64_t T::*field) {
  return [field](const YAML::Node& v, const std::string& key, Check& check, T& into) {
    if (v.IsNull() || !scalar(v, key, check, "a whole number of megabytes")) return;
    int64_t value = 0;
    // Zero is refused because Values uses it for "not set". The upper bound keeps the later shift
    // by 20 bits in ProgramMemoryLimit below 2^60, well within 64 bits.
    if (!YAML::convert<int64_t>::decode(v, value) || value <= 0 || value >= (int64_t(1) << 40))
      check.Error(v, inQuotes(key) + " must be a whole number of megabytes above 0, not " +
                         inQuotes(v.Scalar()));
    else
      into.*field = value;
  };
}

template <class T>
Decode<T> boolean(bool T::*field) {
  return [field](const YAML::Node& v, const std::string& key, Check& check, T& into) {
    if (v.IsNull() || !scalar(v, key, check, "true or false")) return;
    bool value = false;
    // yaml-cpp also takes other YAML spellings here, such as yes, no, on and off, though the
    // message names only true and false.
    if (!YAML::convert<bool>::decode(v, value))
      check.Error(v,
                  inQuotes(key) + " is " + inQuotes(v.Scalar()) + "; allowed values: true, false");
    else
      into.*field = value;
  };
}

// Pairs a word of the file with the value it stands for. The tables below serve both to read a
// value and to list the allowed ones in messages.
template <class E>
struct Word {
  std::string_view text;
  E value;
};

template <class E, size_t N>
std::string allowedList(const Word<E> (&words)[N]) {
  std::string out;
  for (const auto& w : words) out += (out.empty() ? "" : ", ") + std::string(w.text);
  return out;
}

template <class E, size_t N>
std::optional<E> chooseWord(const YAML::Node& v, const std::string& key, Check& check,
                            const Word<E> (&words)[N]) {
  // The temporary string behind c_str() lives until the end of the full condition, which covers
  // the call.
  if (!scalar(v, key, check, ("one of " + allowedList(words)).c_str())) return std::nullopt;
  // Words are compared exactly: "stock" is found, "Stock" is an error, even inside entries whose
  // keys ignore case.
  for (const auto& w : words)
    if (v.Scalar() == w.text) return w.value;
  check.Error(
      v, inQuotes(key) + " is " + inQuotes(v.Scalar()) + "; allowed values: " + allowedList(words));
  return std::nullopt;
}

template <class T, class F, class E, size_t N>
Decode<T> choice(F T::*field, const Word<E> (&words)[N]) {
  // The word table is captured by reference, so it must outlive the decoder. The tables passed in
  // are at namespace scope; a local array would dangle.
  return [field, &words](const YAML::Node& v, const std::string& key, Check& check, T& into) {
    if (v.IsNull()) return;
    if (auto value = chooseWord(v, key, check, words)) into.*field = *value;
  };
}

constexpr Word<CommodityType> kCommodityTypes[] = {{"mutualfund", CommodityType::MutualFund},
                                                   {"nps", CommodityType::NPS},
                                                   {"stock", CommodityType::Stock}};
constexpr Word<TaxCategory> kTaxCategories[] = {{"equity", TaxCategory::Equity},
                                                {"debt", TaxCategory::Debt}};
// Maps words straight to a bool, which lets choice fill statuteTax: "statute" gives true and
// "flat" gives false.
constexpr Word<bool> kTaxRules[] = {{"flat", false}, {"statute", true}};
constexpr Word<Backend> kBackends[] = {{"ledger", Backend::Ledger}, {"hledger", Backend::HLedger}};

// `ledger_cli`: one of the program names, or a path to one, whose file name
// chooses the backend as the bare name would.
Decode<Values> ledgerCli() {
  return [](const YAML::Node& v, const std::string& key, Check& check, Values& into) {
    if (v.IsNull() || !scalar(v, key, check, "ledger or hledger")) return;
    const std::string& given = v.Scalar();
    // A quoted empty text is not null and would fail in chooseWord; it keeps the default instead.
    if (given.empty()) return;
    // A value with a slash is not checked against kBackends: /usr/local/bin/hledger gives HLedger,
    // and a path with any other file name gives Ledger. Only the backend is kept, not the path.
    if (given.find('/') != std::string::npos) {
      std::string file = std::filesystem::path(given).filename().string();
      into.ledgerCli = file == "hledger" ? Backend::HLedger : Backend::Ledger;
      return;
    }
    if (auto value = chooseWord(v, key, check, kBackends)) into.ledgerCli = *value;
  };
}

// Why an account pattern matches no account name, if it cannot.
std::optional<std::string> unmatchable(const std::string& pattern) {
  // Has to be tested first, as front() and back() below need at least one character.
  if (pattern.empty()) return "it is empty";
  if (!utils::MatchGlob(pattern, "")) return "its brackets or backslashes are malformed";
  if (std::isspace(static_cast<unsigned char>(pattern.front())) ||
      std::isspace(static_cast<unsigned char>(pattern.back())))
    return "account names neither begin nor end with a blank";
  return std::nullopt;
}

// A list of account patterns, or one pattern alone. An empty list keeps
// the default.
template <class T>
Decode<T> patterns(std::vector<std::string> T::*field) {
  return [field](const YAML::Node& v, const std::string& key, Check& check, T& into) {
    if (v.IsNull()) return;
    // A single pattern becomes a list of one, so the checks below serve both spellings: accounts:
    // Assets:* is read like a list holding just Assets:*.
    std::vector<YAML::Node> items;
    if (v.IsSequence()) {
      for (const auto& item : v) items.push_back(item);
    } else if (v.IsScalar()) {
      items.push_back(v);
    } else {
      check.Error(v, inQuotes(key) + " must be a list of account patterns, not " + shapeOf(v));
      return;
    }
    std::vector<std::string> out;
    for (const auto& item : items) {
      if (!item.IsScalar()) {
        check.Error(item, inQuotes(key) + " must hold account patterns, not " + shapeOf(item));
        continue;
      }
      // Caught while the file is read, where the place can be named; later, FilterByGlob treats a
      // malformed pattern it tries as fatal.
      if (auto why = unmatchable(item.Scalar())) {
        check.Error(item, "the pattern " + inQuotes(item.Scalar()) + " in " + inQuotes(key) +
                              " cannot match any account: " + *why);
        // Goes on with the next item, so several bad patterns in one list are reported together.
        continue;
      }
      out.push_back(item.Scalar());
    }
    // The list replaces the default as a whole; the two are not merged.
    if (!out.empty()) into.*field = std::move(out);
  };
}

// ---- mappings ----

// The known key nearest to a mistyped one, if any is near.
std::optional<std::string_view> nearest(std::string_view given,
                                        const std::vector<std::string_view>& known) {
  std::optional<std::string_view> best;
  // Allows two edits, or a third of the length for longer keys. "hravest" has 7 letters, so the
  // limit starts at 3 and "harvest", 2 edits away, is suggested; a key of 14 letters may be up to
  // 4 edits off. Because the comparison is strict, the first of equally near keys wins.
  size_t bestDistance = std::max<size_t>(2, given.size() / 3) + 1;
  for (std::string_view k : known) {
    // Both sides are lowered, so a top-level "DB_Path", unknown because of its capitals, still
    // leads to the hint db_path.
    size_t d = editDistance(lower(given), lower(k));
    if (d < bestDistance) {
      bestDistance = d;
      best = k;
    }
  }
  return best;
}

// Reads the keys of one mapping with their decoders; `where` names the
// mapping in messages ("" for the top level). Keys inside entries are
// matched without regard to case.
template <class T>
void decodeMap(const YAML::Node& map, const std::vector<Key<T>>& keys, bool foldCase,
               const std::string& where, Check& check, T& into) {
  std::vector<std::string_view> names;
  for (const auto& k : keys) names.push_back(k.name);
  // From a key's table name to the node where it first appeared, which supplies the line for the
  // message about a repeated key.
  std::map<std::string, YAML::Node> seen;
  for (const auto& kv : map) {
    // A key that is itself a list or mapping becomes the empty text, which equals no name in the
    // tables, and so ends up as an unknown key.
    std::string given = kv.first.IsScalar() ? kv.first.Scalar() : "";
    // With foldCase, "Tax_Category" finds tax_category. The top level passes false and needs the
    // exact spelling.
    std::string canonical = foldCase ? lower(given) : given;
    auto key = std::find_if(keys.begin(), keys.end(),
                            [&](const Key<T>& k) { return k.name == canonical; });
    if (key == keys.end()) {
      std::string text = "unknown key " + inQuotes(given) + (where.empty() ? "" : " in " + where);
      if (auto near = nearest(given, names))
        text += "; did you mean " + std::string(*near) + "?";
      else
        text += " is ignored";
      // Only a warning: the file still loads and the key has no effect, even when a near name is
      // suggested.
      check.Warn(kv.first, text);
      continue;
    }
    // emplace leaves an existing entry alone, so first points to the earlier key when fresh is
    // false. Keys are stored under the table's name, so "Name" and "name" in one entry count as
    // the same key.
    auto [first, fresh] = seen.emplace(std::string(key->name), kv.first);
    if (!fresh) {
      check.Error(kv.first, inQuotes(given) + " is given twice" +
                                (where.empty() ? "" : " in " + where) + " (first on line " +
                                std::to_string(first->second.Mark().line + 1) + ")");
      // The repeated value is not decoded, so it adds no messages of its own.
      continue;
    }
    key->decode(kv.second, std::string(key->name), check, into);
  }
  // Presence alone counts here: a required key whose value was refused already has its message and
  // does not get a second one for being missing.
  for (const auto& k : keys)
    if (k.required && !seen.count(std::string(k.name)))
      check.Error(
          map, (where.empty() ? std::string("the file") : where) + " has no " + inQuotes(k.name));
}

// A list of mappings, each read into an entry of type E.
template <class E>
using AfterEntries =
    std::function<void(const std::vector<E>&, const std::vector<YAML::Node>&, Check&)>;

// Makes the decoder for a list field of Values. The key table is captured by reference and must
// outlive the decoder, which the function-local statics below do. type_identity_t keeps after out
// of template deduction, so a plain function or nothing at all can be passed for it.
template <class E>
Decode<Values> entries(std::vector<E> Values::*field, const std::vector<Key<E>>& keys,
                       std::type_identity_t<AfterEntries<E>> after = nullptr) {
  return [field, &keys, after](const YAML::Node& v, const std::string& key, Check& check,
                               Values& into) {
    if (v.IsNull()) return;
    if (!v.IsSequence()) {
      check.Error(v, inQuotes(key) + " must be a list of entries, not " + shapeOf(v));
      return;
    }
    // out and nodes grow together, so the same index means the same entry in both;
    // checkCommodities relies on this to name the right line. An entry with mistakes is added as
    // well, so that the check over the whole list sees it.
    std::vector<E> out;
    std::vector<YAML::Node> nodes;
    for (const auto& item : v) {
      if (!item.IsMap()) {
        check.Error(item,
                    "each entry of " + inQuotes(key) + " must be a mapping, not " + shapeOf(item));
        continue;
      }
      E entry;
      decodeMap(item, keys, true, "an entry of " + inQuotes(key), check, entry);
      out.push_back(std::move(entry));
      nodes.push_back(item);
    }
    if (after) after(out, nodes, check);
    // The list from the file replaces the field entirely, so an empty list leaves no entries.
    into.*field = std::move(out);
  };
}

// The commodities' names are the journal's commodities: one name, one entry.
// A type says where prices are fetched, which takes a code.
void checkCommodities(const std::vector<Commodity>& list, const std::vector<YAML::Node>& nodes,
                      Check& check) {
  // From a name to the index of its first entry.
  std::map<std::string, size_t> first;
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i].Type && list[i].Code.empty())
      check.Error(nodes[i], "the commodity " + inQuotes(list[i].Name) + " has a type (" +
                                std::string(Name(*list[i].Type)) +
                                ") but no code to fetch its prices by");
    // For entries named A, B, A the third emplace changes nothing and returns the index 0, so the
    // error stands at the third entry and cites the line of the first.
    auto [it, fresh] = first.emplace(list[i].Name, i);
    if (!fresh)
      check.Error(nodes[i], "the commodity " + inQuotes(list[i].Name) +
                                " is configured twice (first on line " +
                                std::to_string(nodes[it->second].Mark().line + 1) + ")");
  }
}

// Built once, on the first call, and alive until the program ends, as the decoder from entries
// holds a reference to it.
const std::vector<Key<Commodity>>& commodityKeys() {
  static const std::vector<Key<Commodity>> keys{
      {"name", text(&Commodity::Name), true},
      {"type", choice(&Commodity::Type, kCommodityTypes)},
      {"code", text(&Commodity::Code)},
      {"harvest", wholeDays(&Commodity::Harvest)},
      {"tax_category", choice(&Commodity::Tax, kTaxCategories)},
  };
  return keys;
}

// Reads into the same Commodity record with fewer keys: harvest or tax_category under benchmark is
// an unknown key and only warned about. The name is optional because benchmark() fills it in from
// the code.
const std::vector<Key<Commodity>>& benchmarkKeys() {
  static const std::vector<Key<Commodity>> keys{
      {"name", text(&Commodity::Name)},
      {"type", choice(&Commodity::Type, kCommodityTypes), true},
      {"code", text(&Commodity::Code), true},
  };
  return keys;
}

const std::vector<Key<AllocationTarget>>& allocationKeys() {
  static const std::vector<Key<AllocationTarget>> keys{
      {"name", text(&AllocationTarget::Name)},
      {"target", number(&AllocationTarget::Target)},
      {"accounts", patterns(&AllocationTarget::Accounts)},
  };
  return keys;
}

const std::vector<Key<ScheduleALEntry>>& scheduleALKeys() {
  static const std::vector<Key<ScheduleALEntry>> keys{
      {"code", text(&ScheduleALEntry::Code)},
      {"accounts", patterns(&ScheduleALEntry::Accounts)},
  };
  return keys;
}

// A swr of zero or less is refused; yearly_expenses has no such bound.
const std::vector<Key<Retirement>>& retirementKeys() {
  static const std::vector<Key<Retirement>> keys{
      {"swr", number(&Retirement::SWR, 0.0)},
      {"yearly_expenses", number(&Retirement::YearlyExpenses)},
      {"expenses", patterns(&Retirement::Expenses)},
      {"savings", patterns(&Retirement::Savings)},
  };
  return keys;
}

// Written as a mapping; a list holding one mapping is read the same way.
Decode<Values> retirement() {
  return [](const YAML::Node& v, const std::string& key, Check& check, Values& into) {
    if (v.IsNull()) return;
    YAML::Node entry = v;
    // Only a list of exactly one item is unwrapped. A longer list stays a list and fails the test
    // for a mapping below.
    if (v.IsSequence() && v.size() == 1) entry = v[0];
    if (!entry.IsMap()) {
      check.Error(v, inQuotes(key) +
                         " must be a mapping of swr, yearly_expenses, expenses and "
                         "savings, not " +
                         shapeOf(v));
      return;
    }
    // Decodes straight into the record that holds the defaults, so a mapping with only swr leaves
    // the other three settings as they were.
    decodeMap(entry, retirementKeys(), true, inQuotes(key), check, into.retirement);
  };
}

Decode<Values> benchmark() {
  return [](const YAML::Node& v, const std::string& key, Check& check, Values& into) {
    if (v.IsNull()) return;
    if (!v.IsMap()) {
      check.Error(v,
                  inQuotes(key) + " must be a mapping of name, type and code, not " + shapeOf(v));
      return;
    }
    Commodity c;
    // Comparing the count before and after tells whether this mapping added an error; those found
    // earlier in the file do not matter here.
    size_t before = check.errors.size();
    decodeMap(v, benchmarkKeys(), true, inQuotes(key), check, c);
    if (check.errors.size() != before) return;
    // A benchmark given by type and code alone takes the code as its name, so a code of 120716 is
    // also shown as the name 120716.
    if (c.Name.empty()) c.Name = c.Code;
    into.benchmark = std::move(c);
  };
}

// `slab_rate`: a percent, kept as a fraction.
Decode<Values> slabRate() {
  return [](const YAML::Node& v, const std::string& key, Check& check, Values& into) {
    if (v.IsNull() || !scalar(v, key, check, "a percent from 0 to 100")) return;
    double value = 0;
    // Written as a negated range so that NaN, for which every comparison is false, is refused as
    // well. A value of 30 is stored as 0.30.
    if (!YAML::convert<double>::decode(v, value) || !(value >= 0 && value <= 100))
      check.Error(v,
                  inQuotes(key) + " must be a percent from 0 to 100, not " + inQuotes(v.Scalar()));
    else
      into.slabRate = value / 100;
  };
}

// Every top-level key movra reads. A new setting is one line here, a field
// of Values and its accessor.
const std::vector<Key<Values>>& topLevelKeys() {
  // The order of the rows does not set the order of decoding, which follows the file. The nested
  // tables are handed over by reference and stay alive as statics of their own functions.
  static const std::vector<Key<Values>> keys{
      {"journal_path", text(&Values::journalPath)},
      {"db_path", text(&Values::dbPath)},
      {"ledger_cli", ledgerCli()},
      {"default_currency", text(&Values::defaultCurrency)},
      {"commodities", entries(&Values::commodities, commodityKeys(), checkCommodities)},
      {"allocation_targets", entries(&Values::allocationTargets, allocationKeys())},
      {"schedule_al", entries(&Values::scheduleAL, scheduleALKeys())},
      {"retirement", retirement()},
      {"benchmark", benchmark()},
      {"watch_journal", boolean(&Values::watchJournal)},
      {"tax_rules", choice(&Values::statuteTax, kTaxRules)},
      {"slab_rate", slabRate()},
      {"program_memory_limit_mb", megabytes(&Values::programMemoryMB)},
  };
  return keys;
}

std::shared_ptr<const Values> build(const std::string& text, const std::string& file) {
  YAML::Node root;
  try {
    // Text that is not valid YAML ends here as a plain Error with the parser's message. No
    // InvalidConfig is made, since there are no nodes to check.
    root = YAML::Load(text);
  } catch (const YAML::Exception& e) {
    throw movra::Error(ErrorCode::InvalidInput, "While parsing config: " + std::string(e.what()));
  }
  auto values = std::make_shared<Values>();
  values->text = text;
  // An empty file, or one with only comments, is valid and gives the defaults.
  if (!root.IsDefined() || root.IsNull()) return values;
  Check check{file, {}, {}};
  if (!root.IsMap()) {
    check.Error(root, "the configuration must be a mapping of settings, not " + shapeOf(root));
  } else {
    decodeMap(root, topLevelKeys(), false, "", check, *values);
  }
  // Throwing drops the partly filled values, so no caller sees settings from a file with errors.
  if (!check.errors.empty()) throw InvalidConfig(std::move(check.errors));
  values->warnings = std::move(check.warnings);
  return values;
}

}  // namespace

// Holds the defaults alone, with an empty Text and no warnings.
Config::Config() : values_(std::make_shared<const Values>()) {}

// Copies of a Config share one record; since it is const, none of them can change it for the
// others.
Config::Config(std::shared_ptr<const Values> values) : values_(std::move(values)) {}

Config Config::FromFile(const std::string& path) {
  std::string ext = std::filesystem::path(path).extension().string();
  // extension() includes the dot: "movra.YML" gives ".YML", then "YML" and, lowered, "yml". A name
  // without an extension stays empty and is refused below.
  if (!ext.empty()) ext = ext.substr(1);
  std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
  if (ext != "yaml" && ext != "yml" && ext != "json")
    throw movra::Error(ErrorCode::InvalidInput, "Unsupported Config Type \"" + ext + "\"");
  std::ifstream in(path, std::ios::binary);
  if (!in) throw movra::Error(ErrorCode::IO, "open " + path + ": " + std::strerror(errno));
  std::stringstream text;
  // For an empty file this sets the fail bit of text, not the bad bit of in, so str() is empty and
  // build returns the defaults.
  text << in.rdbuf();
  if (in.bad()) throw movra::Error(ErrorCode::IO, "read " + path + ": " + std::strerror(errno));
  return Config(build(text.str(), path));
}

// The file name is used only to lead the messages; nothing is opened and no extension is checked.
Config Config::FromString(const std::string& yaml, const std::string& file) {
  return Config(build(yaml, file));
}

// Accessors that return a reference point into the shared record, so the reference is valid only
// as long as some Config still holds that record.
const std::string& Config::Text() const { return values_->text; }
const std::vector<std::string>& Config::Warnings() const { return values_->warnings; }
const std::string& Config::DefaultCurrency() const { return values_->defaultCurrency; }
const std::string& Config::JournalPath() const { return values_->journalPath; }
const std::string& Config::DBPath() const { return values_->dbPath; }
Backend Config::LedgerCli() const { return values_->ledgerCli; }
const std::vector<Commodity>& Config::Commodities() const { return values_->commodities; }
const std::vector<AllocationTarget>& Config::AllocationTargets() const {
  return values_->allocationTargets;
}
const std::vector<ScheduleALEntry>& Config::ScheduleAL() const { return values_->scheduleAL; }
const Retirement& Config::RetirementSettings() const { return values_->retirement; }
const std::optional<Commodity>& Config::Benchmark() const { return values_->benchmark; }
bool Config::WatchJournal() const { return values_->watchJournal; }
bool Config::StatuteTax() const { return values_->statuteTax; }
double Config::SlabRate() const { return values_->slabRate; }

// Converts megabytes to bytes by a shift of 20: 512 becomes 536870912. A setting of 0, meaning not
// set, returns the caller's fallback, which is already in bytes.
uint64_t Config::ProgramMemoryLimit(uint64_t fallback) const {
  return values_->programMemoryMB > 0 ? uint64_t(values_->programMemoryMB) << 20 : fallback;
}

}  // namespace movra::config
