#include "http/routes.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <utility>

#include "editor/editor.h"
#include "http/builtin_templates.h"
#include "http/cache/answers.h"
#include "http/reply.h"
#include "http/request.h"
#include "http/static.h"
#include "log/log.h"
#include "model/template/template.h"
#include "prediction/prediction.h"
#include "query/language.h"
#include "reports/account.h"
#include "reports/allocation.h"
#include "reports/assets/balance.h"
#include "reports/capital_gains.h"
#include "reports/diagnosis.h"
#include "reports/expense.h"
#include "reports/gain.h"
#include "reports/harvest.h"
#include "reports/income.h"
#include "reports/investment.h"
#include "reports/liabilities/balance.h"
#include "reports/liabilities/interest.h"
#include "reports/liabilities/repayment.h"
#include "reports/listing.h"
#include "reports/overview.h"
#include "reports/portfolio_allocation.h"
#include "reports/query_listing.h"
#include "reports/retirement/progress.h"
#include "reports/returns.h"
#include "reports/schedule_al.h"
#include "store/store.h"
#include "sync/sync.h"
#include "utils/error.h"
#include "utils/result.h"
#include "utils/time.h"

namespace movra::http {
namespace {

using cache::Compute;
using cache::ComputeWith;
using cache::Inputs;
using cache::Values;

// A report route: the report computed under the read guard the answers
// hold, written with the WriteJSON of its type.
template <class Report>
Compute report(Report compute) {
  return [compute](store::Store& store, const Time& now, Response& res) {
    auto result = compute(*store.Current(), now);
    Reply(res, [&](json::Writer& w) { return WriteJSON(w, result); });
  };
}

// The same for a report whose writer produces the text itself (large
// answers, without the writer's copying character by character). The text
// is answered through a provider that writes it piece by piece, so that the
// answers can compress it as it comes; a provider that fails met a number
// JSON cannot carry.
template <class Report>
Compute reportText(Report compute) {
  return [compute](store::Store& store, const Time& now, Response& res) {
    auto snapshot = store.Current();
    auto result =
        std::make_shared<const decltype(compute(*snapshot, now))>(compute(*snapshot, now));
    ReplyPieces(res, [result](const json::Take& take) {
      std::string text;
      return WriteJSON(text, *result, take) && take(text);
    });
  };
}

// Harvest answers a failure of its computation with 500 {"error": message},
// whatever its code (the request itself was sound): a commodity configured
// for harvesting but never priced, or an index table that was never fetched,
// is the user's to fix, and the message says what.
void harvest(store::Store& store, const Time& now, Response& res) {
  reports::Harvest result;
  try {
    result = reports::GetHarvest(*store.Current(), now);
  } catch (const movra::Error& e) {
    return ReplyFailure(res, e.what());
  }
  Reply(res, [&](json::Writer& w) { return WriteJSON(w, result); });
}

// The returns of one gain account or group, named by the parameter "account".
void returnsGroup(store::Store& store, const Values& values, const Time& now, Response& res) {
  const std::string& account = values.front();
  if (account.empty()) return ReplyError(res, 400, "The parameter \"account\" is missing.");
  auto result = reports::returns::GetGroupReturns(*store.Current(), account, now);
  Reply(res, [&](json::Writer& w) { return WriteJSON(w, result); });
}

// An answer per account, kept for the accounts a client asked lately;
// prebuilt for what the gain page offers: each group of two levels that has
// accounts below it, then each account.
Inputs returnsGroupInputs() {
  Inputs inputs;
  inputs.Params = {"account"};
  inputs.Prebuilt = [](store::Store& store, const Time&) {
    std::vector<Values> groups, accounts;
    for (auto& account : reports::returns::GainAccounts(*store.Current())) {
      size_t second = account.find(':', account.find(':') + 1);
      // Accounts below one group are neighbours in byte order.
      if (second != std::string::npos &&
          (groups.empty() || groups.back()[0] != std::string_view(account).substr(0, second)))
        groups.push_back({account.substr(0, second)});
      accounts.push_back({std::move(account)});
    }
    groups.insert(groups.end(), accounts.begin(), accounts.end());
    return groups;
  };
  return inputs;
}

// The parameters of the query routes, untrusted: bounded, and answered 400
// {"error"} (with "term" for a term of the query) when they cannot be read.
constexpr size_t kMaxQueryBytes = 1000;
constexpr size_t kMaxLimit = 1000;
constexpr size_t kMaxOffset = 1'000'000'000;
constexpr size_t kMaxAccountBytes = 1000;

struct Listing {
  query::Expression expression;  // the query alone
  std::optional<Time> from, to;
  reports::Slice window;
};

void replyBadTerm(Response& res, const query::Error& error) {
  Reply(
      res,
      [&](json::Writer& w) {
        return w.StartObject() && json::Key(w, "error") && json::String(w, error.message) &&
               json::Key(w, "term") && json::String(w, error.term) && w.EndObject();
      },
      400);
}

bool wholeNumber(const std::string& text, size_t max, size_t& out) {
  if (text.empty() || text.size() > 10) return false;
  uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + uint64_t(c - '0');
  }
  if (v > max) return false;
  out = size_t(v);
  return true;
}

// Reads q, from, to, offset and limit (in that order in values, from first);
// false when the 400 is written.
bool readListing(const Values& values, size_t first, const query::Fields& fields, Response& res,
                 Listing& out) {
  const std::string &q = values[first], &from = values[first + 1], &to = values[first + 2],
                    &offset = values[first + 3], &limit = values[first + 4];
  if (q.size() > kMaxQueryBytes) {
    ReplyError(res, 400, "The query is longer than " + std::to_string(kMaxQueryBytes) + " bytes.");
    return false;
  }
  auto parsed = query::Parse(q, fields);
  if (parsed.error) {
    replyBadTerm(res, *parsed.error);
    return false;
  }
  out.expression = std::move(parsed.expression);
  for (auto [text, name, day] : {std::tuple{&from, "from", &out.from}, {&to, "to", &out.to}}) {
    if (text->empty()) continue;
    *day = query::ParseDayText(*text);
    if (!*day) {
      ReplyError(res, 400,
                 std::string("The parameter \"") + name + "\" is not a day such as 2023-04-01.");
      return false;
    }
  }
  if (out.from && out.to && *out.to < *out.from) {
    ReplyError(res, 400, "The parameter \"from\" is after \"to\".");
    return false;
  }
  if (!offset.empty() && !wholeNumber(offset, kMaxOffset, out.window.Offset)) {
    ReplyError(res, 400,
               "The parameter \"offset\" is not a whole number from 0 to " +
                   std::to_string(kMaxOffset) + ".");
    return false;
  }
  if (!limit.empty() && !wholeNumber(limit, kMaxLimit, out.window.Limit)) {
    ReplyError(res, 400,
               "The parameter \"limit\" is not a whole number from 0 to " +
                   std::to_string(kMaxLimit) + ".");
    return false;
  }
  return true;
}

// Each set of parameters has an answer of its own, kept like the others;
// the first screen of every listing is built at each publication.
Inputs listingInputs() {
  Inputs inputs;
  inputs.Params = {"q", "from", "to", "offset", "limit"};
  inputs.Prebuilt = [](store::Store&, const Time&) { return std::vector<Values>{Values(5)}; };
  return inputs;
}

void queryPostings(store::Store& store, const Values& values, const Time& now, Response& res) {
  Listing l;
  if (!readListing(values, 0, {}, res, l)) return;
  auto page = reports::QueryPostings(*store.Current(),
                                     reports::WithRange(l.expression, l.from, l.to), l.window, now);
  Reply(res, [&](json::Writer& w) { return reports::WriteJSON(w, page); });
}

void queryTransactions(store::Store& store, const Values& values, const Time& now, Response& res) {
  Listing l;
  if (!readListing(values, 0, {}, res, l)) return;
  auto page = reports::QueryTransactions(
      *store.Current(), reports::WithRange(l.expression, l.from, l.to), l.window, now);
  Reply(res, [&](json::Writer& w) { return reports::WriteJSON(w, page); });
}

void queryPrices(store::Store& store, const Values& values, const Time&, Response& res) {
  Listing l;
  if (!readListing(values, 0, reports::kPriceFields, res, l)) return;
  auto page = reports::QueryPrices(*store.Current(), reports::WithRange(l.expression, l.from, l.to),
                                   l.window);
  Reply(res, [&](json::Writer& w) { return reports::WriteJSON(w, page); });
}

// An account the data does not hold is answered 404 until a sync brings it:
// that answer is kept as well. "part=register" answers the register's window
// alone (its count, totals and rows), for the windows a page asks after the
// first.
Inputs accountInputs() {
  Inputs inputs;
  inputs.Params = {"name", "q", "from", "to", "offset", "limit", "part"};
  inputs.KeepNotFound = true;
  return inputs;
}

void account(store::Store& store, const Values& values, const Time& now, Response& res) {
  const std::string& name = values[0];
  if (name.empty()) return ReplyError(res, 400, "The parameter \"name\" is missing.");
  if (name.size() > kMaxAccountBytes)
    return ReplyError(
        res, 400,
        "The parameter \"name\" is longer than " + std::to_string(kMaxAccountBytes) + " bytes.");
  const std::string& part = values[6];
  if (!part.empty() && part != "register")
    return ReplyError(res, 400, "The parameter \"part\" can only be \"register\".");
  bool registerOnly = !part.empty();
  Listing l;
  if (!readListing(values, 1, {}, res, l)) return;
  reports::account::Request request{name, std::move(l.expression), l.from, l.to, l.window};
  auto page = registerOnly ? reports::account::GetRegister(*store.Current(), request, now)
                           : reports::account::GetAccount(*store.Current(), request, now);
  if (!page.Exists)
    return Reply(
        res,
        [&](json::Writer& w) {
          return w.StartObject() && json::Key(w, "error") &&
                 json::String(w, "The journal has no account \"" + name + "\".") &&
                 json::Key(w, "exists") && w.Bool(false) && w.EndObject();
        },
        404);
  Reply(res, [&](json::Writer& w) {
    return registerOnly ? reports::account::WriteRegisterJSON(w, page)
                        : reports::account::WriteJSON(w, page);
  });
}

// The whole filtered set of a listing as CSV, kept like the listings' pages
// (a few sets of parameters, within bounds that hold the unfiltered
// listings of a large journal): make computes it and returns the writer of
// its text.
using CSVWriter = std::function<bool(const json::Take&)>;
using MakeCSV = std::function<CSVWriter(store::Store&, const query::Expression&, const Time&)>;

Inputs csvInputs() {
  Inputs inputs;
  inputs.Params = {"q", "from", "to"};
  inputs.MaxAnswers = 4;
  inputs.MaxBytes = size_t(192) << 20;
  return inputs;
}

ComputeWith csv(query::Fields fields, MakeCSV make) {
  return [fields, make](store::Store& store, const Values& given, const Time& now, Response& res) {
    Values values = given;
    values.resize(5);
    Listing l;
    if (!readListing(values, 0, fields, res, l)) return;
    CSVWriter write = make(store, reports::WithRange(l.expression, l.from, l.to), now);
    ReplyPieces(res, std::move(write), 200, "text/csv; charset=utf-8");
  };
}

// The answer is a file to save.
Handler attachment(Handler answer, std::string file) {
  return [answer = std::move(answer), file = std::move(file)](const Request& req, Response& res) {
    answer(req, res);
    if (res.status == 200)
      res.set_header("Content-Disposition", "attachment; filename=\"" + file + "\"");
  };
}

template <class Set>
CSVWriter csvOf(Set set) {
  auto shared = std::make_shared<const Set>(std::move(set));
  return [shared](const json::Take& take) { return reports::WriteCSV(*shared, take); };
}

// Members of another type than boolean (null aside) make the body undecodable.
bool decodeSyncRequest(const Request& req, Response& res, bool& journal, bool& prices,
                       bool& portfolios) {
  rapidjson::Document doc;
  if (!DecodeBody(req, res, doc)) return false;
  std::pair<const char*, bool*> fields[] = {
      {"journal", &journal}, {"prices", &prices}, {"portfolios", &portfolios}};
  for (auto& [name, target] : fields) {
    const rapidjson::Value* v = json::FindMember(doc, name);
    if (!v || v->IsNull()) continue;
    if (!v->IsBool()) {
      ReplyError(res, 400, std::string("The member \"") + name + "\" is not a boolean.");
      return false;
    }
    *target = v->GetBool();
  }
  return true;
}

Handler sync(store::Store& store) {
  return [&store](const Request& req, Response& res) {
    bool journal = false, prices = false, portfolios = false;
    if (!decodeSyncRequest(req, res, journal, prices, portfolios)) return;
    try {
      sync::Run(store, sync::RequestSteps(journal, prices, portfolios),
                sync::WriteLock::TakenForWrites);
    } catch (const movra::Error& e) {
      // The failed step rolled its transaction back and the caches are
      // reset, so every table holds its old or its new content.
      std::string message = e.what();
      log::Error(message);
      Reply(
          res,
          [&](json::Writer& w) {
            return w.StartObject() && json::Key(w, "success") && w.Bool(false) &&
                   json::Key(w, "error") && json::String(w, message) && w.EndObject();
          },
          500);
      return;
    }
    Reply(res, [](json::Writer& w) {
      return w.StartObject() && json::Key(w, "success") && w.Bool(true) && w.EndObject();
    });
  };
}

// Whether the data changed, whether the journal is being synced and whether
// it could be read: the page asks often and draws again when the generation
// moves.
Handler status(store::Store& store) {
  return [&store](const Request&, Response& res) {
    bool syncing = store.JournalSyncing();
    uint64_t generation = store.DataGeneration();
    bool watching = store.config().WatchJournal();
    auto error = store.JournalError();
    Reply(res, [&](json::Writer& w) {
      return w.StartObject() && json::Key(w, "generation") && w.Uint64(generation) &&
             json::Key(w, "watching") && w.Bool(watching) && json::Key(w, "journal_error") &&
             (error ? json::String(w, *error) : w.Null()) && json::Key(w, "syncing") &&
             w.Bool(syncing) && w.EndObject();
    });
  };
}

// Answers an editor failure with its status and {"error": message}; a
// file-system failure is logged too.
void replyFailure(Response& res, const editor::Failure& f) {
  int status = StatusOf(f);
  if (status == 500) return ReplyFailure(res, f.what());
  if (status > 500) log::Warn(f.what());
  ReplyError(res, status, f.what());
}

void replyFile(Response& res, const Result<editor::LedgerFile>& answer) {
  if (!answer.ok()) return replyFailure(res, *answer.error);
  Reply(res, [&](json::Writer& w) {
    return w.StartObject() && json::Key(w, "file") && editor::WriteJSON(w, answer.value) &&
           w.EndObject();
  });
}

// Decodes a LedgerFile body; false when the answer has been written.
bool decodeLedgerFile(const Request& req, Response& res, std::string& name, std::string& content) {
  rapidjson::Document doc;
  return DecodeBody(req, res, doc) && StringMember(doc, "name", name, res) &&
         StringMember(doc, "content", content, res);
}

void editorFiles(store::Store& store, const Values&, const Time&, Response& res) {
  auto files = editor::ListFiles(store);
  if (!files.ok()) return replyFailure(res, *files.error);
  auto listing = std::make_shared<const editor::Listing>(std::move(files.value));
  ReplyPieces(res, [listing](const json::Take& take) {
    std::string text;
    return editor::WriteJSON(text, *listing, take) && take(text);
  });
}

// The listing reads the journal's folder besides the tables: its answer
// holds while the folder's stamp stays, and is never taken amid a save.
Inputs editorFilesInputs(store::Store& store) {
  Inputs inputs;
  inputs.Stamp = [](store::Store& s) { return editor::ListingStamp(s.config()); };
  inputs.Unchanged = &store.JournalChange();
  return inputs;
}

Handler editorFile(store::Store& store) {
  return [&store](const Request& req, Response& res) {
    std::string name, content;
    if (!decodeLedgerFile(req, res, name, content)) return;
    // Sent as it is read: a journal file may be tens of megabytes.
    auto file = editor::OpenNamedFile(store, name);
    if (!file.ok()) return replyFailure(res, *file.error);
    auto open = std::make_shared<const editor::ListedFile>(std::move(file.value));
    ReplyPieces(res, [open](const json::Take& take) {
      std::string text = "{\"file\":";
      if (!editor::WriteJSON(text, *open, take)) return false;
      text += '}';
      return take(text);
    });
  };
}

Handler editorDeleteBackups(store::Store& store) {
  return [&store](const Request& req, Response& res) {
    std::string name, content;
    if (!decodeLedgerFile(req, res, name, content)) return;
    auto deletion = editor::DeleteBackups(store, name);
    if (deletion.ok()) return replyFile(res, std::move(deletion.value.File));
    int status = StatusOf(*deletion.error);
    if (status < 500) return replyFailure(res, *deletion.error);
    // Some backups may be gone already; the answer says which.
    log::Error(deletion.error->what());
    Reply(
        res,
        [&](json::Writer& w) {
          if (!(w.StartObject() && json::Key(w, "error") &&
                json::String(w, deletion.error->what()) && json::Key(w, "deleted") &&
                w.StartArray()))
            return false;
          for (const auto& backup : deletion.value.Deleted)
            if (!json::String(w, backup)) return false;
          return w.EndArray() && w.EndObject();
        },
        status);
  };
}

Handler editorValidate(store::Store& store) {
  return [&store](const Request& req, Response& res) {
    std::string name, content;
    if (!decodeLedgerFile(req, res, name, content)) return;
    auto result = editor::ValidateFile(store, name, content);
    if (!result.ok()) return replyFailure(res, *result.error);
    Reply(res, [&](json::Writer& w) {
      return w.StartObject() && json::Key(w, "errors") &&
             ledger::WriteJSON(w, result.value.errors) && w.EndObject();
    });
  };
}

// A save's or append's answer: {"errors", "saved", ...} with its status,
// also where nothing was written for a reason of the file's (409 changed
// since, 403 read-only, 500 a failed write: the "error" says which).
void replySave(Response& res, const Result<editor::SaveResult>& saved) {
  if (!saved.ok()) return replyFailure(res, *saved.error);
  Reply(
      res, [&](json::Writer& w) { return editor::WriteJSON(w, saved.value); }, saved.value.Status);
}

// {"name", "content", "base"}: base is the "hash" of the text the editor
// loaded.
Handler editorSave(store::Store& store) {
  return [&store](const Request& req, Response& res) {
    rapidjson::Document doc;
    std::string name, content, base;
    if (!DecodeBody(req, res, doc) || !StringMember(doc, "name", name, res) ||
        !StringMember(doc, "content", content, res) || !StringMember(doc, "base", base, res))
      return;
    replySave(res, editor::SaveFile(store, name, content, base));
  };
}

// {"name", "text"}: entries added at the end of the file as it is on disk.
Handler editorAppend(store::Store& store) {
  return [&store](const Request& req, Response& res) {
    rapidjson::Document doc;
    std::string name, text;
    if (!DecodeBody(req, res, doc) || !StringMember(doc, "name", name, res) ||
        !StringMember(doc, "text", text, res))
      return;
    replySave(res, editor::AppendFile(store, name, text));
  };
}

void tfidf(store::Store& store, const Time&, Response& res) {
  auto model = prediction::GetTfIdf(*store.Current());
  Reply(res, [&](json::Writer& w) { return prediction::WriteJSON(w, *model); });
}

namespace templates = model::templates;

Handler templateList(store::Store& store) {
  return [&store](const Request&, Response& res) {
    auto list = templates::All(store.db(), BuiltinTemplates());
    Reply(res, [&](json::Writer& w) {
      return w.StartObject() && json::Key(w, "templates") && templates::WriteJSON(w, list) &&
             w.EndObject();
    });
  };
}

Handler templateUpsert(store::Store& store) {
  return [&store](const Request& req, Response& res) {
    rapidjson::Document doc;
    std::string name, content;
    if (!DecodeBody(req, res, doc) || !StringMember(doc, "name", name, res) ||
        !StringMember(doc, "content", content, res))
      return;
    if (auto refused = templates::TooLarge(name, content)) return ReplyError(res, 413, *refused);
    templates::Template stored;
    try {
      stored = templates::Upsert(store.db(), name, content);
    } catch (const movra::Error& e) {
      if (e.code() != ErrorCode::InvalidInput) throw;
      return ReplyError(res, 400, e.what());
    }
    Reply(res, [&](json::Writer& w) { return templates::WriteJSON(w, stored); });
  };
}

Handler templateDelete(store::Store& store) {
  return [&store](const Request& req, Response& res) {
    rapidjson::Document doc;
    int64_t id = 0;
    if (!DecodeBody(req, res, doc) || !IntMember(doc, "id", id, res)) return;
    templates::Delete(store.db(), id);
    Reply(res, [](json::Writer& w) { return w.StartObject() && w.EndObject(); });
  };
}

}  // namespace

