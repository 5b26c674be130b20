/*
 * Checks the readers that build tenant, folder, connection and credential records from JSON,
 * together with the serializers that write them back. Each table case parses its text, sends the
 * value to the reader chosen by its kind, and compares either the record written back or the
 * reader's error message with one expected string. A record may come as an object, matched by key,
 * or as an array, matched by position, and each table covers both forms. The last two tests call
 * readers directly, for repeated keys and for single enumeration values.
 */
#include "records/record_readers.h"
#include "records/record_writers.h"

#include "fixtures/row_label.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace {

using row_label::PrintTo;

// Selects the reader and serializer pair for a case; the readers return different types, so the
// table cannot hold them directly.
enum class Kind { Tenant, Folder, Connection, Credential };

// Record is deduced from both arguments, so pairing a reader with the serializer of another record
// does not compile.
template <typename Record>
std::string written_or_error(
    ReadResult<Record> const& record, Result<void> (*serialize)(std::string&, Record const&))
{
    // The message is returned without a prefix, so the expected text in the tables is exactly what
    // the reader reported.
    if (!record)
        return record.error().message;
    std::string out;
    // The prefix keeps a failure of the serializer apart from a reader's message, so it cannot
    // match a case that expects a reading error.
    if (auto const written = serialize(out, *record); !written)
        return "write failed: " + written.error().detail();
    return out;
}

// Reads the argument as the record and writes it back, so one text shows every field with its default;
// a failure gives the reader's message.
std::string read_back(Kind kind, std::string_view text)
{
    // Malformed text makes the parser throw before any reader runs, so every case must hold valid
    // JSON and can only test faults in its content.
    auto const value = nlohmann::json::parse(text);
    // There is no default label, so compilers that check switches over enumerations can point out
    // a kind added without its pair.
    switch (kind) {
    case Kind::Tenant:
        return written_or_error(read_tenant(value), serialize_tenant);
    case Kind::Folder:
        return written_or_error(read_folder(value), serialize_folder);
    case Kind::Connection:
        return written_or_error(read_connection(value), serialize_connection);
    case Kind::Credential:
        return written_or_error(read_credential(value), serialize_credential);
    }
    // Reached only by a value outside the enumeration; without it the function could run off its
    // end without returning a string.
    return "unknown kind";
}

// The value reader tests have a type of the same name; the unnamed namespaces keep the two apart
// when both are linked into one program.
struct ReadCase {
    // Must be unique only within its own table: "array_too_long" occurs in several, and the
    // instantiation prefix tells those tests apart.
    char const* label;
    Kind kind;
    std::string_view argument;
    // Either the whole record as written back or the error message. Both are compared as text, so
    // the key order of the serializer counts too.
    std::string_view result;
};

class RecordReader : public testing::TestWithParam<ReadCase> { };

// Only one fault is reported, and the order is fixed. A member of the wrong type comes before a
// missing key: {"sort":true} complains about the boolean, not about the absent name. In an array a
// wrong element comes before a wrong length: the seven-element tenant starting with 1 reports the
// integer, not the length.
TEST_P(RecordReader, ReadsOrReportsTheFirstFault)
{
    EXPECT_EQ(read_back(GetParam().kind, GetParam().argument), GetParam().result);
}

// Shared by the four tables below, so that each test is named after its label instead of a running
// index.
std::string case_label(testing::TestParamInfo<ReadCase> const& info)
{
    return info.param.label;
}

