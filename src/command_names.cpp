#include "command_names.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "json/text.hpp"

namespace varn {
namespace {

namespace fs = std::filesystem;

// Where a word stands: where the shell may run what it says, or as the
// text that `echo`, `printf` or `grep` only print or search for.
enum class Role { Run, Text };

// What the wildcards of a name stand for: the shell's own, which match a
// leading dot only when the shell options say so, or brace groups past a
// cap, which may expand to anything, a leading dot included.
enum class Stars { Shell, Braces };

// Each name once, in the order first met, so that a command naming several
// gate files is always refused for the same one. A name met both as text
// and where it may run counts as the latter, and one met both as the
// shell's pattern and as braces as the braces.
class Names {
public:
    struct Entry {
        const std::string* text;  // the key in `m_index`, which never moves
        bool run;
        Stars stars;
    };

    Names() = default;
    // The entries point into the index: a copy would point into another's.
    Names(const Names&) = delete;
    Names& operator=(const Names&) = delete;
    Names(Names&&) = default;
    Names& operator=(Names&&) = default;

    void add(std::string name, Role role, Stars stars = Stars::Shell) {
        auto [it, inserted] = m_index.try_emplace(std::move(name), m_list.size());
        if (inserted) {
            m_list.push_back({&it->first, role == Role::Run, stars});
            return;
        }
        Entry& entry = m_list[it->second];
        entry.run = entry.run || role == Role::Run;
        if (stars == Stars::Braces) entry.stars = Stars::Braces;
    }
    const std::vector<Entry>& list() const { return m_list; }

private:
    std::unordered_map<std::string, std::size_t> m_index;
    std::vector<Entry> m_list;
};

// Names under a folder the command does not say (one the shell visited
// before, or where braces past a cap may lead), each once by what follows
// that folder: "/data/x.db" for "~1/data/x.db", empty for the folder
// itself. The word that first gave it is what a refusal quotes.
class UnrootedNames {
public:
    struct Entry {
        std::string word;
        std::string rest;
        bool run;
        Stars stars;
    };

    void add(std::string word, std::string rest, Role role, Stars stars) {
        auto [it, inserted] = m_index.try_emplace(rest, m_list.size());
        if (inserted) {
            m_list.push_back({std::move(word), std::move(rest), role == Role::Run, stars});
            return;
        }
        Entry& entry = m_list[it->second];
        entry.run = entry.run || role == Role::Run;
        if (stars == Stars::Braces) entry.stars = Stars::Braces;
    }
    const std::vector<Entry>& list() const { return m_list; }

private:
    std::unordered_map<std::string, std::size_t> m_index;
    std::vector<Entry> m_list;
};

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Characters that end a word outside quotes.
bool ends_word(char c) { return is_blank(c) || std::strchr(";&|<>()`", c) != nullptr; }

// Characters that end a simple command outside quotes: a pipeline, a list,
// a subshell or a substitution starts another.
bool ends_command(char c) { return c == '\n' || std::strchr(";&|()`", c) != nullptr; }

// A word that a shell would read again as a script of its own (the
// argument of `sh -c`, `eval`, an SQL text): it holds what a shell splits
// or unquotes.
bool reads_as_script(std::string_view word) { return word.find_first_of(" \t\n\r\v\f'\"\\;&|<>()`") != std::string_view::npos; }

// Past these, a command is not read to its end and is refused: a shell
// script nested deeper than any real command nests. Brace expansion stops
// at the bounds of a word and of the whole command, beyond anything a real
// command asks for: what a word would expand to past them counts as its
// pattern, so that one short command cannot make the hook hold gigabytes.
constexpr std::size_t k_max_script_depth = 8;
constexpr std::size_t k_max_brace_words = 1024;
constexpr std::size_t k_max_brace_bytes = std::size_t{1} << 20;
constexpr std::size_t k_max_command_brace_words = 16384;
constexpr std::size_t k_max_command_brace_bytes = std::size_t{4} << 20;
// Far past any real system's password file.
constexpr std::size_t k_max_password_file_bytes = std::size_t{16} << 20;

// How a byte of a word was written: bare, quoted so that nothing in it
// expands, or inside double quotes, where only substitutions run.
enum Quoting : char { k_bare = 0, k_literal = 1, k_double = 2 };

// A word as the shell leaves it, with how each of its bytes was quoted:
// only braces that are not quoted expand.
struct ShellWord {
    std::string text;
    std::string quoted;  // one Quoting byte per byte of `text`

