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

namespace movra::cli {
namespace init {
namespace {

// Replaces the file with the content: created rw-r--r--, an existing file
// truncated and set to rw-r--r-- as well.
void writeFile(const std::string& path, const std::string& content) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw movra::Error(ErrorCode::IO, "open " + path + ": " + std::strerror(errno));
  auto fail = [&](const char* what) {
    std::string error = std::string(what) + " " + path + ": " + std::strerror(errno);
    ::close(fd);
    throw movra::Error(ErrorCode::IO, error);
  };
  if (::fchmod(fd, 0644) != 0) fail("chmod");
  size_t done = 0;
  while (done < content.size()) {
    ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail("write");
    }
    done += size_t(n);
  }
  if (::close(fd) != 0)
    throw movra::Error(ErrorCode::IO, "close " + path + ": " + std::strerror(errno));
}

// Fetches the NAV history of a "mutualfund" or "nps" scheme; a failure is fatal.
void loadPrices(const std::string& schemeCode, const std::string& commodityType,
                const std::string& commodityName, demo::PriceTable& table) {
  Result<std::vector<Price>> result;
  if (commodityType == model::commodity::kMutualFund)
    result = scraper::mutualfund::GetNav(schemeCode, commodityName);
  else if (commodityType == model::commodity::kNPS)
    result = scraper::nps::GetNav(schemeCode, commodityName);
  else
    throw movra::Error(ErrorCode::InvalidInput, "Unsupported commodity type " + commodityType);
  if (!result.ok()) throw *result.error;
  table.erase(commodityName);
  demo::addPrices(table, commodityName, result.value);
}

}  // namespace

void generateConfigFile(const std::string& dir) {
  std::string path = (std::filesystem::path(dir) / "movra.yaml").string();
  log::Info("Generating config file: " + path);
  writeFile(path, demo::configText(dir));
}

void generateJournalFile(const std::string& dir) {
  std::string path = (std::filesystem::path(dir) / "personal.ledger").string();
  log::Info("Generating journal file: " + path);

  demo::PriceTable prices;
  loadPrices("120716", model::commodity::kMutualFund, "NIFTY", prices);
  loadPrices("122639", model::commodity::kMutualFund, "PPFAS", prices);
  loadPrices("119533", model::commodity::kMutualFund, "ABCBF", prices);
  loadPrices("SM008001", model::commodity::kNPS, "NPS_HDFC_E", prices);
  loadPrices("SM008002", model::commodity::kNPS, "NPS_HDFC_C", prices);
  loadPrices("SM008003", model::commodity::kNPS, "NPS_HDFC_G", prices);

  demo::Random random;
  // The file is opened only once the text is complete, so that a failed
  // fetch leaves an existing journal as it was.
  writeFile(path, demo::journalText(prices, random, Time::Now()));
}

}  // namespace init

void RunInit() {
  std::error_code ec;
  std::filesystem::path dir = std::filesystem::current_path(ec);
  if (ec) throw movra::Error(ErrorCode::IO, "getwd: " + ec.message());
  init::generateConfigFile(dir.string());
  init::generateJournalFile(dir.string());
}

}  // namespace movra::cli
