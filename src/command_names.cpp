#include "command_names.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "json/text.hpp"

namespace varn {
namespace {

namespace fs = std::filesystem;

// Each word once, in the order first met, so that a command naming several
// gate files is always refused for the same one.
class Words {
public:
    void add(std::string word) {
        if (m_seen.insert(word).second) m_list.push_back(std::move(word));
    }
    const std::vector<std::string>& list() const { return m_list; }

private:
    std::unordered_set<std::string> m_seen;
    std::vector<std::string> m_list;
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
// script nested deeper than any real command nests, or a brace expansion
// larger than any real command asks for.
constexpr std::size_t k_max_script_depth = 8;
constexpr std::size_t k_max_brace_words = 1024;
constexpr std::size_t k_max_brace_bytes = std::size_t{1} << 20;

// A word as the shell leaves it, with which of its bytes were quoted: only
// braces that are not quoted expand.
struct ShellWord {
    std::string text;
    std::string quoted;  // one flag byte per byte of `text`

    void put(char c, bool is_quoted) {
        text += c;
        quoted += is_quoted ? '\1' : '\0';
    }
    void put(std::string_view bytes, bool is_quoted) {
        for (char c : bytes) put(c, is_quoted);
    }
    ShellWord substr(std::size_t from, std::size_t count = std::string::npos) const {
        return {text.substr(from, count), quoted.substr(from, count)};
    }
    bool plain(std::size_t i) const { return quoted[i] == '\0'; }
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
    word.put(bytes, true);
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
    case 'a': word.put('\a', true); return i;
    case 'b': word.put('\b', true); return i;
    case 'e':
    case 'E': word.put('\x1b', true); return i;
    case 'f': word.put('\f', true); return i;
    case 'n': word.put('\n', true); return i;
    case 'r': word.put('\r', true); return i;
    case 't': word.put('\t', true); return i;
    case 'v': word.put('\v', true); return i;
    case '\\':
    case '\'':
    case '"':
    case '?': word.put(c, true); return i;
    case 'c':
        if (i + 1 >= text.size()) break;
        value = static_cast<std::uint32_t>(text[i + 1]) & 0x1F;
        if (value == 0) ended = true;
        else word.put(static_cast<char>(value), true);
        return i + 1;
    case 'x':
        used = digits(i + 1, 2, 16, value);
        if (used == 0) break;
        if (value == 0) ended = true;
        else word.put(static_cast<char>(value), true);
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
        else word.put(static_cast<char>(value & 0xFF), true);
        return i + used - 1;
    }
    word.put('\\', true);
    word.put(c, true);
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

// The words of a sequence "x..y[..step]", or none when `body` is not one.
// `too_many` when it has more words than expansion allows.
std::optional<std::vector<ShellWord>> sequence_words(const ShellWord& body, bool& too_many) {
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
    std::vector<ShellWord> words;
    for (long long v = first;; v += first <= last ? step : -step) {
        if (first <= last ? v > last : v < last) break;
        ShellWord w;
        w.put(letters ? std::string(1, static_cast<char>(v)) : std::to_string(v), false);
        words.push_back(std::move(w));
    }
    return words;
}

std::optional<BraceGroup> first_brace_group(const ShellWord& word, bool& too_many) {
    const std::string& t = word.text;
    for (std::size_t open = 0; open < t.size(); ++open) {
        if (t[open] != '{' || !word.plain(open) || (open > 0 && t[open - 1] == '$' && word.plain(open - 1))) continue;
        std::size_t depth = 0;
        std::vector<std::size_t> commas;
        std::size_t close = std::string::npos;
        for (std::size_t i = open + 1; i < t.size() && close == std::string::npos; ++i) {
            if (!word.plain(i)) continue;
            if (t[i] == '{') ++depth;
            else if (t[i] == '}' && depth == 0) close = i;
            else if (t[i] == '}') --depth;
            else if (t[i] == ',' && depth == 0) commas.push_back(i);
        }
        if (close == std::string::npos) return std::nullopt;
        BraceGroup group{open, close, {}};
        if (!commas.empty()) {
            std::size_t from = open + 1;
            commas.push_back(close);
            for (std::size_t comma : commas) {
                group.alternatives.push_back(word.substr(from, comma - from));
                from = comma + 1;
            }
            return group;
        }
        if (auto words = sequence_words(word.substr(open + 1, close - open - 1), too_many)) {
            group.alternatives = std::move(*words);
            return group;
        }
    }
    return std::nullopt;
}

// `word` with each of its brace groups written as "*": the pattern every
// word of its expansion matches, for an expansion too large to list.
std::string brace_pattern(ShellWord word) {
    bool too_many = false;
    while (auto group = first_brace_group(word, too_many))
        word = ShellWord{word.text.substr(0, group->open) + "*" + word.text.substr(group->close + 1),
                         word.quoted.substr(0, group->open) + '\0' + word.quoted.substr(group->close + 1)};
    return word.text;
}

// The words a shell makes of `word` by brace expansion, in its order; the
// word itself when it has no group. An expansion past its bounds gives the
// words listed so far and the pattern that stands for the rest.
std::vector<std::string> expand_braces(const ShellWord& word) {
    std::vector<std::string> out;
    std::vector<ShellWord> pending{word};  // the next at the back
    std::size_t bytes = 0;
    while (!pending.empty()) {
        ShellWord next = std::move(pending.back());
        pending.pop_back();
        bool too_many = false;
        auto group = first_brace_group(next, too_many);
        if (!group && !too_many) {
            out.push_back(std::move(next.text));
            continue;
        }
        bytes += next.text.size() * (group ? group->alternatives.size() : 1);
        if (too_many || out.size() + pending.size() + group->alternatives.size() > k_max_brace_words ||
            bytes > k_max_brace_bytes) {
            out.push_back(brace_pattern(word));
            break;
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

// Programs and options that remove, move or overwrite what they name.
bool changes_what_it_names(std::string_view word) {
    static constexpr std::string_view k_programs[] = {"rm",   "rmdir", "mv",    "cp",       "shred", "unlink",
                                                      "srm",  "wipe",  "rsync", "truncate", "ln",    "sqlite3"};
    const std::string_view name = base_name(word);
    for (std::string_view program : k_programs)
        if (name == program) return true;
    return word == "-delete" || word == "--remove-files" || word == "--remove-source-files" ||
           word.starts_with("--delete");
}

// A library call of a script that removes, moves or overwrites a file:
// `os.remove`, `shutil.rmtree`, `fs.rmSync`, `Path(...).unlink`.
bool is_changing_call(std::string_view run) {
    static constexpr std::string_view k_calls[] = {"remove",     "removedirs", "rmtree", "unlink",  "unlinkSync",
                                                   "rename",     "renames",    "renameSync", "replace", "move",
                                                   "rmSync",     "rmdirSync",  "rmdir",  "rm",      "copytree",
                                                   "copyfile",   "cpSync",     "copyFileSync"};
    const std::size_t dot = run.rfind('.');
    if (dot == std::string_view::npos) return false;
    const std::string_view call = run.substr(dot + 1);
    for (std::string_view known : k_calls)
        if (call == known) return true;
    return false;
}

// What a command names once read as a shell would: every word and the
// runs between punctuation, scripts inside words read again, and whether
// it removes, moves or overwrites anything.
class CommandReading {
public:
    void read(std::string_view text) { read_script(text, 0); }

    const Words& words() const { return m_words; }
    bool changes() const { return m_changes; }
    const std::optional<std::string>& unreadable() const { return m_unreadable; }

private:
    // A name and the further names a shell or a URI reader makes of it.
    void add_name(std::string name) {
        if (auto path = file_uri_path(name)) m_words.add(std::move(*path));
        if (name == "~" || name.starts_with("~/")) {
            const char* home = std::getenv("HOME");
            if (home != nullptr && *home != '\0') m_words.add(std::string(home) + name.substr(1));
        }
        m_words.add(std::move(name));
    }

    // The runs between shell punctuation marks, quotes included: the names
    // inside a quoted script (`python -c "os.remove('x')"`) or a
    // substitution, which the shell words keep whole.
    void add_runs(std::string_view text) {
        std::size_t start = 0;
        for (std::size_t i = 0; i <= text.size(); ++i) {
            if (i < text.size() && !ends_word(text[i]) && std::strchr("'\"${},=\\", text[i]) == nullptr) continue;
            if (i > start) {
                const std::string_view run = text.substr(start, i - start);
                if (is_changing_call(run)) m_changes = true;
                add_name(std::string(run));
            }
            start = i + 1;
        }
    }

    void take_word(const ShellWord& word, std::size_t depth) {
        const std::string& text = word.text;
        if (changes_what_it_names(text)) m_changes = true;
        add_name(text);
        // `of=file`, `--db=file`, `NAME=file`: what follows the sign is a
        // name too, quoted or not.
        if (auto sign = text.find('='); sign != std::string::npos) add_name(text.substr(sign + 1));
        for (std::string& expanded : expand_braces(word))
            if (expanded != text) add_name(std::move(expanded));
        if (reads_as_script(text)) read_script(text, depth + 1);
    }

    // The implicit folders of a simple command: `find` without a starting
    // point searches ".", and `git clean` cleans the work tree.
    void end_command(const std::vector<std::string>& command) {
        for (std::size_t i = 0; i < command.size(); ++i) {
            const std::string_view name = base_name(command[i]);
            if (name == "git") {
                for (std::size_t j = i + 1; j < command.size(); ++j) {
                    if (command[j] != "clean") continue;
                    m_changes = true;
                    m_words.add(".");
                }
            } else if (name == "find") {
                std::size_t j = i + 1;
                while (j < command.size() && (command[j] == "-H" || command[j] == "-L" || command[j] == "-P" ||
                                              command[j].starts_with("-O") || command[j] == "-D"))
                    j += command[j] == "-D" ? 2 : 1;
                if (j >= command.size() || command[j].starts_with("-") || command[j].starts_with("(") ||
                    command[j].starts_with("!"))
                    m_words.add(".");
            }
        }
    }

    // The words as a shell splits and unquotes them: blanks and operators
    // end a word outside quotes, single quotes keep everything, $'...'
    // decodes its escapes, double quotes keep all but the escapes of \, ",
    // $ and `, and a backslash outside quotes keeps the character after it.
    // An unclosed quote runs to the end.
    void read_script(std::string_view text, std::size_t depth) {
        if (depth > k_max_script_depth) {
            if (!m_unreadable)
                m_unreadable = "its scripts nest more than " + std::to_string(k_max_script_depth) + " deep";
            return;
        }
        add_runs(text);
        enum class Quote { None, Single, Double, AnsiC };
        Quote quote = Quote::None;
        ShellWord word;
        bool in_word = false;
        bool ansi_ended = false;
        std::vector<std::string> command;
        auto flush = [&] {
            if (in_word) {
                command.push_back(word.text);
                take_word(word, depth);
            }
            word = {};
            in_word = false;
        };
        for (std::size_t i = 0; i < text.size(); ++i) {
            const char c = text[i];
            switch (quote) {
            case Quote::Single:
                if (c == '\'') quote = Quote::None;
                else word.put(c, true);
                continue;
            case Quote::Double:
                if (c == '"') {
                    quote = Quote::None;
                } else if (c == '\\' && i + 1 < text.size() && std::strchr("\\\"$`", text[i + 1]) != nullptr) {
                    word.put(text[++i], true);
                } else {
                    word.put(c, true);
                }
                continue;
            case Quote::AnsiC:
                if (c == '\'') {
                    quote = Quote::None;
                    ansi_ended = false;
                } else if (c == '\\' && i + 1 < text.size()) {
                    ShellWord decoded;
                    i = ansi_c_escape(text, i + 1, decoded, ansi_ended);
                    if (!ansi_ended) word.put(decoded.text, true);
                } else if (!ansi_ended) {
                    word.put(c, true);
                }
                continue;
            case Quote::None: break;
            }
            const char next = i + 1 < text.size() ? text[i + 1] : '\0';
            if (c == '\\') {
                if (i + 1 < text.size() && next != '\n') word.put(next, true);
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
            } else if (ends_command(c)) {
                flush();
                end_command(command);
                command.clear();
            } else if (ends_word(c)) {
                flush();
            } else {
                word.put(c, false);
                in_word = true;
            }
        }
        flush();
        end_command(command);
    }

    Words m_words;
    bool m_changes = false;
    std::optional<std::string> m_unreadable;
};

bool has_wildcard(std::string_view text) { return text.find_first_of("*?[") != std::string_view::npos; }

class GateFiles {
public:
    GateFiles(const fs::path& root, const GuardedFiles& guarded, bool changes)
        : m_root(root),
          m_guarded(guarded),
          m_changes(changes),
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
        if (word.find('/') == std::string::npos && !may_be_other_name_in_root(word)) return std::nullopt;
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
    std::optional<std::string> matched_by(std::string_view folder, std::string_view pattern) const {
        if (has_wildcard(folder)) return std::nullopt;
        const std::string glob(pattern);
        std::vector<std::string_view> names = m_guarded.names();
        names.push_back(k_policy_file_name);
        for (std::string_view name : names) {
            if (::fnmatch(glob.c_str(), std::string(name).c_str(), FNM_PERIOD) != 0) continue;
            if (auto file = at(std::string(folder) + std::string(name))) return file;
        }
        return std::nullopt;
    }

    // The gate file that `word` names, as a name or as a pattern.
    std::optional<WorkspaceError> file_refusal(std::string word) {
        if (!usable(word)) return std::nullopt;
        if (has_wildcard(word)) return pattern_file_refusal(word);
        if (auto file = named_by(word)) return gate_file_command_refusal(*file);
        return std::nullopt;
    }

    // In a command that changes what it names: the folder holding a gate
    // file that `word` names, as a name or as a pattern.
    std::optional<WorkspaceError> folder_refusal(std::string word) {
        if (!m_changes || !usable(word)) return std::nullopt;
        if (has_wildcard(word)) return pattern_folder_refusal(word);
        std::error_code ec;
        const fs::path real = fs::canonical(word.front() == '/' ? fs::path(word) : m_root / word, ec);
        if (ec || !fs::is_directory(real, ec)) return std::nullopt;
        if (auto file = held_in(real)) return gate_folder_command_refusal(word, *file);
        return std::nullopt;
    }

private:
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
    // the shell matches it (a leading dot only by a dot): the gate files
    // themselves, and, in a command that changes what it names, the
    // folders that hold them up to "/". It is matched against the gate
    // files' own paths, the root joined to a relative one.
    std::string absolute_pattern(const std::string& word) const {
        return (word.front() == '/' ? fs::path(word) : m_root / word).lexically_normal().string();
    }

    // A pattern whose last component is wildcards alone counts only in a
    // command that changes what it names: `ls *` singles out no file, `rm *`
    // removes every one.
    std::optional<WorkspaceError> pattern_file_refusal(const std::string& word) {
        const std::size_t slash = word.rfind('/');
        const std::string_view folder = slash == std::string::npos ? std::string_view() : std::string_view(word).substr(0, slash + 1);
        const std::string_view last = slash == std::string::npos ? std::string_view(word) : std::string_view(word).substr(slash + 1);
        if (last.find_first_not_of("*?") == std::string_view::npos && !m_changes) return std::nullopt;
        if (auto file = matched_by(folder, last)) return gate_file_command_refusal(*file);
        const std::string pattern = absolute_pattern(word);
        for (const fs::path& path : m_paths)
            if (::fnmatch(pattern.c_str(), path.c_str(), FNM_PATHNAME | FNM_PERIOD) == 0)
                return gate_file_command_refusal(path.filename().string());
        return std::nullopt;
    }

    std::optional<WorkspaceError> pattern_folder_refusal(const std::string& word) const {
        const std::string pattern = absolute_pattern(word);
        for (std::size_t i = 0; i < m_paths.size(); ++i) {
            if (!m_present[i]) continue;
            for (fs::path up = m_paths[i].parent_path();; up = up.parent_path()) {
                if (::fnmatch(pattern.c_str(), up.c_str(), FNM_PATHNAME | FNM_PERIOD) == 0)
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
        if (!m_other_names) {
            m_other_names.emplace();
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
        return m_listing_failed || m_other_names->contains(name);
    }

    const fs::path& m_root;
    const GuardedFiles& m_guarded;
    const bool m_changes;
    std::vector<fs::path> m_paths;  // the policy file, then the guarded files
    std::vector<bool> m_present;     // which of them exist
    UniqueFd m_root_fd;
    std::optional<std::unordered_set<std::string>> m_other_names;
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
    // whatever folders it names besides.
    GateFiles files(canonical_root, guarded, reading.changes());
    for (const std::string& word : reading.words().list())
        if (auto refused = files.file_refusal(word)) return refused;
    for (const std::string& word : reading.words().list())
        if (auto refused = files.folder_refusal(word)) return refused;
    return std::nullopt;
}

}  // namespace varn
