/*
 * Checks the Unicode lookup functions and the static tables behind them. The table tests come
 * first and prove the order, the gaps and the counts that range and name searches depend on; the
 * lookup tests then sample names, members and edges, including values above the last code point.
 * Two lists at the top fix the number of each binary property and script by position, and the name
 * tests compare lookups with them. The last test walks the whole code point range and compares
 * category, script and extensions with a fixture read from disk.
 */
#include "js/unicode.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "unicode/tables.hpp"

namespace js {
namespace {

namespace tables = unicode_tables;

// The category table must end exactly here, and the fixture's last run is closed with it. The
// tests use the next value, 0x110000, as out-of-range input.
constexpr std::uint32_t k_max_code_point = 0x10FFFF;

// Every accepted name of every binary property, the property's number being
// its position here.
constexpr std::array<std::string_view, 53> k_binary_property_rows = {
    "ASCII", "ASCII_Hex_Digit AHex", "Alphabetic Alpha", "Any", "Assigned", "Bidi_Control Bidi_C",
    "Bidi_Mirrored Bidi_M", "Case_Ignorable CI", "Cased", "Changes_When_Casefolded CWCF",
    "Changes_When_Casemapped CWCM", "Changes_When_Lowercased CWL",
    "Changes_When_NFKC_Casefolded CWKCF", "Changes_When_Titlecased CWT",
    "Changes_When_Uppercased CWU", "Dash", "Default_Ignorable_Code_Point DI", "Deprecated Dep",
    "Diacritic Dia", "Emoji", "Emoji_Component EComp", "Emoji_Modifier EMod",
    "Emoji_Modifier_Base EBase", "Emoji_Presentation EPres", "Extended_Pictographic ExtPict",
    "Extender Ext", "Grapheme_Base Gr_Base", "Grapheme_Extend Gr_Ext", "Hex_Digit Hex",
    "IDS_Binary_Operator IDSB", "IDS_Trinary_Operator IDST", "ID_Continue IDC", "ID_Start IDS",
    "Ideographic Ideo", "Join_Control Join_C", "Logical_Order_Exception LOE", "Lowercase Lower",
    "Math", "Noncharacter_Code_Point NChar", "Pattern_Syntax Pat_Syn", "Pattern_White_Space Pat_WS",
    "Quotation_Mark QMark", "Radical", "Regional_Indicator RI", "Sentence_Terminal STerm",
    "Soft_Dotted SD", "Terminal_Punctuation Term", "Unified_Ideograph UIdeo", "Uppercase Upper",
    "Variation_Selector VS", "White_Space WSpace space", "XID_Continue XIDC", "XID_Start XIDS",
};

// Every accepted name of every script, the script's number being its
// position here.
constexpr std::array<std::string_view, 176> k_script_rows = {
    "Adlam Adlm", "Ahom", "Anatolian_Hieroglyphs Hluw", "Arabic Arab", "Armenian Armn",
    "Avestan Avst", "Balinese Bali", "Bamum Bamu", "Bassa_Vah Bass", "Batak Batk", "Bengali Beng",
    "Beria_Erfe Berf", "Bhaiksuki Bhks", "Bopomofo Bopo", "Brahmi Brah", "Braille Brai",
    "Buginese Bugi", "Buhid Buhd", "Canadian_Aboriginal Cans", "Carian Cari",
    "Caucasian_Albanian Aghb", "Chakma Cakm", "Cham", "Cherokee Cher", "Chorasmian Chrs",
    "Common Zyyy", "Coptic Copt Qaac", "Cuneiform Xsux", "Cypriot Cprt", "Cypro_Minoan Cpmn",
    "Cyrillic Cyrl", "Deseret Dsrt", "Devanagari Deva", "Dives_Akuru Diak", "Dogra Dogr",
    "Duployan Dupl", "Egyptian_Hieroglyphs Egyp", "Elbasan Elba", "Elymaic Elym", "Ethiopic Ethi",
    "Garay Gara", "Georgian Geor", "Glagolitic Glag", "Gothic Goth", "Grantha Gran", "Greek Grek",
    "Gujarati Gujr", "Gunjala_Gondi Gong", "Gurmukhi Guru", "Gurung_Khema Gukh", "Han Hani",
    "Hangul Hang", "Hanifi_Rohingya Rohg", "Hanunoo Hano", "Hatran Hatr", "Hebrew Hebr",
    "Hiragana Hira", "Imperial_Aramaic Armi", "Inherited Qaai Zinh", "Inscriptional_Pahlavi Phli",
    "Inscriptional_Parthian Prti", "Javanese Java", "Kaithi Kthi", "Kannada Knda", "Katakana Kana",
    "Katakana_Or_Hiragana Hrkt", "Kawi", "Kayah_Li Kali", "Kharoshthi Khar",
    "Khitan_Small_Script Kits", "Khmer Khmr", "Khojki Khoj", "Khudawadi Sind", "Kirat_Rai Krai",
    "Lao Laoo", "Latin Latn", "Lepcha Lepc", "Limbu Limb", "Linear_A Lina", "Linear_B Linb", "Lisu",
    "Lycian Lyci", "Lydian Lydi", "Mahajani Mahj", "Makasar Maka", "Malayalam Mlym", "Mandaic Mand",
    "Manichaean Mani", "Marchen Marc", "Masaram_Gondi Gonm", "Medefaidrin Medf",
    "Meetei_Mayek Mtei", "Mende_Kikakui Mend", "Meroitic_Cursive Merc",
    "Meroitic_Hieroglyphs Mero", "Miao Plrd", "Modi", "Mongolian Mong", "Mro Mroo", "Multani Mult",
    "Myanmar Mymr", "Nabataean Nbat", "Nag_Mundari Nagm", "Nandinagari Nand", "New_Tai_Lue Talu",
    "Newa", "Nko Nkoo", "Nushu Nshu", "Nyiakeng_Puachue_Hmong Hmnp", "Ogham Ogam", "Ol_Chiki Olck",
    "Ol_Onal Onao", "Old_Hungarian Hung", "Old_Italic Ital", "Old_North_Arabian Narb",
    "Old_Permic Perm", "Old_Persian Xpeo", "Old_Sogdian Sogo", "Old_South_Arabian Sarb",
    "Old_Turkic Orkh", "Old_Uyghur Ougr", "Oriya Orya", "Osage Osge", "Osmanya Osma",
    "Pahawh_Hmong Hmng", "Palmyrene Palm", "Pau_Cin_Hau Pauc", "Phags_Pa Phag", "Phoenician Phnx",
    "Psalter_Pahlavi Phlp", "Rejang Rjng", "Runic Runr", "Samaritan Samr", "Saurashtra Saur",
    "Sharada Shrd", "Shavian Shaw", "Siddham Sidd", "Sidetic Sidt", "SignWriting Sgnw",
    "Sinhala Sinh", "Sogdian Sogd", "Sora_Sompeng Sora", "Soyombo Soyo", "Sundanese Sund",
    "Sunuwar Sunu", "Syloti_Nagri Sylo", "Syriac Syrc", "Tagalog Tglg", "Tagbanwa Tagb",
    "Tai_Le Tale", "Tai_Tham Lana", "Tai_Viet Tavt", "Tai_Yo Tayo", "Takri Takr", "Tamil Taml",
    "Tangsa Tnsa", "Tangut Tang", "Telugu Telu", "Thaana Thaa", "Thai", "Tibetan Tibt",
    "Tifinagh Tfng", "Tirhuta Tirh", "Todhri Todr", "Tolong_Siki Tols", "Toto",
    "Tulu_Tigalari Tutg", "Ugaritic Ugar", "Unknown Zzzz", "Vai Vaii", "Vithkuqi Vith",
    "Wancho Wcho", "Warang_Citi Wara", "Yezidi Yezi", "Yi Yiii", "Zanabazar_Square Zanb",
};

// Splits on whitespace, so repeated spaces give no empty words and an empty row gives an empty
// vector.
std::vector<std::string> words(std::string_view row) {
    std::istringstream in{std::string(row)};
    std::vector<std::string> out;
    for (std::string word; in >> word;) {
        out.push_back(word);
    }
    return out;
}

// An unknown name records a failure and the test goes on with 0, the mask that matches no
// category. EXPECT is needed here because googletest's ASSERT macros only work in functions that
// return void.
GeneralCategoryMask mask_of(std::string_view name) {
    const auto mask = unicode_general_category_by_name(name);
    EXPECT_TRUE(mask.has_value()) << name;
    return mask.value_or(0);
}

// Falls back to ~0U on an unknown name, because 0 is a real script number (Adlam) and could make a
// later comparison pass by accident.
std::uint32_t script_of_name(std::string_view name) {
    const auto script = unicode_script_by_name(name);
    EXPECT_TRUE(script.has_value()) << name;
    return script.value_or(~0U);
}

// Both ends of a range are inclusive, so a range may start right after the previous one ends but
// may not share a code point with it. A failed ASSERT leaves only this helper; the calling test
// carries on with its next check.
template <typename R>
void expect_sorted_disjoint(std::span<const R> ranges, const char* what) {
    SCOPED_TRACE(what);
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        ASSERT_LE(ranges[i].first, ranges[i].last) << i;
        ASSERT_LE(ranges[i].last, k_max_code_point) << i;
        if (i > 0) {
            ASSERT_GT(ranges[i].first, ranges[i - 1].last) << i;
        }
    }
}

// Touching ranges must differ in value. After 0..5 with value 1, a range 6..9 with value 1 fails,
// since the two should be one entry; 6..9 with value 2 passes, and so does 7..9 with value 1,
// because of the gap.
void expect_joined(std::span<const tables::ValuedRange> ranges, const char* what) {
    SCOPED_TRACE(what);
    for (std::size_t i = 1; i < ranges.size(); ++i) {
        const bool touches = ranges[i].first == ranges[i - 1].last + 1;
        ASSERT_FALSE(touches && ranges[i].value == ranges[i - 1].value) << i;
    }
}

// The strict comparison also rejects a name that is listed twice. `name` is compared byte by byte,
// the order a binary search over these tables has to use.
void expect_sorted_names(std::span<const tables::NamedValue> names, const char* what) {
    SCOPED_TRACE(what);
    for (std::size_t i = 1; i < names.size(); ++i) {
        ASSERT_LT(names[i - 1].name, names[i].name) << i;
    }
}

// The expected numbers belong to one Unicode version and have to be updated together with the
// tables.
TEST(UnicodeTables, CountsMatchUnicode17) {
    // A missing property counts as 0, so it appears as a wrong count in the rows below instead of
    // a read through an empty optional.
    const auto strings = [](std::string_view name) {
        const auto list = unicode_string_property_by_name(name);
        return list ? list->size() : std::size_t{0};
    };
    std::size_t assigned = 0;
    const auto starts = tables::k_binary_property_starts;
    // Property p owns the ranges from starts[p] up to, but not including, starts[p + 1]. Number 4
    // is Assigned in k_binary_property_rows.
    for (auto i = starts[4]; i < starts[5]; ++i) {
        const auto& range = tables::k_binary_property_ranges[i];
        // Both ends belong to the range, hence the 1: 0x41..0x5A holds 26 code points.
        assigned += range.last - range.first + 1;
    }
    std::size_t largest_set = 0;
    // The starts hold one entry more than there are sets, the last one closing the final set, so
    // the loop stops one short of the size.
    for (std::size_t s = 0; s + 1 < tables::k_script_set_starts.size(); ++s) {
        largest_set = std::max<std::size_t>(largest_set,
                                            tables::k_script_set_starts[s + 1] - tables::k_script_set_starts[s]);
    }
    // Several names share one script number. The set keeps distinct numbers, which reduces 346
    // names to 176 scripts.
    std::set<std::uint32_t> scripts;
    for (const auto& entry : tables::k_script_names) {
        scripts.insert(entry.value);
    }
    struct Row {
        const char* what;
        std::size_t actual;
        std::size_t expected;
    };
    // The `owned` row compares the final start with the size of the range table, so no range is
    // left outside the properties. The six smaller emoji lists add up to RGI_Emoji: 1400 + 12 +
    // 259 + 665 + 3 + 1614 = 3953.
    const Row rows[] = {
        {"binary properties", starts.size() - 1, 53},
        {"binary property names", tables::k_binary_property_names.size(), 99},
        {"binary property ranges", tables::k_binary_property_ranges.size(), 12'606},
        {"binary property ranges owned", starts.back(), 12'606},
        {"general category names", tables::k_general_category_names.size(), 80},
        {"general category ranges", tables::k_general_category_ranges.size(), 4'144},
        {"assigned code points", assigned, 299'382},
        {"scripts", scripts.size(), 176},
        {"script names", tables::k_script_names.size(), 346},
        {"script ranges", tables::k_script_ranges.size(), 984},
        {"script extension ranges", tables::k_script_extension_ranges.size(), 176},
        {"script sets", tables::k_script_set_starts.size() - 1, 118},
        {"largest script set", largest_set, 23},
        {"properties of strings", tables::k_string_properties.size(), 7},
        {"Basic_Emoji", strings("Basic_Emoji"), 1'400},
        {"Emoji_Keycap_Sequence", strings("Emoji_Keycap_Sequence"), 12},
        {"RGI_Emoji_Flag_Sequence", strings("RGI_Emoji_Flag_Sequence"), 259},
        {"RGI_Emoji_Modifier_Sequence", strings("RGI_Emoji_Modifier_Sequence"), 665},
        {"RGI_Emoji_Tag_Sequence", strings("RGI_Emoji_Tag_Sequence"), 3},
        {"RGI_Emoji_ZWJ_Sequence", strings("RGI_Emoji_ZWJ_Sequence"), 1'614},
        {"RGI_Emoji", strings("RGI_Emoji"), 3'953},
        {"case folds", tables::k_case_folds.size(), 1'512},
        {"case fold sources", tables::k_case_fold_sources.size(), 1'512},
    };
    // EXPECT keeps the loop going, so after a data update one run shows all the counts that
    // changed.
    for (const auto& row : rows) {
        EXPECT_EQ(row.actual, row.expected) << row.what;
    }
}

TEST(UnicodeTables, NameTablesAreSortedForBinarySearch) {
    expect_sorted_names(tables::k_binary_property_names, "binary properties");
    expect_sorted_names(tables::k_general_category_names, "general categories");
    expect_sorted_names(tables::k_script_names, "scripts");
    // Byte order puts every upper-case letter before every lower-case one.
    EXPECT_EQ(tables::k_binary_property_names.back().name, "space");
}

TEST(UnicodeTables, RangeListsAreSortedDisjointAndJoined) {
    const auto starts = tables::k_binary_property_starts;
    // Each property is checked as its own slice, because code points start low again where the
    // next property's ranges begin.
    for (std::size_t p = 0; p + 1 < starts.size(); ++p) {
        SCOPED_TRACE(p);
        // Has to hold before the subtraction below: with a smaller next start the unsigned length
        // would wrap to a huge value.
        ASSERT_LE(starts[p], starts[p + 1]);
        expect_sorted_disjoint(tables::k_binary_property_ranges.subspan(starts[p], starts[p + 1] - starts[p]),
                               "binary property");
    }
    expect_sorted_disjoint(tables::k_general_category_ranges, "general category");
    expect_sorted_disjoint(tables::k_script_ranges, "script");
    expect_sorted_disjoint(tables::k_script_extension_ranges, "script extensions");
    expect_joined(tables::k_general_category_ranges, "general category");
    expect_joined(tables::k_script_ranges, "script");
    expect_joined(tables::k_script_extension_ranges, "script extensions");

    // The category table leaves no gap from 0 to 0x10FFFF.
    std::uint32_t next = 0;
    // Each range must begin exactly one past the end of the previous one, so unassigned code
    // points need entries of their own. The value is a category number from 0 to 29, the bit
    // position used in a GeneralCategoryMask.
    for (const auto& range : tables::k_general_category_ranges) {
        ASSERT_EQ(range.first, next);
        ASSERT_LT(range.value, 30U);
        next = range.last + 1;
    }
    EXPECT_EQ(next, k_max_code_point + 1);

    // Unknown may not appear as a value. Code points without a script are simply absent from the
    // table, and the lookup answers Unknown for them, as it does for U+0378.
    for (const auto& range : tables::k_script_ranges) {
        ASSERT_LT(range.value, 176U);
        ASSERT_NE(range.value, k_script_unknown);
    }
    const auto set_starts = tables::k_script_set_starts;
    // The value is the index of a script set, not a script number. A set's end is read from the
    // following start, so index value + 1 must exist as well.
    for (const auto& range : tables::k_script_extension_ranges) {
        ASSERT_LT(range.value + 1, set_starts.size());
    }
    for (std::size_t s = 0; s + 1 < set_starts.size(); ++s) {
        SCOPED_TRACE(s);
        // Strictly greater, so that no set is empty; `members.back()` below relies on it.
        ASSERT_LT(set_starts[s], set_starts[s + 1]);
        const auto members = tables::k_script_set_members.subspan(set_starts[s], set_starts[s + 1] - set_starts[s]);
        EXPECT_TRUE(std::ranges::is_sorted(members, std::ranges::less_equal{}) &&
                    std::ranges::adjacent_find(members) == members.end());
        // Members are script numbers, so the highest allowed is 175. In an ascending list,
        // checking the last member covers the others.
        EXPECT_LT(members.back(), 176);
    }
    // The final start equals the member count, so no member lies beyond the last set.
    EXPECT_EQ(set_starts.back(), tables::k_script_set_members.size());
}

// Lookups in these lists use binary search, so order matters as much as content. The second half
// rebuilds RGI_Emoji from the other lists.
TEST(UnicodeTables, StringListsAreSortedAndRgiEmojiIsTheUnionOfTheOthers) {
    std::vector<std::string_view> others;
    for (const auto& property : tables::k_string_properties) {
        SCOPED_TRACE(property.name);
        // Searches for a neighbouring pair where the left string is not smaller than the right
        // one. Reaching the end means the list is strictly ascending, so a repeated string fails
        // as well.
        EXPECT_TRUE(std::ranges::adjacent_find(property.strings, std::ranges::greater_equal{}) ==
                    property.strings.end());
        EXPECT_TRUE(std::ranges::none_of(property.strings, &std::string_view::empty));
        if (property.name != "RGI_Emoji") {
            others.insert(others.end(), property.strings.begin(), property.strings.end());
        }
    }
    // The concatenated lists are sorted but not stripped of duplicates. A sequence present in two
    // of them would appear twice here and only once in RGI_Emoji, so equality also proves that the
    // other lists do not overlap.
    std::ranges::sort(others);
    const auto rgi = unicode_string_property_by_name("RGI_Emoji");
    ASSERT_TRUE(rgi.has_value());
    EXPECT_TRUE(std::ranges::equal(others, *rgi));
}

// Both tables hold the same pairs in different orders: by source for folding a code point, by
// target for finding what folds to it.
TEST(UnicodeTables, InverseFoldTableHoldsTheSamePairsByTarget) {
    const auto folds = tables::k_case_folds;
    const auto sources = tables::k_case_fold_sources;
    // Looks for a source that does not rise. Finding none means that each code point has at most
    // one simple fold.
    EXPECT_TRUE(std::ranges::adjacent_find(folds, [](const auto& a, const auto& b) {
                    return a.source >= b.source;
                }) == folds.end());
    // Ordering by target first puts all sources of one target side by side, so they can be
    // returned as one contiguous run. The source breaks ties, which keeps each run ascending.
    const auto by_target = [](const CaseFoldPair& a, const CaseFoldPair& b) {
        return std::pair{a.target, a.source} < std::pair{b.target, b.source};
    };
    EXPECT_TRUE(std::ranges::is_sorted(sources, by_target));
    // Sorting a copy of the forward table must reproduce the inverse table exactly, so a pair that
    // is missing, added or altered in either one is caught.
    std::vector<CaseFoldPair> resorted(folds.begin(), folds.end());
    std::ranges::sort(resorted, by_target);
    EXPECT_TRUE(std::ranges::equal(resorted, sources));
    // No target may have more than three sources. U+03B8 reaches the limit with U+0398, U+03D1 and
    // U+03F4.
    for (const auto& pair : folds) {
        ASSERT_LE(unicode_fold_sources(pair.target).size(), 3U) << pair.target;
    }
}

// Long names and aliases must lead to the same number: `White_Space`, `WSpace` and `space` all
// give 50. Inserting a property in the middle of the rows shifts every number after it.
TEST(UnicodeBinaryProperty, EveryNameFindsItsProperty) {
    for (std::uint32_t number = 0; number < k_binary_property_rows.size(); ++number) {
        for (const auto& name : words(k_binary_property_rows[number])) {
            SCOPED_TRACE(name);
            EXPECT_EQ(unicode_binary_property_index(name), number);
        }
    }
}

// Matching is by exact bytes: case, underscores, hyphens, a trailing space and an `Is` prefix all
// count. `XID_Star` and `XID_Starts` are each one letter away from a real name, so a search that
// compares only a prefix would fail here.
TEST(UnicodeBinaryProperty, NamesMatchExactly) {
    const struct {
        std::string_view name;
        std::optional<std::uint32_t> expected;
    } rows[] = {
        {"White_Space", 50}, {"WSpace", 50}, {"space", 50},
        {"white_space", std::nullopt}, {"WhiteSpace", std::nullopt}, {"IsWhite_Space", std::nullopt},
        {"Lowercase", 36}, {"lowercase", std::nullopt}, {"Space", std::nullopt},
        {"White_Space ", std::nullopt}, {"White-Space", std::nullopt}, {"", std::nullopt},
        {"XID_Start", 52}, {"XID_Starts", std::nullopt}, {"XID_Star", std::nullopt},
        // Properties outside the set that regular expressions accept.
        {"Hyphen", std::nullopt}, {"Other_Alphabetic", std::nullopt}, {"General_Category", std::nullopt},
        {"Script", std::nullopt}, {"Lu", std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(unicode_binary_property_index(row.name), row.expected);
    }
}

// These constants are fixed numbers used without a name lookup. If new data shifts the numbering
// they would silently point at another property or script, and this test shows it.
TEST(UnicodeBinaryProperty, LexerConstantsNameTheirProperties) {
    EXPECT_EQ(unicode_binary_property_index("ID_Start"), k_prop_id_start);
    EXPECT_EQ(unicode_binary_property_index("ID_Continue"), k_prop_id_continue);
    EXPECT_EQ(unicode_binary_property_index("Case_Ignorable"), k_prop_case_ignorable);
    EXPECT_EQ(unicode_binary_property_index("Cased"), k_prop_cased);
    EXPECT_EQ(unicode_binary_property_index("White_Space"), k_prop_white_space);
    EXPECT_EQ(unicode_script_by_name("Common"), k_script_common);
    EXPECT_EQ(unicode_script_by_name("Inherited"), k_script_inherited);
    EXPECT_EQ(unicode_script_by_name("Unknown"), k_script_unknown);
}

// The rows sit on range edges where possible: 0x7F is the last ASCII code point and 0x80 the first
// outside, and 0x110000 is not even in Any. The underscore and the digits are in ID_Continue but
// not in ID_Start.
TEST(UnicodeBinaryProperty, Membership) {
    const struct {
        std::string_view property;
        std::uint32_t cp;
        bool expected;
    } rows[] = {
        {"ASCII", 0x0, true}, {"ASCII", 0x7F, true}, {"ASCII", 0x80, false},
        {"Any", 0x0, true}, {"Any", 0x10FFFF, true}, {"Any", 0x110000, false},
        {"Assigned", 0x378, false}, {"Assigned", 0xE000, true}, {"Assigned", 0x41, true},
        {"Assigned", 0x10FFFD, true}, {"Assigned", 0x10FFFE, false},
        {"ID_Start", 0x41, true}, {"ID_Start", 0x5F, false}, {"ID_Start", 0x30, false},
        {"ID_Start", 0xE9, true}, {"ID_Start", 0x2118, true}, {"ID_Start", 0x1E900, true},
        {"ID_Continue", 0x30, true}, {"ID_Continue", 0x5F, true}, {"ID_Continue", 0x200D, true},
        {"ID_Continue", 0x300, true}, {"ID_Continue", 0x2D, false}, {"ID_Continue", 0x10FFFF, false},
        {"White_Space", 0xA0, true}, {"White_Space", 0xFEFF, false}, {"White_Space", 0x3000, true},
        {"Emoji", 0x1F600, true}, {"Emoji", 0x41, false},
        {"Noncharacter_Code_Point", 0xFFFF, true}, {"Noncharacter_Code_Point", 0x10FFFF, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.property << " U+" << std::hex << row.cp);
        const auto property = unicode_binary_property_index(row.property);
        // Stops the test on an unknown name, since the optional is dereferenced on the next line.
        ASSERT_TRUE(property.has_value());
        EXPECT_EQ(unicode_has_binary_property(*property, row.cp), row.expected);
    }
    // Numbers past the last property answer false instead of reading past the table.
    for (const std::uint32_t property : {53U, 54U, 0xFFFFFFFFU}) {
        EXPECT_FALSE(unicode_has_binary_property(property, 0x41)) << property;
    }
}

// A group's mask must equal the union of its members exactly, with no bit missing and none added.
// LC is Lu, Ll and Lt, bits 0 to 2, so its mask is 7.
TEST(UnicodeGeneralCategory, GroupsHoldTheirCategories) {
    const struct {
        std::string_view names;
        std::string_view members;
    } rows[] = {
        {"L Letter", "Lu Ll Lt Lm Lo"},
        {"LC Cased_Letter", "Lu Ll Lt"},
        {"M Mark Combining_Mark", "Mn Mc Me"},
        {"N Number", "Nd Nl No"},
        {"P Punctuation punct", "Pc Pd Ps Pe Pi Pf Po"},
        {"S Symbol", "Sm Sc Sk So"},
        {"Z Separator", "Zs Zl Zp"},
        {"C Other", "Cc Cf Cs Co Cn"},
        {"Nd Decimal_Number digit", "Nd"},
        {"Cc Control cntrl", "Cc"},
        {"Cn Unassigned", "Cn"},
        {"Lu Uppercase_Letter", "Lu"},
    };
    for (const auto& row : rows) {
        GeneralCategoryMask expected = 0;
        for (const auto& member : words(row.members)) {
            expected |= mask_of(member);
        }
        for (const auto& name : words(row.names)) {
            SCOPED_TRACE(name);
            EXPECT_EQ(unicode_general_category_by_name(name), expected);
        }
    }
    // Single categories take bit n for category number n.
    const std::array<std::string_view, 30> numbered = {
        "Lu", "Ll", "Lt", "Lm", "Lo", "Mn", "Mc", "Me", "Nd", "Nl", "No", "Pc", "Pd", "Ps", "Pe",
        "Pi", "Pf", "Po", "Sm", "Sc", "Sk", "So", "Zs", "Zl", "Zp", "Cc", "Cf", "Cs", "Co", "Cn",
    };
    // Lu, number 0, gives 1, and Cn, number 29, gives 1 << 29. The group checks above only compare
    // lookups with each other; this loop ties them to fixed bits.
    for (std::uint32_t n = 0; n < numbered.size(); ++n) {
        EXPECT_EQ(unicode_general_category_by_name(numbered[n]), GeneralCategoryMask{1} << n) << numbered[n];
    }
    // Case decides here too: `digit` and `LC` are accepted names, `Digit` and `Lc` are not.
    for (const std::string_view name : {"lu", "Letters", "IsL", "Cased Letter", "", "Digit", "Lc"}) {
        EXPECT_EQ(unicode_general_category_by_name(name), std::nullopt) << name;
    }
}

// Values above the last code point count as unassigned: 0x110000 is in Cn and not in L. A group
// mask matches when any of its bits is the code point's category, so 0x41 is in L, LC and Lu.
TEST(UnicodeGeneralCategory, Membership) {
    const struct {
        std::uint32_t cp;
        std::string_view category;
        bool expected;
    } rows[] = {
        {0x378, "Cn", true}, {0x378, "C", true}, {0x378, "L", false},
        {0x41, "L", true}, {0x41, "LC", true}, {0x41, "Lu", true}, {0x41, "Ll", false},
        {0x1C5, "Lt", true}, {0xD800, "Cs", true}, {0xE000, "Co", true}, {0x2028, "Zl", true},
        {0x10FFFF, "Cn", true}, {0x110000, "Cn", true}, {0x110000, "L", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::Message() << "U+" << std::hex << row.cp << " " << row.category);
        EXPECT_EQ(unicode_general_category_in(row.cp, mask_of(row.category)), row.expected);
    }
    // An empty mask matches nothing, even for an assigned letter.
    EXPECT_FALSE(unicode_general_category_in(0x41, 0));
}

// Scripts follow the same scheme as binary properties: the row's position is the number, and each
// alias on the row must lead to it. `Lu` is a category name and must not be found as a script.
TEST(UnicodeScript, EveryNameFindsItsScript) {
    for (std::uint32_t number = 0; number < k_script_rows.size(); ++number) {
        for (const auto& name : words(k_script_rows[number])) {
            SCOPED_TRACE(name);
            EXPECT_EQ(unicode_script_by_name(name), number);
        }
    }
    for (const std::string_view name : {"latin", "LATIN", "Latn ", "IsLatin", "Zyy", "", "Lu"}) {
        EXPECT_EQ(unicode_script_by_name(name), std::nullopt) << name;
    }
}

// Separates the two questions: unicode_script_of gives the single Script value, and
// unicode_script_extensions_has asks for membership in a set that may leave that value out.
TEST(UnicodeScript, ScriptAndExtensions) {
    EXPECT_EQ(unicode_script_of(0x378), k_script_unknown);
    EXPECT_EQ(unicode_script_of(0x0), k_script_common);
    EXPECT_EQ(unicode_script_of(0x41), script_of_name("Latin"));
    EXPECT_EQ(unicode_script_of(0x300), k_script_inherited);
    EXPECT_EQ(unicode_script_of(0x110000), k_script_unknown);

    const struct {
        std::uint32_t cp;
        std::string_view script;
        bool expected;
    } rows[] = {
        // U+00B7's Script is Common, its Script_Extensions a set without it.
        {0xB7, "Common", false}, {0xB7, "Latin", true}, {0xB7, "Greek", true},
        {0xB7, "Arabic", false},
        // Without an entry of its own, a code point's extensions are its Script.
        {0x41, "Latin", true}, {0x41, "Common", false},
        {0x378, "Unknown", true}, {0x378, "Common", false},
        {0x3001, "Han", true}, {0x3001, "Hiragana", true}, {0x3001, "Common", false},
        {0x110000, "Unknown", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::Message() << "U+" << std::hex << row.cp << " " << row.script);
        EXPECT_EQ(unicode_script_extensions_has(row.cp, script_of_name(row.script)), row.expected);
    }
    EXPECT_EQ(unicode_script_of(0xB7), k_script_common);
    // 176 is one past the last script number. U+00B7 is answered from its own set and U+0041 from
    // its Script, so numbers out of range are tried on both kinds of code point.
    EXPECT_FALSE(unicode_script_extensions_has(0xB7, 176));
    EXPECT_FALSE(unicode_script_extensions_has(0x41, 0xFFFFFFFF));
}

// `Emoji` is a property of single code points, not of strings, so it is not found here. Case and
// trailing spaces matter as in the other name lookups.
TEST(UnicodeStringProperty, LookupIsExact) {
    for (const std::string_view name : {"Emoji", "rgi_emoji", "RGI_emoji", "RGI_Emoji ", "Emoji_Test", ""}) {
        EXPECT_EQ(unicode_string_property_by_name(name), std::nullopt) << name;
    }
    // Members are written as the UTF-8 bytes the lists hold. The last two rows repeat sequences
    // from the ZWJ and keycap lists, since RGI_Emoji must contain those as well.
    const struct {
        std::string_view property;
        std::string_view member;
    } rows[] = {
        {"Basic_Emoji", "\xE2\x8C\x9A"},                                    // U+231A
        {"Emoji_Keycap_Sequence", "#\xEF\xB8\x8F\xE2\x83\xA3"},             // # FE0F 20E3
        {"RGI_Emoji_Flag_Sequence", "\xF0\x9F\x87\xBA\xF0\x9F\x87\xB3"},    // U N
        {"RGI_Emoji_Modifier_Sequence", "\xE2\x98\x9D\xF0\x9F\x8F\xBB"},    // 261D 1F3FB
        {"RGI_Emoji_Tag_Sequence",
         "\xF0\x9F\x8F\xB4\xF3\xA0\x81\xA7\xF3\xA0\x81\xA2\xF3\xA0\x81\xA5\xF3\xA0\x81\xAE"
         "\xF3\xA0\x81\xA7\xF3\xA0\x81\xBF"},                                 // flag of England
        {"RGI_Emoji_ZWJ_Sequence", "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x92\xBB"},  // 1F468 200D 1F4BB
        {"RGI_Emoji", "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x92\xBB"},
        {"RGI_Emoji", "#\xEF\xB8\x8F\xE2\x83\xA3"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.property);
        const auto list = unicode_string_property_by_name(row.property);
        ASSERT_TRUE(list.has_value());
        // Valid only because the lists are sorted, which
        // StringListsAreSortedAndRgiEmojiIsTheUnionOfTheOthers checks.
        EXPECT_TRUE(std::ranges::binary_search(*list, row.member));
    }
}

// A code point without a simple fold comes back unchanged, including 0x130 and the out-of-range
// 0x110000. Folding may join several sources: U+03A3 and U+03C2 both give U+03C3.
TEST(UnicodeCaseFold, SimpleFolding) {
    const struct {
        std::uint32_t cp;
        std::uint32_t expected;
    } rows[] = {
        {0x41, 0x61}, {0x61, 0x61}, {0x1E9E, 0xDF}, {0x130, 0x130}, {0x212A, 0x6B},
        {0x3A3, 0x3C3}, {0x3C2, 0x3C3}, {0x10400, 0x10428}, {0x0, 0x0}, {0x110000, 0x110000},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(unicode_simple_case_fold(row.cp), row.expected) << std::hex << row.cp;
    }
}

// The target itself is not among its sources: U+006B lists U+004B and U+212A only. U+0041 folds to
// another code point but nothing folds to it, so its list is empty.
TEST(UnicodeCaseFold, SourcesOfATarget) {
    const struct {
        std::uint32_t target;
        std::vector<std::uint32_t> sources;
    } rows[] = {
        {0x3B8, {0x398, 0x3D1, 0x3F4}},
        {0x6B, {0x4B, 0x212A}},
        {0xDF, {0x1E9E}},
        {0x41, {}},
        {0x130, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::Message() << "U+" << std::hex << row.target);
        std::vector<std::uint32_t> sources;
        for (const auto& pair : unicode_fold_sources(row.target)) {
            EXPECT_EQ(pair.target, row.target);
            sources.push_back(pair.source);
        }
        // Vector equality compares order as well, so the sources must arrive ascending.
        EXPECT_EQ(sources, row.sources);
    }
}

// The range selects fold pairs by source, with both ends included. Widening 0x41..0x5A to
// 0x40..0x5B still gives 26 pairs, because the two added code points have no fold. `first_source`
// is not looked at in rows with a count of 0.
TEST(UnicodeCaseFold, RangeRuns) {
    const struct {
        std::uint32_t first;
        std::uint32_t last;
        std::size_t count;
        std::uint32_t first_source;
    } rows[] = {
        {0x41, 0x5A, 26, 0x41},
        {0x40, 0x5B, 26, 0x41},
        {0x5B, 0x60, 0, 0},
        {0x41, 0x41, 1, 0x41},
        {0x0, 0x10FFFF, 1'512, 0x41},
        {0x212A, 0x212B, 2, 0x212A},
        {0x5A, 0x41, 0, 0},  // first above last
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::Message() << std::hex << row.first << ".." << row.last);
        const auto run = unicode_case_fold_range(row.first, row.last);
        ASSERT_EQ(run.size(), row.count);
        // An empty run has no front or back to read.
        if (!run.empty()) {
            EXPECT_EQ(run.front().source, row.first_source);
            EXPECT_LE(row.first, run.front().source);
            EXPECT_LE(run.back().source, row.last);
        }
    }
}

// The fixture lists General_Category, Script and Script_Extensions as runs
// taken from the data package's per-code-point maps, apart from the ranges
// that tables.cpp was built from.
struct Run {
    // The fixture stores no end: a run reaches up to the code point before the next run's `first`.
    std::uint32_t first = 0;
    std::string category;
    std::string script;
    std::vector<std::string> extensions;  // empty: the Script alone
};

// Reads one run per line: the first code point in hex, category, script and an optional
// comma-separated list of extensions. The line `0041 Lu Latin` would give 0x41 with no extensions.
// If the file does not open, a failure is recorded and the result is empty, which the caller
// checks for.
std::vector<Run> read_fixture() {
    const auto file = std::filesystem::path(JS_TESTS_DIR) / "fixtures" / "unicode_code_points.txt";
    std::ifstream in(file);
    EXPECT_TRUE(in.is_open()) << file;
    std::vector<Run> runs;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::istringstream fields(line);
        std::string first;
        std::string extensions;
        Run run;
        // When the fourth field is absent, `extensions` stays empty and the loop below adds no
        // names.
        fields >> first >> run.category >> run.script >> extensions;
        run.first = static_cast<std::uint32_t>(std::stoul(first, nullptr, 16));
        std::istringstream names(extensions);
        for (std::string name; std::getline(names, name, ',');) {
            run.extensions.push_back(name);
        }
        runs.push_back(std::move(run));
    }
    return runs;
}

// Compares each code point from 0 to 0x10FFFF with the fixture, so an error between the
// hand-picked samples of the other tests shows up too.
TEST(UnicodeCrossCheck, EveryCodePointMatchesTheDataPackage) {
    const auto runs = read_fixture();
    ASSERT_FALSE(runs.empty());
    // Runs are closed by their successors, so a start at 0 is what guarantees that no code point
    // is skipped.
    ASSERT_EQ(runs.front().first, 0U);
    std::size_t mismatches = 0;
    // The limit is tested between runs, so the run that brings the count to 20 is still finished.
    for (std::size_t i = 0; i < runs.size() && mismatches < 20; ++i) {
        const auto& run = runs[i];
        // The run ends just before the next one starts, and the last run ends at the highest code
        // point. Two runs with the same start would put `last` below `first`, which the ASSERT
        // below catches.
        const std::uint32_t last = i + 1 < runs.size() ? runs[i + 1].first - 1 : k_max_code_point;
        ASSERT_LE(run.first, last);
        const auto category = mask_of(run.category);
        const auto script = script_of_name(run.script);
        std::set<std::uint32_t> extensions;
        for (const auto& name : run.extensions) {
            extensions.insert(script_of_name(name));
        }
        // A run without a list of its own has exactly one extension, its Script.
        if (extensions.empty()) {
            extensions.insert(script);
        }
        for (std::uint32_t cp = run.first; cp <= last; ++cp) {
            // The complement holds every other category bit, so the second question proves that
            // the code point belongs to no category besides the expected one.
            const bool category_ok =
                unicode_general_category_in(cp, category) && !unicode_general_category_in(cp, ~category);
            const bool script_ok = unicode_script_of(cp) == script;
            // Every script is asked where a run has its own set and at each
            // end of a run; in between one question per code point suffices.
            bool extensions_ok = true;
            // Asking all 176 scripts for each of the 1,114,112 code points would take about 196
            // million calls, so long uniform runs get the full check only at their ends.
            if (!run.extensions.empty() || cp == run.first || cp == last) {
                for (std::uint32_t s = 0; s < k_script_rows.size(); ++s) {
                    // Both sides are compared as booleans, so a script that is wrongly reported
                    // fails just like one that is missing.
                    extensions_ok &= unicode_script_extensions_has(cp, s) == extensions.contains(s);
                }
            } else {
                extensions_ok = unicode_script_extensions_has(cp, script);
            }
            if (!(category_ok && script_ok && extensions_ok)) {
                ++mismatches;
                // ADD_FAILURE does not stop the test. In the message 1 means that part matched and
                // 0 that it did not.
                ADD_FAILURE() << "U+" << std::hex << cp << ": category " << category_ok << ", script " << script_ok
                              << ", extensions " << extensions_ok;
            }
        }
    }
}

}  // namespace
}  // namespace js
