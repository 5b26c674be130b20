/*
 * Checks parse_royal_objects from outside: XML text goes in, and a list of objects with their
 * properties or an error comes back. Tables of cases cover accepted documents, malformed ones with
 * their exact message and line, and the size limits at and just past their values. A separate loop
 * feeds growing prefixes of a fixture document to the parser. The tests share no state, so a new
 * case is usually just another table row.
 */
#include "import/royal_import.h"

#include "fixtures/row_label.h"
#include "fixtures/royal_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using row_label::PrintTo;

using Props = RoyalProperties;

std::string wrap(std::string_view body)
{
    return "<Root>" + std::string(body) + "</Root>";
}

// text is the whole document, root included. label becomes part of the test's name, so it must be
// unique in its table and made of letters, digits and underscores.
struct ParseCase {
    char const* label;
    std::string text;
    std::vector<RoyalObject> objects;
};

class RoyalParse : public testing::TestWithParam<ParseCase> { };

TEST_P(RoyalParse, YieldsTheObjects)
{
    auto const parsed = parse_royal_objects(GetParam().text);
    // The streamed message is evaluated only when the assertion fails, so error() is not called on
    // a successful parse.
    ASSERT_TRUE(parsed) << core_error_text(parsed.error());
    EXPECT_EQ(*parsed, GetParam().objects);
}

// A self-closed property tag yields no property, an open and close pair with nothing between
// yields an empty value. In every_entity_and_number_form the explicit length 11 keeps the embedded
// NUL: four characters from named entities, A, B, NUL and the four UTF-8 bytes of U+10FFFF. The
// surrogate, the values past U+10FFFF, the malformed numbers and the unknown name give nothing.
// 4294967296 is 2^32, so a 32-bit wrap would show up as a second NUL.
INSTANTIATE_TEST_SUITE_P(All, RoyalParse,
    testing::Values(ParseCase { "folder", wrap("<RoyalFolder><Name>A</Name></RoyalFolder>"),
                        { { "RoyalFolder", Props { { "Name", "A" } } } } },
        ParseCase { "empty_object", wrap("<RoyalFolder/>"), { { "RoyalFolder", {} } } },
        ParseCase { "empty_property_tag_is_no_property", wrap("<RoyalFolder><Name/></RoyalFolder>"),
            { { "RoyalFolder", {} } } },
        ParseCase { "empty_property_value", wrap("<RoyalFolder><Name></Name></RoyalFolder>"),
            { { "RoyalFolder", Props { { "Name", "" } } } } },
        ParseCase { "second_value_wins", wrap("<F><Name>1</Name><Name>2</Name></F>"),
            { { "F", Props { { "Name", "2" } } } } },
        ParseCase { "untrimmed_comment_and_child_dropped",
            wrap("<F><A> A </A><B>A<!-- c -->B</B><C>A<x>x</x>C</C></F>"),
            { { "F", Props { { "A", " A " }, { "B", "AB" }, { "C", "AC" } } } } },
        ParseCase { "references", wrap("<F><Name>a&amp;b&#x41;&#66;&#X41;&nbsp;</Name></F>"),
            { { "F", Props { { "Name", "a&bAB" } } } } },
        ParseCase { "every_entity_and_number_form",
            wrap("<F><N>&lt;&gt;&quot;&apos;&#+65;&#x+42;&#0;&#x10FFFF;&#xD800;&#x110000;&#4294967296;&#;&#x;"
                 "&#+;&#12a;&x;</N></F>"),
            { { "F", Props { { "N", std::string("<>\"'AB\0\xF4\x8F\xBF\xBF", 11) } } } } },
        ParseCase { "prefixes", "<x:Root><x:RoyalFolder><x:Name>A</x:Name></x:RoyalFolder></x:Root>",
            { { "RoyalFolder", Props { { "Name", "A" } } } } },
        ParseCase { "text_outside_properties", "<R>t<F>u<Name>A</Name>v</F>w</R>",
            { { "F", Props { { "Name", "A" } } } } },
        ParseCase { "object_open_at_end", "<R><F><Name>A</Name></F><G><Name>B</Name>",
            { { "F", Props { { "Name", "A" } } } } },
        ParseCase { "cut_inside_a_property", "<R><F><Name>A</Name></F><G><Name>B",
            { { "F", Props { { "Name", "A" } } } } },
        ParseCase { "attributes_unread", wrap(R"(<F a="1"><Name b='x>y' c=3 d="/">A</Name></F>)"),
            { { "F", Props { { "Name", "A" } } } } },
        ParseCase { "end_tag_blanks_and_decl", "<?xml version=\"1.0\"?><R><F><Name>A</Name  ></F\n></R >",
            { { "F", Props { { "Name", "A" } } } } },
        ParseCase { "cdata_in_property", wrap("<F><N>x<![CDATA[<&>]]>y</N></F>"),
            { { "F", Props { { "N", "x<&>y" } } } } },
        ParseCase { "second_root", "<R><F/></R><S><G/></S>", { { "F", {} }, { "G", {} } } },
        // Entities of a DTD never expand, an external one included; ">" in its literals stays inside.
        ParseCase { "doctype_is_inert",
            "<!DOCTYPE R [<!ENTITY x SYSTEM \"/etc/passwd\"><!ENTITY a \"b>c\"><!-- ]> --><!ENTITY "
            "lol \"&a;&a;\">]><R><F><N>1&x;&lol;2</N></F></R>",
            { { "F", Props { { "N", "12" } } } } }),
    [](auto const& info) { return std::string(info.param.label); });

