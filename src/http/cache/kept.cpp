/*
 * Saves finished answers to one binary file and loads them back. WriteKept and ReadKept mirror
 * each other field by field: the magic line, a size and checksum, the stamp, the number of
 * answers, then the answers themselves, with numbers as eight bytes and texts preceded by their
 * length. A field added, removed or moved in one must change in the other, together with the
 * number in kMagic. DataStamp makes the text that ties a file to its data, and ReadKept hands out
 * either all the answers or none.
 */
#include "http/cache/kept.h"

#include <fmt/format.h>
#include <unistd.h>
#include <zlib.h>

#include <exception>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <system_error>

#include "log/log.h"
#include "model/generation/generation.h"
#include "model/posting/posting.h"
#include "store/store.h"

namespace movra::http::cache {

namespace fs = std::filesystem;

namespace {

// The first line of the file; a new layout of it takes a new line.
constexpr std::string_view kMagic = "movra kept answers 2\n";

// 64-bit FNV-1a: each byte is XORed in before the multiplication, which wraps at 2^64. The loop
// takes unsigned bytes, since a negative char would be sign-extended and disturb the upper bits of
// h.
uint64_t fnv1a(std::string_view text) {
  uint64_t h = 14695981039346656037ull;
  for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
  return h;
}

// Carries crc on over data. The length crc32 takes is a uInt, so long data goes in pieces of at
// most 1 GiB: 2.5 GiB takes three calls.
uLong checksum(uLong crc, std::string_view data) {
  while (!data.empty()) {
    auto n = uInt(std::min<size_t>(data.size(), uInt(1) << 30));
    crc = crc32(crc, reinterpret_cast<const Bytef*>(data.data()), n);
    data.remove_prefix(n);
  }
  return crc;
}

// The running program's file: a build of another version, or of other code,
// is another file.
std::string programStamp() {
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return "unknown";
  auto size = fs::file_size(self, ec);
  if (ec) return "unknown";
  auto time = fs::last_write_time(self, ec);
  if (ec) return "unknown";
  return fmt::format("{} {} {}", self.string(), size, time.time_since_epoch().count());
}

// Appends the value's bytes in the machine's own order; Reader::number copies them back unchanged,
// so writer and reader must share that order.
void put(std::string& out, uint64_t value) {
  out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// Reads the values put wrote, straight from the file into the strings they
// fill (the file is never held whole beside its answers), counting and
// checksumming what it reads; every read fails once one failed or would go
// past the size the file declares.
struct Reader {
  std::istream& in;
  uint64_t left = 0;  // of the declared size
  uLong crc = crc32(0, nullptr, 0);
  bool ok = true;

  bool fill(char* into, uint64_t size) {
    if (!ok || size > left || !in.read(into, std::streamsize(size))) return ok = false;
    left -= size;
    crc = checksum(crc, std::string_view(into, size));
    return true;
  }
  uint64_t number() {
    uint64_t value = 0;
    fill(reinterpret_cast<char*>(&value), sizeof value);
    return ok ? value : 0;
  }
  std::string text() {
    uint64_t size = number();
    std::string value;
    // The length is compared with what is left before the string is resized, so a damaged length
    // cannot ask for more memory than the declared size.
    if (!ok || size > left) {
      ok = false;
      return value;
    }
    value.resize(size);
    if (!fill(value.data(), size)) value.clear();
    return value;
  }
};

// Times before the epoch survive the trip through uint64_t: a count of -1 is stored as 2^64 - 1
// and cast back to -1.
Time instant(uint64_t micros) {
  return Time(Time::Instant(std::chrono::microseconds(int64_t(micros))));
}
uint64_t micros(const Time& t) { return uint64_t(t.instant().time_since_epoch().count()); }

}  // namespace

std::string KeptPath(const store::Store& store) {
  const std::string& db = store.config().DBPath();
  return db.empty() ? std::string() : db + ".answers";
}

// Joins one line for each thing the answers depend on. ReadKept compares the text as a whole, so a
// change in a single line is enough to discard the file.
std::string DataStamp(store::Store& store) {
  auto sources = model::posting::JournalSources(store.db());
  return fmt::format("program {}\nconfiguration {:x}\njournal {}\ndatabase {}\nchanges {}\n",
                     programStamp(), fnv1a(store.config().Text()),
                     sources ? *sources : std::string("none"), store.config().DBPath(),
                     model::generation::Current(store.db()));
}

bool WriteKept(const std::string& path, const std::string& stamp,
               const std::vector<KeptAnswer>& answers) {
  // The process id keeps two running programs from writing into the same temporary file, and the
  // shared directory lets the rename replace the old file in one step.
  std::string temporary = fmt::format("{}.{}.tmp", path, getpid());
  bool written = false;
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    // The size and checksum of what follows are written last, in their
    // place after the first line: the answers go out as they are, never
    // copied into one text.
    std::string head(kMagic);
    put(head, uint64_t(0));
    put(head, uint64_t(0));
    out.write(head.data(), std::streamsize(head.size()));
    uint64_t size = 0;
    uLong crc = crc32(0, nullptr, 0);
    std::string field;
    // Whatever follows the head must go out through here, so that size and crc cover the same
    // bytes Reader counts and sums.
    auto emit = [&](std::string_view bytes) {
      out.write(bytes.data(), std::streamsize(bytes.size()));
      crc = checksum(crc, bytes);
      size += bytes.size();
    };
    auto number = [&](uint64_t value) {
      field.clear();
      put(field, value);
      emit(field);
    };
    auto text = [&](std::string_view value) {
      number(value.size());
      emit(value);
    };
    text(stamp);
    number(answers.size());
    for (const auto& kept : answers) {
      const Answer& a = *kept.answer;
      text(kept.key);
      // The flag tells an absent stamp from an empty one. The text is written in both cases, so
      // that every answer has the same sequence of fields.
      number(kept.stamp.has_value());
      text(kept.stamp.value_or(""));
      number(uint64_t(a.status));
      text(a.contentType);
      text(a.plain);
      text(a.brotli);
      number(a.size);
      number(micros(a.window.From));
      number(micros(a.window.Until));
      text(a.etag);
    }
    // Cuts off the two zeros and appends the real values. The head is again 21 + 8 + 8 = 37 bytes
    // long, so rewriting it from offset 0 ends just where the stamp begins.
    head.resize(kMagic.size());
    put(head, size);
    put(head, uint64_t(uint32_t(crc)));
    out.seekp(0);
    out.write(head.data(), std::streamsize(head.size()));
    // Closing flushes what is still buffered; the state is tested after it, so that a disk that
    // fills up at the last moment counts as a failure.
    out.close();
    written = bool(out);
  }
  std::error_code ec;
  if (written) fs::rename(temporary, path, ec);
  if (!written || ec) fs::remove(temporary, ec);
  return written && !ec;
}

std::vector<KeptAnswer> ReadKept(const std::string& path, const std::string& stamp) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  auto damaged = [&]() -> std::vector<KeptAnswer> {
    log::Warn("The kept answers in " + path + " are damaged: they are built again");
    return {};
  };
  std::string magic(kMagic.size(), '\0');
  uint64_t head[2] = {0, 0};  // the size and checksum of what follows
  if (!in.read(magic.data(), std::streamsize(magic.size()))) return damaged();
  if (magic != kMagic) {
    // Leaves out the last two characters, the layout number and the newline: a file that starts
    // with "movra kept answers 1" has another layout and is not reported as damaged.
    if (magic.starts_with(kMagic.substr(0, kMagic.size() - 2))) {
      log::Info("The kept answers are of another version of movra: built again");
      return {};
    }
    return damaged();
  }
  if (!in.read(reinterpret_cast<char*>(head), sizeof head)) return damaged();