    void put(char c, Quoting how) {
        text += c;
        quoted += static_cast<char>(how);
    }
    void put(std::string_view bytes, Quoting how) {
        for (char c : bytes) put(c, how);
    }
    ShellWord substr(std::size_t from, std::size_t count = std::string::npos) const {
        return {text.substr(from, count), quoted.substr(from, count)};
    }
    bool plain(std::size_t i) const { return quoted[i] == k_bare; }
};

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void put_utf8(std::uint32_t cp, ShellWord& word) {
    std::string bytes;
    if (cp < 0x80) {
        bytes += static_cast<char>(cp);
    } else if (cp < 0x800) {
        bytes += static_cast<char>(0xC0 | (cp >> 6));
        bytes += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        bytes += static_cast<char>(0xE0 | (cp >> 12));
        bytes += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        bytes += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x110000) {
        bytes += static_cast<char>(0xF0 | (cp >> 18));
        bytes += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        bytes += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        bytes += static_cast<char>(0x80 | (cp & 0x3F));
    }
    word.put(bytes, k_literal);
}

// One escape of an ANSI-C quoted text ($'...'), `i` at the byte after the
// backslash; gives the index of the escape's last byte. A NUL ends the
// text there, as in the shell (`ended`).
std::size_t ansi_c_escape(std::string_view text, std::size_t i, ShellWord& word, bool& ended) {
    const char c = text[i];
    auto digits = [&](std::size_t from, std::size_t most, int base, std::uint32_t& value) {
        std::size_t n = 0;
        value = 0;
        while (n < most && from + n < text.size()) {
            const int d = base == 8 ? (text[from + n] >= '0' && text[from + n] <= '7' ? text[from + n] - '0' : -1)
                                    : hex_value(text[from + n]);
            if (d < 0) break;
            value = value * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(d);
            ++n;
        }
        return n;
    };
    std::uint32_t value = 0;
    std::size_t used = 0;
    switch (c) {
    case 'a': word.put('\a', k_literal); return i;
    case 'b': word.put('\b', k_literal); return i;
    case 'e':
    case 'E': word.put('\x1b', k_literal); return i;
    case 'f': word.put('\f', k_literal); return i;
    case 'n': word.put('\n', k_literal); return i;
    case 'r': word.put('\r', k_literal); return i;
    case 't': word.put('\t', k_literal); return i;
    case 'v': word.put('\v', k_literal); return i;
    case '\\':
    case '\'':
    case '"':
    case '?': word.put(c, k_literal); return i;
    case 'c':
        if (i + 1 >= text.size()) break;
        value = static_cast<std::uint32_t>(text[i + 1]) & 0x1F;
        if (value == 0) ended = true;
        else word.put(static_cast<char>(value), k_literal);
        return i + 1;
    case 'x':
        used = digits(i + 1, 2, 16, value);
        if (used == 0) break;
        if (value == 0) ended = true;
        else word.put(static_cast<char>(value), k_literal);
        return i + used;
    case 'u':
    case 'U':
        used = digits(i + 1, c == 'u' ? 4 : 8, 16, value);
        if (used == 0) break;
        if (value == 0) ended = true;
        else put_utf8(value, word);
        return i + used;
    default:
        used = digits(i, 3, 8, value);
        if (used == 0) break;
        if ((value & 0xFF) == 0) ended = true;
        else word.put(static_cast<char>(value & 0xFF), k_literal);
        return i + used - 1;
    }
    word.put('\\', k_literal);
    word.put(c, k_literal);
    return i;
}

// The brace groups a shell expands: "{a,b}" and the sequences "{1..9}",
// "{a..e}" with an optional step. The first group of `word` that expands:
// where it starts and ends, and its words (each with its quoting).
struct BraceGroup {
    std::size_t open = 0;
    std::size_t close = 0;
    std::vector<ShellWord> alternatives;
};

std::optional<long long> parse_number(std::string_view text) {
    if (text.empty() || text.size() > 18) return std::nullopt;
    std::size_t i = text[0] == '-' || text[0] == '+' ? 1 : 0;
    if (i == text.size()) return std::nullopt;
    long long value = 0;
    for (std::size_t k = i; k < text.size(); ++k) {
        if (text[k] < '0' || text[k] > '9') return std::nullopt;
        value = value * 10 + (text[k] - '0');
    }
    return text[0] == '-' ? -value : value;
}

// A bound written with a leading zero ("01", "-05") makes every number of
// the sequence as wide as the wider bound, as the shell writes them.
std::size_t sequence_width(std::string_view from, std::string_view to) {
    auto padded = [](std::string_view bound) {
        if (!bound.empty() && (bound[0] == '-' || bound[0] == '+')) bound.remove_prefix(1);
        return bound.size() > 1 && bound[0] == '0';
    };
    return padded(from) || padded(to) ? std::max(from.size(), to.size()) : 0;
}

std::string sequence_number(long long value, std::size_t width) {
    std::string digits = std::to_string(value < 0 ? -value : value);
    const std::size_t sign = value < 0 ? 1 : 0;
    if (digits.size() + sign < width) digits.insert(0, width - digits.size() - sign, '0');
    return (value < 0 ? "-" : "") + digits;
}

// Whether a brace group's words are wanted, or only where it stands.
enum class Listing { Words, Bounds };

// The words of a sequence "x..y[..step]", or none when `body` is not one.
// `too_many` when it has more words than expansion allows.
std::optional<std::vector<ShellWord>> sequence_words(const ShellWord& body, bool& too_many, Listing listing) {
    for (std::size_t i = 0; i < body.text.size(); ++i)
        if (!body.plain(i)) return std::nullopt;
    const std::string& t = body.text;
    const std::size_t dots = t.find("..");
    if (dots == std::string::npos) return std::nullopt;
    const std::size_t dots2 = t.find("..", dots + 2);
    const std::string_view from = std::string_view(t).substr(0, dots);
    const std::string_view to =
        std::string_view(t).substr(dots + 2, dots2 == std::string::npos ? std::string::npos : dots2 - dots - 2);
    long long step = 1;
    if (dots2 != std::string::npos) {
        auto parsed = parse_number(std::string_view(t).substr(dots2 + 2));
        if (!parsed) return std::nullopt;
        step = *parsed == 0 ? 1 : (*parsed < 0 ? -*parsed : *parsed);
    }
    long long first = 0, last = 0;
    bool letters = false;
    if (auto a = parse_number(from), b = parse_number(to); a && b) {
        first = *a;
        last = *b;
    } else if (from.size() == 1 && to.size() == 1 && std::isalpha(static_cast<unsigned char>(from[0])) &&
               std::isalpha(static_cast<unsigned char>(to[0]))) {
        first = from[0];
        last = to[0];
        letters = true;
    } else {
        return std::nullopt;
    }
    const long long span = first <= last ? last - first : first - last;
    if (span / step + 1 > static_cast<long long>(k_max_brace_words)) {
        too_many = true;
        return std::vector<ShellWord>{};
    }
    if (listing == Listing::Bounds) return std::vector<ShellWord>{};
    const std::size_t width = letters ? 0 : sequence_width(from, to);
    std::vector<ShellWord> words;
    for (long long v = first;; v += first <= last ? step : -step) {
        if (first <= last ? v > last : v < last) break;
        ShellWord w;
        w.put(letters ? std::string(1, static_cast<char>(v)) : sequence_number(v, width), k_bare);
        words.push_back(std::move(w));
    }
    return words;
}

// A "{" and the "}" that closes it, with the commas between them that
// belong to it rather than to a group inside.
struct BraceSpan {
    std::size_t open = 0;
    std::size_t close = 0;
    std::vector<std::size_t> commas;
    bool expands = true;  // false for the "{" of "${...}"
};

// Every brace pair of `word` that closes, by the position of its "{", in
// one pass. A "{" that never closes is left as it is: the shell expands
// "{/x{a,b}" to "{/xa" and "{/xb".
std::vector<BraceSpan> closed_braces(const ShellWord& word) {
    const std::string& t = word.text;
    std::vector<BraceSpan> open;
    std::vector<BraceSpan> closed;
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (!word.plain(i)) continue;
        if (t[i] == '{') {
            open.push_back({i, 0, {}, !(i > 0 && t[i - 1] == '$' && word.plain(i - 1))});
        } else if (t[i] == '}' && !open.empty()) {
            open.back().close = i;
            if (open.back().expands) closed.push_back(std::move(open.back()));
            open.pop_back();
        } else if (t[i] == ',' && !open.empty()) {
            open.back().commas.push_back(i);
        }
    }
    std::sort(closed.begin(), closed.end(), [](const BraceSpan& a, const BraceSpan& b) { return a.open < b.open; });
    return closed;
}

// No sequence is longer: two 18-digit bounds, a step and the dots.
constexpr std::size_t k_max_sequence_bytes = 64;

// The group that `span` makes, if it expands: a list "{a,b}" or a
// sequence. `too_many` for a sequence past the bound of a word.
std::optional<BraceGroup> brace_group(const ShellWord& word, const BraceSpan& span, bool& too_many, Listing listing) {
    BraceGroup group{span.open, span.close, {}};
    if (!span.commas.empty()) {
        if (listing == Listing::Bounds) return group;
        std::size_t from = span.open + 1;
        for (std::size_t i = 0; i <= span.commas.size(); ++i) {
            const std::size_t end = i < span.commas.size() ? span.commas[i] : span.close;
            group.alternatives.push_back(word.substr(from, end - from));
            from = end + 1;
        }
        return group;
    }
    if (span.close - span.open - 1 > k_max_sequence_bytes) return std::nullopt;
    auto words = sequence_words(word.substr(span.open + 1, span.close - span.open - 1), too_many, listing);
    if (!words) return std::nullopt;
    group.alternatives = std::move(*words);
    return group;
}

// The first group of `word` that expands, the leftmost "{" first.
std::optional<BraceGroup> first_brace_group(const ShellWord& word, bool& too_many,
                                            Listing listing = Listing::Words) {
    if (word.text.find('{') == std::string::npos) return std::nullopt;
    for (const BraceSpan& span : closed_braces(word))
        if (auto group = brace_group(word, span, too_many, listing)) return group;
    return std::nullopt;
}

// A group that no group around it holds, which a pattern writes as "*",
// and what its words may be that the "*" does not match.
struct OuterGroup {
    std::size_t open = 0;
    std::size_t close = 0;
    bool slash = false;  // a word of it may hold "/", from an alternative or a group inside
    bool dots = false;   // a word of it may be dots alone, or nothing
};

// Whether an alternative of the list group `spans[i]` may be dots alone or
// nothing: its own characters, outside the groups inside it, are all dots.
// A group inside is taken as able to vanish, which errs on the safe side.
bool may_be_dots(const std::string& text, const std::vector<BraceSpan>& spans, std::size_t i) {
    const BraceSpan& group = spans[i];
    std::size_t inner = i + 1;  // the spans are in the order of their "{"
    std::size_t comma = 0;
    bool dots = true;
    for (std::size_t p = group.open + 1; p <= group.close; ++p) {
        if (inner < spans.size() && spans[inner].open == p) {
            p = spans[inner].close;
            while (inner < spans.size() && spans[inner].open < p) ++inner;
            continue;
        }
        if (p == group.close || (comma < group.commas.size() && p == group.commas[comma])) {
            if (dots) return true;
            dots = true;
            ++comma;
            continue;
        }
        dots = dots && text[p] == '.';
    }
    return false;
}

std::vector<OuterGroup> outer_groups(const ShellWord& word, const std::vector<BraceSpan>& spans) {
    std::vector<OuterGroup> groups;
    std::size_t next = 0;
    for (std::size_t i = 0; i < spans.size(); ++i) {
        const BraceSpan& span = spans[i];
        bool too_many = false;
        if (span.open < next || !brace_group(word, span, too_many, Listing::Bounds)) continue;
        next = span.close + 1;
        // A sequence's words are numbers or letters: never a "/" or a dot.
        const bool list = !span.commas.empty();
        const std::string_view body = std::string_view(word.text).substr(span.open, span.close - span.open);
        groups.push_back({span.open, span.close, list && body.find('/') != std::string_view::npos,
                          list && may_be_dots(word.text, spans, i)});
    }
    return groups;
}

// What stands for the words of an expansion too large to list.
struct CappedWord {
    // The word with each outer group written as "*", matched against the
    // gate's files with a "*" matching a leading dot too: every word of the
    // expansion that stays in the folders the word names matches it.
    std::string pattern;
    // Where a word of the expansion may lead beyond the pattern: a folder
    // the word does not say, then this (empty for that folder itself). A
    // group that may hold "/" may climb out with ".." or add folders, one
    // that may be dots alone or nothing may make a folder "." or ".." or
    // drop it ("a/{,}/b" is "a//b"), and one with a "~", or before a
    // ":", may make a tilde prefix or a `file:` URI, whose "%2f" is a "/".
    std::optional<std::string> unrooted;
};

CappedWord capped_word(const ShellWord& word) {
    const std::string& t = word.text;
    if (t.find('{') == std::string::npos) return {t, std::nullopt};
    const std::vector<OuterGroup> groups = outer_groups(word, closed_braces(word));
    if (groups.empty()) return {t, std::nullopt};

    // The word's components, between the slashes outside its outer groups,
    // each as the pattern writes it. A "~" counts where the shell may take
    // it as a tilde prefix that the pattern does not resolve: after "=" or
    // ":", after a group or inside one, or at the word's start when its
    // first component has a group ("~{a,b}" names a user).
    struct Component {
        std::size_t first_group = 0;
        std::size_t end_group = 0;
        bool literal_dots = true;  // its characters outside groups are all dots
        bool tilde = false;
        // What follows its last group that may hold a slash, if it has one:
        // where it starts in `pattern` and in `groups`, whether its
        // characters outside groups are all dots, whether it has a "~".
        std::optional<std::size_t> tail;
        std::size_t tail_group = 0;
        bool tail_dots = true;
        bool tail_tilde = false;
        std::string pattern;
    };
    std::vector<Component> components(1);
    std::size_t next_tilde = t.find('~');
    std::size_t next_slash = t.find('/');
    std::size_t g = 0;
    for (std::size_t p = 0; p < t.size();) {
        if (next_tilde < p) next_tilde = t.find('~', p);
        if (next_slash < p) next_slash = t.find('/', p);
        Component& c = components.back();
        if (g < groups.size() && p == groups[g].open) {
            const OuterGroup& group = groups[g];
            const bool tilde = next_tilde < group.close;
            c.tilde = c.tilde || tilde;
            c.tail_tilde = c.tail_tilde || tilde;
            c.pattern += '*';
            c.end_group = ++g;
            if (group.slash) {
                c.tail = c.pattern.size();
                c.tail_group = g;
                c.tail_dots = true;
                c.tail_tilde = false;
            }
            p = group.close + 1;
            continue;
        }
        if (p == next_slash) {
            components.emplace_back();
            components.back().first_group = components.back().end_group = g;
            ++p;
            continue;
        }
        // The characters up to the next group or slash.
        const std::size_t end = std::min({t.size(), next_slash, g < groups.size() ? groups[g].open : t.size()});
        const std::string_view run = std::string_view(t).substr(p, end - p);
        for (; next_tilde < end; next_tilde = t.find('~', next_tilde + 1)) {
            const std::size_t at = next_tilde;
            if (at > 0 && (t[at - 1] == '=' || t[at - 1] == ':' || (g > 0 && groups[g - 1].close + 1 == at)))
                c.tilde = c.tail_tilde = true;
        }
        const bool dots = run.find_first_not_of('.') == std::string_view::npos;
        c.literal_dots = c.literal_dots && dots;
        c.tail_dots = c.tail_dots && dots;
        c.pattern += run;
        p = end;
    }
    CappedWord capped;
    for (std::size_t i = 0; i < components.size(); ++i) {
        if (i > 0) capped.pattern += '/';
        capped.pattern += components[i].pattern;
    }

    const std::size_t colon = t.find(':');
    if (colon != std::string::npos && (json::ascii_lower(t.substr(0, 5)) == "file:" || groups.front().open < colon)) {
        capped.unrooted = "";
        return capped;
    }
    auto groups_vanish = [&](std::size_t from, std::size_t to) {
        return std::all_of(groups.begin() + static_cast<std::ptrdiff_t>(from),
                           groups.begin() + static_cast<std::ptrdiff_t>(to), [](const OuterGroup& o) { return o.dots; });
    };
    // The last component where a word of the expansion may leave the
    // folders the word names; after it, only names the pattern writes.
    std::optional<std::size_t> leaves;
    if (t[0] == '~' && components[0].end_group > 0) leaves = 0;
    for (std::size_t i = 0; i < components.size(); ++i) {
        const Component& c = components[i];
        const bool dots = c.end_group > c.first_group && c.literal_dots && groups_vanish(c.first_group, c.end_group);
        if (c.tail || dots || c.tilde) leaves = i;
    }
    if (!leaves) return capped;
    // A slash's group leaves a component that ends as its tail does,
    // unless the tail may be dots alone or nothing (then the component may
    // be "..", or a folder).
    const Component& c = components[*leaves];
    std::string rest;
    if (c.tail && !c.tail_tilde && !(c.tail_dots && groups_vanish(c.tail_group, c.end_group)))
        rest = "/*" + c.pattern.substr(*c.tail);
    for (std::size_t i = *leaves + 1; i < components.size(); ++i) rest += "/" + components[i].pattern;
    capped.unrooted = std::move(rest);
    return capped;
}

// What brace expansion may still list for the rest of one command.
struct BraceBudget {
    std::size_t words = k_max_command_brace_words;
    std::size_t bytes = k_max_command_brace_bytes;
};

// The words a shell makes of a word by brace expansion, in its order (the
// word itself when it has no group), and, for an expansion past the
// word's bounds or past what is left of the command's, what stands for
// the words not listed.
struct BraceWords {
    std::vector<std::string> listed;
    std::optional<CappedWord> capped;
};

// Once the command's bound is spent, a later word with a group lists
// nothing: what stands for its words is all it gives.
BraceWords expand_braces(const ShellWord& word, BraceBudget& budget) {
    if (budget.words == 0) return {{}, capped_word(word)};
    const std::size_t most_words = std::min(k_max_brace_words, budget.words);
    const std::size_t most_bytes = std::min(k_max_brace_bytes, budget.bytes);
    BraceWords out;
    std::vector<ShellWord> pending{word};  // the next at the back
    std::size_t bytes = 0;                 // what the expansion has built so far
    std::size_t listed = 0;                // what it lists
    bool expanded = false;
    while (!pending.empty()) {
        ShellWord next = std::move(pending.back());
        pending.pop_back();
        bool too_many = false;
        auto group = first_brace_group(next, too_many);
        if (!group && !too_many) {
            listed += next.text.size();
            out.listed.push_back(std::move(next.text));
            continue;
        }
        expanded = true;
        bytes += next.text.size() * (group ? group->alternatives.size() : 1);
        if (too_many || out.listed.size() + pending.size() + group->alternatives.size() > most_words ||
            bytes > most_bytes) {
            // A command past its own bound lists nothing more.
            if (!too_many && (most_words < k_max_brace_words || most_bytes < k_max_brace_bytes)) budget = {0, 0};
            out.capped = capped_word(word);
            return out;
        }
        const ShellWord before = next.substr(0, group->open);
        const ShellWord after = next.substr(group->close + 1);
        for (auto it = group->alternatives.rbegin(); it != group->alternatives.rend(); ++it) {
            ShellWord made = before;
            made.text += it->text + after.text;
            made.quoted += it->quoted + after.quoted;
            pending.push_back(std::move(made));
        }
    }
    if (expanded) {
        budget.words -= std::min(budget.words, out.listed.size());
        budget.bytes -= std::min(budget.bytes, std::max(bytes, listed));
    }
    return out;
}

// The file a `file:` URI names, as SQLite and the URI readers take it: the
// authority (empty or a host) dropped, the query and fragment cut off, %HH
// decoded.
std::optional<std::string> file_uri_path(std::string_view word) {
    if (word.size() < 5 || json::ascii_lower(word.substr(0, 5)) != "file:") return std::nullopt;
    std::string_view rest = word.substr(5);
    if (rest.starts_with("//")) {
        const std::size_t slash = rest.find('/', 2);
        if (slash == std::string_view::npos) return std::nullopt;
        rest.remove_prefix(slash);
    }
    rest = rest.substr(0, rest.find_first_of("?#"));
    std::string path;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] == '%' && i + 2 < rest.size() && hex_value(rest[i + 1]) >= 0 && hex_value(rest[i + 2]) >= 0) {
            path += static_cast<char>(hex_value(rest[i + 1]) * 16 + hex_value(rest[i + 2]));
            i += 2;
        } else {
            path += rest[i];
        }
    }
    if (path.empty()) return std::nullopt;
    return path;
}

