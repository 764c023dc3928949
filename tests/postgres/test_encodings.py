"""uuid5(namespace, name text) in databases of other server encodings: the name's characters
are hashed as UTF-8, as Python's uuid5 hashes a str, whatever the encoding stores them as;
an ASCII name in every encoding; a name the server cannot give as UTF-8 is refused by an
error that names uuid5 and its argument."""

import uuid

import psycopg
import pytest

NS = uuid.NAMESPACE_DNS
ENCODINGS = ["LATIN1", "EUC_JP", "MULE_INTERNAL", "SQL_ASCII"]
# The client's encoding in each: MULE_INTERNAL converts to and from LATIN1 but not UTF-8,
# and Python has no codec of its own.
CLIENT = {"MULE_INTERNAL": "latin1"}


@pytest.fixture(scope="module")
def databases(plain_server):
    """A database of each encoding, with the extension, made once for this module."""
    with psycopg.connect(plain_server.conninfo, autocommit=True) as connection:
        for encoding in ENCODINGS:
            name = f"enc_{encoding.lower()}"
            connection.execute(
                f"CREATE DATABASE {name} ENCODING '{encoding}' LC_COLLATE 'C' LC_CTYPE 'C' TEMPLATE template0"
            )
            conninfo = plain_server.conninfo.replace("dbname=postgres", f"dbname={name}")
            with psycopg.connect(conninfo, client_encoding=CLIENT.get(encoding, "utf8")) as database:
                database.execute("CREATE EXTENSION corvane")
                database.commit()
    return lambda encoding: plain_server.conninfo.replace("dbname=postgres", f"dbname=enc_{encoding.lower()}")


# (server encoding, the client's, the name): names whose UTF-8 form is longer than the
# server's form of them, and ASCII names in every encoding.
AGREEING = [
    ("LATIN1", "utf8", "café au lait, ü"),
    ("EUC_JP", "utf8", "日本語の名前"),
    ("SQL_ASCII", "utf8", "café"),  # SQL_ASCII keeps the client's bytes, here UTF-8
    *((encoding, CLIENT.get(encoding, "utf8"), "abc") for encoding in ENCODINGS),
    ("MULE_INTERNAL", "latin1", ""),
]


@pytest.mark.parametrize("encoding, client, name", AGREEING)
def test_uuid5_hashes_the_names_utf8_in_every_server_encoding(databases, encoding, client, name):
    with psycopg.connect(databases(encoding), client_encoding=client) as connection:
        got = connection.execute("SELECT uuid5(%s, %s::text)", (NS, name)).fetchone()[0]
    assert got == uuid.uuid5(NS, name)


# (server encoding, the client's, an expression of the name, the SQLSTATE)
REFUSED = [
    ("MULE_INTERNAL", "latin1", "'café'", "42883"),  # no conversion from MULE_INTERNAL to UTF-8
    ("SQL_ASCII", "utf8", "'caf' || chr(233)", "22021"),  # a byte that is no UTF-8
]


@pytest.mark.parametrize("encoding, client, name, sqlstate", REFUSED)
def test_a_name_with_no_utf8_form_is_refused_by_uuid5(databases, encoding, client, name, sqlstate):
    with psycopg.connect(databases(encoding), client_encoding=client) as connection:
        with pytest.raises(psycopg.Error) as raised:
            connection.execute(f"SELECT uuid5(%s, {name})", (NS,))
    assert raised.value.sqlstate == sqlstate
    assert raised.value.diag.message_primary.startswith("uuid5: name cannot be read as UTF-8")
    assert raised.value.diag.message_hint == "Pass the name's UTF-8 bytes as bytea: uuid5(namespace, name bytea)."
