#include "command_names.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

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

class GateFiles {
public:
    GateFiles(const fs::path& root, const GuardedFiles& guarded)
        : m_root(root), m_guarded(guarded), m_root_fd(::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)) {}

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
        if (pattern.find_first_not_of("*?") == std::string_view::npos || has_wildcard(folder)) return std::nullopt;
        const std::string glob(pattern);
        std::vector<std::string_view> names = m_guarded.names();
        names.push_back(k_policy_file_name);
        for (std::string_view name : names) {
            if (::fnmatch(glob.c_str(), std::string(name).c_str(), FNM_PERIOD) != 0) continue;
            if (auto file = at(std::string(folder) + std::string(name))) return file;
        }
        return std::nullopt;
    }

    std::optional<std::string> named_by(std::string word) {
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

private:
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
    UniqueFd m_root_fd;
    std::optional<std::unordered_set<std::string>> m_other_names;
    bool m_listing_failed = false;
};

}  // namespace

std::optional<std::string> command_names_gate_file(const fs::path& canonical_root, std::string_view command,
                                                   const GuardedFiles& guarded) {
    Words words;
    add_shell_words(command, words);
    add_runs(command, words);
    GateFiles files(canonical_root, guarded);
    for (const std::string& word : words.list())
        if (auto file = files.named_by(word)) return file;
    return std::nullopt;
}

}  // namespace varn