std::string_view base_name(std::string_view word) {
    const std::size_t slash = word.rfind('/');
    return slash == std::string_view::npos ? word : word.substr(slash + 1);
}

// ---------------------------------------------------------------------------
// Tilde prefixes

// A tilde prefix the shell expands: "~" and "~/..." (the home folder),
// "~+" and "~0" (the working folder), "~-" and "~N", "~+N", "~-N" (the
// folders the shell visited before, which the command does not say), or
// "~user" (that user's home). `prefix` is what stands between the tilde
// and the first slash; `rest` is the slash and all after it.
struct TildePrefix {
    enum class Kind { None, Home, Working, Visited, User };
    Kind kind = Kind::None;
    std::string_view prefix;
    std::string_view rest;
};

TildePrefix tilde_prefix(std::string_view word) {
    if (word.empty() || word[0] != '~') return {};
    const std::size_t slash = word.find('/');
    const std::string_view prefix = slash == std::string_view::npos ? word.substr(1) : word.substr(1, slash - 1);
    const std::string_view rest = slash == std::string_view::npos ? std::string_view() : word.substr(slash);
    if (prefix.empty()) return {TildePrefix::Kind::Home, prefix, rest};
    std::string_view digits = prefix;
    const char sign = digits[0] == '+' || digits[0] == '-' ? digits[0] : '\0';
    if (sign != '\0') digits.remove_prefix(1);
    if (digits.find_first_not_of("0123456789") == std::string_view::npos) {
        // "~+", "~0" and "~+0" are the working folder itself; "~-" and the
        // rest of the folder stack could be any folder.
        if ((sign == '+' && digits.empty()) || (sign != '-' && digits == "0"))
            return {TildePrefix::Kind::Working, prefix, rest};
        if (digits.size() <= 9) return {TildePrefix::Kind::Visited, prefix, rest};
    }
    return {TildePrefix::Kind::User, prefix, rest};
}

