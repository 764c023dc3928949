"""How many examples a property test tries: its own number under Hypothesis's default
profile, scaled down with the "emulated" profile that the rows under an emulator load
(scripts/rows.toml, conftest.py), where each example costs many times more."""

from hypothesis import settings


def scaled(examples: int) -> int:
    return max(1, examples * settings().max_examples // settings.get_profile("default").max_examples)
