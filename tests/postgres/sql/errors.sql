-- Every argument a function cannot serve: the SQLSTATE and the message, which names the
-- function and the argument.
CREATE EXTENSION IF NOT EXISTS corvane;
SET TimeZone = 'UTC';
SET DateStyle = 'ISO, YMD';
CREATE FUNCTION pg_temp.failure(query text) RETURNS text LANGUAGE plpgsql AS $$
BEGIN
    EXECUTE query;
    RETURN 'no error';
EXCEPTION WHEN OTHERS THEN
    RETURN SQLSTATE || ' ' || SQLERRM;
END $$;

SELECT query, pg_temp.failure(query) FROM (VALUES
    ($$SELECT uuid7('1969-12-31 23:59:59.999+00')$$),
    ($$SELECT uuid7('10889-08-02 05:31:50.656+00')$$),
    ($$SELECT uuid7('infinity')$$),
    ($$SELECT uuid7('-infinity')$$),
    ($$SELECT uuid6('1969-12-31 23:59:59.999+00')$$),
    ($$SELECT uuid6('5236-03-31 21:21:00.685+00')$$),
    ($$SELECT uuid6('infinity')$$),
    ($$SELECT uuid7_min('1969-12-31 23:59:59.999999+00')$$),
    ($$SELECT uuid7_max('infinity')$$),
    ($$SELECT uuid7_min('294276-12-31 23:59:59.999999+00')$$),
    ($$SELECT uuid7_series(3, '1900-01-01')$$),
    ($$SELECT uuid7_series(-1)$$),
    ($$SELECT uuid7_series(-9223372036854775808)$$),
    ($$SELECT uuid7_series(67108865)$$),
    ($$SELECT uuid7_series(9223372036854775807, now())$$),
    ($$SELECT uuid_version(uuid7(), 'xyz')$$),
    ($$SELECT uuid_unix_ms(uuid7(), '')$$),
    ($$SELECT uuid_timestamp(uuid7(), 'rfc ')$$),
    ($$SELECT uuid_to_sql_order(uuid4())$$),
    ($$SELECT uuid_to_sql_order('81306f9a-ac62-ba75-800e-018cc251f400')$$),
    ($$SELECT uuid_to_sql_order('00000000-0000-0000-0000-000000000000')$$),
    ($$SELECT uuid_to_rfc_order('0190163d-8694-739b-aea5-966c26f8ad91')$$),
    ($$SELECT uuid_to_rfc_order(uuid5('6ba7b810-9dad-11d1-80b4-00c04fd430c8', 'x'))$$)
) AS t(query);

-- The last millisecond's values: one value fits, a series that the counter's wrap would
-- carry past it does not (the counter reaches the wrap after at most 2^26 values).
SELECT uuid_unix_ms(uuid7('10889-08-02 05:31:50.655+00')) AS last_ms;
SELECT count(*) AS rows FROM uuid7_series(2, '10889-08-02 05:31:50.655+00');
SELECT pg_temp.failure($$SELECT count(*) FROM uuid7_series(67108864, '10889-08-02 05:31:50.655+00')$$);
-- and the backend still mints afterwards.
SELECT uuid_version(uuid7()) AS still_minting;