// The home folders of the users the password file lists. It is read here
// rather than asked of the user database: the static build carries no
// name-service modules. A user it does not list (one a directory service
// knows, say) may still be one the shell finds, so such a `~user` counts
// as any folder.
std::unordered_map<std::string, std::string> listed_homes() {
    std::unordered_map<std::string, std::string> homes;
    // Read with a close-on-exec descriptor, as every file the gate opens.
    std::string text;
    if (const int fd = ::open("/etc/passwd", O_RDONLY | O_CLOEXEC); fd >= 0) {
        char buffer[1 << 14];
        for (ssize_t n; text.size() < k_max_password_file_bytes && (n = ::read(fd, buffer, sizeof buffer)) != 0;) {
            if (n < 0) {
                if (errno == EINTR) continue;
                break;
            }
            text.append(buffer, static_cast<std::size_t>(n));
        }
        ::close(fd);
    }
    std::istringstream file(text);
    for (std::string line; std::getline(file, line);) {
        // name:password:uid:gid:comment:home:shell
        std::size_t from = 0;
        std::vector<std::string_view> fields;
        for (std::size_t colon = line.find(':'); fields.size() < 6; colon = line.find(':', from)) {
            fields.push_back(std::string_view(line).substr(from, colon == std::string::npos ? colon : colon - from));
            if (colon == std::string::npos) break;
            from = colon + 1;
        }
        if (fields.size() == 6 && !fields[0].empty() && fields[5].starts_with('/'))
            homes.emplace(std::string(fields[0]), std::string(fields[5]));
    }
    return homes;
}

// ---------------------------------------------------------------------------
// Programs and calls

bool in(std::string_view word, std::initializer_list<std::string_view> list) {
    return std::find(list.begin(), list.end(), word) != list.end();
}

// Programs and options that remove, move or overwrite what they name.
bool changes_what_it_names(std::string_view word) {
    return in(base_name(word), {"rm", "rmdir", "mv", "cp", "shred", "unlink", "srm", "wipe", "rsync", "truncate", "ln",
                                "sqlite3", "rename"}) ||
           word == "-delete" || word == "--remove-files" || word == "--remove-source-files" ||
           word.starts_with("--delete");
}

// Words that run the program after them, with options of their own.
bool is_wrapper(std::string_view name) {
    return in(name, {"sudo", "doas", "env", "nice", "nohup", "timeout", "command", "builtin", "exec", "time", "stdbuf",
                     "ionice", "setsid", "chrt", "taskset", "unbuffer", "then", "do", "else", "elif", "if", "while",
                     "until", "!", "{"});
}

// Programs whose arguments are text they print or search for.
bool is_text_program(std::string_view name) { return in(name, {"echo", "printf", "grep", "egrep", "fgrep"}); }

// Interpreters of scripts in other languages: their scripts call the
// library's removing and rewriting functions by bare names too.
bool is_interpreter(std::string_view name) {
    return name.starts_with("python") || name.starts_with("perl") ||
           in(name, {"node", "nodejs", "ruby", "php", "deno", "bun"});
}

// Programs that run text they are given, from their input, a file or
// their arguments: what `echo` prints may be their script.
bool is_runner(std::string_view name) {
    return is_interpreter(name) ||
           in(name, {"sh", "bash", "dash", "zsh", "ksh", "ash", "busybox", "eval", "source", ".", "xargs", "parallel"});
}

// The call a run names: what follows its last "." or "::", and whether it
// had one (`os.remove`, `File::Path::rmtree`) or is bare (`rmtree`).
std::pair<std::string_view, bool> call_name(std::string_view run) {
    const std::size_t cut = run.find_last_of(".:");
    if (cut == std::string_view::npos) return {run, false};
    return {run.substr(cut + 1), true};
}

// A library call of a script that removes, moves, truncates or rewrites a
// file: `os.remove`, `shutil.rmtree`, `os.truncate`, `Path(...).write_text`,
// `fs.rmSync`, `fs.writeFileSync`, `File::Path::rmtree`.
bool is_changing_call(std::string_view run) {
    const auto [call, qualified] = call_name(run);
    return qualified &&
           in(call, {"remove",        "removedirs",    "rmtree",     "remove_tree",    "unlink",   "unlinkSync",
                     "rename",        "renames",       "renameSync", "replace",        "move",     "rmSync",
                     "rmdirSync",     "rmdir",         "rm",         "rm_r",           "rm_rf",    "rm_f",
                     "mv",            "delete",        "copytree",   "copyfile",       "copy",     "copy2",
                     "cpSync",        "copyFile",      "copyFileSync", "truncate",     "truncateSync",
                     "ftruncate",     "ftruncateSync", "write_text", "write_bytes",    "writeFile",
                     "writeFileSync", "createWriteStream"});
}

// The same calls by bare names, as Perl and imported Python functions call
// them; counted in a command that runs an interpreter.
bool is_bare_changing_call(std::string_view run) {
    const auto [call, qualified] = call_name(run);
    return !qualified && in(call, {"rmtree", "remove_tree", "move", "copy", "copyfile", "copytree"});
}

// A mode that opens a file for writing: Python's and Node's "w", "a",
// "r+", "x" and their kin, Perl's ">", ">>" and "+<".
bool is_write_mode(std::string_view mode) {
    if (mode.starts_with(">") || mode.starts_with("+<") || mode.starts_with("+>")) return true;
    return !mode.empty() && mode.size() <= 4 && mode.find_first_not_of("rwabxtUs+") == std::string_view::npos &&
           mode.find_first_of("wax+") != std::string_view::npos;
}

// The bytes between runs: those that end a word (a NUL among them), quotes,
// brackets and the signs of assignments and lists. A table, as every byte
// of every word the shell hands on is looked up.
constexpr std::array<bool, 256> k_run_ends = [] {
    std::array<bool, 256> ends{};
    for (char c : std::string_view(" \t\n\r\v\f;&|<>()`'\"${},=\\[]")) ends[static_cast<unsigned char>(c)] = true;
    ends[0] = true;
    return ends;
}();

// Calls `fn` with each run of `text` between shell punctuation, quotes,
// brackets and the signs of assignments and lists.
template <typename Fn>
void for_each_run(std::string_view text, Fn&& fn) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t start = 0, i = 0; start <= text.size(); start = ++i) {
        while (i < text.size() && !k_run_ends[bytes[i]]) ++i;
        if (i > start) fn(text.substr(start, i - start));
    }
}

// Whether a script text opens a file for writing: an `open` call with a
// writing mode among its quoted texts, or with a truncating flag.
bool opens_for_writing(std::string_view text) {
    bool opens = false;
    bool flags = false;
    for_each_run(text, [&](std::string_view run) {
        const std::string_view call = call_name(run).first;
        opens = opens || in(call, {"open", "openSync", "fopen", "sysopen"});
        flags = flags || in(call, {"O_WRONLY", "O_RDWR", "O_TRUNC", "O_CREAT"});
    });
    if (!opens || flags) return opens;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\'' && text[i] != '"') continue;
        const std::size_t end = text.find(text[i], i + 1);
        if (end == std::string_view::npos) break;
        if (is_write_mode(text.substr(i + 1, end - i - 1))) return true;
        i = end;
    }
    return false;
}

// A word of short options ("-xzf"), not a long option or a lone dash.
bool is_short_options(std::string_view word) { return word.size() > 1 && word[0] == '-' && word[1] != '-'; }

// Whether the short options of `word`, read up to the first of `stop`
// (options whose value follows them in the same word), include one of
// `letters`.
bool short_options_have(std::string_view word, std::string_view letters, std::string_view stop = {}) {
    if (!is_short_options(word)) return false;
    for (char c : word.substr(1)) {
        if (stop.find(c) != std::string_view::npos) return false;
        if (letters.find(c) != std::string_view::npos) return true;
    }
    return false;
}

// The first argument that is not an option: the command of `7z`, `rar`.
std::string_view first_operand(std::span<const std::string> args) {
    for (const std::string& arg : args)
        if (!is_short_options(arg) && !arg.starts_with("--")) return arg;
    return {};
}

// `git clean` that only says what it would remove.
bool git_clean_dry_run(std::span<const std::string> args) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--") return false;
        if (arg == "--dry-run") return true;
        if (arg == "-e" || arg == "--exclude") ++i;
        else if (short_options_have(arg, "n", "e")) return true;
    }
    return false;
}

// `git stash` that takes untracked files too, removing them from the tree.
bool git_stash_takes_untracked(std::span<const std::string> args) {
    for (const std::string& arg : args) {
        if (arg == "--") return false;
        if (arg == "--include-untracked" || arg == "--all" || short_options_have(arg, "ua", "m")) return true;
    }
    return false;
}

// Compressors that remove each file they take unless told to keep it, and
// those that keep it unless told to remove it.
bool removes_its_inputs(std::string_view name) {
    return in(name, {"gzip", "gunzip", "pigz", "unpigz", "bzip2", "bunzip2", "pbzip2", "lbzip2", "xz", "unxz", "lzma",
                     "unlzma", "lzip", "plzip", "compress", "uncompress"});
}
bool keeps_its_inputs(std::string_view name) {
    return in(name, {"zstd", "unzstd", "pzstd", "lz4", "unlz4", "lzop", "brotli"});
}

