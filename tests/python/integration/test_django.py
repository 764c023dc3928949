"""Django as its users write it: a model keyed by `UUIDField(default=corvane.new_v7,
primary_key=True)` in an app of its own, migrated onto SQLite, then saved, filtered and
ordered."""

import io
import uuid

import pytest

import corvane
from support.integration import integration_import

django = integration_import("django")
from django.conf import settings  # noqa: E402
from django.core.management import call_command  # noqa: E402

MODELS = """\
import corvane
from django.db import models


class Ticket(models.Model):
    id = models.UUIDField(default=corvane.new_v7, primary_key=True, editable=False)
    title = models.CharField(max_length=40)
"""


@pytest.fixture(scope="module")
def ticket_model(tmp_path_factory, monkeypatch_module):
    """The app `tickets` written into a temporary folder, its migration made by
    makemigrations and applied by migrate, as a project would."""
    root = tmp_path_factory.mktemp("django")
    app = root / "tickets"
    app.mkdir()
    (app / "__init__.py").write_text("")
    (app / "models.py").write_text(MODELS)
    monkeypatch_module.syspath_prepend(str(root))
    settings.configure(
        INSTALLED_APPS=["tickets"],
        DATABASES={"default": {"ENGINE": "django.db.backends.sqlite3", "NAME": str(root / "db.sqlite3")}},
        USE_TZ=True,
    )
    django.setup()
    call_command("makemigrations", "tickets", stdout=io.StringIO())
    migration = (app / "migrations" / "0001_initial.py").read_text()
    call_command("migrate", stdout=io.StringIO())
    from tickets.models import Ticket

    return Ticket, migration


@pytest.fixture(scope="module")
def monkeypatch_module():
    with pytest.MonkeyPatch.context() as patch:
        yield patch


def test_the_migration_names_the_default_and_stays_current(ticket_model):
    _, migration = ticket_model
    assert "default=corvane._native.new_v7" in migration
    # makemigrations finds nothing to change: the default it imports back is corvane's.
    call_command("makemigrations", "tickets", "--check", "--dry-run", stdout=io.StringIO())


def test_saved_tickets_are_found_filtered_and_ordered_by_key(ticket_model):
    Ticket, _ = ticket_model
    saved = []
    for i in range(200):
        ticket = Ticket(title=f"single {i}")
        ticket.save()
        saved.append(ticket)
    saved += Ticket.objects.bulk_create(Ticket(title=f"bulk {i}") for i in range(300))

    assert all(type(t.id) is uuid.UUID and corvane.is_rfc(t.id, 7) for t in saved)
    assert list(Ticket.objects.order_by("id").values_list("title", flat=True)) == [t.title for t in saved]
    assert list(Ticket.objects.order_by("-id")[:3]) == saved[:-4:-1]

    picked = saved[250]
    found = Ticket.objects.get(pk=picked.id)
    assert (found.title, type(found.id), found.id) == (picked.title, uuid.UUID, picked.id)
    assert Ticket.objects.filter(id=str(picked.id)).get().title == picked.title
    assert Ticket.objects.filter(id__in=[t.id for t in saved[10:20]]).count() == 10

    lo, hi = corvane.v7_bounds(corvane.v7_unix_millis(saved[0].id), corvane.v7_unix_millis(saved[-1].id))
    assert Ticket.objects.filter(id__range=(lo, hi)).count() == len(saved)
    newest_ms = corvane.v7_unix_millis(saved[-1].id)
    newest = [t.title for t in saved if corvane.v7_unix_millis(t.id) == newest_ms]
    assert (
        list(
            Ticket.objects.filter(id__gte=corvane.v7_bounds(newest_ms)[0])
            .order_by("id")
            .values_list("title", flat=True)
        )
        == newest
    )
