/*
 * Checks that tenants, folders, connections and credentials are refused when their name is blank,
 * with Unicode spaces counted as blank. One table drives the saves of these kinds through a common
 * helper and compares the outcome and the change log with the state taken in SetUp. A second table
 * covers the special rule for connections, where a blank name is replaced by the host.
 */
#include "inventory/inventory.h"

#include "fixtures/row_label.h"

#include "store_test_support.h"

namespace {

using row_label::PrintTo;

enum class Kind { Tenant, Folder, Connection, Credential };

struct NameCase {
    char const* label;
    Kind kind;
    std::string name;
    char const* message; // null when the save must succeed
};

class InventoryNames : public StoreFixture, public testing::WithParamInterface<NameCase> {
protected:
    void SetUp() override
    {
        m_tenant = expect_ok(store_save_tenant(m_store, Tenant { .name = "P" }));
        // Taken after the project is saved, so that the project's own log row belongs to the
        // baseline.
        m_rows_before = change_rows();
    }

    // The store returns a different record type for each kind. Reducing it to the name or the
    // error gives save a single return type.
    template <typename Record>
    static Result<std::string> name_of(Result<Record> saved)
    {
        if (!saved)
            return std::unexpected(saved.error());
        return saved->name;
    }

    Result<std::string> save(Kind kind, std::string const& name)
    {
        switch (kind) {
        case Kind::Tenant:
            return name_of(store_save_tenant(m_store, Tenant { .name = name }));
        case Kind::Folder:
            return name_of(store_save_folder(m_store, Folder { .tenant_id = m_tenant.id, .name = name }));
        case Kind::Connection:
            return name_of(
                store_save_connection(m_store, Connection { .tenant_id = m_tenant.id, .name = name }));
        case Kind::Credential:
            return name_of(store_save_credential(m_store, Credential { .name = name }, SetSecret { { 1 } }));
        }
        // Every enumerator returns above. This line answers for a value outside the enum, so
        // control cannot run off the end.
        return std::unexpected(CoreError::invalid("unknown kind"));
    }

    Tenant m_tenant;
    std::int64_t m_rows_before = 0;
};

TEST_P(InventoryNames, BlankNamesAreRejectedBeforeAnythingIsWritten)
{
    auto const& param = GetParam();
    auto result = save(param.kind, param.name);
    if (param.message == nullptr) {
        ASSERT_TRUE(result) << core_error_text(result.error());
        EXPECT_EQ(*result, param.name); // stored untrimmed
        EXPECT_EQ(change_rows(), m_rows_before + 1);
        return;
    }
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), CoreError::invalid(param.message));
    EXPECT_EQ(change_rows(), m_rows_before);
    EXPECT_EQ(count("FROM credential"), 0);
    // The one project is the one from SetUp, so a rejected tenant has added none.
    EXPECT_EQ(count("FROM tenant"), 1);
}

char const* const tenant_message = "Das Projekt braucht einen Namen.";
char const* const folder_message = "Der Ordner braucht einen Namen.";
char const* const connection_message = "Die Verbindung braucht einen Namen oder Host.";
char const* const credential_message = "Die Credentials brauchen eine Bezeichnung.";

// U+00A0 and U+3000 are whitespace in Unicode and count as blank, also when mixed with tabs and
// newlines; a trim limited to ASCII would let them through. U+200B is not whitespace despite its
// name, so it is accepted. The blank connection is refused because it has no host to fall back on.
INSTANTIATE_TEST_SUITE_P(All, InventoryNames,
    testing::Values(NameCase { "tenant_empty", Kind::Tenant, "", tenant_message },
        NameCase { "tenant_blanks", Kind::Tenant, "   ", tenant_message },
        NameCase { "tenant_no_break_space", Kind::Tenant, "\u00a0", tenant_message },
        NameCase { "tenant_ideographic_space", Kind::Tenant, "\u3000\t\n", tenant_message },
        NameCase { "tenant_zero_width_space_is_a_name", Kind::Tenant, "\u200b", nullptr },
        NameCase { "tenant_padded", Kind::Tenant, " A ", nullptr },
        NameCase { "folder_no_break_space", Kind::Folder, " \u00a0 ", folder_message },
        NameCase { "folder_zero_width_space_is_a_name", Kind::Folder, "\u200b", nullptr },
        NameCase { "connection_ideographic_space", Kind::Connection, "\u3000", connection_message },
        NameCase { "connection_padded", Kind::Connection, " c ", nullptr },
        NameCase { "credential_blanks", Kind::Credential, "\u00a0\u3000", credential_message },
        NameCase { "credential_zero_width_space_is_a_name", Kind::Credential, "\u200b", nullptr }),
    [](auto const& info) { return std::string(info.param.label); });

struct HostCase {
    char const* label;
    std::string name;
    std::string host;
    char const* saved_name; // null when rejected
};

class InventoryConnectionName : public StoreFixture, public testing::WithParamInterface<HostCase> { };

TEST_P(InventoryConnectionName, BlankNameTakesTheHost)
{
    auto const tenant = expect_ok(store_save_tenant(m_store, Tenant { .name = "P" }));
    auto result = store_save_connection(
        m_store, Connection { .tenant_id = tenant.id, .name = GetParam().name, .host = GetParam().host });
    if (GetParam().saved_name == nullptr) {
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), CoreError::invalid(connection_message));
        EXPECT_EQ(count("FROM connection"), 0);
        return;
    }
    ASSERT_TRUE(result) << core_error_text(result.error());
    EXPECT_EQ(result->name, GetParam().saved_name);
    // The returned record alone would not show that the host was also written to the row as the
    // name.
    EXPECT_EQ(expect_ok(store_get_connection(m_store, result->id)).name, GetParam().saved_name);
}

// The host is copied with its leading blank, just as names are stored untrimmed. A host made of
// blanks is no substitute for a name, and a usable name wins over the host.
INSTANTIATE_TEST_SUITE_P(All, InventoryConnectionName,
    testing::Values(HostCase { "host_copied_untrimmed", "\u00a0", " 10.0.0.1", " 10.0.0.1" },
        HostCase { "blank_host_rejected", "", " \u3000", nullptr },
        HostCase { "own_name_kept", "web", "h", "web" }),
    [](auto const& info) { return std::string(info.param.label); });

} // namespace