// The file a compressor writes when it decompresses `word`: the name
// without its suffix, which it overwrites when forced.
std::optional<std::string> decompressed_name(std::string_view word, std::string_view own_suffix) {
    for (std::string_view suffix : {own_suffix, std::string_view(".gz"), std::string_view(".z"), std::string_view(".Z"),
                                    std::string_view(".bz2"), std::string_view(".xz"), std::string_view(".lzma"),
                                    std::string_view(".lz"), std::string_view(".zst"), std::string_view(".lz4"),
                                    std::string_view(".lzo"), std::string_view(".br")})
        if (!suffix.empty() && word.size() > suffix.size() && word.ends_with(suffix))
            return std::string(word.substr(0, word.size() - suffix.size()));
    return std::nullopt;
}

// ---------------------------------------------------------------------------
// Patterns

// The shell options that widen what a pattern matches.
struct GlobOptions {
    bool nocase = false;    // nocaseglob
    bool extglob = false;   // extglob: @(a|b), !(a), +(a), ?(a), *(a)
    bool globstar = false;  // globstar: "**" spans folders
    bool dotglob = false;   // dotglob, or any GLOBIGNORE: "*" matches a leading dot
};

// A word that speaks of these options is taken to set them: the command
// may set them before a pattern it names (`shopt -s nocaseglob; rm ...`).
void note_glob_options(std::string_view word, GlobOptions& options) {
    options.nocase = options.nocase || word.find("nocaseglob") != std::string_view::npos;
    options.extglob = options.extglob || word.find("extglob") != std::string_view::npos;
    options.globstar = options.globstar || word.find("globstar") != std::string_view::npos;
    options.dotglob = options.dotglob || word.find("dotglob") != std::string_view::npos ||
                      word.find("GLOBIGNORE") != std::string_view::npos;
}

bool has_wildcard(std::string_view text, const GlobOptions& options) {
    if (text.find_first_of("*?[") != std::string_view::npos) return true;
    if (!options.extglob) return false;
    for (std::size_t i = 0; i + 1 < text.size(); ++i)
        if (std::strchr("@!+", text[i]) != nullptr && text[i + 1] == '(') return true;
    return false;
}

bool component_matches(std::string_view pattern, std::string_view name, const GlobOptions& options) {
    const int flags = (options.dotglob ? 0 : FNM_PERIOD) | (options.nocase ? FNM_CASEFOLD : 0) |
                      (options.extglob ? FNM_EXTMATCH : 0);
    return ::fnmatch(std::string(pattern).c_str(), std::string(name).c_str(), flags) == 0;
}

std::vector<std::string_view> components(std::string_view path) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != '/') continue;
        if (i > start) out.push_back(path.substr(start, i - start));
        start = i + 1;
    }
    return out;
}

// Whether `path` matches `pattern` component by component, as the shell
// matches a pattern against a path: a "**" of its own stands, with
// globstar, for any number of folders that do not start with a dot.
bool components_match(std::span<const std::string_view> pattern, std::span<const std::string_view> path,
                      const GlobOptions& options) {
    const bool spans = options.globstar && std::find(pattern.begin(), pattern.end(), "**") != pattern.end();
    if (!spans) {
        if (pattern.size() != path.size()) return false;
        for (std::size_t i = 0; i < path.size(); ++i)
            if (!component_matches(pattern[i], path[i], options)) return false;
        return true;
    }
    // reach[j]: the pattern's components so far match the path's first j.
    std::vector<char> reach(path.size() + 1, 0);
    reach[0] = 1;
    for (std::string_view part : pattern) {
        std::vector<char> next(path.size() + 1, 0);
        for (std::size_t j = 0; j <= path.size(); ++j) {
            if (part == "**") {
                next[j] = reach[j] || (j > 0 && next[j - 1] && (options.dotglob || !path[j - 1].starts_with('.')));
            } else {
                next[j] = j > 0 && reach[j - 1] && component_matches(part, path[j - 1], options);
            }
        }
        reach = std::move(next);
    }
    return reach[path.size()] != 0;
}

bool path_matches(std::string_view pattern, std::string_view path, const GlobOptions& options) {
    const auto p = components(pattern);
    const auto t = components(path);
    return components_match(p, t, options);
}

// ---------------------------------------------------------------------------
// Reading a command

// A word of a simple command, and whether it is the target of a
// redirection rather than an argument.
struct CommandWord {
    ShellWord word;
    bool redirect = false;
};

// How a reading takes a command it has read once: whether `echo`, `printf`
// and `grep` print or search text (not when the command also runs a shell
// or an interpreter that could run it), and whether patterns may hold
// extglob groups, with their "|" and blanks.
struct ReadingSettings {
    bool text_is_text = true;
    bool extglob_words = false;
    friend bool operator==(const ReadingSettings&, const ReadingSettings&) = default;
};

// What a command names once read as a shell would: every word and the
// runs between punctuation, scripts inside words read again, and whether
// it removes, moves or overwrites anything.
class CommandReading {
public:
    using Settings = ReadingSettings;

    explicit CommandReading(Settings settings = {}) : m_settings(settings) {}

    void read(std::string_view text) {
        read_script(text, 0, Role::Run, false);
        Settings again = m_settings;
        if (m_runner_seen && m_text_seen) again.text_is_text = false;
        if (m_glob.extglob) again.extglob_words = true;
        if (again != m_settings) {
            *this = CommandReading(again);
            read_script(text, 0, Role::Run, false);
        }
        if (m_interpreter_seen && m_script_writes) m_changes = true;
    }

    const Names& names() const { return m_names; }
    // Names under a folder the shell visited before ("~-/x", "~1/x"), under
    // the home of a user the password file does not list, or where braces
    // past a cap may lead.
    const UnrootedNames& unrooted_names() const { return m_unrooted; }
    bool changes() const { return m_changes; }
    const GlobOptions& glob_options() const { return m_glob; }
    const std::optional<std::string>& unreadable() const { return m_unreadable; }

private:
    // A name and the further names a shell or a URI reader makes of it.
    void add_name(std::string name, Role role, Stars stars = Stars::Shell) {
        if (auto path = file_uri_path(name)) m_names.add(std::move(*path), role, stars);
        const TildePrefix tilde = tilde_prefix(name);
        switch (tilde.kind) {
        case TildePrefix::Kind::None: break;
        case TildePrefix::Kind::Home:
            if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
                m_names.add(std::string(home) + std::string(tilde.rest), role, stars);
            break;
        // Relative words are taken from the workspace root, the shell's
        // working folder.
        case TildePrefix::Kind::Working: m_names.add("." + std::string(tilde.rest), role, stars); break;
        case TildePrefix::Kind::Visited: m_unrooted.add(name, std::string(tilde.rest), role, stars); break;
        case TildePrefix::Kind::User: {
            if (!m_homes) m_homes = listed_homes();
            auto home = m_homes->find(std::string(tilde.prefix));
            if (home != m_homes->end()) m_names.add(home->second + std::string(tilde.rest), role, stars);
            else m_unrooted.add(name, std::string(tilde.rest), role, stars);
            break;
        }
        }
        m_names.add(std::move(name), role, stars);
    }

    void take_word(const ShellWord& word, std::size_t depth, Role role) {
        const std::string& text = word.text;
        note_glob_options(text, m_glob);
        if (role == Role::Run) {
            const std::string_view program = base_name(text);
            m_runner_seen = m_runner_seen || is_runner(program);
            m_interpreter_seen = m_interpreter_seen || is_interpreter(program);
        }
        add_name(text, role);
        // `of=file`, `--db=file`, `NAME=file`: what follows the sign is a
        // name too, quoted or not.
        if (auto sign = text.find('='); sign != std::string::npos) add_name(text.substr(sign + 1), role);
        BraceWords braces = expand_braces(word, m_braces);
        for (const std::string& expanded : braces.listed)
            if (expanded != text) add_name(expanded, role);
        if (braces.capped) {
            if (braces.capped->unrooted) m_unrooted.add(text, std::move(*braces.capped->unrooted), role, Stars::Braces);
            if (braces.capped->pattern != text) add_name(std::move(braces.capped->pattern), role, Stars::Braces);
        }
        // The runs name what a script in another language names, and its
        // calls (`os.remove('x')`, `system "rm", "x"`). They are read in
        // the words the shell hands on: the "{", "," and "}" of a group it
        // expands are gone from them, so what follows a group is never a
        // name of its own ("/" in "build/{a,b}/"). Past the caps, they are
        // read in the word as written. A run that is a whole word is
        // already a name.
        auto take_runs = [&](std::string_view from) {
            for_each_run(from, [&](std::string_view run) {
                if (run.size() != from.size()) add_name(std::string(run), role);
                if (role != Role::Run) return;
                if (!m_changes && (changes_what_it_names(run) || is_changing_call(run))) m_changes = true;
                if (!m_script_writes && is_bare_changing_call(run)) m_script_writes = true;
            });
        };
        if (braces.capped) {
            take_runs(text);
        } else {
            for (const std::string& expanded : braces.listed) take_runs(expanded);
        }
        if (reads_as_script(text)) read_script(text, depth + 1, role, false);
    }

