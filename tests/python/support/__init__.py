"""Helpers the Python tests share: what fixtures and test modules import, and what runs in
the fresh interpreters they start. Empty, so that importing a helper imports only what
that helper needs (some run before `_bind()`, some under the fault injector, where
importing pytest would read the clock)."""
