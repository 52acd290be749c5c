/*
 * Answers queries over postings, transactions and prices, either as a JSON page cut to a window or
 * as a complete CSV export. Postings and transactions travel as indices into one posting snapshot,
 * which the result holds on to so that the writers can resolve them later. Market values come from
 * a Valuation made once per query, and Summing adds up the matches before the window is cut, so
 * totals do not depend on the page shown. The Query functions feed the WriteJSON overloads, the
 * All functions feed WriteCSV.
 */
#include "reports/query_listing.h"

#include <fmt/format.h>

#include <algorithm>

#include "config/config.h"
#include "service/price.h"

namespace movra::reports {
namespace {

// The offset is cut first so that the subtraction cannot wrap. With 25 rows, offset 20 and limit
// 10 become 20 and 5, and offset 40 becomes 25 with limit 0.
Slice clamp(Slice window, size_t count) {
  window.Offset = std::min(window.Offset, count);
  window.Limit = std::min(window.Limit, count - window.Offset);
  return window;
}

// The matching postings in the order of the posting query with Desc().
std::vector<uint32_t> descending(const service::PostingSnapshot& s,
                                 const query::Expression& expression) {
  std::vector<uint32_t> out;
  // An empty query takes a copy of the ready-made order. Both paths have to give the same order,
  // or adding a filter would rearrange the rows.
  if (expression.empty()) return service::OrdersOf(s).descending;
  auto selection = query::Select(expression, service::TableOf(s));
  out.reserve(selection.size());
  service::ForEachDescending(s.postings, selection, [&](size_t i) { out.push_back(uint32_t(i)); });
  return out;
}

// Which postings match, and the places of the transactions holding one, in
// listing order.
struct Matches {
  std::vector<char> posting;
  std::vector<uint32_t> places;
  size_t postings = 0;
};
// Each matching posting is led through its transaction to that transaction's place. Marking places
// first folds several matches into one entry, and the scan over the marks yields listing order
// without a sort: matches in places 2, 2 and 0 give places {0, 2} and a postings count of 3. The
// starts have one closing entry after the last transaction, hence the size less one.
Matches matches(const service::PostingSnapshot& s, const query::Expression& expression) {
  const auto& orders = service::OrdersOf(s);
  Matches m;
  m.posting.assign(s.postings.size(), 0);
  std::vector<char> marked(orders.starts.size() - 1, 0);
  for (uint32_t i : query::Select(expression, service::TableOf(s))) {
    m.posting[i] = 1;
    marked[orders.placeOf[s.transactionOf[i]]] = 1;
    ++m.postings;
  }
  for (uint32_t k = 0; k < marked.size(); ++k)
    if (marked[k]) m.places.push_back(k);
  return m;
}

// Visits every price of every commodity the postings hold but the default
// currency, by commodity, newest first, that the query holds, with the
// commodity it is listed under: the snapshot's price cache, walked in place.
template <class Visit>
void eachPrice(const snapshot::Snapshot& snapshot, const query::Expression& e, Visit visit) {
  const service::PriceCache& cache = *snapshot.prices;
  // The commodity is tested once here and the date and value for each price below, so a commodity
  // the query rules out costs no walk over its prices.
  for (const auto& commodity : snapshot.postings->commodities) {
    if (commodity == snapshot.config.DefaultCurrency() ||
        !query::MatchesText(e, query::Field::Commodity, commodity))
      continue;
    const service::PriceTree* tree = cache.Find(commodity);
    // A commodity without prices fails as a price lookup does.
    if (!tree) service::GetUnitPrice(cache, commodity, Time());
    const auto& ascending = tree->Ascending();
    for (auto it = ascending.rbegin(); it != ascending.rend(); ++it)
      if (query::MatchesDate(e, it->Date) && query::MatchesAmount(e, it->Value))
        visit(*it, commodity);
  }
}

// The price as the listing names it: by the commodity it is listed under.
Price listed(const Price& price, const std::string& commodity) {
  Price out = price;
  out.CommodityName = commodity;
  return out;
}

std::vector<Price> prices(const snapshot::Snapshot& snapshot, const query::Expression& e) {
  std::vector<Price> out;
  eachPrice(snapshot, e, [&](const Price& price, const std::string& commodity) {
    out.push_back(listed(price, commodity));
  });
  return out;
}

bool writePosting(json::Writer& w, const Posting& p, double market) {
  // The snapshot's posting is shared and must not change, so the market amount is set on a copy.
  Posting copy = p;
  copy.MarketAmount = market;
  return model::posting::WriteJSON(w, copy);
}

bool writePrice(json::Writer& w, const Price& p) {
  return w.StartObject() && json::Key(w, "commodity") && json::String(w, p.CommodityName) &&
         json::Key(w, "id") && w.Uint64(p.ID) && json::Key(w, "date") && json::Time(w, p.Date) &&
         json::Key(w, "commodity_type") && json::String(w, p.CommodityType) &&
         json::Key(w, "commodity_id") && json::String(w, p.CommodityID) && json::Key(w, "value") &&
         w.Double(p.Value) && w.EndObject();
}

bool writeWindow(json::Writer& w, size_t count, const Slice& window) {
  return json::Key(w, "count") && w.Uint64(count) && json::Key(w, "offset") &&
         w.Uint64(window.Offset) && json::Key(w, "limit") && w.Uint64(window.Limit);
}

// CSV fields as the pages write them: text quoted when it holds a comma, a
// quote or a line break; numbers in full; days as year-month-day.
void field(std::string& out, std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
    out += text;
    return;
  }
  out += '"';
  for (char c : text) {
    // A quote inside quoted text is doubled: Rent, "May" becomes "Rent, ""May""".
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}
void field(std::string& out, double value) { fmt::format_to(std::back_inserter(out), "{}", value); }
// The day is judged in UTC. 2024-03-05T00:00:00Z has 20 characters and is cut to 2024-03-05, while
// midnight at +05:30 is 18:30 of the day before and is written whole. The length test keeps a year
// of more than four digits from being cut in the wrong place.
void field(std::string& out, const Time& t) {
  std::string text = timetext::FormatRFC3339(t.UTC());
  // A midnight is a day; any other instant stays whole.
  if (text.size() == 20 && text.ends_with("T00:00:00Z")) text.resize(10);
  out += text;
}

// The fold runs left to right, puts a comma before each field but the first, and picks the field
// overload by argument type.
template <class... Fields>
void line(std::string& out, const Fields&... fields) {
  bool first = true;
  ((out += first ? "" : ",", first = false, field(out, fields)), ...);
  out += "\r\n";
}

// Starts each export so that spreadsheet programs read the text as UTF-8.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

Summing::Summing(const service::PostingSnapshot& snapshot)
    : snapshot_(snapshot), commodities_(snapshot.commodities.size()) {}

void Summing::Add(uint32_t posting, double market) {
  const Posting& p = snapshot_.postings[posting];
  sums_.Amount += p.Amount;
  sums_.MarketAmount += market;
  // Sums are kept by commodity index, which spares a lookup by name for each posting; Done puts
  // the names in.
  auto& c = commodities_[snapshot_.commodityOf[posting]];
  ++c.Count;
  c.Quantity += p.Quantity;
  c.Amount += p.Amount;
  c.MarketAmount += market;
}

// Commodities with no posting added are left out. The running sums are copied, not used up.
Sums Summing::Done() const {
  Sums out = sums_;
  for (size_t c = 0; c < commodities_.size(); ++c)
    if (commodities_[c].Count > 0) out.Commodities[snapshot_.commodities[c]] = commodities_[c];
  return out;
}

query::Expression WithRange(query::Expression expression, const std::optional<Time>& from,
                            const std::optional<Time>& to) {
  if (!from && !to) return expression;
  query::Term range;
  range.field = query::Field::Date;
  range.from = from;
  // The last day counts in full, so the bound moves one day on: a range to 2024-03-31 gets until
  // 2024-04-01.
  if (to) range.until = to->AddDate(0, 0, 1);
  expression.terms.push_back(std::move(range));
  return expression;
}

// A commodity keeps an empty unit when it is the currency itself, has no prices or has a price of
// 0. Find is asked first because the price lookup fails for a commodity without prices.
Valuation::Valuation(const service::PostingSnapshot& snapshot, const Time& at)
    : snapshot_(snapshot), unit_(snapshot.commodities.size()) {
  const service::PriceCache& cache = *snapshot.prices;
  for (size_t c = 0; c < unit_.size(); ++c) {
    const std::string& name = snapshot.commodities[c];
    if (name == cache.currency || !cache.Find(name)) continue;
    Price price = service::GetUnitPrice(cache, name, at);
    if (price.Value != 0) unit_[c] = price.Value;
  }
}

// Ten units bought for 1000 are worth 1200 at a unit price of 120. Without a unit price the
// posting counts at its own amount, 1000, and not at 0.
double Valuation::Of(uint32_t posting) const {
  const auto& unit = unit_[snapshot_.commodityOf[posting]];
  const Posting& p = snapshot_.postings[posting];
  return unit ? *unit * p.Quantity : p.Amount;
}

PostingsPage QueryPostings(const snapshot::Snapshot& snapshot, const query::Expression& expression,
                           const Slice& window, const Time& now) {
  PostingsPage page;
  page.Snapshot = snapshot.postings;
  const auto& s = *page.Snapshot;
  auto order = descending(s, expression);
  Valuation value(s, now);
  page.Count = order.size();
  Summing sums(s);
  for (uint32_t i : order) sums.Add(i, value.Of(i));
  page.Totals = sums.Done();
  page.Window = clamp(window, page.Count);
  for (size_t k = page.Window.Offset; k < page.Window.Offset + page.Window.Limit; ++k) {
    page.Rows.push_back(order[k]);
    page.MarketAmounts.push_back(value.Of(order[k]));
  }
  // The page reports the limit that was asked for, not the number of rows: offset 20 and limit 10
  // over 25 matches give 5 rows and a limit of 10. The loop above needs the clamped limit, so this
  // has to come after it.
  page.Window.Limit = window.Limit;
  return page;
}

TransactionsPage QueryTransactions(const snapshot::Snapshot& snapshot,
                                   const query::Expression& expression, const Slice& window,
                                   const Time& now) {
  TransactionsPage page;
  page.Snapshot = snapshot.postings;
  const auto& s = *page.Snapshot;
  const auto& orders = service::OrdersOf(s);
  Matches m = matches(s, expression);
  page.Count = m.places.size();
  page.PostingsCount = m.postings;
  Valuation value(s, now);
  Summing sums(s);
  // Only the matching postings are summed, even though the page shows their transactions whole.
  for (uint32_t i = 0; i < m.posting.size(); ++i)
    if (m.posting[i]) sums.Add(i, value.Of(i));
  page.Totals = sums.Done();
  Slice shown = clamp(window, page.Count);
  for (size_t k = shown.Offset; k < shown.Offset + shown.Limit; ++k) {
    TransactionsPage::Row row{m.places[k], {}};
    // Matches are stored relative to the transaction's first posting: with a start of 40, matches
    // at 41 and 43 become 1 and 3. They index the postings array that WriteJSON writes for the
    // row.
    for (uint32_t at = orders.starts[row.Place]; at < orders.starts[row.Place + 1]; ++at)
      if (m.posting[orders.postings[at]]) row.Matched.push_back(at - orders.starts[row.Place]);
    page.Rows.push_back(std::move(row));
  }
  page.Window = {shown.Offset, window.Limit};
  return page;
}

PricesPage QueryPrices(const snapshot::Snapshot& snapshot, const query::Expression& expression,
                       const Slice& window) {
  PricesPage page;
  // Only the window's prices are copied; the others are counted.
  size_t end = window.Offset + window.Limit;
  // Count is read before it is raised, so it is the position of the current price: offset 2 and
  // limit 3 copy positions 2, 3 and 4. The walk goes on past the window to complete the count.
  eachPrice(snapshot, expression, [&](const Price& price, const std::string& commodity) {
    if (page.Count >= window.Offset && page.Count < end)
      page.Rows.push_back(listed(price, commodity));
    ++page.Count;
  });
  // The offset can be cut only now, when the walk has settled the count.
  page.Window = {std::min(window.Offset, page.Count), window.Limit};
  return page;
}

bool WriteJSON(json::Writer& w, const Sums& totals) {
  if (!(w.StartObject() && json::Key(w, "amount") && w.Double(totals.Amount) &&
        json::Key(w, "market_amount") && w.Double(totals.MarketAmount) &&
        json::Key(w, "commodities") && w.StartObject()))
    return false;
  for (const auto& [name, c] : totals.Commodities)
    if (!(json::Key(w, name) && w.StartObject() && json::Key(w, "count") && w.Uint64(c.Count) &&
          json::Key(w, "quantity") && w.Double(c.Quantity) && json::Key(w, "amount") &&
          w.Double(c.Amount) && json::Key(w, "market_amount") && w.Double(c.MarketAmount) &&
          w.EndObject()))
      return false;
  // The first call closes the commodities object, the second the totals around it.
  return w.EndObject() && w.EndObject();
}

bool WriteJSON(json::Writer& w, const PostingsPage& page) {
  if (!(w.StartObject() && writeWindow(w, page.Count, page.Window) && json::Key(w, "totals") &&
        WriteJSON(w, page.Totals) && json::Key(w, "postings") && w.StartArray()))
    return false;
  // Rows and MarketAmounts run in parallel, so both have to be filled in the same order.
  for (size_t k = 0; k < page.Rows.size(); ++k)
    if (!writePosting(w, page.Snapshot->postings[page.Rows[k]], page.MarketAmounts[k]))
      return false;
  return w.EndArray() && w.EndObject();
}

bool WriteJSON(json::Writer& w, const TransactionsPage& page) {
  const auto& s = *page.Snapshot;
  const auto& orders = service::OrdersOf(s);
  if (!(w.StartObject() && writeWindow(w, page.Count, page.Window) &&
        json::Key(w, "postings_count") && w.Uint64(page.PostingsCount) && json::Key(w, "totals") &&
        WriteJSON(w, page.Totals) && json::Key(w, "transactions") && w.StartArray()))
    return false;
  for (const auto& row : page.Rows) {
    // The first posting stands for the transaction's ID, date and payee. It exists because a place
    // is listed only when one of its postings matched.
    const Posting& head = s.postings[orders.postings[orders.starts[row.Place]]];
    if (!(w.StartObject() && json::Key(w, "id") && json::String(w, head.TransactionID) &&
          json::Key(w, "date") && json::Time(w, head.Date) && json::Key(w, "payee") &&
          json::String(w, head.Payee) && json::Key(w, "postings") && w.StartArray()))
      return false;
    // Postings that did not match are written too, so the positions in matched stay right. Their
    // market amount is 0 here; only the totals carry market values.
    for (uint32_t at = orders.starts[row.Place]; at < orders.starts[row.Place + 1]; ++at)
      if (!writePosting(w, s.postings[orders.postings[at]], 0)) return false;
    if (!(w.EndArray() && json::Key(w, "matched") && w.StartArray())) return false;
    for (uint32_t m : row.Matched)
      if (!w.Uint(m)) return false;
    if (!(w.EndArray() && w.EndObject())) return false;
  }
  return w.EndArray() && w.EndObject();
}

bool WriteJSON(json::Writer& w, const PricesPage& page) {
  if (!(w.StartObject() && writeWindow(w, page.Count, page.Window) && json::Key(w, "prices") &&
        w.StartArray()))
    return false;
  for (const auto& p : page.Rows)
    if (!writePrice(w, p)) return false;
  return w.EndArray() && w.EndObject();
}

PostingsSet AllPostings(const snapshot::Snapshot& snapshot, const query::Expression& expression,
                        const Time& now) {
  PostingsSet set;
  set.Snapshot = snapshot.postings;
  set.Rows = descending(*set.Snapshot, expression);
  Valuation value(*set.Snapshot, now);
  set.MarketAmounts.reserve(set.Rows.size());
  for (uint32_t i : set.Rows) set.MarketAmounts.push_back(value.Of(i));
  return set;
}

TransactionsSet AllTransactions(const snapshot::Snapshot& snapshot,
                                const query::Expression& expression) {
  TransactionsSet set;
  set.Snapshot = snapshot.postings;
  // Just the places are kept, so the export holds whole transactions and does not tell which
  // postings matched.
  set.Places = matches(*set.Snapshot, expression).places;
  return set;
}

std::vector<Price> AllPrices(const snapshot::Snapshot& snapshot,
                             const query::Expression& expression) {
  return prices(snapshot, expression);
}

// Text is offered to take after each row, and a false result ends the export at once. The last
// call passes on whatever out still holds, which for an empty set is the mark and the heading.
bool WriteCSV(const PostingsSet& set, const json::Take& take) {
  std::string out(kByteOrderMark);
  line(out, "Date", "Payee", "Account", "Quantity", "Commodity", "Amount", "Market Value");
  for (size_t k = 0; k < set.Rows.size(); ++k) {
    const Posting& p = set.Snapshot->postings[set.Rows[k]];
    line(out, p.Date, p.Payee, p.Account, p.Quantity, p.Commodity, p.Amount, set.MarketAmounts[k]);
    if (!json::HandOver(out, take)) return false;
  }
  return take(out);
}

bool WriteCSV(const TransactionsSet& set, const json::Take& take) {
  const auto& s = *set.Snapshot;
  const auto& orders = service::OrdersOf(s);
  std::string out(kByteOrderMark);
  line(out, "Date", "Payee", "Account", "Quantity", "Commodity", "Amount");
  for (uint32_t place : set.Places) {
    const Posting& head = s.postings[orders.postings[orders.starts[place]]];
    // Each line repeats the date and payee of the transaction's first posting, so the lines can be
    // grouped again. The text is offered to take only after the transaction's last line.
    for (uint32_t at = orders.starts[place]; at < orders.starts[place + 1]; ++at) {
      const Posting& p = s.postings[orders.postings[at]];
      line(out, head.Date, head.Payee, p.Account, p.Quantity, p.Commodity, p.Amount);
    }
    if (!json::HandOver(out, take)) return false;
  }
  return take(out);
}

bool WriteCSV(const std::vector<Price>& prices, const json::Take& take) {
  std::string out(kByteOrderMark);
  line(out, "Commodity", "Date", "Type", "Code", "Price");
  for (const Price& p : prices) {
    line(out, p.CommodityName, p.Date, p.CommodityType, p.CommodityID, p.Value);
    if (!json::HandOver(out, take)) return false;
  }
  return take(out);
}

}  // namespace movra::reports
