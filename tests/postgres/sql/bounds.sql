-- A time range by its bounds: exactly the v7 keys minted in it, found through the key's index.
CREATE EXTENSION IF NOT EXISTS corvane;
SET TimeZone = 'UTC';
SET DateStyle = 'ISO, YMD';
CREATE TABLE events (id uuid PRIMARY KEY DEFAULT uuid7(), at timestamptz NOT NULL);
-- One row a second through 2024-01-01, and one a millisecond around two edges.
INSERT INTO events
SELECT uuid7(t), t FROM generate_series('2024-01-01 00:00:00+00'::timestamptz, '2024-01-01 23:59:59+00', '1 second') t;
INSERT INTO events
SELECT uuid7(t), t FROM generate_series('2024-01-01 10:00:00.000+00'::timestamptz, '2024-01-01 10:00:00.999+00',
                                        '1 millisecond') t WHERE t <> '2024-01-01 10:00:00+00';
INSERT INTO events (at) VALUES (now());  -- a key of the clock's time, from the default
ANALYZE events;

SELECT uuid7_min('2024-01-01 10:00:00.5+00') AS lowest, uuid7_max('2024-01-01 10:00:00.5+00') AS highest;
-- The bounds hold every value of their millisecond, and only those.
SELECT bool_and(uuid7_min(t) <= uuid7(t) AND uuid7(t) <= uuid7_max(t)) AS inside,
       bool_and(uuid7_max(t - interval '1 millisecond') < uuid7_min(t)) AS apart
FROM generate_series('2024-01-01 00:00:00+00'::timestamptz, '2024-01-01 00:00:01+00', '1 millisecond') t;
-- The microseconds below a millisecond fall to it.
SELECT uuid7_min('2024-01-01 10:00:00.500999+00') = uuid7_min('2024-01-01 10:00:00.5+00') AS same_ms;

-- Both ends inclusive: what the bounds select is what the time says.
SELECT count(*) AS rows, min(at) AS first, max(at) AS last,
       count(*) = (SELECT count(*) FROM events WHERE at BETWEEN '2024-01-01 10:00:00.250+00'
                                                            AND '2024-01-01 10:00:00.750+00') AS agrees
FROM events WHERE id BETWEEN uuid7_min('2024-01-01 10:00:00.250+00') AND uuid7_max('2024-01-01 10:00:00.750+00');
SELECT count(*) AS hour_rows FROM events
WHERE id BETWEEN uuid7_min('2024-01-01 12:00:00+00') AND uuid7_max('2024-01-01 12:59:59.999+00');

-- The bounds are constants to the planner, and the key's index answers.
EXPLAIN (COSTS OFF)
SELECT id FROM events WHERE id BETWEEN uuid7_min('2024-01-01 10:00:00.250+00') AND uuid7_max('2024-01-01 10:00:00.750+00');
EXPLAIN (COSTS OFF)
SELECT * FROM events WHERE id BETWEEN uuid7_min('2024-01-01 10:00:00.250+00') AND uuid7_max('2024-01-01 10:00:00.260+00');

-- As an index expression and a generated column, being immutable.
CREATE INDEX events_minute ON events (date_trunc('minute', uuid_timestamp(id) AT TIME ZONE 'UTC'));
ALTER TABLE events ADD COLUMN minted_ms bigint GENERATED ALWAYS AS (uuid_unix_ms(id)) STORED;
SELECT count(*) FILTER (WHERE minted_ms = (extract(epoch FROM at) * 1000)::bigint) AS matching,
       count(*) AS rows FROM events WHERE at < '2025-01-01';
DROP TABLE events;

-- A v4 key whose random first 48 bits fall in a range lies inside its bounds (one key in
-- about 8,900 for each year the range spans); its version keeps it out.
SELECT id BETWEEN uuid7_min('2024-01-01+00') AND uuid7_max('2024-01-01 23:59:59.999+00') AS inside_the_bounds,
       uuid_version(id) = 7 AS a_v7_key
FROM (VALUES ('018cc2a8-0000-4000-8000-000000000000'::uuid)) AS t(id);
