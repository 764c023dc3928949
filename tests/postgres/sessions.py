"""Work done in several sessions of one server at once."""

import threading

import psycopg


def in_sessions(conninfo, sessions, work, while_running=None):
    """Runs work(connection) in `sessions` sessions (autocommit), which start it together,
    and returns what each returned. while_running(), when given, is called again and again
    in this thread until every session has ended; an error in any session fails the call."""
    results, errors = [None] * sessions, []
    barrier = threading.Barrier(sessions)

    def session(i):
        try:
            with psycopg.connect(conninfo, autocommit=True) as connection:
                barrier.wait()
                results[i] = work(connection)
        except BaseException as error:  # reported here, not lost in the thread
            barrier.abort()
            errors.append(error)

    threads = [threading.Thread(target=session, args=(i,)) for i in range(sessions)]
    for thread in threads:
        thread.start()
    while while_running is not None and any(thread.is_alive() for thread in threads):
        while_running()
    for thread in threads:
        thread.join()
    assert not errors, errors
    return results