  Reader r{in, head[0]};
  std::string theirs = r.text();
  if (!r.ok) return damaged();
  // Stale data ends the reading here, before any answer is loaded; the checksum, known only at the
  // end, is not consulted.
  if (theirs != stamp) {
    log::Info("The kept answers are of other data or another program: built again");
    return {};
  }
  uint64_t count = r.number();
  std::vector<KeptAnswer> answers;
  // The count is not yet covered by a verified checksum, so it reserves nothing, and the loop ends
  // at the first failed read.
  for (uint64_t i = 0; i < count && r.ok; ++i) {
    KeptAnswer kept;
    auto answer = std::make_shared<Answer>();
    kept.key = r.text();
    bool stamped = r.number() != 0;
    std::string inputs = r.text();
    if (stamped) kept.stamp = std::move(inputs);
    answer->status = int(r.number());
    answer->contentType = r.text();
    answer->plain = r.text();
    answer->brotli = r.text();
    answer->size = r.number();
    answer->window.From = instant(r.number());
    answer->window.Until = instant(r.number());
    answer->etag = r.text();
    kept.answer = std::move(answer);
    answers.push_back(std::move(kept));
  }
  // The fields must use up the declared size exactly, nothing may follow them in the file, and the
  // checksum must agree; only then do the answers leave this function.
  if (!r.ok || r.left != 0 || in.peek() != std::char_traits<char>::eof() ||
      uint32_t(r.crc) != uint32_t(head[1]))
    return damaged();
  return answers;
}

}  // namespace movra::http::cache