struct FailCase {
    char const* label;
    std::string text;
    std::string error;
};

class RoyalParseFailure : public testing::TestWithParam<FailCase> { };

TEST_P(RoyalParseFailure, NamesTheFaultAndLine)
{
    auto const parsed = parse_royal_objects(GetParam().text);
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.error(), CoreError::invalid(GetParam().error));
}

INSTANTIATE_TEST_SUITE_P(All, RoyalParseFailure,
    testing::Values(
        FailCase { "mismatched", "<R>\n<F></G></R>", "XML: Zeile 2: End-Tag </G> passt nicht zu <F>" },
        FailCase { "stray_end", "<R></R>\n</R>", "XML: Zeile 2: End-Tag </R> ohne offenes Element" },
        FailCase { "unterminated_tag", "<R><F", "XML: Zeile 1: Tag <F> ohne Ende „>“" },
        FailCase { "unterminated_quote", "<R><F a=\">", "XML: Zeile 1: Tag <F> ohne Ende „>“" },
        FailCase { "lone_lt", "<", "XML: Zeile 1: Tag ohne Ende „>“" },
        FailCase { "unterminated_end_tag", "<R></R", "XML: Zeile 1: End-Tag </R> ohne Ende „>“" },
        FailCase { "unterminated_comment", "<R>\n\n<!-- x", "XML: Zeile 3: Kommentar ohne Ende „-->“" },
        FailCase { "unterminated_cdata", "<R><![CDATA[x", "XML: Zeile 1: CDATA-Abschnitt ohne Ende „]]>“" },
        FailCase { "unterminated_doctype", "<!DOCTYPE R [<!ENTITY a \"]>\">",
            "XML: Zeile 1: Dokumenttyp-Deklaration ohne Ende „>“" },
        FailCase { "bare_ampersand", "<R><F><N>a & b</N></F></R>",
            "XML: Zeile 1: „&“ ohne Verweis der Form „&Name;“" },
        FailCase { "ampersand_at_end", "<R>&amp", "XML: Zeile 1: „&“ ohne Verweis der Form „&Name;“" },
        FailCase { "empty_reference", "<R>&;</R>", "XML: Zeile 1: „&“ ohne Verweis der Form „&Name;“" }),
    [](auto const& info) { return std::string(info.param.label); });

// Moves forward past UTF-8 continuation bytes (10xxxxxx): with a two-byte character at 0, asking
// for 1 gives 2. An index at or beyond the end comes back unchanged.
std::size_t utf8_boundary(std::string_view text, std::size_t at)
{
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
        ++at;
    return at;
}

