-- corvane 0.9.0: every function of the extension. A later release ships an update script
-- (corvane--0.9.0--<next>.sql) beside the full script of its own version.
\echo Use "CREATE EXTENSION corvane" to load this file. \quit

-- Generators: a new value per call. VOLATILE, so a DEFAULT or a query calls them once per
-- row; PARALLEL SAFE. Values are in RFC 9562 order.
CREATE FUNCTION uuid7() RETURNS uuid
    AS 'MODULE_PATHNAME', 'corvane_uuid7_now' LANGUAGE C VOLATILE PARALLEL SAFE;
COMMENT ON FUNCTION uuid7() IS
    'A v7 UUID of the current millisecond, sorting after every v7 value of the clock handed out before (across backends when preloaded)';
CREATE FUNCTION uuid7(ts timestamptz) RETURNS uuid
    AS 'MODULE_PATHNAME', 'corvane_uuid7_at' LANGUAGE C VOLATILE STRICT PARALLEL SAFE;
COMMENT ON FUNCTION uuid7(timestamptz) IS 'A v7 UUID of the millisecond of ts (1970 to 10889)';
CREATE FUNCTION uuid6() RETURNS uuid
    AS 'MODULE_PATHNAME', 'corvane_uuid6_now' LANGUAGE C VOLATILE PARALLEL SAFE;
COMMENT ON FUNCTION uuid6() IS 'A v6 UUID of the current millisecond';
CREATE FUNCTION uuid6(ts timestamptz) RETURNS uuid
    AS 'MODULE_PATHNAME', 'corvane_uuid6_at' LANGUAGE C VOLATILE STRICT PARALLEL SAFE;
COMMENT ON FUNCTION uuid6(timestamptz) IS 'A v6 UUID of the millisecond of ts (1970 to 5236)';
CREATE FUNCTION uuid4() RETURNS uuid
    AS 'MODULE_PATHNAME', 'corvane_uuid4' LANGUAGE C VOLATILE PARALLEL SAFE;
COMMENT ON FUNCTION uuid4() IS 'A random (v4) UUID';
CREATE FUNCTION uuid7_series(n bigint) RETURNS SETOF uuid
    AS 'MODULE_PATHNAME', 'corvane_uuid7_series_now' LANGUAGE C VOLATILE STRICT PARALLEL SAFE ROWS 1000;
COMMENT ON FUNCTION uuid7_series(bigint) IS
    'n strictly increasing v7 UUIDs of the clock, placed 512 at a time as they are read (n from 0 to 67108864)';
CREATE FUNCTION uuid7_series(n bigint, ts timestamptz) RETURNS SETOF uuid
    AS 'MODULE_PATHNAME', 'corvane_uuid7_series_at' LANGUAGE C VOLATILE STRICT PARALLEL SAFE ROWS 1000;
COMMENT ON FUNCTION uuid7_series(bigint, timestamptz) IS
    'n strictly increasing v7 UUIDs, every one of the millisecond of ts (n from 0 to 67108864)';

-- Functions of their arguments alone: IMMUTABLE, so usable in indexes and generated
-- columns; STRICT, so NULL in gives NULL out.
CREATE FUNCTION uuid5(namespace uuid, name text) RETURNS uuid
    AS 'MODULE_PATHNAME', 'corvane_uuid5_text' LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;
COMMENT ON FUNCTION uuid5(uuid, text) IS 'The v5 (SHA-1) UUID of the name''s UTF-8 bytes in the namespace';
CREATE FUNCTION uuid5(namespace uuid, name bytea) RETURNS uuid
    AS 'MODULE_PATHNAME', 'corvane_uuid5_bytea' LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;
COMMENT ON FUNCTION uuid5(uuid, bytea) IS 'The v5 (SHA-1) UUID of the name''s bytes in the namespace';

-- Readers: layout is 'rfc' (RFC 9562 order, the default) or 'sql' (SQL Server order).
CREATE FUNCTION uuid_version(u uuid, layout text DEFAULT 'rfc') RETURNS integer
    AS 'MODULE_PATHNAME', 'corvane_uuid_version' LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;
COMMENT ON FUNCTION uuid_version(uuid, text) IS
    'The version nibble (RFC order), or 6 or 7 for a value recognised in SQL Server order, else 0';
CREATE FUNCTION uuid_unix_ms(u uuid, layout text DEFAULT 'rfc') RETURNS bigint
    AS 'MODULE_PATHNAME', 'corvane_uuid_unix_ms' LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;
COMMENT ON FUNCTION uuid_unix_ms(uuid, text) IS
    'The Unix milliseconds a v6 or v7 UUID carries (negative for a v6 before 1970); NULL for other versions';
CREATE FUNCTION uuid_timestamp(u uuid, layout text DEFAULT 'rfc') RETURNS timestamptz
    AS 'MODULE_PATHNAME', 'corvane_uuid_timestamp' LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;
COMMENT ON FUNCTION uuid_timestamp(uuid, text) IS
    'The time a v6 or v7 UUID carries, to the microsecond; NULL for other versions';

-- Bounds: every v7 value of the millisecond of ts lies from uuid7_min(ts) to uuid7_max(ts).
CREATE FUNCTION uuid7_min(ts timestamptz) RETURNS uuid
    AS 'MODULE_PATHNAME', 'corvane_uuid7_min' LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;
COMMENT ON FUNCTION uuid7_min(timestamptz) IS 'The lowest v7 UUID of the millisecond of ts';
CREATE FUNCTION uuid7_max(ts timestamptz) RETURNS uuid
    AS 'MODULE_PATHNAME', 'corvane_uuid7_max' LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;
COMMENT ON FUNCTION uuid7_max(timestamptz) IS 'The highest v7 UUID of the millisecond of ts';

-- Conversions of v6 and v7 values between RFC 9562 order and SQL Server order.
CREATE FUNCTION uuid_to_sql_order(u uuid) RETURNS uuid
    AS 'MODULE_PATHNAME', 'corvane_uuid_to_sql_order' LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;
COMMENT ON FUNCTION uuid_to_sql_order(uuid) IS 'A v6 or v7 UUID in RFC 9562 order, in SQL Server order';
CREATE FUNCTION uuid_to_rfc_order(u uuid) RETURNS uuid
    AS 'MODULE_PATHNAME', 'corvane_uuid_to_rfc_order' LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;
COMMENT ON FUNCTION uuid_to_rfc_order(uuid) IS 'A v6 or v7 UUID in SQL Server order, in RFC 9562 order';
