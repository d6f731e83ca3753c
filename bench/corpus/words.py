"""Words for the generated text: a fixed list of common English words and
made-up words built from syllables, each drawn with a frequency falling with
its rank as words in real text do (Zipf's law), so that text made of them
compresses about as well as prose and source code."""
import itertools

COMMON = """the of and to a in is that for it as with be on not this by are or
from at an which can if was but has its will when all one more there than been
may used each only these other into also should must any no such returns value
given set function file data object number new first called so then list name
default error type after before would some were they their how where what
because same case using while does here we you use like see note""".split()

SYLLABLES = """ka ro mi tan el vor qu is ne dar lo pe sum tri ax on sel buf len ptr
str cnt idx map key val obj fd mem cap pos err msg cfg ctx reg op arg fmt tab hdr
io net sock path dir ent node list hash lock sig time stat mod dev blk""".split()


def made_up(rng, count, max_syllables, extra=()):
    """extra, then distinct words of 1 to max_syllables syllables, count in all."""
    words = dict.fromkeys(extra)  # a dict keeps the order; a set would not
    while len(words) < count:
        words["".join(rng.choices(SYLLABLES, k=rng.randint(1, max_syllables)))] = None
    return list(words)


def falling(n):
    """Weights of n ranks, that of rank r in proportion to 1 / (r + 2). They
    are integers: Python's sum of floats differs between releases."""
    return [(1 << 40) // (r + 2) for r in range(n)]


class Vocabulary:
    """pick() and picks(k) draw from words, the word of rank r with weight
    1 / (r + 2)."""

    def __init__(self, rng, words):
        self.words = words
        self.cumulative = list(itertools.accumulate(falling(len(words))))
        self.rng = rng

    def pick(self):
        return self.rng.choices(self.words, cum_weights=self.cumulative)[0]

    def picks(self, k):
        return self.rng.choices(self.words, cum_weights=self.cumulative, k=k)

    def topic(self, size):
        """A vocabulary of about size words drawn from this one, as a file
        keeps to the few words of its subject."""
        return Vocabulary(self.rng, list(dict.fromkeys(self.picks(size))))


class Prose:
    """Sentences of one file: words of its topic half of the time, of the
    whole vocabulary otherwise."""

    def __init__(self, vocabulary, topic_size):
        self.rng, self.everything, self.topic = vocabulary.rng, vocabulary, vocabulary.topic(topic_size)

    def sentence(self, low, high):
        """low to high words, capitalised, ending in a full stop."""
        n = self.rng.randint(low, high)
        local = sum(self.rng.random() < 0.5 for _ in range(n))
        words = self.topic.picks(local) + self.everything.picks(n - local)
        self.rng.shuffle(words)
        text = " ".join(words)
        return text[0].upper() + text[1:] + "."
