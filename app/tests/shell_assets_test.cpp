/*
 * Follows a request for a frontend page through serve_asset: the URI becomes a table key, the
 * brotli entry found there is decoded, its content type is chosen, and HTML also gets a
 * Content-Security-Policy with nonces and digests. Fixture builds the table such a request is
 * served from. The tests that only read share the one table from frontend(), while those that add
 * digests, special pages or a missing main page build their own. Two further tables check
 * asset_content_type and asset_path directly.
 */
#include "shell/assets/asset_table.h"
#include "shell/assets/content_type.h"
#include "shell/assets/serve_asset.h"
#include "shell/config/app_config.h"

#include "fixtures/row_label.h"

#include <gtest/gtest.h>
#include <list>
#include <regex>
#include <set>

namespace {

using row_label::PrintTo;

// A valid brotli stream made of stored (uncompressed) meta-blocks: a decoder must accept it like any
// other, and the fixture needs no encoder.
std::vector<std::uint8_t> brotli_stored(std::string_view data)
{
    std::vector<std::uint8_t> out;
    if (data.empty())
        return { 0x06 }; // WBITS 16, ISLAST, ISLASTEMPTY
    bool first = true;
    while (!data.empty()) {
        // A length field of 4 nibbles holds at most 65535, and it stores the length minus one, so
        // 65536 bytes is the most one block can carry.
        std::size_t length = std::min<std::size_t>(data.size(), 65536);
        // Bits, lowest first: [WBITS=0], ISLAST=0, MNIBBLES=0 (4 nibbles), MLEN-1 (16), ISUNCOMPRESSED=1.
        std::uint32_t bits = 0;
        int at = 0;
        // The window size stands once per stream, before the first block. Its single bit is 0, so
        // skipping the position is enough.
        if (first)
            ++at;
        at += 1 + 2;
        bits |= static_cast<std::uint32_t>(length - 1) << at;
        at += 16;
        bits |= 1u << at;
        at += 1;
        // Rounds up to whole bytes, because stored data must start on a byte boundary and the
        // padding bits must be zero. A first block takes 21 bits, a later one 20, so both give 3
        // bytes. The 23 bytes of main_js give 22 << 4 | 1 << 20 = 0x100160, written as 60 01 10.
        for (int byte = 0; byte * 8 < at; ++byte)
            out.push_back(static_cast<std::uint8_t>(bits >> (byte * 8)));
        out.insert(out.end(), data.begin(), data.begin() + static_cast<std::ptrdiff_t>(length));
        data.remove_prefix(length);
        first = false;
    }
    out.push_back(0x03); // ISLAST, ISLASTEMPTY
    return out;
}

// The streams outlive the table that points into them.
struct Fixture {
    // Must stay declared before the table: members are destroyed in reverse order. Moving a
    // Fixture hands over the list's nodes, so the spans stay valid, but a copy's table would still
    // point into the original's streams.
    std::list<std::vector<std::uint8_t>> streams;
    AssetTable table;

