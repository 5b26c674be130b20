#include "protector/secret_service_protector.h"

#include "gobject/gobject_ptr.h"
#include "secure/secret_key.h"
#include "vault/sealed_blob.h"

#include <fmt/format.h>
#include <libsecret/secret.h>
#include <memory>

namespace {

using AttributesPtr = std::unique_ptr<GHashTable, Freer<g_hash_table_unref>>;
using ValuePtr = std::unique_ptr<SecretValue, Freer<secret_value_unref>>;

void free_items(GList* items)
{
    g_list_free_full(items, g_object_unref);
}
using ItemsPtr = std::unique_ptr<GList, Freer<free_items>>;

constexpr char const* content_type = "application/octet-stream";
constexpr char const* label = "Olvande Corvantis: Schutzschlüssel für den gemerkten Tresorschlüssel";

SecretSchema const protector_schema = {
    "com.vantorel.app.protector",
    SECRET_SCHEMA_NONE,
    { { "purpose", SECRET_SCHEMA_ATTRIBUTE_STRING }, { nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING } },
    0,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};
constexpr char const* purpose = "remembered-key";

// The keyring's failures, in the form "Schlüsselbund: {}" with what the keyring said.
CoreError keyring_error(std::string_view detail)
{
    return CoreError::crypto(fmt::format("Schlüsselbund: {}", detail));
}

// No session bus or no keyring daemon on it ("Cannot autolaunch D-Bus without X11 $DISPLAY").
CoreError unreachable(GError const* error)
{
    return keyring_error(fmt::format("der Dienst des Desktops ist nicht erreichbar ({})", error->message));
}

CoreError request_failed(GError const* error)
{
    return keyring_error(fmt::format("die Anfrage ist fehlgeschlagen ({})", error->message));
}

AttributesPtr protector_attributes()
{
    return AttributesPtr(secret_attributes_build(&protector_schema, "purpose", purpose, nullptr));
}

// The protector key from the keyring: none when the keyring holds none (or one that is not a key of
// ours, which no blob of ours can have been sealed with); an error when the keyring cannot be asked
// or stays locked, which says nothing about any blob.
Result<GObjectPtr<SecretService>> connect()
{
    GError* raw_error = nullptr;
    GObjectPtr<SecretService> service(
        secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &raw_error));
    GErrorPtr error(raw_error);
    if (!service)
        return std::unexpected(unreachable(error.get()));
    return service;
}

Result<std::optional<SecretKey>> find_protector_key(SecretService* service)
{
    GError* raw_error = nullptr;
    auto const attributes = protector_attributes();
    auto const flags = static_cast<SecretSearchFlags>(SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS);
    ItemsPtr items(
        secret_service_search_sync(service, &protector_schema, attributes.get(), flags, nullptr, &raw_error));
    GErrorPtr error(raw_error);
    if (error)
        return std::unexpected(request_failed(error.get()));
    if (!items)
        return std::nullopt;

    auto* item = static_cast<SecretItem*>(items->data);
    if (secret_item_get_locked(item))
        return std::unexpected(keyring_error("gesperrt"));
    ValuePtr value(secret_item_get_secret(item));
    if (!value)
        return std::unexpected(keyring_error("der Schutzschlüssel wird nicht herausgegeben"));
    gsize length = 0;
    auto const* bytes = reinterpret_cast<std::uint8_t const*>(secret_value_get(value.get(), &length));
    return SecretKey::from_bytes({ bytes, length });
}

Result<SecretKey> create_protector_key(SecretService* service)
{
    auto key = SecretKey::random();
    ValuePtr value(secret_value_new(reinterpret_cast<gchar const*>(key.bytes().data()),
        static_cast<gssize>(SecretKey::length), content_type));
    GError* raw_error = nullptr;
    gboolean const stored = secret_service_store_sync(service, &protector_schema,
        protector_attributes().get(), SECRET_COLLECTION_DEFAULT, label, value.get(), nullptr, &raw_error);
    GErrorPtr error(raw_error);
    if (!stored)
        return std::unexpected(error ? request_failed(error.get())
                                     : keyring_error("der Schutzschlüssel wurde nicht gespeichert"));
    return key;
}

} // namespace

Result<std::vector<std::uint8_t>> SecretServiceProtector::protect(
    std::span<std::uint8_t const> data, std::span<std::uint8_t const> entropy)
{
    auto const service = TRY(connect());
    auto found = TRY(find_protector_key(service.get()));
    // A keyring entry that is no key of ours is replaced: nothing sealed with it can ever open.
    auto key = found ? std::move(*found) : TRY(create_protector_key(service.get()));
    return seal_blob(key, data, entropy);
}

Result<std::optional<SecretBytes>> SecretServiceProtector::unprotect(
    std::span<std::uint8_t const> blob, std::span<std::uint8_t const> entropy)
{
    auto const service = TRY(connect());
    auto const key = TRY(find_protector_key(service.get()));
    if (!key)
        return std::nullopt;
    return open_blob(*key, blob, entropy);
}
