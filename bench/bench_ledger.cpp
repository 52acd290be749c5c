// What movra adds on top of the journal program during a journal sync:
// reading its output into postings and refilling the postings table.
//
// With MOVRA_BENCH_JOURNAL naming a journal file, two more benchmarks run
// the real `ledger` over it: the program alone, and the whole Parse.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "ledger/backends.h"
#include "model/posting/posting.h"
#include "support/generated.h"

namespace {

using namespace movra;

// Not a multiple of three: 35000 is 3 * 11666 + 2, so the last generated transaction has only two
// postings. Both reader benchmarks compare their result with this exact count.
constexpr int kPostings = 35000;

// Three postings per transaction, shaped like `ledger csv` output.
std::string ledgerCSV(int postings) {
  std::string out;
  // An estimate of 100 bytes a row, to spare most regrowth; a longer text still fits, since the
  // string grows.
  out.reserve(size_t(postings) * 100);
  for (int i = 0; i < postings; ++i) {
    int tx = i / 3;
    // A year here is 12 months of 28 days, so a transaction number maps to a valid date without
    // calendar code: tx 28 gives 2014/02/01 and tx 336 gives 2015/01/01.
    int day = 1 + tx % 28, month = 1 + (tx / 28) % 12, year = 2014 + tx / 336;
    char line[256];
    const char* account =
        i % 3 == 0 ? "Assets:Equity:NIFTY" : (i % 3 == 1 ? "Expenses:Food" : "Assets:Checking");
    // The payee carries backslash-escaped quotes, so the reader has to unescape inside a quoted
    // field. The last column is the same for the rows of one transaction: 1 for tx 0, 4 for tx 1.
    snprintf(line, sizeof line,
             "\"%04d/%02d/%02d\",\"Payee \\\"%d\\\" of the day\",\"%s\",\"%s\",\"%d.125\","
             "\"%d\",\"%d\"\n",
             year, month, day, tx, account, i % 3 == 0 ? "NIFTY" : "INR", i % 1000,
             (i % 1000) * 12512345, 1 + 3 * tx);
    out += line;
  }
  return out;
}

// The same postings in the shape of `hledger print -Ojson`.
std::string hledgerJSON(int postings) {
  std::string out = "[";
  out.reserve(size_t(postings) * 700);
  // The outer test counts postings, not transactions, and the inner loop repeats it, so a total
  // that three does not divide still comes out exactly: tx 11666 writes postings 34998 and 34999
  // and stops.
  for (int tx = 0; tx * 3 < postings; ++tx) {
    char head[256];
    snprintf(head, sizeof head,
             "%s{\"tcode\":\"\",\"tcomment\":\"\",\"tdate\":\"%04d-%02d-%02d\",\"tdate2\":null,"
             "\"tdescription\":\"Payee %d\",\"tindex\":%d,\"tpostings\":[",
             tx ? "," : "", 2014 + tx / 336, 1 + (tx / 28) % 12, 1 + tx % 28, tx, tx + 1);
    out += head;
    for (int k = 0; k < 3 && tx * 3 + k < postings; ++k) {
      char posting[768];
      // The unit price is a mantissa with a decimal count: 1001234 with 4 places is 100.1234. The
      // comma goes before every posting but the first, which keeps the array valid JSON.
      snprintf(posting, sizeof posting,
               "%s{\"paccount\":\"Assets:Equity:NIFTY\",\"pamount\":[{\"acommodity\":\"NIFTY\","
               "\"aprice\":{\"contents\":{\"acommodity\":\"INR\",\"aprice\":null,\"aquantity\":"
               "{\"decimalMantissa\":1001234,\"decimalPlaces\":4,\"floatingPoint\":100.1234},"
               "\"astyle\":{\"ascommodityside\":\"R\",\"ascommodityspaced\":true}},\"tag\":"
               "\"UnitPrice\"},\"aquantity\":{\"decimalMantissa\":%d,\"decimalPlaces\":0,"
               "\"floatingPoint\":%d},\"astyle\":{\"ascommodityside\":\"R\"}}],"
               "\"pbalanceassertion\":null,\"pcomment\":\"\",\"pdate\":null,\"pstatus\":"
               "\"Unmarked\",\"ptags\":[],\"ptransaction_\":\"%d\",\"ptype\":\"RegularPosting\"}",
               k ? "," : "", tx % 50, tx % 50, tx + 1);
      out += posting;
    }
    out += "],\"tprecedingcomment\":\"\",\"tstatus\":\"Unmarked\",\"ttags\":[]}";
  }
  out += "]";
  return out;
}

void BM_ReadLedgerCSV(benchmark::State& state) {
  const std::string text = ledgerCSV(kPostings);
  for (auto _ : state) {
    auto parsed = ledger::ReadLedgerCSV(text);
    if (parsed.error || parsed.postings.size() != size_t(kPostings))
      state.SkipWithError("unexpected result");
    benchmark::DoNotOptimize(parsed);
  }
  // Total bytes over all iterations, from which the library derives a bytes-per-second rate.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_ReadLedgerCSV)->Unit(benchmark::kMillisecond);

void BM_ReadHLedgerJSON(benchmark::State& state) {
  const std::string text = hledgerJSON(kPostings);
  for (auto _ : state) {
    auto parsed = ledger::ReadHLedgerJSON(text);
    if (parsed.error || parsed.postings.size() != size_t(kPostings))
      state.SkipWithError("unexpected result");
    benchmark::DoNotOptimize(parsed);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_ReadHLedgerJSON)->Unit(benchmark::kMillisecond);

// Parsing and creating the table happen once, outside the timing. The first iteration writes to an
// empty table, the later ones to a table already filled by the one before.
void BM_UpsertAll(benchmark::State& state) {
  auto postings = ledger::ReadLedgerCSV(ledgerCSV(kPostings)).postings;
  bench::TempDatabase temp;
  model::posting::Migrate(*temp.db);
  for (auto _ : state) model::posting::UpsertAll(*temp.db, postings);
}
BENCHMARK(BM_UpsertAll)->Unit(benchmark::kMillisecond);

std::string journal() {
  // getenv returns null for an unset variable, and a std::string must not be built from null.
  const char* path = std::getenv("MOVRA_BENCH_JOURNAL");
  return path ? path : "";
}

// The baseline for BM_LedgerParse: the difference between the two is movra's share. The child's
// work shows in the wall time, as the CPU column counts only this process.
void BM_LedgerProgramAlone(benchmark::State& state) {
  for (auto _ : state) {
    auto run = ledger::process::Run(
        "ledger", {"-f", journal(), "csv", "--csv-format", ledger::kLedgerCSVFormat});
    if (!run.Succeeded()) state.SkipWithError(run.err.c_str());
  }
}

void BM_LedgerParse(benchmark::State& state) {
  for (auto _ : state) {
    auto parsed = ledger::LedgerCLI().Parse(journal());
    if (parsed.error) state.SkipWithError(parsed.error->c_str());
    state.counters["postings"] = double(parsed.postings.size());
  }
}

}  // namespace

int main(int argc, char** argv) {
  // These two depend on the environment, so they are registered here at run time, before
  // RunSpecifiedBenchmarks, instead of by the static macro. Two fixed iterations keep the slow
  // external runs short.
  if (!journal().empty()) {
    benchmark::RegisterBenchmark("BM_LedgerProgramAlone", BM_LedgerProgramAlone)
        ->Unit(benchmark::kSecond)
        ->Iterations(2);
    benchmark::RegisterBenchmark("BM_LedgerParse", BM_LedgerParse)
        ->Unit(benchmark::kSecond)
        ->Iterations(2);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