std::vector<Route> Routes(store::Store& store, bool prebuild) {
  namespace r = reports;
  // The serve command's answers are kept beside the database as well.
  auto answers =
      cache::Answers::Create(store, prebuild, prebuild ? cache::KeptPath(store) : std::string());
  auto kept = [&](std::string_view path, Compute compute) {
    return Route{"GET", path, answers->Route(std::string(path), std::move(compute))};
  };
  auto keptWith = [&](std::string_view path, Inputs inputs, ComputeWith compute) {
    return Route{"GET", path,
                 answers->Route(std::string(path), std::move(inputs), std::move(compute))};
  };
  auto csvRoute = [&](std::string_view path, std::string file, query::Fields fields, MakeCSV make) {
    return Route{"GET", path,
                 attachment(answers->Route(std::string(path), csvInputs(),
                                           csv(std::move(fields), std::move(make))),
                            std::move(file))};
  };
  return {
      {"GET", "/static/", [](const Request& req, Response& res) { ServeStatic(req, res); }, true},
      {"POST", "/api/sync", sync(store)},
      {"GET", kStatusPath, status(store)},
      kept("/api/overview", report(r::GetOverview)),
      kept("/api/assets/balance", report(r::assets::GetBalance)),
      kept("/api/investment", report(r::GetInvestment)),
      kept("/api/gain", report(r::GetGain)),
      kept("/api/income", report(r::GetIncome)),
      kept("/api/expense", reportText(r::GetExpense)),
      kept("/api/expense/compact", reportText(r::GetExpenseCompact)),
      kept("/api/allocation", report(r::allocation::GetAllocation)),
      kept("/api/portfolio_allocation", report(r::portfolio_allocation::GetPortfolioAllocation)),
      kept("/api/ledger", reportText(r::GetLedger)),
      kept("/api/price", report(r::GetPrices)),
      kept("/api/transaction", reportText(r::GetTransactions)),
      kept("/api/harvest", harvest),
      kept("/api/capital_gains", report(r::GetCapitalGains)),
      kept("/api/schedule_al", report(r::GetScheduleAL)),
      kept("/api/returns/overview", report(r::returns::GetOverviewReturns)),
      kept("/api/returns/overview/figures", report(r::returns::GetOverviewFigures)),
      kept("/api/returns/gain", report(r::returns::GetGainReturns)),
      keptWith("/api/returns/group", returnsGroupInputs(), returnsGroup),
      kept("/api/diagnosis", report(r::diagnosis::GetDiagnosis)),
      kept("/api/retirement/progress", report(r::retirement::GetRetirementProgress)),
      kept("/api/liabilities/interest", report(r::liabilities::GetInterest)),
      kept("/api/liabilities/balance", report(r::liabilities::GetBalance)),
      kept("/api/liabilities/repayment", report(r::liabilities::GetRepayment)),
      keptWith("/api/editor/files", editorFilesInputs(store), editorFiles),
      {"POST", "/api/editor/file", editorFile(store)},
      {"POST", "/api/editor/file/delete_backups", editorDeleteBackups(store)},
      {"POST", "/api/editor/validate", editorValidate(store)},
      {"POST", "/api/editor/save", editorSave(store)},
      {"POST", "/api/editor/append", editorAppend(store)},
      kept("/api/account/tf_idf", tfidf),
      keptWith("/api/query/postings", listingInputs(), queryPostings),
      keptWith("/api/query/transactions", listingInputs(), queryTransactions),
      keptWith("/api/query/prices", listingInputs(), queryPrices),
      keptWith("/api/account", accountInputs(), account),
      csvRoute("/api/query/postings/csv", "postings.csv", {},
               [](store::Store& s, const query::Expression& e, const Time& now) {
                 return csvOf(r::AllPostings(*s.Current(), e, now));
               }),
      csvRoute("/api/query/transactions/csv", "transactions.csv", {},
               [](store::Store& s, const query::Expression& e, const Time&) {
                 return csvOf(r::AllTransactions(*s.Current(), e));
               }),
      csvRoute("/api/query/prices/csv", "prices.csv", r::kPriceFields,
               [](store::Store& s, const query::Expression& e, const Time&) {
                 return csvOf(r::AllPrices(*s.Current(), e));
               }),
      // Changed by the template routes, not by a sync.
      {"GET", "/api/templates", templateList(store)},
      {"POST", "/api/templates/upsert", templateUpsert(store)},
      {"POST", "/api/templates/delete", templateDelete(store)},
  };
}

bool IsRoute(const std::vector<Route>& routes, std::string_view method, std::string_view path) {
  if (method == "HEAD") method = "GET";
  return std::any_of(routes.begin(), routes.end(),
                     [&](const Route& r) { return r.Method == method && r.Path == path; });
}

bool AnswerRoute(const std::vector<Route>& routes, const Request& req, Response& res) {
  std::string_view method = req.method;
  if (method == "HEAD") method = "GET";
  std::string_view path = req.path;
  for (const Route& r : routes) {
    if (r.Method != method) continue;
    // A prefix route takes what follows on the same line only.
    bool match = r.Prefix ? path.starts_with(r.Path) &&
                                path.substr(r.Path.size()).find_first_of("\r\n") == path.npos
                          : path == r.Path;
    if (match) {
      r.Handler(req, res);
      return true;
    }
  }
  return false;
}

Handler RoutesOnly(std::vector<Route> routes) {
  return [routes = std::move(routes)](const Request& req, Response& res) {
    if (!AnswerRoute(routes, req, res)) res.status = 404;
  };
}

}  // namespace movra::http
