-- Every function on known values, NULLs, and the flags each is declared with.
\getenv abs_srcdir PG_ABS_SRCDIR
\set shared :abs_srcdir '/sql/shared.psql'
\i :shared
CREATE EXTENSION corvane;

SELECT extversion FROM pg_extension WHERE extname = 'corvane';

-- Each function as declared: generators VOLATILE, the rest IMMUTABLE STRICT, all PARALLEL SAFE.
SELECT p.oid::regprocedure AS function, p.provolatile AS volatile, p.proisstrict AS strict,
       p.proparallel AS parallel, p.proretset AS set_returning
FROM pg_proc p JOIN pg_depend d ON d.objid = p.oid AND d.classid = 'pg_proc'::regclass
JOIN pg_extension e ON d.refobjid = e.oid AND e.extname = 'corvane'
ORDER BY 1::text;

-- No name of the extension's is a built-in's (uuidv7, uuidv4, uuid_extract_timestamp, ...).
SELECT p.proname FROM pg_proc p JOIN pg_depend d ON d.objid = p.oid AND d.classid = 'pg_proc'::regclass
JOIN pg_extension e ON d.refobjid = e.oid AND e.extname = 'corvane'
WHERE p.proname IN (SELECT proname FROM pg_proc WHERE pronamespace = 'pg_catalog'::regnamespace);

-- Generators: the version and variant in place, and the time given reads back.
SELECT uuid_version(uuid7()) AS v7, uuid_version(uuid6()) AS v6, uuid_version(uuid4()) AS v4,
       uuid_version(uuid7('2024-05-06 07:08:09.123456+00')) AS v7_at,
       uuid_version(uuid6('2024-05-06 07:08:09.123456+00')) AS v6_at;
SELECT substr(uuid7()::text, 20, 1) IN ('8', '9', 'a', 'b') AS v7_variant,
       substr(uuid6()::text, 20, 1) IN ('8', '9', 'a', 'b') AS v6_variant,
       substr(uuid4()::text, 20, 1) IN ('8', '9', 'a', 'b') AS v4_variant;
SELECT uuid_unix_ms(uuid7('2024-05-06 07:08:09.123456+00')) AS v7_ms,
       uuid_timestamp(uuid7('2024-05-06 07:08:09.123456+00')) AS v7_time,
       uuid_unix_ms(uuid6('2024-05-06 07:08:09.123456+00')) AS v6_ms,
       uuid_timestamp(uuid6('2024-05-06 07:08:09.123456+00')) AS v6_time;
-- The clock's time: within a second of now.
SELECT abs(extract(epoch FROM uuid_timestamp(uuid7()) - clock_timestamp())) < 1 AS v7_now,
       abs(extract(epoch FROM uuid_timestamp(uuid6()) - clock_timestamp())) < 1 AS v6_now;
-- Fresh values differ; v7 values of one backend rise in minting order.
SELECT count(DISTINCT u) FROM (SELECT uuid4() FROM generate_series(1, 1000)
                               UNION ALL SELECT uuid6() FROM generate_series(1, 1000)) AS t(u);
SELECT bool_and(u < next) AS rising, count(*) FROM (
    SELECT u, lead(u) OVER (ORDER BY i) AS next FROM (SELECT i, uuid7() AS u FROM generate_series(1, 5000) i) s
) t WHERE next IS NOT NULL;
SELECT bool_and(u < next) AS rising_at_one_ms FROM (
    SELECT u, lead(u) OVER (ORDER BY i) AS next
    FROM (SELECT i, uuid7('2024-01-01 00:00:00+00') AS u FROM generate_series(1, 5000) i) s
) t WHERE next IS NOT NULL;
-- The extremes of each range.
SELECT left(uuid7(:'v7_first')::text, 14) AS v7_first,
       left(uuid7(:'v7_last')::text, 14) AS v7_last,
       left(uuid6(:'v7_first')::text, 18) AS v6_first,
       left(uuid6(:'v6_last')::text, 18) AS v6_last;
-- Values at a time of their own, however far ahead, leave uuid7() at the clock's time.
SELECT uuid_unix_ms(uuid7('3000-01-01+00')) AS far_ahead, count(*) AS series_far_ahead
FROM uuid7_series(1000, '3000-01-01+00');
SELECT abs(extract(epoch FROM uuid_timestamp(uuid7()) - clock_timestamp())) < 1 AS still_the_clock;

