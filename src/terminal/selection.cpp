/*
 * Lets the user pick one string from a list on a terminal, by moving a cursor or typing a search.
 * Select puts the input into raw mode and then loops: it renders the list state into lines, draws
 * them over the previous frame, reads one key and applies it to the list. Each change of the
 * search filters the caller's items afresh into a vector of indices, on which cursor and scrolling
 * work. Raw mode and the hidden cursor are undone by destructors, so their order of construction
 * matters.
 */
#include "terminal/selection.h"

#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <utf8proc.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <optional>

#include "log/log.h"
#include "utils/error.h"

namespace movra::terminal {
namespace {

std::string lower(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  utf8proc_ssize_t left = utf8proc_ssize_t(text.size());
  while (left > 0) {
    utf8proc_int32_t cp;
    utf8proc_ssize_t n = utf8proc_iterate(p, left, &cp);
    if (n <= 0) {  // not UTF-8: keep the byte as it is
      out += char(*p);
      ++p;
      --left;
      continue;
    }
    utf8proc_uint8_t buffer[4];
    utf8proc_ssize_t m = utf8proc_encode_char(utf8proc_tolower(cp), buffer);
    out.append(reinterpret_cast<const char*>(buffer), size_t(m));
    p += n;
    left -= n;
  }
  return out;
}

std::string_view trim(std::string_view s) {
  const char* space = " \t\n\v\f\r";
  size_t begin = s.find_first_not_of(space);
  if (begin == std::string_view::npos) return {};
  size_t end = s.find_last_not_of(space);
  return s.substr(begin, end - begin + 1);
}

// Code points of a UTF-8 text, for cutting lines to the terminal width.
std::string cutToWidth(const std::string& text, size_t width) {
  size_t count = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // Continuation bytes belong to a character already counted, so a cut falls only where a
    // character starts: "añb" at width 2 keeps three bytes, "añ".
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (count == width) return text.substr(0, i);
    ++count;
  }
  return text;
}

// Pops continuation bytes until a lead byte has gone too: "é" (C3 A9) loses both, so one Backspace
// removes one character.
void dropLastCodePoint(std::string& text) {
  while (!text.empty()) {
    unsigned char c = static_cast<unsigned char>(text.back());
    text.pop_back();
    if ((c & 0xC0) != 0x80) break;
  }
}

// Raw mode for the life of the list. A terminating signal restores the
// terminal too, since the process would otherwise leave it without echo.
struct RawMode {
  static constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
  // Static because a signal handler receives only the signal number. Two RawMode objects would
  // share this state, so use one at a time.
  static inline int fd = -1;
  static inline termios saved{};
  static inline struct sigaction previous[std::size(kSignals)]{};

  // The default action is back before the signal is raised again, so the process still ends by
  // that signal. It stays blocked until this handler returns.
  static void onSignal(int signal) {
    ::tcsetattr(fd, TCSANOW, &saved);
    ::signal(signal, SIG_DFL);
    ::raise(signal);
  }

  bool active = false;

  explicit RawMode(int inFd) {
    if (!::isatty(inFd) || ::tcgetattr(inFd, &saved) != 0) return;
    fd = inFd;
    termios raw = saved;
    raw.c_iflag &= ~tcflag_t(BRKINT | ICRNL | INPCK | ISTRIP | IXON);
    // ICANON off delivers bytes without waiting for a whole line, ECHO off keeps them out of the
    // drawn list, and ISIG off makes Ctrl-C arrive as byte 0x03, not as SIGINT.
    raw.c_lflag &= ~tcflag_t(ECHO | ICANON | IEXTEN | ISIG);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // The handlers go in after fd and saved are set, which onSignal uses, and before the terminal
    // turns raw.
    for (size_t i = 0; i < std::size(kSignals); ++i)
      ::sigaction(kSignals[i], &action, &previous[i]);
    active = ::tcsetattr(inFd, TCSANOW, &raw) == 0;
    if (!active) restoreSignals();
  }
  // Attributes first, handlers second: a signal that comes while the terminal is still raw must
  // reach onSignal.
  ~RawMode() {
    if (!active) return;
    ::tcsetattr(fd, TCSANOW, &saved);
    restoreSignals();
  }
  RawMode(const RawMode&) = delete;
  RawMode& operator=(const RawMode&) = delete;

  static void restoreSignals() {
    for (size_t i = 0; i < std::size(kSignals); ++i)
      ::sigaction(kSignals[i], &previous[i], nullptr);
  }
};

enum class Key {
  None,
  Char,
  Up,
  Down,
  PageUp,
  PageDown,
  Enter,
  Backspace,
  Clear,
  Toggle,
  Interrupt,
  EndOfInput
};

class Terminal {
 public:
  Terminal(int inFd, int outFd) : in_(inFd), out_(outFd) {}