// Array positions are id, name, color, notes, credentialId, sort. For a short array the reported
// length is the zero-based position of the first missing element that has no default, not the
// number of elements sent. With ["i","A",null] position 3, notes, takes its default and position
// 4, credentialId, fails, so the message says 4; [] passes over id and says 1. For a long array
// the number is the real count, 7. A sort of 9223372036854775808 is still an integer to the
// parser, hence "invalid value", while 1.0 is an "invalid type".
INSTANTIATE_TEST_SUITE_P(Tenant, RecordReader,
    testing::Values(ReadCase { "only_name_takes_defaults", Kind::Tenant, R"({"name":"A"})",
                        R"({"id":"","name":"A","color":null,"notes":"","credentialId":null,"sort":0})" },
        ReadCase { "every_field_and_unknown_keys_ignored", Kind::Tenant,
            R"({"x":1,"sort":-3,"notes":"n","name":"A","id":"i","credentialId":"c","color":"#7c93ff","Name":5})",
            R"({"id":"i","name":"A","color":"#7c93ff","notes":"n","credentialId":"c","sort":-3})" },
        ReadCase { "sort_extremes", Kind::Tenant, R"({"name":"A","sort":-9223372036854775808})",
            R"({"id":"","name":"A","color":null,"notes":"","credentialId":null,"sort":-9223372036854775808})" },
        ReadCase { "capital_key_is_not_the_field", Kind::Tenant, R"({"Name":"A"})", "missing field `name`" },
        ReadCase { "empty_object", Kind::Tenant, "{}", "missing field `name`" },
        ReadCase { "name_null", Kind::Tenant, R"({"name":null})", "invalid type: null, expected a string" },
        ReadCase { "sort_with_fraction", Kind::Tenant, R"({"name":"A","sort":1.0})",
            "invalid type: floating point `1.0`, expected i64" },
        ReadCase { "sort_above_i64", Kind::Tenant, R"({"name":"A","sort":9223372036854775808})",
            "invalid value: integer `9223372036854775808`, expected i64" },
        ReadCase { "sort_text", Kind::Tenant, R"({"name":"A","sort":"1"})",
            "invalid type: string \"1\", expected i64" },
        // Members are checked in ascending key order: color before name before sort.
        ReadCase { "first_member_in_key_order_decides", Kind::Tenant, R"({"sort":"x","color":5,"name":"A"})",
            "invalid type: integer `5`, expected a string" },
        ReadCase { "bad_member_beats_missing_key", Kind::Tenant, R"({"sort":true})",
            "invalid type: boolean `true`, expected i64" },
        ReadCase { "text_is_not_a_struct", Kind::Tenant, R"("A")",
            "invalid type: string \"A\", expected struct Tenant" },
        ReadCase {
            "null_is_not_a_struct", Kind::Tenant, "null", "invalid type: null, expected struct Tenant" },
        ReadCase { "full_array", Kind::Tenant, R"(["i","A","red","n","c",7])",
            R"({"id":"i","name":"A","color":"red","notes":"n","credentialId":"c","sort":7})" },
        ReadCase { "array_without_sort", Kind::Tenant, R"(["i","A",null,"n",null])",
            R"({"id":"i","name":"A","color":null,"notes":"n","credentialId":null,"sort":0})" },
        ReadCase { "empty_array_fails_at_name", Kind::Tenant, "[]",
            "invalid length 1, expected struct Tenant with 6 elements" },
        ReadCase { "array_fails_at_color", Kind::Tenant, R"(["i","A"])",
            "invalid length 2, expected struct Tenant with 6 elements" },
        ReadCase { "array_fails_at_credential_after_notes", Kind::Tenant, R"(["i","A",null])",
            "invalid length 4, expected struct Tenant with 6 elements" },
        ReadCase { "array_too_long", Kind::Tenant, R"(["i","A",null,"n",null,0,1])",
            "invalid length 7, expected fewer elements in array" },
        ReadCase { "bad_element_beats_length", Kind::Tenant, R"([1,"A",null,"n",null,0,1])",
            "invalid type: integer `1`, expected a string" },
        ReadCase { "null_element_for_text", Kind::Tenant, R"(["i",null,null,"n",null,0])",
            "invalid type: null, expected a string" }),
    case_label);

// With {} both required keys are missing and tenantId is reported, so missing keys follow the
// field order, whereas wrong members are found in ascending key order. An object may leave out
// parentId, but an array must hold at least a null in its place: ["i","t"] fails at position 2.
// With ["i","t",null,"F"] notes at position 4 takes its default and credentialId fails at position
// 5.
INSTANTIATE_TEST_SUITE_P(Folder, RecordReader,
    testing::Values(
        ReadCase { "required_keys", Kind::Folder, R"({"tenantId":"t","name":"F"})",
            R"({"id":"","tenantId":"t","parentId":null,"name":"F","notes":"","credentialId":null,"sort":0})" },
        ReadCase { "tenant_reported_before_name", Kind::Folder, "{}", "missing field `tenantId`" },
        ReadCase { "name_missing", Kind::Folder, R"({"tenantId":"t"})", "missing field `name`" },
        ReadCase { "array_without_sort", Kind::Folder, R"(["i","t","p","F","n",null])",
            R"({"id":"i","tenantId":"t","parentId":"p","name":"F","notes":"n","credentialId":null,"sort":0})" },
        ReadCase { "array_fails_at_tenant", Kind::Folder, R"(["i"])",
            "invalid length 1, expected struct Folder with 7 elements" },
        ReadCase { "array_fails_at_parent", Kind::Folder, R"(["i","t"])",
            "invalid length 2, expected struct Folder with 7 elements" },
        ReadCase { "array_fails_at_name", Kind::Folder, R"(["i","t",null])",
            "invalid length 3, expected struct Folder with 7 elements" },
        ReadCase { "array_fails_at_credential", Kind::Folder, R"(["i","t",null,"F"])",
            "invalid length 5, expected struct Folder with 7 elements" },
        ReadCase { "sequence_element_for_parent", Kind::Folder, R"(["i","t",[],"F","n",null])",
            "invalid type: sequence, expected a string" }),
    case_label);

// An array needs its first eight elements, up to credentialId; settings, notes, favorite and sort
// have defaults. Host has one too, so five elements pass over position 5 and fail at the port with
// length 6. A null port stays null and is kept apart from 0, and 65535 is the largest accepted.
// Absent settings become {}, but an explicit null is an error. Keys inside settings are written
// back sorted at each depth, so {"z":null,"y":1.5} returns with "y" first.
INSTANTIATE_TEST_SUITE_P(Connection, RecordReader,
    testing::Values(
        ReadCase { "required_keys", Kind::Connection, R"({"tenantId":"t","name":"C","protocol":"ssh"})",
            R"({"id":"","tenantId":"t","folderId":null,"name":"C","protocol":"ssh","host":"","port":null,)"
            R"("credentialId":null,"settings":{},"notes":"","favorite":false,"sort":0})" },
        ReadCase { "protocol_as_single_key_map", Kind::Connection,
            R"({"tenantId":"t","name":"C","protocol":{"rdp":null},"port":0,"favorite":true,)"
            R"("settings":{"b":[1,"x"],"a":{"z":null,"y":1.5}}})",
            R"({"id":"","tenantId":"t","folderId":null,"name":"C","protocol":"rdp","host":"","port":0,)"
            R"("credentialId":null,"settings":{"a":{"y":1.5,"z":null},"b":[1,"x"]},"notes":"","favorite":true,)"
            R"("sort":0})" },
        ReadCase { "port_null_and_max", Kind::Connection,
            R"(["i","t","f","C","web","h",65535,"c",{},"n",false,2])",
            R"({"id":"i","tenantId":"t","folderId":"f","name":"C","protocol":"web","host":"h","port":65535,)"
            R"("credentialId":"c","settings":{},"notes":"n","favorite":false,"sort":2})" },
        ReadCase { "eight_elements_take_defaults", Kind::Connection,
            R"(["i","t",null,"C","vnc","h",null,null])",
            R"({"id":"i","tenantId":"t","folderId":null,"name":"C","protocol":"vnc","host":"h","port":null,)"
            R"("credentialId":null,"settings":{},"notes":"","favorite":false,"sort":0})" },
        ReadCase { "protocol_missing", Kind::Connection, R"({"tenantId":"t","name":"C"})",
            "missing field `protocol`" },
        ReadCase { "protocol_unknown", Kind::Connection, R"({"tenantId":"t","name":"C","protocol":"ftp"})",
            "unknown variant `ftp`, expected one of `ssh`, `sftp`, `rdp`, `vnc`, `telnet`, `serial`, `web`" },
        ReadCase { "protocol_case_matters", Kind::Connection,
            R"({"tenantId":"t","name":"C","protocol":"SSH"})",
            "unknown variant `SSH`, expected one of `ssh`, `sftp`, `rdp`, `vnc`, `telnet`, `serial`, `web`" },
        ReadCase { "protocol_map_with_unknown_key", Kind::Connection,
            R"({"tenantId":"t","name":"C","protocol":{"ftp":null}})",
            "unknown variant `ftp`, expected one of `ssh`, `sftp`, `rdp`, `vnc`, `telnet`, `serial`, `web`" },
        ReadCase { "protocol_empty_map", Kind::Connection, R"({"tenantId":"t","name":"C","protocol":{}})",
            "invalid value: map, expected map with a single key" },
        ReadCase { "protocol_map_with_two_keys", Kind::Connection,
            R"({"tenantId":"t","name":"C","protocol":{"rdp":null,"vnc":null}})",
            "invalid value: map, expected map with a single key" },
        ReadCase { "protocol_map_with_value", Kind::Connection,
            R"({"tenantId":"t","name":"C","protocol":{"rdp":5}})",
            "invalid type: integer `5`, expected unit variant" },
        ReadCase { "protocol_number", Kind::Connection, R"({"tenantId":"t","name":"C","protocol":3})",
            "invalid type: integer `3`, expected string or map" },
        ReadCase { "protocol_null", Kind::Connection, R"({"tenantId":"t","name":"C","protocol":null})",
            "invalid type: null, expected string or map" },
        ReadCase { "port_above_u16", Kind::Connection,
            R"({"tenantId":"t","name":"C","protocol":"ssh","port":65536})",
            "invalid value: integer `65536`, expected u16" },
        ReadCase { "port_negative", Kind::Connection,
            R"({"tenantId":"t","name":"C","protocol":"ssh","port":-1})",
            "invalid value: integer `-1`, expected u16" },
        ReadCase { "port_with_fraction", Kind::Connection,
            R"({"tenantId":"t","name":"C","protocol":"ssh","port":80.5})",
            "invalid type: floating point `80.5`, expected u16" },
        ReadCase { "port_text", Kind::Connection,
            R"({"tenantId":"t","name":"C","protocol":"ssh","port":"22"})",
            "invalid type: string \"22\", expected u16" },
        ReadCase { "settings_array", Kind::Connection,
            R"({"tenantId":"t","name":"C","protocol":"ssh","settings":[]})",
            "invalid type: sequence, expected a map" },
        ReadCase { "settings_null", Kind::Connection,
            R"({"tenantId":"t","name":"C","protocol":"ssh","settings":null})",
            "invalid type: null, expected a map" },
        ReadCase { "favorite_number", Kind::Connection,
            R"({"tenantId":"t","name":"C","protocol":"ssh","favorite":1})",
            "invalid type: integer `1`, expected a boolean" },
        ReadCase { "array_fails_at_credential", Kind::Connection, R"(["i","t",null,"C","ssh","h",null])",
            "invalid length 7, expected struct Connection with 12 elements" },
        ReadCase { "array_fails_at_port_after_host", Kind::Connection, R"(["i","t",null,"C","ssh"])",
            "invalid length 6, expected struct Connection with 12 elements" },
        ReadCase { "array_fails_at_protocol", Kind::Connection, R"(["i","t",null,"C"])",
            "invalid length 4, expected struct Connection with 12 elements" },
        ReadCase { "array_fails_at_name", Kind::Connection, R"(["i","t",null])",
            "invalid length 3, expected struct Connection with 12 elements" },
        ReadCase { "array_fails_at_folder", Kind::Connection, R"(["i","t"])",
            "invalid length 2, expected struct Connection with 12 elements" },
        ReadCase { "empty_array", Kind::Connection, "[]",
            "invalid length 1, expected struct Connection with 12 elements" },
        ReadCase { "array_too_long", Kind::Connection,
            R"(["i","t",null,"C","ssh","h",null,null,{},"n",false,0,1])",
            "invalid length 13, expected fewer elements in array" },
        ReadCase { "array_protocol_unknown", Kind::Connection, R"(["i","t",null,"C","ftp","h",null,null])",
            "unknown variant `ftp`, expected one of `ssh`, `sftp`, `rdp`, `vnc`, `telnet`, `serial`, "
            "`web`" }),
    case_label);

// Five elements, up to the kind, make a complete array; the two flags, notes and ownerConnectionId
// take defaults. With ["i",null,"K"] the username at position 3 is defaulted and the kind at
// position 4 fails. The tenant may be null but not left out of an array, so ["i"] fails at
// position 1, although an object may omit the key. An unknown kind lists its two names with "or",
// where the seven protocols use the "one of" form.
INSTANTIATE_TEST_SUITE_P(Credential, RecordReader,
    testing::Values(
        // The presence flags are read as given; only the store decides what they report.
        ReadCase { "required_keys_and_flags", Kind::Credential,
            R"({"name":"K","kind":{"key":null},"hasSecret":true,"ownerConnectionId":"o"})",
            R"({"id":"","tenantId":null,"name":"K","username":"","kind":"key","hasSecret":true,)"
            R"("hasPassphrase":false,"notes":"","ownerConnectionId":"o"})" },
        ReadCase { "array_of_five", Kind::Credential, R"(["i","t","K","u","password"])",
            R"({"id":"i","tenantId":"t","name":"K","username":"u","kind":"password","hasSecret":false,)"
            R"("hasPassphrase":false,"notes":"","ownerConnectionId":null})" },
        ReadCase { "name_reported_before_kind", Kind::Credential, "{}", "missing field `name`" },
        ReadCase { "kind_missing", Kind::Credential, R"({"name":"K"})", "missing field `kind`" },
        ReadCase { "kind_unknown", Kind::Credential, R"({"name":"K","kind":"token"})",
            "unknown variant `token`, expected `password` or `key`" },
        ReadCase { "has_secret_text", Kind::Credential, R"({"name":"K","kind":"key","hasSecret":"x"})",
            "invalid type: string \"x\", expected a boolean" },
        ReadCase { "array_fails_at_tenant", Kind::Credential, R"(["i"])",
            "invalid length 1, expected struct Credential with 9 elements" },
        ReadCase { "array_fails_at_name", Kind::Credential, R"(["i",null])",
            "invalid length 2, expected struct Credential with 9 elements" },
        ReadCase { "array_fails_at_kind_after_username", Kind::Credential, R"(["i",null,"K"])",
            "invalid length 4, expected struct Credential with 9 elements" },
        ReadCase { "array_too_long", Kind::Credential, R"(["i",null,"K","u","key",true,true,"n",null,0])",
            "invalid length 10, expected fewer elements in array" }),
    case_label);

// A plain test that does not use the parameterised fixture; its suite has no prefix, unlike
// Tenant/RecordReader and the other tables.
TEST(RecordReader, RepeatedKeyOfTheRawTextIsADuplicateField)
{
    // A parsed object holds each key once, so a repetition in the raw text can no longer be seen
    // in this value. The caller has to pass the repeated keys separately, which the two arrays
    // below imitate.
    auto const value = nlohmann::json::parse(R"({"name":"A","notes":"n"})");
    std::string const repeated_notes[] = { "notes" };
    std::string const repeated_other[] = { "x" };
    // The value alone is a complete tenant, so the error can come only from the list of repeated
    // keys.
    EXPECT_EQ(read_tenant(value, repeated_notes).error().message, "duplicate field `notes`");
    // A repeated key that is not a field is ignored like the key itself.
    EXPECT_TRUE(read_tenant(value, repeated_other).has_value());
}

// Calls the enumeration readers without a record around them, which shows the value they return
// and not just its written name.
TEST(RecordReader, EnumerationValues)
{
    EXPECT_EQ(read_protocol_value("serial"), Protocol::Serial);
    // The map form takes the variant from its only key, and the value under that key must be null,
    // as the connection table shows with {"rdp":5}.
    EXPECT_EQ(read_protocol_value(nlohmann::json::parse(R"({"telnet":null})")), Protocol::Telnet);
    EXPECT_EQ(read_credential_kind_value("password"), CredentialKind::Password);
    // An array is neither of the two accepted forms, so the message names both forms instead of
    // listing the allowed kinds.
    EXPECT_EQ(read_credential_kind_value(nlohmann::json::array()).error().message,
        "invalid type: sequence, expected string or map");
}

} // namespace
