#include "http/routes.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <utility>

#include "editor/editor.h"
#include "http/builtin_templates.h"
#include "http/reply.h"
#include "http/request.h"
#include "http/static.h"
#include "log/log.h"
#include "model/template/template.h"
#include "prediction/prediction.h"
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
#include "reports/retirement/progress.h"
#include "reports/schedule_al.h"
#include "store/store.h"
#include "sync/sync.h"
#include "utils/error.h"
#include "utils/time.h"

namespace movra::http {
namespace {

using httplib::Request;
using httplib::Response;
using Handler = httplib::Server::Handler;
using ReadGuard = store::Store::ReadGuard;

// The result of a report, computed wholly from one state of the tables
// (under a read guard) at one instant.
template <class Compute>
auto readReport(store::Store& store, Compute& compute) {
  Time now = Time::Now();
  ReadGuard guard(store);
  return compute(store, now);
}

// A read-only JSON route: the report under a read guard, written with the
// WriteJSON of its type.
template <class Compute>
Handler read(store::Store& store, Compute compute) {
  return [&store, compute](const Request&, Response& res) mutable {
    auto result = readReport(store, compute);
    Reply(res, [&](json::Writer& w) { return WriteJSON(w, result); });
  };
}

// The same for a report whose writer produces the text itself (large
// answers, without the writer's copying character by character).
template <class Compute>
Handler readText(store::Store& store, Compute compute) {
  return [&store, compute](const Request&, Response& res) mutable {
    auto result = readReport(store, compute);
    std::string body;
    if (!WriteJSON(body, result)) {
      log::Error("The answer holds a number JSON cannot carry (not a number or infinite)");
      res.status = 500;
      res.body.clear();
      return;
    }
    res.status = 200;
    res.body = std::move(body);
    res.set_header("Content-Type", kJSONContentType);
  };
}

// Harvest answers a failure of its computation with 500 {"error": message},
// whatever its code (the request itself was sound): a commodity configured
// for harvesting but never priced, or an index table that was never fetched,
// is the user's to fix, and the message says what.
Handler harvest(store::Store& store) {
  return [&store](const Request&, Response& res) {
    auto compute = reports::GetHarvest;
    reports::Harvest result;
    try {
      result = readReport(store, compute);
    } catch (const movra::Error& e) {
      log::Error(e.what());
      ReplyError(res, 500, e.what());
      return;
    }
    Reply(res, [&](json::Writer& w) { return WriteJSON(w, result); });
  };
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
    std::lock_guard lock(store.WriteLock());
    try {
      sync::Run(store, sync::RequestSteps(journal, prices, portfolios));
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

// Answers an editor failure with its status: 400 and 404 with {"error":
// message}; a file-system failure is logged and answered 500 with an empty
// body like any failing handler.
void replyFailure(Response& res, const editor::Failure& f) {
  int status = StatusOf(f);
  if (status >= 500) {
    log::Error(f.what());
    res.status = status;
    res.body.clear();
    return;
  }
  ReplyError(res, status, f.what());
}

void replyFile(Response& res, const editor::Answer<editor::LedgerFile>& answer) {
  if (!answer.ok()) return replyFailure(res, *answer.failure);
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

Handler editorFiles(store::Store& store) {
  return [&store](const Request&, Response& res) {
    auto files = [&] {
      ReadGuard guard(store);
      return editor::GetFiles(store);
    }();
    if (!files.ok()) return replyFailure(res, *files.failure);
    Reply(res, [&](json::Writer& w) { return editor::WriteJSON(w, files.value); });
  };
}

Handler editorFile(store::Store& store) {
  return [&store](const Request& req, Response& res) {
    std::string name, content;
    if (!decodeLedgerFile(req, res, name, content)) return;
    replyFile(res, editor::GetFile(store, name));
  };
}

Handler editorDeleteBackups(store::Store& store) {
  return [&store](const Request& req, Response& res) {
    std::string name, content;
    if (!decodeLedgerFile(req, res, name, content)) return;
    auto deletion = editor::DeleteBackups(store, name);
    if (deletion.ok()) return replyFile(res, {std::move(deletion.value.File), {}});
    int status = StatusOf(*deletion.failure);
    if (status < 500) return replyFailure(res, *deletion.failure);
    // Some backups may be gone already; the answer says which.
    log::Error(deletion.failure->what());
    Reply(
        res,
        [&](json::Writer& w) {
          if (!(w.StartObject() && json::Key(w, "error") &&
                json::String(w, deletion.failure->what()) && json::Key(w, "deleted") &&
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
    auto result = editor::validateFile(store, name, content);
    if (!result.ok()) return replyFailure(res, *result.failure);
    Reply(res, [&](json::Writer& w) {
      return w.StartObject() && json::Key(w, "errors") &&
             ledger::WriteJSON(w, result.value.errors) && w.EndObject();
    });
  };
}

Handler editorSave(store::Store& store) {
  return [&store](const Request& req, Response& res) {
    std::string name, content;
    if (!decodeLedgerFile(req, res, name, content)) return;
    auto saved = editor::SaveFile(store, name, content);
    if (!saved.ok()) return replyFailure(res, *saved.failure);
    Reply(res, [&](json::Writer& w) { return editor::WriteJSON(w, saved.value); });
  };
}

Handler tfidf(store::Store& store) {
  return [&store](const Request&, Response& res) {
    auto model = [&] {
      ReadGuard guard(store);
      return prediction::GetTfIdf(store);
    }();
    Reply(res, [&](json::Writer& w) { return prediction::WriteJSON(w, *model); });
  };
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
    auto stored = templates::Upsert(store.db(), name, content);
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

std::vector<Route> Routes(store::Store& store) {
  namespace r = reports;
  return {
      {"GET", "/static/", ServeStatic, true},
      {"POST", "/api/sync", sync(store)},
      {"GET", "/api/overview", read(store, r::GetOverview)},
      {"GET", "/api/assets/balance", read(store, r::assets::GetBalance)},
      {"GET", "/api/investment", read(store, r::GetInvestment)},
      {"GET", "/api/gain", read(store, r::GetGain)},
      {"GET", "/api/income", read(store, r::GetIncome)},
      {"GET", "/api/expense", readText(store, r::GetExpense)},
      {"GET", "/api/allocation", read(store, r::allocation::GetAllocation)},
      {"GET", "/api/portfolio_allocation",
       read(store, r::portfolio_allocation::GetPortfolioAllocation)},
      {"GET", "/api/ledger", readText(store, r::GetLedger)},
      {"GET", "/api/price", read(store, r::GetPrices)},
      {"GET", "/api/transaction", readText(store, r::GetTransactions)},
      {"GET", "/api/harvest", harvest(store)},
      {"GET", "/api/capital_gains", read(store, r::GetCapitalGains)},
      {"GET", "/api/schedule_al", read(store, r::GetScheduleAL)},
      {"GET", "/api/diagnosis", read(store, r::diagnosis::GetDiagnosis)},
      {"GET", "/api/retirement/progress", read(store, r::retirement::GetRetirementProgress)},
      {"GET", "/api/liabilities/interest", read(store, r::liabilities::GetInterest)},
      {"GET", "/api/liabilities/balance", read(store, r::liabilities::GetBalance)},
      {"GET", "/api/liabilities/repayment", read(store, r::liabilities::GetRepayment)},
      {"GET", "/api/editor/files", editorFiles(store)},
      {"POST", "/api/editor/file", editorFile(store)},
      {"POST", "/api/editor/file/delete_backups", editorDeleteBackups(store)},
      {"POST", "/api/editor/validate", editorValidate(store)},
      {"POST", "/api/editor/save", editorSave(store)},
      {"GET", "/api/account/tf_idf", tfidf(store)},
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

}  // namespace movra::http
