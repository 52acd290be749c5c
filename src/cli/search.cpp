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

namespace movra::cli {
namespace {

constexpr const char* kCached = "Using cached results; pass '-u' to update the cache";

}  // namespace

void RunSearchMutualFund(const config::Config& config, bool update) {
  namespace scheme = model::mutualfund::scheme;
  db::DB db = db::Database::Open(config.DBPath());
  scheme::Migrate(*db);

  if (update || scheme::Count(*db) == 0) {
    auto schemes = scraper::mutualfund::GetSchemes();
    if (!schemes.ok()) throw *schemes.error;
    scheme::UpsertAll(*db, schemes.value);
  } else {
    log::Info(kCached);
  }

  std::string amc = terminal::prompt("AMC", scheme::GetAMCs(*db));
  std::string name = terminal::prompt("Fund Name", scheme::GetNAVNames(*db, amc));
  scheme::Scheme found = scheme::FindScheme(*db, amc, name);
  log::Info("Mutual Fund Scheme Code: " + log::Bold(found.Code));
}

void RunSearchNPS(const config::Config& config, bool update) {
  namespace scheme = model::nps::scheme;
  db::DB db = db::Database::Open(config.DBPath());
  scheme::Migrate(*db);

  if (update || scheme::Count(*db) == 0) {
    auto schemes = scraper::nps::GetSchemes();
    if (!schemes.ok()) throw *schemes.error;
    scheme::UpsertAll(*db, schemes.value);
  } else {
    log::Info(kCached);
  }

  std::string pfm = terminal::prompt("Pension Fund Manager", scheme::GetPFMs(*db));
  std::string name = terminal::prompt("Fund Name", scheme::GetSchemeNames(*db, pfm));
  scheme::Scheme found = scheme::FindScheme(*db, pfm, name);
  log::Info("NPS Fund Scheme Code: " + log::Bold(found.SchemeID));
}

}  // namespace movra::cli
