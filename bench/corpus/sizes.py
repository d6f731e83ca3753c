"""File sizes spread as those of a kind of file are: how many files fall in
each octave (sizes of n bits, 2^(n-1) to 2^n - 1), then scaled to a total."""


def spread(rng, octaves, total):
    """A size for each file that octaves ({bits: files}) counts, in a
    shuffled order, the sizes summing to total."""
    sizes = [rng.randrange(1 << (bits - 1), 1 << bits)
             for bits, files in octaves.items() for _ in range(files)]
    rng.shuffle(sizes)
    drawn = sum(sizes)
    sizes = [max(1, s * total // drawn) for s in sizes]
    sizes[0] += total - sum(sizes)
    return sizes