  // One key; a failed read is reported through error().
  Key read(char& ch) {
    int c = readByte();
    if (c < 0) return Key::EndOfInput;
    ch = char(c);
    switch (c) {
      case 0x03:
        return Key::Interrupt;
      case 0x04:
        return Key::EndOfInput;
      case '\r':
      case '\n':
        return Key::Enter;
      case 0x7f:
      case 0x08:
        return Key::Backspace;
      case 0x15:
        return Key::Clear;
      case 0x10:
        return Key::Up;
      case 0x0e:
        return Key::Down;
      case 0x02:
        return Key::PageUp;
      case 0x06:
        return Key::PageDown;
      case '/':
        return Key::Toggle;
      case 0x1b:
        return escape(ch);
    }
    // readByte gives 0 to 255, so the bytes of a multi-byte character, 0x80 and above, count as
    // Char and come one per call.
    return c >= 0x20 ? Key::Char : Key::None;
  }

  void write(const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
      ssize_t n = ::write(out_, text.data() + done, text.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      done += size_t(n);
    }
  }

  size_t width() const {
    winsize ws{};
    // One column less than the terminal has keeps a full line from wrapping; Screen counts each
    // line as one row.
    if (::ioctl(out_, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 1) return ws.ws_col - 1;
    return 79;
  }

  const std::optional<std::string>& error() const { return error_; }

 private:
  // Reading into an unsigned char keeps 0xFF apart from the -1 that marks the end. Only a failed
  // read sets error_, which is how Select tells it from the end of input.
  int readByte() {
    unsigned char c;
    for (;;) {
      ssize_t n = ::read(in_, &c, 1);
      if (n == 1) return c;
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) error_ = std::string("read: ") + std::strerror(errno);
      return -1;
    }
  }

  // ESC [ A and friends; an unknown sequence is skipped, a lone ESC ignored.
  Key escape(char& ch) {
    int c = readByte();
    if (c < 0) return Key::EndOfInput;
    if (c != '[' && c != 'O') {
      ch = char(c);
      return c >= 0x20 ? Key::Char : Key::None;
    }
    std::string params;
    // Parameter bytes gather until a final byte from 0x40 to 0x7e. Page Up sends ESC [ 5 ~, which
    // leaves "5" in params and '~' in c.
    for (;;) {
      c = readByte();
      if (c < 0) return Key::EndOfInput;
      if (c >= 0x40 && c <= 0x7e) break;
      params += char(c);
    }
    switch (c) {
      case 'A':
        return Key::Up;
      case 'B':
        return Key::Down;
      case 'C':
        return Key::PageDown;
      case 'D':
        return Key::PageUp;
      case '~':
        if (params == "5") return Key::PageUp;
        if (params == "6") return Key::PageDown;
        if (params == "3") return Key::Backspace;
        break;
    }
    return Key::None;
  }

  int in_;
  int out_;
  std::optional<std::string> error_;
};

// The state of the list, without terminal access. Unless nothing matches, cursor_ is a valid index
// into visible_ and lies within the rows_ rows from top_; filter and move keep this, given that
// rows_ is at least 1.
class List {
 public:
  List(const std::vector<std::string>& items, size_t rows) : items_(items), rows_(rows) {
    filter();
  }

  // Takes one byte, so a multi-byte character enters search_ in steps, with the list filtered
  // after each.
  void type(char c) {
    if (!searching_) return;
    search_ += c;
    filter();
  }
  void backspace() {
    if (!searching_) return;
    dropLastCodePoint(search_);
    filter();
  }
  void clear() {
    search_.clear();
    filter();
  }
  void toggle() {
    searching_ = !searching_;
    clear();
  }
  // Signed arithmetic lets a step above the first item clamp to 0 instead of wrapping. The window
  // follows just far enough: with 10 rows and top_ 0, moving from 9 to 10 sets top_ to 10 - 10 + 1
  // = 1.
  void move(long by) {
    if (visible_.empty()) return;
    long last = long(visible_.size()) - 1;
    cursor_ = size_t(std::clamp(long(cursor_) + by, 0L, last));
    if (cursor_ < top_) top_ = cursor_;
    if (cursor_ >= top_ + rows_) top_ = cursor_ - rows_ + 1;
  }
  void page(long direction) { move(direction * long(rows_)); }

  const std::string* chosen() const {
    return visible_.empty() ? nullptr : &items_[visible_[cursor_]];
  }

  std::vector<std::string> render(const std::string& label, size_t width) const {
    std::vector<std::string> lines;
    // "Search: " takes 8 columns and the reversed blank shown as a cursor 1, so width 79 leaves 70
    // for text.
    if (searching_)
      lines.push_back("Search: " + cutToWidth(search_, width > 10 ? width - 9 : 1) +
                      "\x1b[7m \x1b[0m");
    else
      lines.push_back(
          "\x1b[2mUse the arrow keys to navigate: \xe2\x86\x93 \xe2\x86\x91 "
          "\xe2\x86\x92 \xe2\x86\x90  and / toggles search\x1b[0m");
    lines.push_back("\x1b[34m?\x1b[0m " + cutToWidth(label, width > 4 ? width - 4 : 1) + ": ");
    if (visible_.empty()) lines.push_back("No results");
    size_t end = std::min(visible_.size(), top_ + rows_);
    for (size_t i = top_; i < end; ++i) {
      std::string page = " ";
      // An arrow marks an edge with more items beyond it. On a single row that is both edges, the
      // down arrow wins.
      if (i == top_ && top_ > 0) page = "\xe2\x86\x91";
      if (i + 1 == end && end < visible_.size()) page = "\xe2\x86\x93";
      std::string text = cutToWidth(items_[visible_[i]], width > 4 ? width - 4 : 1);
      if (i == cursor_)
        lines.push_back(page + " \x1b[1m\xe2\x96\xb8\x1b[0m \x1b[4m" + text + "\x1b[0m");
      else
        lines.push_back(page + "   " + text);
    }
    return lines;
  }