    void add(std::string path, std::string_view content)
    {
        streams.push_back(brotli_stored(content));
        // The span owns nothing, so it is taken from the stored stream and not from the temporary
        // that was moved in.
        table.entries.emplace(std::move(path), std::span<std::uint8_t const>(streams.back()));
    }
    // Takes the stream as it is, for entries that are meant to fail decoding.
    void add_raw(std::string path, std::vector<std::uint8_t> stream)
    {
        streams.push_back(std::move(stream));
        table.entries.emplace(std::move(path), std::span<std::uint8_t const>(streams.back()));
    }
};

// The page served whenever nothing else fits. Its text must differ from the other bodies, or the
// fallback rows would prove nothing.
std::string const index_html = "<!doctype html><html><head><title>main</title></head><body></body></html>";
std::string const splash_html = "<!DOCTYPE html>\n<html lang=\"de\"><body>splash</body></html>";
std::string const docs_html = "<!doctype html><p>docs</p>";
std::string const main_js = "export const main = 1;\n";
std::string const png = std::string("\x89PNG\r\n\x1a\n", 8) + "IHDR....";

Fixture const& frontend()
{
    // Built on the first call and then shared by the tests, which is why it is handed out as
    // const.
    static Fixture const fixture = [] {
        Fixture f;
        f.add("/index.html", index_html);
        f.add("/splash.html", splash_html);
        f.add("/docs/index.html", docs_html);
        f.add("/assets/main-D-kQ4QAi.js", main_js);
        f.add("/assets/main-Bnvcq7Dk.css", "body{margin:0}");
        f.add("/assets/inter-latin.woff2", "wOF2-rest");
        f.add("/assets/mono-latin.woff", "wOFF-rest");
        f.add("/logo.png", png);
        f.add("/icon.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>");
        f.add("/data.json", "{\"a\":1}");
        f.add("/big.js", std::string(200000, 'x'));
        auto truncated = brotli_stored(main_js);
        // Cuts off the end marker and the last three bytes of the content, so the block promises
        // more data than follows.
        truncated.resize(truncated.size() - 4);
        f.add_raw("/assets/truncated.js", truncated);
        f.add_raw("/assets/garbage.js", { 0xff, 0xff, 0xff, 0xff, 0x00 });
        return f;
    }();
    return fixture;
}

std::string body_text(AssetResponse const& response)
{
    return std::string(response.body.begin(), response.body.end());
}

std::string header(AssetResponse const& response, std::string_view name)
{
    for (auto const& [key, value] : response.headers) {
        if (key == name)
            return value;
    }
    return "<none>";
}

// The sources of one directive, or "<none>".
std::string directive(std::string const& policy, std::string const& name)
{
    std::smatch match;
    // The name must stand at the start or right after "; ", so that it cannot match inside a
    // longer directive name. The second group runs up to the next semicolon: for "default-src
    // 'self'; img-src data:" and img-src it is "data:".
    if (!std::regex_search(policy, match, std::regex("(^|; )" + name + " ([^;]*)")))
        return "<none>";
    return match[2];
}

struct ServeCase {
    char const* label;
    std::string_view uri;
    // Points at the page text that must come back; in the fallback rows this is index_html,
    // whatever file the URI names.
    std::string const* body;
    std::string_view content_type;
};
class ServeAsset : public testing::TestWithParam<ServeCase> { };

TEST_P(ServeAsset, ServesTheFileWithItsType)
{
    auto const& row = GetParam();
    AssetResponse response = serve_asset(frontend().table, content_security_policy, row.uri, app_origin);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(body_text(response), *row.body);
    EXPECT_EQ(response.content_type, row.content_type);
    EXPECT_EQ(header(response, "Access-Control-Allow-Origin"), "app://localhost");
    // Both sides are booleans, so the header must be there exactly when the type is HTML. The row
    // for a missing script is answered with the main page and therefore needs the policy too.
    EXPECT_EQ(header(response, "Content-Security-Policy") != "<none>", row.content_type == "text/html")
        << "the policy goes with HTML only";
}

// A path is tried as it is, then as a page and as a folder: "/splash" finds "/splash.html",
// "/docs" finds "/docs/index.html". Percent escapes are decoded before the lookup, but ".." stays
// an ordinary component, so "/x/../assets/..." matches no key. Unknown paths, broken streams and
// foreign origins get the main page with status 200. The origin rows name a script that exists in
// the table, so the main page shows that their path was not used.
INSTANTIATE_TEST_SUITE_P(All, ServeAsset,
    testing::Values(ServeCase { "root", "app://localhost/", &index_html, "text/html" },
        ServeCase { "empty", "app://localhost", &index_html, "text/html" },
        ServeCase { "html_fallback", "app://localhost/splash", &splash_html, "text/html" },
        ServeCase { "folder_index", "app://localhost/docs", &docs_html, "text/html" },
        ServeCase { "query_fragment", "app://localhost/index.html?x=1#top", &index_html, "text/html" },
        ServeCase { "fragment_only", "app://localhost/splash.html#a?b", &splash_html, "text/html" },
        ServeCase { "module_script", "app://localhost/assets/main-D-kQ4QAi.js", &main_js, "text/javascript" },
        ServeCase {
            "trailing_slash", "app://localhost/assets/main-D-kQ4QAi.js/", &main_js, "text/javascript" },
        ServeCase {
            "percent_letter", "app://localhost/assets/m%61in-D-kQ4QAi.js", &main_js, "text/javascript" },
        ServeCase {
            "percent_slash", "app://localhost/assets%2Fmain-D-kQ4QAi.js", &main_js, "text/javascript" },
        ServeCase { "backslash", "app://localhost/assets\\main-D-kQ4QAi.js", &main_js, "text/javascript" },
        ServeCase {
            "doubled_slash", "app://localhost//assets//./main-D-kQ4QAi.js", &main_js, "text/javascript" },
        ServeCase {
            "dotdot_not_resolved", "app://localhost/x/../assets/main-D-kQ4QAi.js", &index_html, "text/html" },
        ServeCase {
            "encoded_dotdot", "app://localhost/x/%2e%2e/assets/main-D-kQ4QAi.js", &index_html, "text/html" },
        ServeCase { "unknown_script", "app://localhost/assets/missing.js", &index_html, "text/html" },
        ServeCase { "truncated_stream", "app://localhost/assets/truncated.js", &index_html, "text/html" },
        ServeCase { "garbage_stream", "app://localhost/assets/garbage.js", &index_html, "text/html" },
        ServeCase {
            "other_origin", "https://evil.example/assets/main-D-kQ4QAi.js", &index_html, "text/html" },
        ServeCase { "origin_prefix", "app://localhostx/assets/main-D-kQ4QAi.js", &index_html, "text/html" },
        ServeCase { "case_sensitive", "app://localhost/ASSETS/main-D-kQ4QAi.js", &index_html, "text/html" }),
    [](auto const& info) { return std::string(info.param.label); });

// Shares its name with the parameterised suite, but that one runs as "All/ServeAsset", so a test
// filter has to cover both.
TEST(ServeAsset, TypesFollowTheSignatureThenTheExtension)
{
    struct Row {
        char const* uri;
        std::string_view type;
    };
    for (Row row : { Row { "app://localhost/logo.png", "image/png" },
             Row { "app://localhost/assets/inter-latin.woff2", "application/font-woff" },
             Row { "app://localhost/assets/mono-latin.woff", "application/font-woff" },
             Row { "app://localhost/assets/main-Bnvcq7Dk.css", "text/css" },
             Row { "app://localhost/icon.svg", "image/svg+xml" },
             Row { "app://localhost/data.json", "application/json" } }) {
        EXPECT_EQ(serve_asset(frontend().table, content_security_policy, row.uri, app_origin).content_type,
            row.type)
            << row.uri;
    }
}

// The 200000 bytes are stored as three blocks of 65536 and one of 3392, so the decoder must carry
// on past the first block and the output must not be cut at a block's size.
TEST(ServeAsset, LargeFileDecodesWhole)
{
    AssetResponse response
        = serve_asset(frontend().table, content_security_policy, "app://localhost/big.js", app_origin);
    EXPECT_EQ(response.body.size(), 200000u);
    EXPECT_EQ(response.content_type, "text/javascript");
}

struct TypeCase {
    char const* label;
    std::string_view bytes;
    std::string_view path;
    std::string_view type;
};
class ContentType : public testing::TestWithParam<TypeCase> { };

TEST_P(ContentType, ByExtensionWhenNoSignatureDecides)
{
    auto const& row = GetParam();
    // Only a view of the row's literal, with the same bytes read as unsigned.
    auto bytes = std::span(reinterpret_cast<std::uint8_t const*>(row.bytes.data()), row.bytes.size());
    EXPECT_EQ(asset_content_type(bytes, row.path), row.type);
}

// The rows fix an order of precedence. The extension .svg decides before the content is looked at,
// then a known signature beats the extension, as with HTML or PNG bytes in "a.js", and only then
// does the extension count. An unlisted or missing extension ends as text/html, not as
// application/octet-stream, which .bin gets by its own entry.
INSTANTIATE_TEST_SUITE_P(All, ContentType,
    testing::Values(TypeCase { "mjs", "x", "a/b.mjs", "text/javascript" },
        TypeCase { "less", "x", "a.less", "text/css" }, TypeCase { "csv", "a,b", "t.csv", "text/csv" },
        TypeCase { "ico", "ico-bytes", "favicon.ico", "image/vnd.microsoft.icon" },
        TypeCase { "jsonld", "{}", "x.jsonld", "application/ld+json" },
        TypeCase { "txt", "hi", "x.txt", "text/plain" },
        TypeCase { "bin", "x", "x.bin", "application/octet-stream" },
        TypeCase { "unknown", "x", "x.webp", "text/html" },
        TypeCase { "no_dot", "x", "LICENSE", "text/html" },
        TypeCase { "html_in_js", "<!DOCTYPE html><p>", "a.js", "text/html" },
        TypeCase { "svg_ignores_signature", "<html></html>", "a.svg", "image/svg+xml" },
        TypeCase { "png_beats_extension", "\x89PNG\r\n\x1a\nxx", "a.js", "image/png" }),
    [](auto const& info) { return std::string(info.param.label); });

// The page has no placeholder and the table no digest, so the configured text must come through
// unchanged to the byte.
TEST(ServeAssetPolicy, PageWithoutNoncesOrDigestsGetsTheConfiguredPolicy)
{
    AssetResponse response
        = serve_asset(frontend().table, content_security_policy, "app://localhost/", app_origin);
    EXPECT_EQ(header(response, "Content-Security-Policy"), content_security_policy);
}

TEST(ServeAssetPolicy, DigestsGoToScriptSrcAndStyleSrcStaysAsConfigured)
{
    Fixture f;
    f.add("/index.html", index_html);
    f.add("/splash.html", splash_html);
    for (int i = 0; i < 16; ++i)
        f.table.global_digests.push_back(
            { CspDigest::Kind::Script, "'sha256-digest" + std::to_string(i) + "='" });
    f.table.page_digests["/index.html"] = { { CspDigest::Kind::Script, "'sha256-indexonly='" } };

    std::string policy
        = header(serve_asset(f.table, content_security_policy, "app://localhost/splash.html", app_origin),
            "Content-Security-Policy");
    std::string script = directive(policy, "script-src");
    // The configured source stays in front and the digests follow in the order they were added,
    // from 0 to 15.
    EXPECT_TRUE(script.starts_with("'self' 'sha256-digest0='")) << script;
    EXPECT_TRUE(script.ends_with("'sha256-digest15='")) << script;
    EXPECT_EQ(script.find("indexonly"), std::string::npos) << "another page's digest";
    // No style digest was given, so nothing may be added here: browsers ignore 'unsafe-inline' in
    // a directive that also holds a nonce or a digest.
    EXPECT_EQ(directive(policy, "style-src"), "'self' 'unsafe-inline'");
    EXPECT_EQ(directive(policy, "default-src"), "'self'");
    EXPECT_EQ(directive(policy, "connect-src"), "'self'");
    EXPECT_EQ(directive(policy, "img-src"), "'self' data: blob:");
    EXPECT_EQ(policy.find("ws:"), std::string::npos) << "no development server in a release policy";

    std::string index_policy
        = header(serve_asset(f.table, content_security_policy, "app://localhost/", app_origin),
            "Content-Security-Policy");
    // A page's own digests come after the global ones.
    EXPECT_TRUE(directive(index_policy, "script-src").ends_with("'sha256-digest15=' 'sha256-indexonly='"));
}

TEST(ServeAssetPolicy, EachPlaceholderGetsItsOwnFreshNonce)
{
    Fixture f;
    // Two script placeholders and one style placeholder, so that one nonce reused for both scripts
    // would be noticed.
    std::string page
        = "<!doctype html><script nonce=\"__VANTOREL_SCRIPT_NONCE__\" src=a.js></script>"
          "<script nonce=\"__VANTOREL_SCRIPT_NONCE__\"></script><style nonce=\"__VANTOREL_STYLE_NONCE__\">"
          "</style>";
    f.add("/index.html", page);
    f.table.global_digests
        = { { CspDigest::Kind::Script, "'sha256-s='" }, { CspDigest::Kind::Style, "'sha256-t='" } };

    auto load = [&] {
        return serve_asset(f.table, content_security_policy, "app://localhost/index.html", app_origin);
    };
    AssetResponse first = load();
    std::string body = body_text(first);
    EXPECT_EQ(body.find("__VANTOREL"), std::string::npos);
    // Nonces are expected as plain decimal digits. The iterator below refers to this object and to
    // the body, so both need names that outlive the loop.
    std::regex nonce_attr("nonce=\"([0-9]+)\"");
    std::vector<std::string> nonces;
    for (auto it = std::sregex_iterator(body.begin(), body.end(), nonce_attr); it != std::sregex_iterator();
         ++it)
        nonces.push_back((*it)[1]);
    // Must stop the test when it fails, since the lines below index nonces 0 to 2.
    ASSERT_EQ(nonces.size(), 3u);
    EXPECT_EQ(std::set<std::string>(nonces.begin(), nonces.end()).size(), 3u);

    std::string policy = header(first, "Content-Security-Policy");
    // Within a directive the order is the configured sources, then the nonces in page order, then
    // the digests. Each kind goes only to its own directive.
    EXPECT_EQ(directive(policy, "script-src"),
        "'self' 'nonce-" + nonces[0] + "' 'nonce-" + nonces[1] + "' 'sha256-s='");
    EXPECT_EQ(directive(policy, "style-src"), "'self' 'unsafe-inline' 'nonce-" + nonces[2] + "' 'sha256-t='");

    EXPECT_EQ(body_text(load()).find(nonces[0]), std::string::npos) << "nonces are new on every load";
}

TEST(ServeAssetPolicy, MissingMainPageIsAPlainTextError)
{
    Fixture f;
    // The table has an entry but no "/index.html", so the fallback itself finds nothing and the
    // request ends in an error.
    f.add("/assets/main.js", main_js);
    AssetResponse response
        = serve_asset(f.table, content_security_policy, "app://localhost/nope/x.js?q", app_origin);
    EXPECT_EQ(response.status, 400);
    EXPECT_EQ(response.content_type, "text/plain");
    // The path is named without its leading slash and without the query.
    EXPECT_EQ(body_text(response), "asset not found: nope/x.js");
    EXPECT_EQ(header(response, "Access-Control-Allow-Origin"), "app://localhost");
}

TEST(ServeAssetPath, InvalidUtf8BecomesTheReplacementCharacter)
{
    Fixture f;
    // With a main page present, a failed lookup would return its text, which differs from main_js,
    // and not an error.
    f.add("/index.html", index_html);
    // The key holds the UTF-8 bytes of U+FFFD. The byte 0xFF that %ff decodes to can never occur
    // in valid UTF-8, so it is replaced before the lookup.
    f.add("/\xEF\xBF\xBD.js", main_js);
    AssetResponse response
        = serve_asset(f.table, content_security_policy, "app://localhost/%ff.js", app_origin);
    EXPECT_EQ(body_text(response), main_js);
}

struct PathCase {
    char const* label;
    std::string_view path;
    std::string_view key;
};
class AssetPath : public testing::TestWithParam<PathCase> { };

// The key starts with one slash and ends without one, the root excepted. Backslashes count as
// slashes, and empty and "." components are dropped: "./a/./b/." leaves a and b, hence "/a/b". A
// ".." is kept as a name and does not remove the component before it.
TEST_P(AssetPath, Normalises)
{
    EXPECT_EQ(asset_path(GetParam().path), GetParam().key);
}

INSTANTIATE_TEST_SUITE_P(All, AssetPath,
    testing::Values(PathCase { "empty", "", "/" }, PathCase { "slash", "/", "/" },
        PathCase { "adds_slash", "index.html", "/index.html" },
        PathCase { "backslashes", "a\\b\\c", "/a/b/c" }, PathCase { "doubled", "//a///b", "/a/b" },
        PathCase { "dots", "./a/./b/.", "/a/b" }, PathCase { "dotdot_kept", "a/../b", "/a/../b" },
        PathCase { "trailing", "a/b/", "/a/b" }),
    [](auto const& info) { return std::string(info.param.label); });

} // namespace