    // The substitutions inside a text argument run, quoted or not, unless
    // single-quoted: `echo "$(rm -rf x)"` removes x.
    void read_substitutions(const ShellWord& word, std::size_t depth) {
        const std::string& t = word.text;
        for (std::size_t i = 0; i < t.size(); ++i) {
            if (word.quoted[i] == k_literal) continue;
            std::size_t end = std::string::npos;
            std::size_t from = 0;
            if (t[i] == '`') {
                from = i + 1;
                end = t.find('`', from);
            } else if (t[i] == '$' && i + 1 < t.size() && t[i + 1] == '(') {
                from = i + 2;
                std::size_t open = 1;
                for (std::size_t k = from; k < t.size() && end == std::string::npos; ++k) {
                    if (t[k] == '(') ++open;
                    else if (t[k] == ')' && --open == 0) end = k;
                }
            } else {
                continue;
            }
            if (end == std::string::npos) end = t.size();
            read_script(std::string_view(t).substr(from, end - from), depth + 1, Role::Run, true);
            i = end;
        }
    }

    // The program of a simple command: its first word past assignments,
    // redirections and the words that run what follows them (`sudo`,
    // `env`, `nice`, `timeout`, ...) with their options.
    static std::size_t program_index(const std::vector<CommandWord>& command) {
        std::size_t i = 0;
        while (i < command.size()) {
            const std::string& text = command[i].word.text;
            const std::size_t sign = text.find('=');
            const auto name_end = text.begin() + static_cast<std::ptrdiff_t>(sign == std::string::npos ? 0 : sign);
            const bool assignment = sign != std::string::npos && sign > 0 && command[i].word.plain(0) &&
                                    std::isdigit(static_cast<unsigned char>(text[0])) == 0 &&
                                    std::all_of(text.begin(), name_end, [](char c) {
                                        return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
                                    });
            if (command[i].redirect || assignment) {
                ++i;
                continue;
            }
            if (!is_wrapper(base_name(text))) return i;
            ++i;
            while (i < command.size() && is_short_options(command[i].word.text)) ++i;
        }
        return command.size();
    }

    // A simple command read to its end. The arguments of a text program
    // are text; every other word may run.
    void end_command(const std::vector<CommandWord>& command, std::size_t depth, Role role, bool substituted) {
        std::size_t program = command.size();
        bool text_arguments = false;
        if (role == Role::Run) {
            program = program_index(command);
            if (program < command.size() && is_text_program(base_name(command[program].word.text))) {
                m_text_seen = true;
                // A text program's output that becomes words of the
                // command (`$(echo rm) -rf x`) is no longer text.
                text_arguments = m_settings.text_is_text && !substituted;
            }
        }
        for (std::size_t i = 0; i < command.size(); ++i) {
            const bool argument = text_arguments && i > program && !command[i].redirect;
            take_word(command[i].word, depth, role == Role::Text || argument ? Role::Text : Role::Run);
            if (argument) read_substitutions(command[i].word, depth);
        }
        if (role == Role::Run && !text_arguments) judge_programs(command);
    }

    // What the programs of a command remove, move or overwrite beyond what
    // their names say, and the folders they name without a word of their
    // own: `find` without a starting point searches ".", `git clean` and
    // `git stash -u` clear the work tree, `tar -x -C dir` and `unzip -d dir`
    // write into a folder, compressors remove what they take. A program's
    // rule reads the words after its first naming, which hold those after
    // any later one: once per command is enough, and keeps this linear.
    void judge_programs(const std::vector<CommandWord>& command) {
        std::vector<std::string> words;
        words.reserve(command.size());
        for (const CommandWord& w : command)
            if (!w.redirect) words.push_back(w.word.text);
        std::unordered_set<std::string_view> judged;
        for (std::size_t i = 0; i < words.size(); ++i) {
            const std::string_view name = base_name(words[i]);
            const std::span<const std::string> args = std::span<const std::string>(words).subspan(i + 1);
            if (changes_what_it_names(words[i])) m_changes = true;
            if (judged.contains(name)) continue;
            judged.insert(name);
            if (name == "git") judge_git(args);
            else if (name == "find") judge_find(args);
            else if (in(name, {"tar", "bsdtar", "gtar"})) judge_tar(args);
            else if (name == "unzip") judge_unzip(args);
            else if (in(name, {"7z", "7za", "7zr", "7zz"})) judge_7z(args);
            else if (in(name, {"rar", "unrar"})) judge_rar(args);
            else if (name == "cpio") judge_cpio(args);
            else if (name == "zip") m_changes = m_changes || std::ranges::any_of(args, [](const std::string& a) {
                                                   return a == "--move" || short_options_have(a, "m");
                                               });
            else if (removes_its_inputs(name) || keeps_its_inputs(name)) judge_compressor(name, args);
        }
    }

    void changes_folder(std::string folder) {
        m_changes = true;
        m_names.add(std::move(folder), Role::Run);
    }

    // The first `clean` or `stash` is the subcommand; later ones are its
    // arguments.
    void judge_git(std::span<const std::string> args) {
        const auto clean = std::find(args.begin(), args.end(), "clean");
        if (clean != args.end() && !git_clean_dry_run({clean + 1, args.end()})) changes_folder(".");
        const auto stash = std::find(args.begin(), args.end(), "stash");
        if (stash != args.end() && git_stash_takes_untracked({stash + 1, args.end()})) changes_folder(".");
    }

    void judge_find(std::span<const std::string> args) {
        std::size_t j = 0;
        while (j < args.size() && (args[j] == "-H" || args[j] == "-L" || args[j] == "-P" || args[j].starts_with("-O") ||
                                   args[j] == "-D"))
            j += args[j] == "-D" ? 2 : 1;
        if (j >= args.size() || args[j].starts_with("-") || args[j].starts_with("(") || args[j].starts_with("!"))
            m_names.add(".", Role::Run);
    }

    // Extraction, in the bundled first word ("xf") or as an option.
    void judge_tar(std::span<const std::string> args) {
        for (std::size_t i = 0; i < args.size(); ++i) {
            const std::string& arg = args[i];
            if ((i == 0 && !arg.starts_with("-") && arg.find('x') != std::string::npos) || arg == "--extract" ||
                arg == "--get" || short_options_have(arg, "x", "CfTXgKLNVbFH"))
                m_changes = true;
            if (arg.starts_with("-C") && arg.size() > 2) m_names.add(arg.substr(2), Role::Run);
        }
    }

    // Everything but listing, testing and printing extracts.
    void judge_unzip(std::span<const std::string> args) {
        bool extracts = true;
        for (const std::string& arg : args) {
            if (short_options_have(arg, "lvtzZpc", "dxP")) extracts = false;
            if (arg.starts_with("-d") && arg.size() > 2) m_names.add(arg.substr(2), Role::Run);
        }
        if (extracts) m_changes = true;
    }

    void judge_7z(std::span<const std::string> args) {
        const std::string_view command = first_operand(args);
        if (command == "x" || command == "e") m_changes = true;
        for (const std::string& arg : args) {
            if (arg == "-sdel") m_changes = true;
            if (arg.starts_with("-o") && arg.size() > 2) m_names.add(arg.substr(2), Role::Run);
        }
    }

    void judge_rar(std::span<const std::string> args) {
        const std::string_view command = first_operand(args);
        if (in(command, {"x", "e", "m", "mf"})) m_changes = true;
        for (const std::string& arg : args)
            if (arg == "-df") m_changes = true;
    }

    void judge_cpio(std::span<const std::string> args) {
        for (const std::string& arg : args) {
            if (arg == "--extract" || arg == "--pass-through" || short_options_have(arg, "ip", "DEFHIMOR"))
                m_changes = true;
            if (arg.starts_with("-D") && arg.size() > 2) m_names.add(arg.substr(2), Role::Run);
        }
    }

    // A compressor without files of its own reads standard input and
    // writes standard output, removing nothing.
    void judge_compressor(std::string_view name, std::span<const std::string> args) {
        std::string suffix;
        bool keeps = keeps_its_inputs(name);
        bool removes = false;
        std::vector<std::string_view> files;
        for (std::size_t i = 0; i < args.size(); ++i) {
            const std::string& arg = args[i];
            if ((arg == "-S" || arg == "--suffix") && i + 1 < args.size()) suffix = args[++i];
            else if (arg.starts_with("-S")) suffix = arg.substr(2);
            else if (arg.starts_with("--suffix=")) suffix = arg.substr(9);
            else if (!arg.starts_with("-")) files.push_back(arg);
            if (in(arg, {"--keep", "--stdout", "--to-stdout", "--test", "--list"}) ||
                short_options_have(arg, "kctl", "SCFTMbops"))
                keeps = true;
            if (arg == "--rm" || arg == "--unlink" || (name == "lzop" && short_options_have(arg, "U")) ||
                (name == "brotli" && short_options_have(arg, "j")))
                removes = true;
        }
        if ((removes || !keeps) && !files.empty()) m_changes = true;
        for (std::string_view file : files)
            if (auto plain = decompressed_name(file, suffix)) m_names.add(std::move(*plain), Role::Run);
    }

