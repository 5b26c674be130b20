#include "store/store.h"

// The texts are kept as they are stored in sqlite_schema: each script starts with a line break and
// every statement ends with ";" and a line break.
std::array<std::string_view, 3> const schema_scripts = {
    R"sql(
CREATE TABLE meta (
    key   TEXT PRIMARY KEY,
    value BLOB NOT NULL
);
CREATE TABLE tenant (
    id            TEXT PRIMARY KEY,
    name          TEXT NOT NULL,
    color         TEXT,
    notes         TEXT NOT NULL DEFAULT '',
    credential_id TEXT,
    sort          INTEGER NOT NULL DEFAULT 0,
    revision      INTEGER NOT NULL DEFAULT 1,
    updated_at    INTEGER NOT NULL,
    deleted_at    INTEGER
);
CREATE TABLE folder (
    id            TEXT PRIMARY KEY,
    tenant_id     TEXT NOT NULL,
    parent_id     TEXT,
    name          TEXT NOT NULL,
    notes         TEXT NOT NULL DEFAULT '',
    credential_id TEXT,
    sort          INTEGER NOT NULL DEFAULT 0,
    revision      INTEGER NOT NULL DEFAULT 1,
    updated_at    INTEGER NOT NULL,
    deleted_at    INTEGER
);
CREATE INDEX folder_tenant ON folder(tenant_id);
CREATE TABLE connection (
    id            TEXT PRIMARY KEY,
    tenant_id     TEXT NOT NULL,
    folder_id     TEXT,
    name          TEXT NOT NULL,
    protocol      TEXT NOT NULL,
    host          TEXT NOT NULL DEFAULT '',
    port          INTEGER,
    credential_id TEXT,
    settings      TEXT NOT NULL DEFAULT '{}',
    notes         TEXT NOT NULL DEFAULT '',
    favorite      INTEGER NOT NULL DEFAULT 0,
    sort          INTEGER NOT NULL DEFAULT 0,
    revision      INTEGER NOT NULL DEFAULT 1,
    updated_at    INTEGER NOT NULL,
    deleted_at    INTEGER
);
CREATE INDEX connection_tenant ON connection(tenant_id);
CREATE TABLE credential (
    id         TEXT PRIMARY KEY,
    tenant_id  TEXT,
    name       TEXT NOT NULL,
    username   TEXT NOT NULL DEFAULT '',
    kind       TEXT NOT NULL,
    secret     BLOB,
    notes      TEXT NOT NULL DEFAULT '',
    revision   INTEGER NOT NULL DEFAULT 1,
    updated_at INTEGER NOT NULL,
    deleted_at INTEGER
);
CREATE TABLE known_host (
    host        TEXT NOT NULL,
    port        INTEGER NOT NULL,
    key_type    TEXT NOT NULL,
    fingerprint TEXT NOT NULL,
    first_seen  INTEGER NOT NULL,
    PRIMARY KEY (host, port, key_type)
);
CREATE TABLE change_log (
    seq       INTEGER PRIMARY KEY AUTOINCREMENT,
    entity    TEXT NOT NULL,
    entity_id TEXT NOT NULL,
    op        TEXT NOT NULL,
    at        INTEGER NOT NULL
);
)sql",
    R"sql(
ALTER TABLE credential ADD COLUMN passphrase BLOB;
)sql",
    R"sql(
ALTER TABLE credential ADD COLUMN owner_connection_id TEXT;
)sql",
};
