"""The generators of the benchmark corpus, one module per kind of content;
make_corpus.py puts them together."""
