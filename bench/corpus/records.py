"""Records: the same made-up customer records as CSV, as JSON lines and as
XML, each written until its file reaches its size."""
import json

from .words import SYLLABLES


class Records:
    """Records drawn from a list of 2,000 made-up words of one to three of
    16 syllables, where the short words come many times over."""

    def __init__(self, rng):
        self.rng = rng
        self.words = ["".join(rng.choices(SYLLABLES[:16], k=rng.randint(1, 3))) for _ in range(2000)]
        self.cities = [w.capitalize() for w in self.words[:300]]

    def record(self, i):
        rng = self.rng
        word = lambda: rng.choice(self.words)
        return {
            "id": i,
            "name": f"{word().capitalize()} {word().capitalize()}",
            "email": f"{word()}.{word()}@{word()}.example",
            "city": rng.choice(self.cities),
            "price": rng.randrange(100000) / 100,
            "qty": rng.randrange(500),
            "active": rng.random() < 0.7,
            "tags": [word() for _ in range(rng.randrange(5))],
            "note": " ".join(word() for _ in range(rng.randrange(3, 20))),
        }

    def csv(self, i):
        if i == 0:
            return "id,name,email,city,price,qty,active,tags,note\n"
        r = self.record(i)
        return (f'{r["id"]},{r["name"]},{r["email"]},{r["city"]},{r["price"]:.2f},{r["qty"]},'
                f'{r["active"]},{";".join(r["tags"])},"{r["note"]}"\n')

    def json(self, i):
        return json.dumps(self.record(i), sort_keys=True) + "\n"

    def xml(self, i):
        r = self.record(i)
        tags = "".join(f"<tag>{t}</tag>" for t in r["tags"])
        return (f'  <item id="{r["id"]}" active="{str(r["active"]).lower()}">\n'
                f'    <name>{r["name"]}</name>\n    <email>{r["email"]}</email>\n'
                f'    <city>{r["city"]}</city>\n    <price currency="EUR">{r["price"]:.2f}</price>\n'
                f'    <qty>{r["qty"]}</qty>\n    <tags>{tags}</tags>\n    <note>{r["note"]}</note>\n'
                f'  </item>\n')


def lines_until(size, line):
    """The text of line(0), line(1) ... up to size characters."""
    out, length, i = [], 0, 0
    while length < size:
        out.append(line(i))
        length += len(out[-1])
        i += 1
    return "".join(out)[:size]