    // The words as a shell splits and unquotes them: blanks and operators
    // end a word outside quotes, single quotes keep everything, $'...'
    // decodes its escapes, double quotes keep all but the escapes of \, ",
    // $ and `, and a backslash outside quotes keeps the character after it.
    // An unclosed quote runs to the end. A command inside a substitution
    // (`$(...)`, backquotes, `<(...)`) is `substituted`: its output becomes
    // words of another.
    void read_script(std::string_view text, std::size_t depth, Role role, bool substituted) {
        if (depth > k_max_script_depth) {
            if (!m_unreadable)
                m_unreadable = "its scripts nest more than " + std::to_string(k_max_script_depth) + " deep";
            return;
        }
        // A script given to an interpreter keeps its quotes here, where
        // its `open(path, 'w')` can still be told from `open(path)`.
        if (role == Role::Run && opens_for_writing(text)) m_script_writes = true;
        enum class Quote { None, Single, Double, AnsiC };
        Quote quote = Quote::None;
        ShellWord word;
        bool in_word = false;
        bool ansi_ended = false;
        bool redirect_next = false;
        std::vector<CommandWord> command;
        std::vector<bool> parens;  // each "(" still open: whether it opens a substitution
        std::size_t open_substitutions = 0;
        bool backquoted = false;
        auto flush = [&] {
            if (in_word) {
                command.push_back({std::move(word), redirect_next});
                redirect_next = false;
            }
            word = {};
            in_word = false;
        };
        auto finish = [&] {
            flush();
            if (!command.empty())
                end_command(command, depth, role, substituted || backquoted || open_substitutions > 0);
            command.clear();
            redirect_next = false;
        };
        for (std::size_t i = 0; i < text.size(); ++i) {
            const char c = text[i];
            switch (quote) {
            case Quote::Single:
                if (c == '\'') quote = Quote::None;
                else word.put(c, k_literal);
                continue;
            case Quote::Double:
                if (c == '"') {
                    quote = Quote::None;
                } else if (c == '\\' && i + 1 < text.size() && std::strchr("\\\"$`", text[i + 1]) != nullptr) {
                    word.put(text[++i], k_literal);
                } else {
                    word.put(c, k_double);
                }
                continue;
            case Quote::AnsiC:
                if (c == '\'') {
                    quote = Quote::None;
                    ansi_ended = false;
                } else if (c == '\\' && i + 1 < text.size()) {
                    ShellWord decoded;
                    i = ansi_c_escape(text, i + 1, decoded, ansi_ended);
                    if (!ansi_ended) word.put(decoded.text, k_literal);
                } else if (!ansi_ended) {
                    word.put(c, k_literal);
                }
                continue;
            case Quote::None: break;
            }
            const char next = i + 1 < text.size() ? text[i + 1] : '\0';
            if (c == '\\') {
                if (i + 1 < text.size() && next != '\n') word.put(next, k_literal);
                ++i;
                in_word = true;
            } else if (c == '$' && (next == '\'' || next == '"')) {
                quote = next == '\'' ? Quote::AnsiC : Quote::Double;
                ++i;
                in_word = true;
            } else if (c == '\'') {
                quote = Quote::Single;
                in_word = true;
            } else if (c == '"') {
                quote = Quote::Double;
                in_word = true;
            } else if (m_settings.extglob_words && std::strchr("?*+@!", c) != nullptr && next == '(') {
                // An extglob group is one piece of its word, "|" and blanks
                // included.
                std::size_t open = 0;
                for (; i < text.size(); ++i) {
                    word.put(text[i], k_bare);
                    if (text[i] == '(') ++open;
                    else if (text[i] == ')' && --open == 0) break;
                }
                in_word = true;
            } else if (ends_command(c)) {
                finish();
                if (c == '(') {
                    const bool substitution = i > 0 && std::strchr("$<>", text[i - 1]) != nullptr;
                    parens.push_back(substitution);
                    open_substitutions += substitution ? 1 : 0;
                } else if (c == ')' && !parens.empty()) {
                    open_substitutions -= parens.back() ? 1 : 0;
                    parens.pop_back();
                } else if (c == '`') {
                    backquoted = !backquoted;
                }
            } else if (c == '<' || c == '>') {
                // "2>" names a descriptor, not a file.
                if (in_word && word.text.find_first_not_of("0123456789") == std::string::npos) {
                    word = {};
                    in_word = false;
                }
                flush();
                redirect_next = true;
            } else if (ends_word(c)) {
                flush();
            } else {
                word.put(c, k_bare);
                in_word = true;
            }
        }
        finish();
    }

    Settings m_settings;
    Names m_names;
    UnrootedNames m_unrooted;
    std::optional<std::unordered_map<std::string, std::string>> m_homes;  // read when first needed
    BraceBudget m_braces;
    GlobOptions m_glob;
    bool m_changes = false;
    bool m_text_seen = false;         // a text program's arguments were read as text
    bool m_runner_seen = false;       // a shell or an interpreter runs where the command runs
    bool m_interpreter_seen = false;  // an interpreter of another language runs
    bool m_script_writes = false;     // a bare removing call, or a file opened for writing
    std::optional<std::string> m_unreadable;
};

// ---------------------------------------------------------------------------
// The gate's files

class GateFiles {
public:
    GateFiles(const fs::path& root, const GuardedFiles& guarded, bool changes, const GlobOptions& glob)
        : m_root(root),
          m_guarded(guarded),
          m_changes(changes),
          m_glob(glob),
          m_brace_glob(with_dotglob(glob)),
          m_root_fd(::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)) {
        m_paths.push_back(root / k_policy_file_name);
        for (fs::path& path : guarded.paths()) m_paths.push_back(std::move(path));
        for (const fs::path& path : m_paths) {
            struct stat st;
            m_present.push_back(::lstat(path.c_str(), &st) == 0);
        }
    }

    // The gate's file that `path` leads to, resolved as the file tools do.
    std::optional<std::string> at(std::string_view path) const {
        if (targets_policy_file(m_root, path)) return std::string(k_policy_file_name);
        return targets_guarded_file(m_root, path, m_guarded);
    }

    bool has_name(std::string_view name) const { return name == k_policy_file_name || m_guarded.has_name(name); }

    // A word that is not the name of a gate file may still be another name
    // for one: a link to it, or a further hard link. Only these need the
    // file system's answer beyond a look at the word itself.
    std::optional<std::string> other_name(const std::string& word) {
        const bool in_root = word.find('/') == std::string::npos;
        if (in_root ? !may_be_other_name_in_root(word) : !may_exist(word)) return std::nullopt;
        struct stat st;
        const int looked = word.front() == '/' || !m_root_fd
                               ? ::lstat((word.front() == '/' ? fs::path(word) : m_root / word).c_str(), &st)
                               : ::fstatat(m_root_fd.get(), word.c_str(), &st, AT_SYMLINK_NOFOLLOW);
        if (looked != 0) return std::nullopt;
        if (S_ISLNK(st.st_mode)) return at(word);
        if (!S_ISREG(st.st_mode) || st.st_nlink < 2) return std::nullopt;
        struct stat policy;
        const fs::path policy_path = m_root / k_policy_file_name;
        if (::stat(policy_path.c_str(), &policy) == 0 && policy.st_dev == st.st_dev && policy.st_ino == st.st_ino)
            return std::string(k_policy_file_name);
        return m_guarded.match_file(st);
    }

    // A pattern in the last component matches the gate files' names; the
    // folder before it is taken as it is written.
    std::optional<std::string> matched_by(std::string_view folder, std::string_view pattern,
                                          const GlobOptions& glob) const {
        if (has_wildcard(folder, glob)) return std::nullopt;
        std::vector<std::string_view> names = m_guarded.names();
        names.push_back(k_policy_file_name);
        for (std::string_view name : names) {
            if (!component_matches(pattern, name, glob)) continue;
            if (auto file = at(std::string(folder) + std::string(name))) return file;
        }
        return std::nullopt;
    }

    // The gate file that `word` names, as a name or as a pattern.
    std::optional<WorkspaceError> file_refusal(std::string word, Stars stars) {
        if (!usable(word)) return std::nullopt;
        if (has_wildcard(word, m_glob)) return pattern_file_refusal(word, matching(stars));
        if (auto file = named_by(word)) return gate_file_command_refusal(*file);
        return std::nullopt;
    }

    // In a command that changes what it names: the folder holding a gate
    // file that `word` names, as a name or as a pattern.
    std::optional<WorkspaceError> folder_refusal(std::string word, Stars stars) {
        if (!m_changes || !usable(word)) return std::nullopt;
        if (has_wildcard(word, m_glob)) return pattern_folder_refusal(word, matching(stars));
        if (!may_exist(word)) return std::nullopt;
        std::error_code ec;
        const fs::path real = fs::canonical(word.front() == '/' ? fs::path(word) : m_root / word, ec);
        if (ec || !fs::is_directory(real, ec)) return std::nullopt;
        if (auto file = held_in(real)) return gate_folder_command_refusal(word, *file);
        return std::nullopt;
    }

    // A name under a folder the command does not say (`~-/data/x.db`,
    // `~1/x.db`, braces past a cap that may climb out), which may be any
    // folder: it counts for every gate file whose path ends with what
    // follows that folder.
    std::optional<WorkspaceError> unrooted_file_refusal(const UnrootedNames::Entry& name) const {
        const std::vector<std::string> rest = unrooted_rest(name.rest);
        if (rest.empty()) return std::nullopt;
        const bool pattern = has_wildcard(name.rest, m_glob);
        if (pattern && rest.back().find_first_not_of("*?") == std::string::npos && !m_changes) return std::nullopt;
        for (const fs::path& path : m_paths)
            if (ends_with(path.string(), rest, pattern, matching(name.stars)))
                return gate_file_command_refusal(path.filename().string());
        return std::nullopt;
    }

    // In a command that changes what it names: such a name whose folder
    // may be one holding a gate file (a bare `~1` may be any of them).
    std::optional<WorkspaceError> unrooted_folder_refusal(const UnrootedNames::Entry& name) const {
        if (!m_changes) return std::nullopt;
        const std::vector<std::string> rest = unrooted_rest(name.rest);
        const bool pattern = has_wildcard(name.rest, m_glob);
        for (std::size_t i = 0; i < m_paths.size(); ++i) {
            if (!m_present[i]) continue;
            for (fs::path up = m_paths[i].parent_path();; up = up.parent_path()) {
                if (rest.empty() || ends_with(up.string(), rest, pattern, matching(name.stars)))
                    return gate_folder_command_refusal(name.word, m_paths[i].filename().string());
                if (up == up.root_path() || up.empty()) break;
            }
        }
        return std::nullopt;
    }

