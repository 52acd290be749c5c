/*
 * Fills a directory with a demo configuration and a demo journal whose prices come from fetched
 * NAV histories. RunInit takes the working directory, writes the configuration first and the
 * journal second. For the journal, six histories are gathered in one price table before the text
 * is built from it. The first failing step ends the run with its Status, so after a failed fetch
 * the new configuration is already on disk.
 */
#include "cli/init.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "cli/actions.h"
#include "demo/generator.h"
#include "log/log.h"
#include "scraper/mutualfund/mutualfund.h"
#include "scraper/nps/nps.h"
#include "utils/error.h"
#include "utils/result.h"

namespace movra::cli {
namespace init {
namespace {

// Replaces the file with the content: created rw-r--r--, an existing file
// truncated and set to rw-r--r-- as well.
Status writeFile(const std::string& path, const std::string& content) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return Status::Fail("open " + path + ": " + std::strerror(errno), ErrorCode::IO);
  // The message is put together before close, which may change errno.
  auto fail = [&](const char* what) {
    std::string error = std::string(what) + " " + path + ": " + std::strerror(errno);
    ::close(fd);
    return Status::Fail(error, ErrorCode::IO);
  };
  // The mode given to open counts only for a newly created file and is narrowed by the umask;
  // setting it here gives the same result in both cases.
  if (::fchmod(fd, 0644) != 0) return fail("chmod");
  size_t done = 0;
  while (done < content.size()) {
    // write may take fewer bytes than offered: of 10000 it may take 4096, and the next round then
    // offers the other 5904. A call interrupted by a signal before writing is repeated from the
    // same place.
    ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail("write");
    }
    done += size_t(n);
  }
  // close can be the first call to report a failed write. The descriptor must not be closed a
  // second time, so this error does not go through fail.
  if (::close(fd) != 0)
    return Status::Fail("close " + path + ": " + std::strerror(errno), ErrorCode::IO);
  return OK();
}

// Fetches the NAV history of a "mutualfund" or "nps" scheme into the table.
Status loadPrices(const std::string& schemeCode, const std::string& commodityType,
                  const std::string& commodityName, demo::PriceTable& table) {
  Result<std::vector<Price>> result;
  if (commodityType == model::commodity::kMutualFund)
    result = scraper::mutualfund::GetNav(schemeCode, commodityName);
  else if (commodityType == model::commodity::kNPS)
    result = scraper::nps::GetNav(schemeCode, commodityName);
  else
    return Status::Fail("Unsupported commodity type " + commodityType, ErrorCode::InvalidInput);
  MOVRA_ASSIGN_OR_RETURN(std::vector<Price> prices, std::move(result));
  // Earlier rows of this name are dropped only once the fetch has succeeded, so the table never
  // mixes two fetches of one commodity.
  table.erase(commodityName);
  demo::AddPrices(table, commodityName, prices);
  return OK();
}

}  // namespace

Status GenerateConfigFile(const std::string& dir) {
  std::string path = (std::filesystem::path(dir) / "movra.yaml").string();
  log::Info("Generating config file: " + path);
  return writeFile(path, demo::ConfigText(dir));
}

Status GenerateJournalFile(const std::string& dir) {
  std::string path = (std::filesystem::path(dir) / "personal.ledger").string();
  log::Info("Generating journal file: " + path);

  demo::PriceTable prices;
  MOVRA_TRY(loadPrices("120716", model::commodity::kMutualFund, "NIFTY", prices));
  MOVRA_TRY(loadPrices("122639", model::commodity::kMutualFund, "PPFAS", prices));
  MOVRA_TRY(loadPrices("119533", model::commodity::kMutualFund, "ABCBF", prices));
  MOVRA_TRY(loadPrices("SM008001", model::commodity::kNPS, "NPS_HDFC_E", prices));
  MOVRA_TRY(loadPrices("SM008002", model::commodity::kNPS, "NPS_HDFC_C", prices));
  MOVRA_TRY(loadPrices("SM008003", model::commodity::kNPS, "NPS_HDFC_G", prices));

  demo::Random random;
  // The file is opened only once the text is complete, so that a failed
  // fetch leaves an existing journal as it was.
  return writeFile(path, demo::JournalText(prices, random, Time::Now()));
}

}  // namespace init

Status RunInit() {
  std::error_code ec;
  // This overload reports an error through ec instead of throwing, so ec is tested before dir is
  // used.
  std::filesystem::path dir = std::filesystem::current_path(ec);
  if (ec) return Status::Fail("getwd: " + ec.message(), ErrorCode::IO);
  MOVRA_TRY(init::GenerateConfigFile(dir.string()));
  return init::GenerateJournalFile(dir.string());
}

}  // namespace movra::cli
