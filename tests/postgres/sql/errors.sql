-- Every argument a function cannot serve: the SQLSTATE and the message, which names the
-- function and the argument.
\getenv abs_srcdir PG_ABS_SRCDIR
\set shared :abs_srcdir '/sql/shared.psql'
\i :shared
CREATE EXTENSION IF NOT EXISTS corvane;

SELECT query, pg_temp.failure(query) FROM (VALUES
    (format('SELECT uuid7(%L)', :'before_1970')),
    (format('SELECT uuid7(%L)', :'v7_past')),
    ($$SELECT uuid7('infinity')$$),
    ($$SELECT uuid7('-infinity')$$),
    (format('SELECT uuid6(%L)', :'before_1970')),
    (format('SELECT uuid6(%L)', :'v6_past')),
    ($$SELECT uuid6('infinity')$$),
    ($$SELECT uuid6('-infinity')$$),
    ($$SELECT uuid7_min('1969-12-31 23:59:59.999999+00')$$),
    ($$SELECT uuid7_min('-infinity')$$),
    ($$SELECT uuid7_max('infinity')$$),
    ($$SELECT uuid7_min('294276-12-31 23:59:59.999999+00')$$),
    ($$SELECT uuid7_series(3, '1900-01-01')$$),
    ($$SELECT uuid7_series(3, 'infinity')$$),
    ($$SELECT uuid7_series(-1)$$),
    ($$SELECT uuid7_series(-9223372036854775808)$$),
    (format('SELECT uuid7_series(%s)', :counter_space + 1)),
    ($$SELECT uuid7_series(9223372036854775807, now())$$),
    ($$SELECT uuid_version(uuid7(), 'xyz')$$),
    ($$SELECT uuid_unix_ms(uuid7(), '')$$),
    ($$SELECT uuid_timestamp(uuid7(), 'rfc ')$$),
    ($$SELECT uuid_to_sql_order(uuid4())$$),
    ($$SELECT uuid_to_sql_order('81306f9a-ac62-ba75-800e-018cc251f400')$$),
    ($$SELECT uuid_to_sql_order('01234567-89ab-7cde-cf12-3456789abcde')$$),
    ($$SELECT uuid_to_sql_order('1b21dd21-3814-6000-c0aa-01bbccddeeff')$$),
    ($$SELECT uuid_to_sql_order('00000000-0000-0000-0000-000000000000')$$),
    ($$SELECT uuid_to_rfc_order('0190163d-8694-739b-aea5-966c26f8ad91')$$),
    ($$SELECT uuid_to_rfc_order(uuid5('6ba7b810-9dad-11d1-80b4-00c04fd430c8', 'x'))$$)
) AS t(query);

-- The last millisecond holds a whole counter space of values at that time: every series
-- there fits, whatever the counter of given times holds, so none is refused.
SELECT uuid_unix_ms(uuid7(:'v7_last')) AS last_ms;
SELECT count(*) AS rows, bool_and(u BETWEEN uuid7_min(:'v7_last') AND uuid7_max(:'v7_last')) AS all_in_it
FROM uuid7_series(:counter_space, :'v7_last') AS u;
-- That series left the counter at its top: the next values start again from 0.
SELECT count(*) AS rows, max(uuid_unix_ms(u)) AS last_ms, min(pg_temp.counter(u)) AS from_counter
FROM uuid7_series(2, :'v7_last') AS u;
-- One more than the room left before the wrap: again from 0, in the last millisecond.
SELECT count(*) FROM (SELECT uuid7_series(:counter_space - 8, :'v7_last') LIMIT 1) AS moved;
SELECT count(*) AS rows, min(uuid_unix_ms(u)) AS first_ms, max(uuid_unix_ms(u)) AS last_ms,
       min(pg_temp.counter(u)) AS from_counter, max(pg_temp.counter(u)) AS to_counter
FROM uuid7_series(7, :'v7_last') AS u;
-- and the backend still mints afterwards.
SELECT uuid_version(uuid7()) AS still_minting;
