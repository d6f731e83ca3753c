"""A server's log: one request a line, time stamps a few milliseconds
apart, every other field taken from a few values, so that it compresses
very well."""
from .words import made_up

LEVELS = ["INFO"] * 12 + ["DEBUG"] * 6 + ["WARN"] * 2 + ["ERROR"]
STATUS = [200] * 30 + [201, 204, 304, 404, 500]
DURATIONS = [1, 2, 3, 5, 8, 12, 20, 45, 120]
START = 1_700_000_000_000  # milliseconds since 1970


class Log:
    """Lines of the log of a server that answers at a few dozen addresses,
    for 40 users."""

    def __init__(self, rng):
        self.rng, words = rng, made_up(rng, 100, 3)
        self.paths = [f"/api/v{rng.randint(1, 2)}/{rng.choice(words)}/{rng.randrange(1000)}"
                      for _ in range(60)]
        self.addresses = [f"10.{rng.randrange(4)}.{rng.randrange(256)}.{rng.randrange(256)}"
                          for _ in range(64)]
        self.users = words[:40]

    def line(self, i):
        rng = self.rng
        seconds, ms = divmod(START + 7 * i + rng.randrange(3), 1000)
        day, hour = seconds // 86400 % 28 + 1, seconds // 3600 % 24
        minute, second = seconds // 60 % 60, seconds % 60
        return (f"2024-03-{day:02d}T{hour:02d}:{minute:02d}:{second:02d}.{ms:03d}Z "
                f"{rng.choice(LEVELS):5s} [worker-{rng.randrange(8)}] GET {rng.choice(self.paths)} "
                f"{rng.choice(STATUS)} {rng.choice(DURATIONS)}ms user={rng.choice(self.users)} "
                f"ip={rng.choice(self.addresses)}\n")