// A document cut anywhere either parses (what is open is dropped) or fails as XML, never otherwise.
TEST(RoyalParsePrefixes, EveryCutParsesOrFailsAsXml)
{
    std::string_view const text = royal_fixture::document;
    std::size_t parsed = 0;
    // The bound is inclusive so that the uncut text is tried too. The step after it is size() + 1,
    // which utf8_boundary returns as it is, and the loop ends.
    for (std::size_t at = 0; at <= text.size(); at = utf8_boundary(text, at + 1)) {
        auto const result = parse_royal_objects(text.substr(0, at));
        if (result) {
            ++parsed;
            continue;
        }
        ASSERT_EQ(result.error().kind(), CoreError::Kind::Invalid) << at;
        ASSERT_TRUE(result.error().detail().starts_with("XML: Zeile ")) << at << result.error().detail();
    }
    // Without a floor on the successes the loop would pass even if the parser refused every
    // prefix.
    EXPECT_GT(parsed, 100u);
    auto const whole = parse_royal_objects(text);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->size(), 23u);
}

} // namespace

namespace {

std::string repeated(std::string_view unit, std::size_t count)
{
    std::string text;
    text.reserve(unit.size() * count);
    for (std::size_t i = 0; i < count; ++i)
        text += unit;
    return text;
}

struct CapCase {
    char const* label;
    std::function<std::string(std::size_t)> document;
    std::size_t cap;
    std::string_view text;
};

class RoyalParseCap : public testing::TestWithParam<CapCase> { };

// A document at a cap still parses; one step beyond fails with the cap's own text.
TEST_P(RoyalParseCap, HoldsAtTheCapAndRefusesOneBeyond)
{
    auto const& row = GetParam();
    auto const at_cap = parse_royal_objects(row.document(row.cap));
    EXPECT_TRUE(at_cap) << core_error_text(at_cap.error());
    auto const beyond = parse_royal_objects(row.document(row.cap + 1));
    ASSERT_FALSE(beyond);
    EXPECT_EQ(core_error_text(beyond.error()), row.text);
}

// The depth row leaves its elements open, which is no error, and skips wrap, since the root would
// add a level. The properties row repeats one name, so repeats count towards the limit although
// one value survives. In the elements row the root, o and p are three elements, and n - 3 children
// bring the total to n.
INSTANTIATE_TEST_SUITE_P(All, RoyalParseCap,
    testing::Values(CapCase { "depth", [](std::size_t n) { return repeated("<a>", n); }, royal_max_depth,
                        royal_too_deep_text },
        CapCase { "objects", [](std::size_t n) { return wrap(repeated("<a/>", n)); }, royal_max_objects,
            royal_too_many_objects_text },
        CapCase { "properties", [](std::size_t n) { return wrap("<o>" + repeated("<p>x</p>", n) + "</o>"); },
            royal_max_properties, royal_too_many_properties_text },
        // Elements below the properties count too, though nothing is kept of them.
        CapCase { "elements",
            [](std::size_t n) { return wrap("<o><p>" + repeated("<a/>", n - 3) + "</p></o>"); },
            royal_max_elements, royal_too_many_elements_text }),
    [](auto const& info) { return std::string(info.param.label); });

// Many properties of one name: the last one counts, and collecting them stays linear.
TEST(RoyalParseCap, ManyPropertiesOfOneObjectKeepTheLastValueOfEachName)
{
    // The names run through P0 to P49999 four times. P7 is set to 7, 50007, 100007 and 150007, so
    // the last of these is expected; P50000 is never produced and must read as absent.
    std::string body;
    for (int i = 0; i < 200'000; ++i)
        body += "<P" + std::to_string(i % 50'000) + ">" + std::to_string(i) + "</P"
            + std::to_string(i % 50'000) + ">";
    auto const parsed = parse_royal_objects(wrap("<o>" + body + "</o>"));
    ASSERT_TRUE(parsed);
    ASSERT_EQ(parsed->size(), 1u);
    EXPECT_EQ(royal_prop((*parsed)[0], "P7"), "150007");
    EXPECT_EQ(royal_prop((*parsed)[0], "P49999"), "199999");
    EXPECT_EQ(royal_prop((*parsed)[0], "P50000"), std::nullopt);
}

} // namespace
