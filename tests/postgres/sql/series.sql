-- uuid7_series: n values from one counter reservation, strictly rising.
CREATE EXTENSION IF NOT EXISTS corvane;
SET TimeZone = 'UTC';
SET DateStyle = 'ISO, YMD';
CREATE FUNCTION pg_temp.counter(u uuid) RETURNS bigint LANGUAGE sql IMMUTABLE AS $$
    -- The 26-bit counter field: the 12 bits after the version, the 14 after the variant.
    SELECT ((get_byte(uuid_send(u), 6) & 15)::bigint << 22) | (get_byte(uuid_send(u), 7)::bigint << 14)
         | ((get_byte(uuid_send(u), 8) & 63)::bigint << 8) | get_byte(uuid_send(u), 9)
$$;

SELECT count(*) AS rows, count(DISTINCT u) AS distinct_values, min(uuid_version(u)) AS version,
       max(uuid_version(u)) AS version FROM uuid7_series(100000) AS u;
SELECT count(*) AS rows FROM uuid7_series(0);
SELECT uuid7_series(2, '2024-01-01 00:00:00+00') IS NOT NULL AS in_select_list;

-- In order of output: each value above the last, the counter one up each time (unless it
-- wraps, and then the millisecond goes one up instead).
SELECT bool_and(u < next) AS rising,
       bool_and((pg_temp.counter(next) - pg_temp.counter(u) + 67108864) % 67108864 = 1) AS contiguous,
       bool_and(uuid_unix_ms(next) = uuid_unix_ms(u)
                OR (pg_temp.counter(next) = 0 AND uuid_unix_ms(next) = uuid_unix_ms(u) + 1)) AS same_ms
FROM (SELECT u, lead(u) OVER (ORDER BY i) AS next
      FROM uuid7_series(20000, '2024-01-01 00:00:00+00') WITH ORDINALITY AS s(u, i)) t
WHERE next IS NOT NULL;
SELECT min(uuid_timestamp(u)) AS first, max(uuid_timestamp(u)) AS last
FROM uuid7_series(1000, '2024-01-01 12:34:56.789+00') AS u;
SELECT min(uuid_unix_ms(u)) AS first_ms, max(uuid_unix_ms(u)) AS last_ms FROM uuid7_series(1000, '1970-01-01+00') AS u;

-- Values minted around a series sort around it: the series' run is never interleaved.
CREATE TEMP TABLE minted (i serial, u uuid);
INSERT INTO minted (u) SELECT uuid7();
INSERT INTO minted (u) SELECT uuid7_series(1500);
INSERT INTO minted (u) SELECT uuid7();
INSERT INTO minted (u) SELECT uuid7_series(700);
INSERT INTO minted (u) SELECT uuid7();
SELECT count(*) AS rows, bool_and(u < next) AS in_minting_order
FROM (SELECT u, lead(u) OVER (ORDER BY i) AS next FROM minted) t WHERE next IS NOT NULL;

-- A series read only in part still used up its whole run.
SELECT count(*) AS read FROM (SELECT u FROM uuid7_series(5000) u LIMIT 10) t;
SELECT count(*) AS rows_in_a_join FROM generate_series(1, 3) g, LATERAL uuid7_series(g) u;
