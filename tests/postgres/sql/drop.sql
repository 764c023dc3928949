-- DROP EXTENSION removes everything CREATE EXTENSION made; it can be made again, in
-- another schema too, and moved. (The suites before made it.)
\getenv abs_srcdir PG_ABS_SRCDIR
\set shared :abs_srcdir '/sql/shared.psql'
\i :shared
SELECT count(*) AS functions FROM pg_depend d JOIN pg_extension e ON d.refobjid = e.oid
WHERE e.extname = 'corvane' AND d.classid = 'pg_proc'::regclass;
DROP EXTENSION corvane;
SELECT count(*) AS left_behind FROM pg_proc
WHERE proname IN ('uuid7', 'uuid6', 'uuid4', 'uuid5', 'uuid7_series', 'uuid_version', 'uuid_unix_ms',
                  'uuid_timestamp', 'uuid7_min', 'uuid7_max', 'uuid_to_sql_order', 'uuid_to_rfc_order');
CREATE EXTENSION corvane;
SELECT uuid_version(uuid7()) AS version;
DROP EXTENSION corvane;

CREATE SCHEMA ids;
CREATE EXTENSION corvane SCHEMA ids;
SELECT ids.uuid_version(ids.uuid7()) AS qualified;
CREATE TABLE keyed (id uuid PRIMARY KEY DEFAULT ids.uuid7(), note text);
INSERT INTO keyed (note) VALUES ('a'), ('b');
-- Only a superuser moves it: a trusted extension's functions belong to the bootstrap
-- superuser, whoever created it.
SELECT (pg_temp.failure('ALTER EXTENSION corvane SET SCHEMA public') = 'no error')
       = (SELECT rolsuper FROM pg_roles WHERE rolname = current_user) AS moved_by_a_superuser_alone;
SET search_path = public, ids;
INSERT INTO keyed (note) VALUES ('c');
SELECT string_agg(note, ' ' ORDER BY id) AS in_key_order, bool_and(uuid_version(id) = 7) AS all_v7 FROM keyed;
-- A table's default depends on the extension: dropping it alone is refused.
\set VERBOSITY terse
DROP EXTENSION corvane;
\set VERBOSITY default
DROP TABLE keyed;
DROP EXTENSION corvane;
DROP SCHEMA ids;