private:
    static GlobOptions with_dotglob(GlobOptions glob) {
        glob.dotglob = true;
        return glob;
    }
    const GlobOptions& matching(Stars stars) const { return stars == Stars::Braces ? m_brace_glob : m_glob; }

    // What follows a folder the command does not say, component by
    // component: "." dropped, and ".." taken back where it can be (above
    // the unknown folder, it is another unknown folder).
    static std::vector<std::string> unrooted_rest(std::string_view text) {
        std::vector<std::string> rest;
        for (std::string_view part : components(text)) {
            if (part == ".") continue;
            if (part == "..") {
                if (!rest.empty()) rest.pop_back();
                continue;
            }
            rest.emplace_back(part);
        }
        return rest;
    }

    // Whether the last components of `path` are `rest` (or match it).
    static bool ends_with(std::string_view path, const std::vector<std::string>& rest, bool pattern,
                          const GlobOptions& glob) {
        const std::vector<std::string_view> parts = components(path);
        std::vector<std::string_view> wanted(rest.begin(), rest.end());
        if (!pattern) {
            if (wanted.size() > parts.size()) return false;
            return std::equal(wanted.begin(), wanted.end(), parts.end() - static_cast<std::ptrdiff_t>(wanted.size()));
        }
        for (std::size_t start = 0; start < parts.size(); ++start)
            if (components_match(wanted, std::span<const std::string_view>(parts).subspan(start), glob)) return true;
        return false;
    }

    std::optional<std::string> named_by(const std::string& word) {
        const std::size_t slash = word.rfind('/');
        const std::string_view last = slash == std::string::npos ? std::string_view(word) : std::string_view(word).substr(slash + 1);
        if (has_name(last)) return at(word);
        return other_name(word);
    }

    // The first present gate file inside `folder` (a real path), at any depth.
    std::optional<std::string> held_in(const fs::path& folder) const {
        for (std::size_t i = 0; i < m_paths.size(); ++i)
            if (m_present[i] && path_starts_with(m_paths[i].parent_path(), folder)) return m_paths[i].filename().string();
        return std::nullopt;
    }

    // Trailing slashes dropped; false for a word that cannot be a path.
    static bool usable(std::string& word) {
        while (word.size() > 1 && word.back() == '/') word.pop_back();
        return !word.empty() && word.size() <= k_max_path_bytes && word.find('\0') == std::string::npos;
    }

    // A pattern counts for the paths it matches, each component matched as
    // the shell matches it (a leading dot only by a dot, unless dotglob):
    // the gate files themselves, and, in a command that changes what it
    // names, the folders that hold them up to "/". It is matched against
    // the gate files' own paths, the root joined to a relative one.
    std::string absolute_pattern(const std::string& word) const {
        return (word.front() == '/' ? fs::path(word) : m_root / word).lexically_normal().string();
    }

    // A pattern whose last component is wildcards alone counts only in a
    // command that changes what it names: `ls *` singles out no file, `rm *`
    // removes every one.
    std::optional<WorkspaceError> pattern_file_refusal(const std::string& word, const GlobOptions& glob) {
        const std::size_t slash = word.rfind('/');
        const std::string_view folder = slash == std::string::npos ? std::string_view() : std::string_view(word).substr(0, slash + 1);
        const std::string_view last = slash == std::string::npos ? std::string_view(word) : std::string_view(word).substr(slash + 1);
        if (last.find_first_not_of("*?") == std::string_view::npos && !m_changes) return std::nullopt;
        if (auto file = matched_by(folder, last, glob)) return gate_file_command_refusal(*file);
        const std::string pattern = absolute_pattern(word);
        for (const fs::path& path : m_paths)
            if (path_matches(pattern, path.string(), glob))
                return gate_file_command_refusal(path.filename().string());
        return std::nullopt;
    }

    std::optional<WorkspaceError> pattern_folder_refusal(const std::string& word, const GlobOptions& glob) const {
        const std::string pattern = absolute_pattern(word);
        for (std::size_t i = 0; i < m_paths.size(); ++i) {
            if (!m_present[i]) continue;
            for (fs::path up = m_paths[i].parent_path();; up = up.parent_path()) {
                if (path_matches(pattern, up.string(), glob))
                    return gate_folder_command_refusal(word, m_paths[i].filename().string());
                if (up == up.root_path() || up.empty()) break;
            }
        }
        return std::nullopt;
    }

    // Whether the root holds an entry `name` that is a link or a regular
    // file with further hard links. The root is listed once, when first
    // needed: a long command (a file written by a here-document) has many
    // words and a root few entries, so a look-up per word would cost far
    // more. A root that cannot be listed leaves every word to the look-up.
    bool may_be_other_name_in_root(const std::string& name) {
        list_root();
        return m_listing_failed || m_other_names->contains(name);
    }

    // Whether a path could exist: an absolute one, or a relative one whose
    // first component is "." or "..", or an entry of the root.
    bool may_exist(const std::string& word) {
        if (word.front() == '/') return true;
        const std::string first = word.substr(0, word.find('/'));
        if (first == "." || first == "..") return true;
        list_root();
        return m_listing_failed || m_root_entries->contains(first);
    }

    void list_root() {
        if (!m_other_names) {
            m_other_names.emplace();
            m_root_entries.emplace();
            int fd = ::open(m_root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            DIR* dir = fd < 0 ? nullptr : ::fdopendir(fd);
            if (dir == nullptr) {
                if (fd >= 0) ::close(fd);
                m_listing_failed = true;
            }
            while (dir != nullptr) {
                const dirent* entry = ::readdir(dir);
                if (entry == nullptr) break;
                const std::string_view entry_name = entry->d_name;
                if (entry_name == "." || entry_name == "..") continue;
                m_root_entries->emplace(entry_name);
                bool other = entry->d_type == DT_LNK;
                if (entry->d_type == DT_REG || entry->d_type == DT_UNKNOWN) {
                    struct stat st;
                    other = ::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                            (S_ISLNK(st.st_mode) || (S_ISREG(st.st_mode) && st.st_nlink > 1));
                }
                if (other) m_other_names->emplace(entry_name);
            }
            if (dir != nullptr) ::closedir(dir);
        }
    }

    const fs::path& m_root;
    const GuardedFiles& m_guarded;
    const bool m_changes;
    const GlobOptions m_glob;
    const GlobOptions m_brace_glob;  // for the "*" that stands for brace groups
    std::vector<fs::path> m_paths;  // the policy file, then the guarded files
    std::vector<bool> m_present;     // which of them exist
    UniqueFd m_root_fd;
    std::optional<std::unordered_set<std::string>> m_other_names;   // links and hard-linked files in the root
    std::optional<std::unordered_set<std::string>> m_root_entries;  // every entry of the root
    bool m_listing_failed = false;
};

}  // namespace

std::optional<WorkspaceError> command_gate_file_refusal(const fs::path& canonical_root, std::string_view command,
                                                        const GuardedFiles& guarded) {
    CommandReading reading;
    reading.read(command);
    if (reading.unreadable())
        return WorkspaceError::denied("a shell command the gate cannot read to its end: " + *reading.unreadable());
    // The gate files first: a command that names one is refused for it,
    // whatever folders it names besides. A folder counts only where the
    // command may act on it, not in the text it prints or searches for.
    GateFiles files(canonical_root, guarded, reading.changes(), reading.glob_options());
    for (const Names::Entry& name : reading.names().list())
        if (auto refused = files.file_refusal(*name.text, name.stars)) return refused;
    for (const UnrootedNames::Entry& name : reading.unrooted_names().list())
        if (auto refused = files.unrooted_file_refusal(name)) return refused;
    for (const Names::Entry& name : reading.names().list())
        if (name.run)
            if (auto refused = files.folder_refusal(*name.text, name.stars)) return refused;
    for (const UnrootedNames::Entry& name : reading.unrooted_names().list())
        if (name.run)
            if (auto refused = files.unrooted_folder_refusal(name)) return refused;
    return std::nullopt;
}

}  // namespace varn
