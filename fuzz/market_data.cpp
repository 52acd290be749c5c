// The market-data decoders, each fed whole answers through the real HTTP
// client from a server on loopback. The first byte picks the decoder, the
// second the answer's status; the rest is the body.
#include <httplib.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "fuzz.h"
#include "log/log.h"
#include "scraper/india/india.h"
#include "scraper/mutualfund/mutualfund.h"
#include "scraper/nps/nps.h"
#include "scraper/stock/stock.h"

namespace {

struct Answer {
  int status = 200;
  std::string body;
};

// One server for the whole run: it answers every request with the answer
// of the input being decoded.
class Loopback {
 public:
  Loopback() {
    auto reply = [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      res.status = answer_.status;
      res.set_content(answer_.body, "application/json");
    };
    server_.Get(".*", reply);
    server_.Post(".*", reply);
    int port = server_.bind_to_any_port("127.0.0.1");
    // Bound and listening: requests wait in the backlog until the loop runs.
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    std::string url = "http://127.0.0.1:" + std::to_string(port);
    for (const char* variable :
         {"MOVRA_AMFI_URL", "MOVRA_MFNAV_URL", "MOVRA_YAHOO_URL", "MOVRA_LUMORA_URL"})
      setenv(variable, url.c_str(), 1);
  }
  ~Loopback() {
    server_.stop();
    thread_.join();
  }
  void Set(Answer answer) {
    std::lock_guard lock(mutex_);
    answer_ = std::move(answer);
  }

 private:
  httplib::Server server_;
  std::thread thread_;
  std::mutex mutex_;
  Answer answer_;
};

namespace scraper = movra::scraper;

const std::function<bool()> kDecoders[] = {
    [] { return scraper::stock::GetHistory("ABC.NS", "ABC").ok(); },
    [] { return scraper::stock::GetHistory("VOO", "VOO", "INR").ok(); },
    [] { return scraper::mutualfund::GetSchemes().ok(); },
    [] { return scraper::mutualfund::GetNav("100001", "Fund").ok(); },
    [] { return scraper::mutualfund::GetPortfolio("100001", "Fund").ok(); },
    [] { return scraper::nps::GetSchemes().ok(); },
    [] { return scraper::nps::GetNav("SM001001", "Scheme").ok(); },
    [] { return scraper::india::GetCostInflationIndex().ok(); },
};
constexpr int kStatuses[] = {200, 200, 200, 404, 500, 503, 302, 204};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::string logs;
  static Loopback* server = [] {
    movra::log::SetSinkForTesting(&logs);
    return new Loopback;
  }();
  logs.clear();
  if (size < 2) return 0;
  constexpr size_t decoders = std::size(kDecoders);
  server->Set({kStatuses[data[1] % std::size(kStatuses)],
               std::string(movra::fuzz::Text(data + 2, size - 2))});
  (void)kDecoders[data[0] % decoders]();
  return 0;
}