 private:
  // A new search puts the cursor back on the first match.
  void filter() {
    visible_.clear();
    for (size_t i = 0; i < items_.size(); ++i)
      if (Matches(search_, items_[i])) visible_.push_back(i);
    cursor_ = 0;
    top_ = 0;
  }

  // Held by reference while visible_ holds positions in it: the vector must outlive the List and
  // stay unchanged.
  const std::vector<std::string>& items_;
  size_t rows_;
  bool searching_ = true;
  std::string search_;
  std::vector<size_t> visible_;
  size_t cursor_ = 0;
  size_t top_ = 0;
};

class Screen {
 public:
  explicit Screen(Terminal& terminal) : terminal_(terminal) { terminal_.write("\x1b[?25l"); }
  ~Screen() { terminal_.write("\x1b[?25h"); }
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  void draw(const std::vector<std::string>& lines) {
    std::string text = wipe();
    for (size_t i = 0; i < lines.size(); ++i) text += (i ? "\r\n" : "") + lines[i];
    drawn_ = lines.size();
    terminal_.write(text);
  }
  // Replaces the list with one closing line.
  void close(const std::string& line) {
    terminal_.write(wipe() + line + "\r\n");
    drawn_ = 0;
  }

 private:
  // draw leaves the cursor on the last row, so the way back to the first is one step less than the
  // rows: 12 lines need 11 up.
  std::string wipe() const {
    std::string text = "\r";
    if (drawn_ > 1) text += "\x1b[" + std::to_string(drawn_ - 1) + "A";
    return text + "\x1b[J";
  }

  Terminal& terminal_;
  size_t drawn_ = 0;
};

}  // namespace

// Words may come in any order and spaces in the item don't matter: "fund mid" finds "Mid Cap
// Fund", searched as "midcapfund". An empty input matches everything.
bool Matches(std::string_view input, std::string_view item) {
  std::string name = lower(item);
  name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
  std::string text = lower(input);
  size_t start = 0;
  for (;;) {
    size_t space = text.find(' ', start);
    std::string_view word = trim(std::string_view(text).substr(
        start, space == std::string::npos ? std::string::npos : space - start));
    if (!word.empty() && name.find(word) == std::string::npos) return false;
    if (space == std::string::npos) return true;
    start = space + 1;
  }
}

Result<std::string> Select(int inFd, int outFd, const std::string& label,
                           const std::vector<std::string>& items, size_t rows) {
  using R = Result<std::string>;
  if (items.empty())
    return R::Fail("No items to choose from for " + label, ErrorCode::InvalidInput);

  // Destruction runs in reverse: Screen shows the cursor again while terminal still exists, and
  // RawMode restores the attributes last.
  RawMode raw(inFd);
  Terminal terminal(inFd, outFd);
  Screen screen(terminal);
  // With 0 rows the window could not contain the cursor.
  List list(items, std::max<size_t>(rows, 1));
  auto failed = [&](const std::string& error) {
    screen.close("\x1b[31m\xe2\x9c\x97\x1b[0m " + label + ": ");
    return R::Fail(error, ErrorCode::IO);
  };

  for (;;) {
    screen.draw(list.render(label, terminal.width()));
    char ch = 0;
    switch (terminal.read(ch)) {
      case Key::Char:
        list.type(ch);
        break;
      case Key::Backspace:
        list.backspace();
        break;
      case Key::Clear:
        list.clear();
        break;
      case Key::Toggle:
        list.toggle();
        break;
      case Key::Up:
        list.move(-1);
        break;
      case Key::Down:
        list.move(1);
        break;
      case Key::PageUp:
        list.page(-1);
        break;
      case Key::PageDown:
        list.page(1);
        break;
      case Key::Interrupt:
        return failed(kInterrupt);
      case Key::EndOfInput:
        // A read error goes out with its own text; Ctrl-D and the end of input give kEndOfInput.
        return failed(terminal.error().value_or(kEndOfInput));
      case Key::Enter:
        if (const std::string* chosen = list.chosen()) {
          std::string choice = *chosen;
          screen.close("\x1b[32m\xe2\x9c\x94\x1b[0m \x1b[2m" +
                       cutToWidth(choice, terminal.width() > 2 ? terminal.width() - 2 : 1) +
                       "\x1b[0m");
          return R::Ok(std::move(choice));
        }
        break;
      case Key::None:
        break;
    }
  }
}

Result<std::string> Prompt(const std::string& label, const std::vector<std::string>& items) {
  return Select(STDIN_FILENO, STDOUT_FILENO, label, items);
}

}  // namespace movra::terminal