-- uuid5: the namespace's bytes, then the name's (text as UTF-8, bytea as it is).
SELECT uuid5('6ba7b810-9dad-11d1-80b4-00c04fd430c8', 'example.com') AS dns_example,
       uuid5('6ba7b810-9dad-11d1-80b4-00c04fd430c8', 'example.com'::bytea) AS same_as_bytea,
       uuid5('6ba7b811-9dad-11d1-80b4-00c04fd430c8', 'https://example.com/ü') AS url_utf8,
       uuid5('6ba7b811-9dad-11d1-80b4-00c04fd430c8', convert_to('https://example.com/ü', 'UTF8')) AS url_bytes,
       uuid5('00000000-0000-0000-0000-000000000000', '') AS empty_name;

-- Readers on known values, in RFC order and in SQL Server order.
SELECT v, uuid_version(v) AS version, uuid_unix_ms(v) AS unix_ms, uuid_timestamp(v) AS time
FROM (VALUES ('1b21dd21-3814-6000-8000-000000000000'::uuid),   -- v6 at the Unix epoch
             ('1b21dd21-3816-6710-8000-000000000000'),         -- v6 one millisecond later
             ('1b21dd21-3814-5fff-8000-000000000000'),         -- version 5: no time
             ('1b21dd21-3813-6fff-8000-000000000000'),         -- v6 100 ns before 1970
             ('00000000-0000-6000-8000-000000000000'),         -- v6 at the Gregorian epoch
             ('ffffffff-ffff-6fff-bfff-ffffffffffff'),         -- v6 at its last 100 ns
             ('01234567-89ab-7cde-9f12-3456789abcde'),
             ('ffffffff-ffff-7fff-bfff-ffffffffffff'),         -- v7 at its last millisecond
             ('01234567-89ab-7cde-cf12-3456789abcde'),         -- v7 nibble, variant not RFC 9562
             ('00000000-0000-0000-0000-000000000000'),
             ('ffffffff-ffff-ffff-ffff-ffffffffffff')) AS t(v);
SELECT v, uuid_version(v, 'sql') AS version, uuid_unix_ms(v, 'SQL') AS unix_ms, uuid_timestamp(v, 'sql') AS time,
       uuid_version(v, 'rfc') AS rfc_version
FROM (VALUES ('789abcde-3456-f172-b379-0123456789ab'::uuid),   -- the v7 above, in SQL Server order
             ('ccddeeff-01bb-80aa-6000-1b21dd213814'),         -- a v6 at the Unix epoch, in SQL Server order
             ('01234567-89ab-7cde-9f12-3456789abcde')) AS t(v);

-- Conversions: the two orders of one value, both ways, and the known byte orders.
SELECT uuid_to_sql_order('01234567-89ab-7cde-9f12-3456789abcde') AS v7_sql,
       uuid_to_rfc_order('789abcde-3456-f172-b379-0123456789ab') AS v7_rfc,
       uuid_to_sql_order('1b21dd21-3814-6000-80aa-01bbccddeeff') AS v6_sql,
       uuid_to_rfc_order('ccddeeff-01bb-80aa-6000-1b21dd213814') AS v6_rfc;
SELECT count(*) AS values, bool_and(uuid_to_rfc_order(uuid_to_sql_order(u)) = u) AS round_trip,
       bool_and(uuid_unix_ms(uuid_to_sql_order(u), 'sql') = uuid_unix_ms(u)) AS same_time
FROM (SELECT uuid7() FROM generate_series(1, 500) UNION ALL SELECT uuid6() FROM generate_series(1, 500)) AS t(u);
-- SQL Server weighs the last six bytes most: in SQL order they carry the v7 time.
SELECT right(uuid_to_sql_order(uuid7('2024-01-01 00:00:00+00'))::text, 12) AS last_six_bytes;

-- NULL in, NULL out.
SELECT uuid7(NULL) IS NULL AS uuid7, uuid6(NULL) IS NULL AS uuid6,
       uuid5(NULL, 'x') IS NULL AS uuid5_ns, uuid5(uuid4(), NULL::text) IS NULL AS uuid5_text,
       uuid5(uuid4(), NULL::bytea) IS NULL AS uuid5_bytea,
       uuid_version(NULL) IS NULL AS version, uuid_version(uuid7(), NULL) IS NULL AS version_layout,
       uuid_unix_ms(NULL) IS NULL AS unix_ms, uuid_unix_ms(uuid7(), NULL) IS NULL AS unix_ms_layout,
       uuid_timestamp(NULL) IS NULL AS time, uuid_timestamp(uuid7(), NULL) IS NULL AS time_layout,
       uuid7_min(NULL) IS NULL AS min, uuid7_max(NULL) IS NULL AS max,
       uuid_to_sql_order(NULL) IS NULL AS to_sql, uuid_to_rfc_order(NULL) IS NULL AS to_rfc;
SELECT count(*) AS series_rows FROM (SELECT uuid7_series(NULL) UNION ALL SELECT uuid7_series(3, NULL)) AS t;
