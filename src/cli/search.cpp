/*
 * Looks up the code of a mutual fund or NPS scheme through two prompts and logs it. Both searches
 * run the same course: open the database, make sure the scheme table exists, fill it from the
 * directory service if needed, then ask for the fund house and for one of its schemes. A failed
 * download or prompt returns its Status and ends the search.
 */
#include "cli/actions.h"
#include "config/config.h"
#include "db/db.h"
#include "log/log.h"
#include "model/mutualfund/scheme/scheme.h"
#include "model/nps/scheme/scheme.h"
#include "scraper/mutualfund/mutualfund.h"
#include "scraper/nps/nps.h"
#include "terminal/selection.h"
#include "utils/error.h"
#include "utils/result.h"

namespace movra::cli {
namespace {

constexpr const char* kCached = "Using cached results; pass '-u' to update the cache";

}  // namespace

Status RunSearchMutualFund(const config::Config& config, bool update) {
  namespace scheme = model::mutualfund::scheme;
  db::DB db = db::Database::Open(config.DBPath());
  scheme::Migrate(*db);

  // An empty table forces the download even without the flag, since the prompts below offer only
  // what the table holds.
  if (update || scheme::Count(*db) == 0) {
    MOVRA_ASSIGN_OR_RETURN(auto schemes, scraper::mutualfund::GetSchemes());
    scheme::UpsertAll(*db, schemes);
  } else {
    log::Info(kCached);
  }

  MOVRA_ASSIGN_OR_RETURN(std::string amc, terminal::Prompt("AMC", scheme::GetAMCs(*db)));
  // The second list depends on the first answer: only names stored under the chosen AMC are
  // offered, and the pair then finds the scheme.
  MOVRA_ASSIGN_OR_RETURN(std::string name,
                         terminal::Prompt("Fund Name", scheme::GetNAVNames(*db, amc)));
  scheme::Scheme found = scheme::FindScheme(*db, amc, name);
  log::Info("Mutual Fund Scheme Code: " + log::Bold(found.Code));
  return OK();
}

Status RunSearchNPS(const config::Config& config, bool update) {
  namespace scheme = model::nps::scheme;
  db::DB db = db::Database::Open(config.DBPath());
  scheme::Migrate(*db);

  if (update || scheme::Count(*db) == 0) {
    // A failed fetch returns here, before UpsertAll, so the schemes already stored stay usable for
    // a later run without the flag.
    MOVRA_ASSIGN_OR_RETURN(auto schemes, scraper::nps::GetSchemes());
    scheme::UpsertAll(*db, schemes);
  } else {
    log::Info(kCached);
  }

  MOVRA_ASSIGN_OR_RETURN(std::string pfm,
                         terminal::Prompt("Pension Fund Manager", scheme::GetPFMs(*db)));
  MOVRA_ASSIGN_OR_RETURN(std::string name,
                         terminal::Prompt("Fund Name", scheme::GetSchemeNames(*db, pfm)));
  // Both values come from lists read out of this same table, so the lookup asks for a pair it has
  // just offered.
  scheme::Scheme found = scheme::FindScheme(*db, pfm, name);
  log::Info("NPS Fund Scheme Code: " + log::Bold(found.SchemeID));
  return OK();
}

}  // namespace movra::cli
