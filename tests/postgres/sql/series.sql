-- uuid7_series: n values, strictly rising; of the clock a chunk at a time as the rows are
-- handed out, at a given time all in its millisecond.
\getenv abs_srcdir PG_ABS_SRCDIR
\set shared :abs_srcdir '/sql/shared.psql'
\i :shared
CREATE EXTENSION IF NOT EXISTS corvane;

SELECT count(*) AS rows, count(DISTINCT u) AS distinct_values, min(uuid_version(u)) AS version,
       max(uuid_version(u)) AS version FROM uuid7_series(100000) AS u;
SELECT count(*) AS rows FROM uuid7_series(0);
SELECT uuid7_series(2, '2024-01-01 00:00:00+00') IS NOT NULL AS in_select_list;

-- In order of output: each value above the last, the counter one up each time, the millisecond kept.
SELECT bool_and(u < next) AS rising,
       bool_and((pg_temp.counter(next) - pg_temp.counter(u) + :counter_space) % :counter_space = 1) AS contiguous,
       bool_and(uuid_unix_ms(next) = uuid_unix_ms(u)) AS same_ms
FROM (SELECT u, lead(u) OVER (ORDER BY i) AS next
      FROM uuid7_series(20000, '2024-01-01 00:00:00+00') WITH ORDINALITY AS s(u, i)) t
WHERE next IS NOT NULL;
SELECT min(uuid_timestamp(u)) AS first, max(uuid_timestamp(u)) AS last
FROM uuid7_series(1000, '2024-01-01 12:34:56.789+00') AS u;
SELECT min(uuid_unix_ms(u)) AS first_ms, max(uuid_unix_ms(u)) AS last_ms FROM uuid7_series(1000, :'v7_first') AS u;

-- Of the clock, in one session: the values minted around a series sort around it.
CREATE TEMP TABLE minted (i serial, u uuid);
INSERT INTO minted (u) SELECT uuid7();
INSERT INTO minted (u) SELECT uuid7_series(1500);
INSERT INTO minted (u) SELECT uuid7();
INSERT INTO minted (u) SELECT uuid7_series(700);
INSERT INTO minted (u) SELECT uuid7();
SELECT count(*) AS rows, bool_and(u < next) AS in_minting_order
FROM (SELECT u, lead(u) OVER (ORDER BY i) AS next FROM minted) t WHERE next IS NOT NULL;
SELECT count(*) AS rows_in_a_join FROM generate_series(1, 3) g, LATERAL uuid7_series(g) u;

-- A series of the clock read one row placed one chunk of 512 values, not all it was asked
-- for: 2,000 of them, each asked for the whole counter space, move the clock's position
-- by 2,000 chunks, and the next uuid7() is still of the clock's time.
CREATE TEMP TABLE around AS SELECT uuid7() AS before;
SELECT count(*) AS series_read_one_row FROM generate_series(1, 2000) g,
    LATERAL (SELECT u FROM (SELECT uuid7_series(:counter_space + 0 * g) AS u) s LIMIT 1) t;
SELECT (pg_temp.counter(after) - pg_temp.counter(before) + :counter_space) % :counter_space AS counter_distance,
       uuid_timestamp(after) <= clock_timestamp() AS not_ahead_of_the_clock
FROM around, (SELECT uuid7() AS after) a;

-- At a given time every value carries its millisecond, wherever the counter of given
-- times stands. One row of a series of the whole counter space (which starts from 0)
-- puts that counter at its top; another series then leaves 6 values before the wrap.
SELECT pg_temp.counter(u) AS whole_space_from FROM (SELECT uuid7_series(:counter_space, '2030-01-01+00') AS u LIMIT 1) s;
SELECT pg_temp.counter(u) AS then_from FROM (SELECT uuid7_series(:counter_space - 6, '2030-01-01+00') AS u LIMIT 1) s;
-- 10 values do not fit before the wrap: they start again from 0, all in the millisecond.
SELECT count(*) AS rows, min(pg_temp.counter(u)) AS from_counter, max(pg_temp.counter(u)) AS to_counter,
       bool_and(u BETWEEN uuid7_min('2030-01-01+00') AND uuid7_max('2030-01-01+00')) AS in_its_ms
FROM uuid7_series(10, '2030-01-01+00') AS u;
-- A run ending exactly at the wrap fits: it follows the values before it.
SELECT count(*) FROM (SELECT uuid7_series(:counter_space - 12, '2030-01-01+00') LIMIT 1) AS moved;
CREATE TEMP TABLE at_the_wrap AS SELECT u FROM uuid7_series(2, '2030-01-01+00') AS u;
SELECT min(pg_temp.counter(u)) AS from_counter, max(pg_temp.counter(u)) AS to_counter,
       bool_and(u BETWEEN uuid7_min('2030-01-01+00') AND uuid7_max('2030-01-01+00')) AS in_its_ms
FROM at_the_wrap;
-- Separate calls of one millisecond rise in call order, but for one that starts again
-- from 0 at the wrap: it sorts below the values before it.
SELECT pg_temp.counter(u) AS counter, u < ALL (SELECT u FROM at_the_wrap) AS below_the_earlier
FROM (SELECT uuid7('2030-01-01+00') AS u) s;
