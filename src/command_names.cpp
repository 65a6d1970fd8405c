#include "command_names.hpp"

#include <fnmatch.h>
#include <sys/stat.h>

#include <cstring>
#include <unordered_set>
#include <vector>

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

// The words as a shell splits and unquotes them: blanks and operators end a
// word outside quotes, single quotes keep everything, double quotes keep all
// but the escapes of \, ", $ and `, and a backslash outside quotes keeps the
// character after it. An unclosed quote runs to the end.
void add_shell_words(std::string_view text, Words& out) {
    enum class Quote { None, Single, Double };
    Quote quote = Quote::None;
    std::string word;
    bool in_word = false;
    auto flush = [&] {
        if (in_word) out.add(word);
        // `of=file`, `--db=file`, `NAME=file`: what follows the sign is a
        // name too, quoted or not.
        if (auto sign = word.find('='); in_word && sign != std::string::npos) out.add(word.substr(sign + 1));
        word.clear();
        in_word = false;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        switch (quote) {
        case Quote::Single:
            if (c == '\'') quote = Quote::None;
            else word += c;
            continue;
        case Quote::Double:
            if (c == '"') {
                quote = Quote::None;
            } else if (c == '\\' && i + 1 < text.size() && std::strchr("\\\"$`", text[i + 1]) != nullptr) {
                word += text[++i];
            } else {
                word += c;
            }
            continue;
        case Quote::None: break;
        }
        if (c == '\\') {
            if (i + 1 < text.size() && text[i + 1] != '\n') word += text[i + 1];
            ++i;
            in_word = true;
        } else if (c == '\'') {
            quote = Quote::Single;
            in_word = true;
        } else if (c == '"') {
            quote = Quote::Double;
            in_word = true;
        } else if (ends_word(c)) {
            flush();
        } else {
            word += c;
            in_word = true;
        }
    }
    flush();
}

// The runs between shell punctuation marks, quotes included: the names
// inside a quoted script (`sh -c "rm x"`, `python -c "os.remove('x')"`) or
// a substitution, which the shell words keep whole.
void add_runs(std::string_view text, Words& out) {
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !ends_word(text[i]) && std::strchr("'\"${},=\\", text[i]) == nullptr) continue;
        if (i > start) out.add(std::string(text.substr(start, i - start)));
        start = i + 1;
    }
}

bool has_wildcard(std::string_view text) { return text.find_first_of("*?[") != std::string_view::npos; }

struct GateFiles {
    const fs::path& root;
    const GuardedFiles& guarded;

    // The gate's file that `path` leads to, resolved as the file tools do.
    std::optional<std::string> at(std::string_view path) const {
        if (targets_policy_file(root, path)) return std::string(k_policy_file_name);
        return targets_guarded_file(root, path, guarded);
    }

    bool has_name(std::string_view name) const { return name == k_policy_file_name || guarded.has_name(name); }

    // A word that is not the name of a gate file may still be another name
    // for one: a link to it, or a further hard link. Only these need the
    // file system's answer beyond a look at the word itself.
    std::optional<std::string> other_name(const std::string& word) const {
        const fs::path full = word.front() == '/' ? fs::path(word) : root / word;
        struct stat st;
        if (::lstat(full.c_str(), &st) != 0) return std::nullopt;
        if (S_ISLNK(st.st_mode)) return at(word);
        if (!S_ISREG(st.st_mode) || st.st_nlink < 2) return std::nullopt;
        struct stat policy;
        const fs::path policy_path = root / k_policy_file_name;
        if (::stat(policy_path.c_str(), &policy) == 0 && policy.st_dev == st.st_dev && policy.st_ino == st.st_ino)
            return std::string(k_policy_file_name);
        return guarded.match_file(st);
    }

    // A pattern in the last component matches the gate files' names; the
    // folder before it is taken as it is written.
    std::optional<std::string> matched_by(std::string_view folder, std::string_view pattern) const {
        if (pattern.find_first_not_of("*?") == std::string_view::npos || has_wildcard(folder)) return std::nullopt;
        const std::string glob(pattern);
        std::vector<std::string_view> names = guarded.names();
        names.push_back(k_policy_file_name);
        for (std::string_view name : names) {
            if (::fnmatch(glob.c_str(), std::string(name).c_str(), FNM_PERIOD) != 0) continue;
            if (auto file = at(std::string(folder) + std::string(name))) return file;
        }
        return std::nullopt;
    }

    std::optional<std::string> named_by(std::string word) const {
        while (word.size() > 1 && word.back() == '/') word.pop_back();
        if (word.empty() || word.size() > k_max_path_bytes || word.find('\0') != std::string::npos) return std::nullopt;
        const std::size_t slash = word.rfind('/');
        const std::string_view whole = word;
        const std::string_view folder = slash == std::string::npos ? std::string_view() : whole.substr(0, slash + 1);
        const std::string_view last = slash == std::string::npos ? whole : whole.substr(slash + 1);
        if (has_wildcard(last)) return matched_by(folder, last);
        if (has_name(last)) return at(word);
        return other_name(word);
    }
};

}  // namespace

std::optional<std::string> command_names_gate_file(const fs::path& canonical_root, std::string_view command,
                                                   const GuardedFiles& guarded) {
    Words words;
    add_shell_words(command, words);
    add_runs(command, words);
    const GateFiles files{canonical_root, guarded};
    for (const std::string& word : words.list())
        if (auto file = files.named_by(word)) return file;
    return std::nullopt;
}

}  // namespace varn
