"""Source text: C and C++ headers and Python modules, made of the
constructs such files are made of (licence notices, macros, structures,
prototypes with their comments, classes, functions with bodies), from a
shared vocabulary so that names recur within a file and across files."""
import textwrap

from .words import Prose, Vocabulary

C_TYPES = ["int", "unsigned int", "long int", "unsigned long int", "char", "const char *",
           "void *", "size_t", "ssize_t", "off_t", "uint32_t", "uint16_t", "uint8_t",
           "int64_t", "double", "short int", "__u32", "__u64", "__s32", "pid_t"]
CXX_TYPES = ["_Tp", "size_type", "value_type", "iterator", "const_iterator", "bool",
             "reference", "const_reference", "pointer", "difference_type", "_Alloc"]
ATTRIBUTES = ["__THROW", "__THROW __nonnull ((1))", "__THROW __nonnull ((1, 2))",
              "__wur", "__THROW __wur", "__attribute_pure__", "", "", ""]
VARIANT_SUFFIXES = ["_r", "64", "_unlocked", "_l", "_at", "_np", "_ex", "_internal"]
# Names Python code uses everywhere, ahead of the made-up ones.
PY_NAMES = ["name", "value", "key", "data", "result", "args", "path", "line", "item", "obj",
            "i", "n", "s", "x", "kwargs", "text", "size", "index", "node", "state"]
PY_MODULES = ["os", "sys", "re", "io", "time", "errno", "struct", "functools", "itertools",
              "collections", "warnings", "types", "string", "codecs", "threading"]


def wrapped(rng, prose, width, low, high):
    """low to high sentences, folded into lines of at most width."""
    return textwrap.wrap(" ".join(prose.sentence(4, 14) for _ in range(rng.randint(low, high))), width)


def lines(prefix, texts):
    return "".join(f"{prefix}{text}\n" for text in texts)


def licence(rng, prose, library):
    """The notice every file of a library starts with."""
    body = "\n   ".join(wrapped(rng, prose, 72, 6, 10))
    return f"/* {library} is part of the system libraries.\n   {body}  */\n\n"


class Names:
    """Identifiers of one file: a prefix of the file's own, then one or two
    words joined by underscores."""

    def __init__(self, rng, words, prefix):
        self.rng, self.words, self.prefix = rng, words, prefix
        self.known = [self.make() for _ in range(rng.randint(8, 30))]

    def make(self):
        parts = self.words.picks(self.rng.randint(1, 2))
        return self.prefix + "_".join(parts)

    def variant(self, pieces):
        """One of the last pieces of the file again with a name changed, as
        headers and modules hold families of near-alike declarations."""
        piece = self.rng.choice(pieces[-8:])
        for name in self.rng.sample(self.known, min(len(self.known), 6)):
            if name in piece:
                return piece.replace(name, name + self.rng.choice(VARIANT_SUFFIXES))
        return piece

    def pick(self):
        """Mostly a name seen before in the file, sometimes a new one."""
        if self.rng.random() < 0.12:
            self.known.append(self.make())
            return self.known[-1]
        return self.rng.choice(self.known)


def c_defines(rng, prose, names):
    """Constants, numbered or flags, some with a comment."""
    out, base = [], rng.randrange(0, 64)
    flags = rng.random() < 0.5
    for i in range(rng.randint(3, 25)):
        value = f"0x{1 << (i % 16):04x}" if flags else str(base + i)
        line = f"#define {names.pick().upper()}\t{value}"
        if rng.random() < 0.4:
            line += f"\t/* {prose.sentence(2, 7)}  */"
        out.append(line + "\n")
    return "".join(out) + "\n"


def c_struct(rng, prose, names):
    """A structure and its fields, maybe a type name for it."""
    name = names.pick()
    out = [f"/* {prose.sentence(4, 12)}  */\nstruct {name}\n  {{\n"]
    for _ in range(rng.randint(2, 14)):
        field = f"    {rng.choice(C_TYPES)} {names.words.pick()};"
        if rng.random() < 0.5:
            field += f"\t\t/* {prose.sentence(2, 8)}  */"
        out.append(field + "\n")
    out.append("  };\n")
    if rng.random() < 0.5:
        out.append(f"typedef struct {name} {name}_t;\n")
    return "".join(out) + "\n"


def c_prototype(rng, prose, names):
    """A function's comment and declaration."""
    doc = "\n   ".join(wrapped(rng, prose, 72, 1, 3))
    params = ", ".join(f"{rng.choice(C_TYPES)} __{names.words.pick()}"
                       for _ in range(rng.randint(0, 4))) or "void"
    attributes = rng.choice(ATTRIBUTES)
    return (f"/* {doc}  */\nextern {rng.choice(C_TYPES)} {names.pick()} ({params})"
            f"{' ' if attributes else ''}{attributes};\n\n")


def c_enum(rng, prose, names):
    """Enumerators, each also a macro of its own name."""
    out = ["enum\n  {\n"]
    for i in range(rng.randint(3, 16)):
        name = names.pick().upper()
        out.append(f"    {name} = {i},\n#define {name}\t{name}\n")
    return "".join(out) + "  };\n\n"


def c_inline(rng, prose, names):
    """A short function defined in the header."""
    args = [f"__{w}" for w in names.words.picks(rng.randint(1, 3))]
    params = ", ".join(f"{rng.choice(C_TYPES)} {a}" for a in args)
    body = []
    for _ in range(rng.randint(1, 6)):
        a, b = rng.choice(args), rng.choice(args)
        body.append(rng.choice([f"  if ({a} == NULL)\n    return -1;\n",
                                f"  {a} = {names.pick()} ({b}, {rng.randrange(64)});\n",
                                f"  {a} += sizeof (*{b});\n",
                                f"  /* {prose.sentence(3, 10)}  */\n"]))
    return (f"__extern_inline {rng.choice(C_TYPES)}\n__NTH ({names.pick()} ({params}))\n{{\n"
            + "".join(body) + f"  return {rng.choice(args)};\n}}\n\n")


def cxx_class(rng, prose, names):
    """A class template with its types and members, each documented."""
    name = names.pick()
    out = [f"  /**\n{lines('   *  ', wrapped(rng, prose, 70, 1, 4))}   */\n",
           f"  template<typename _Tp, typename _Alloc = std::allocator<_Tp> >\n"
           f"    class {name} : protected _{name}_base<_Tp, _Alloc>\n    {{\n    public:\n"]
    for t in rng.sample(CXX_TYPES, rng.randint(2, 6)):
        out.append(f"      typedef typename _Alloc_traits::{t}\t{t};\n")
    for _ in range(rng.randint(1, 6)):
        member, arg = names.pick(), "__" + names.words.pick()
        out.append(f"\n      /**\n       *  @brief  {prose.sentence(3, 10)}\n"
                   f"       *  @param  {arg}  {prose.sentence(2, 6)}\n       */\n"
                   f"      {rng.choice(CXX_TYPES)}\n      {member}(const {rng.choice(CXX_TYPES)}& {arg})"
                   f" _GLIBCXX_NOEXCEPT\n      {{\n")
        for _ in range(rng.randint(1, 4)):
            out.append(rng.choice([
                f"\tif ({arg} == this->_M_impl._M_{names.words.pick()})\n\t  return {names.pick()}({arg});\n",
                f"\tthis->_M_impl._M_{names.words.pick()} = {arg};\n",
                f"\t__glibcxx_requires_nonempty();\n",
                f"\t// {prose.sentence(3, 9)}\n"]))
        out.append(f"\treturn *this->_M_impl._M_start;\n      }}\n")
    return "".join(out) + "    };\n\n"


def c_header(rng, vocabulary, words, library, name, size, cxx):
    """One header of about size bytes: prose from vocabulary, names from words."""
    prose = Prose(vocabulary, 60)
    guard = f"_{library}_{name}_H".upper().replace("/", "_").replace(".", "_")
    names = Names(rng, words, rng.choice(["", "__", library + "_"]) + words.pick() + "_")
    out = [licence(rng, prose, library), f"#ifndef {guard}\n#define {guard} 1\n\n"]
    for _ in range(rng.randint(1, 5)):
        out.append(f"#include <{library}/{words.pick()}.h>\n")
    out.append("\n__BEGIN_DECLS\n\n" if not cxx else
               "\nnamespace std _GLIBCXX_VISIBILITY(default)\n{\n_GLIBCXX_BEGIN_NAMESPACE_VERSION\n\n")
    kinds = [cxx_class, c_prototype, c_defines] if cxx else [
        c_defines, c_struct, c_prototype, c_prototype, c_prototype, c_enum, c_inline]
    pieces, length = [], sum(map(len, out))
    while length < size:
        if pieces and rng.random() < 0.2:
            piece = names.variant(pieces)
        else:
            piece = rng.choice(kinds)(rng, prose, names)
        if rng.random() < 0.1:
            piece = f"#ifdef __USE_{words.pick().upper()}\n{piece}#endif\n\n"
        if pieces and length + len(piece) > size:
            break
        pieces.append(piece)
        length += len(piece)
    out += pieces
    out.append("__END_DECLS\n\n" if not cxx else "_GLIBCXX_END_NAMESPACE_VERSION\n} // namespace\n\n")
    out.append(f"#endif /* {guard} */\n")
    return "".join(out)


def py_function(rng, prose, names, indent, method):
    """A function (or a method) with a docstring, most of the time, and a
    body of simple statements."""
    args = (["self"] if method else []) + names.words.picks(rng.randint(0, 4))
    if rng.random() < 0.3:
        args.append(f"{names.words.pick()}=None")
    out = [f"{indent}def {names.pick()}({', '.join(args)}):\n"]
    inner = indent + "    "
    if rng.random() < 0.7:
        out.append(f'{inner}"""{prose.sentence(3, 12)}\n')
        if rng.random() < 0.4:
            out.append("\n" + lines(inner, wrapped(rng, prose, 76 - len(inner), 1, 3)))
        out.append(f'{inner}"""\n')
    variables = [a.split("=")[0] for a in args if a != "self"] or ["result"]
    for _ in range(rng.randint(1, 9)):
        v, w = rng.choice(variables), names.words.pick()
        attr = "self." if method else ""
        if len(out) > 1 and rng.random() < 0.4:  # the statement before, for another name
            out.append(out[-1].replace(variables[-1], w))
            variables.append(w)
            continue
        out.append(rng.choice([
            f"{inner}if {v} is None:\n{inner}    {v} = {attr}{names.pick()}()\n",
            f"{inner}{w} = {attr}{names.pick()}({v}, {rng.choice(variables)})\n",
            f"{inner}for {w} in {attr}{names.words.pick()}:\n{inner}    if not {w}:\n"
            f"{inner}        continue\n{inner}    {v} = {names.pick()}({w})\n",
            f"{inner}try:\n{inner}    {v} = {v}.{names.pick()}()\n{inner}except "
            f"{rng.choice(['OSError', 'ValueError', 'KeyError', 'AttributeError'])}:\n{inner}    pass\n",
            f'{inner}if not isinstance({v}, {rng.choice(["str", "int", "bytes", "tuple"])}):\n'
            f'{inner}    raise TypeError("{prose.sentence(3, 8)[:-1]}: %r" % ({v},))\n',
            f"{inner}# {prose.sentence(3, 12)}\n",
            f"{inner}{attr}{w} = {v}\n",
        ]))
        variables.append(w)
    out.append(f"{inner}return {rng.choice(variables)}\n\n")
    return "".join(out)


def py_class(rng, prose, names):
    """A documented class and its methods."""
    base = rng.choice(["object", "Exception", "dict"])
    out = [f"class {names.pick().title().replace('_', '')}({base}):\n"
           f'    """{prose.sentence(4, 12)}\n\n{lines("    ", wrapped(rng, prose, 72, 1, 3))}    """\n\n']
    for _ in range(rng.randint(1, 8)):
        out.append(py_function(rng, prose, names, "    ", True))
    return "".join(out) + "\n"


def python_module(rng, vocabulary, words, size):
    """One module of about size bytes: prose from vocabulary, names from words."""
    prose = Prose(vocabulary, 60)
    names = Names(rng, Vocabulary(rng, PY_NAMES + words.words), rng.choice(["", "_"]))
    out = [f'"""{prose.sentence(3, 10)}\n\n{lines("", wrapped(rng, prose, 76, 2, 6))}"""\n\n']
    for module in rng.sample(PY_MODULES, rng.randint(1, 6)):
        out.append(f"import {module}\n")
    out.append(f"\n__all__ = [{', '.join(repr(names.pick()) for _ in range(rng.randint(1, 6)))}]\n\n")
    pieces, length = [], sum(map(len, out))
    while length < size:
        if pieces and rng.random() < 0.05:
            piece = names.variant(pieces)
        elif rng.random() < 0.4:
            piece = py_class(rng, prose, names)
        else:
            piece = py_function(rng, prose, names, "", False) + "\n"
        pieces.append(piece)
        length += len(piece)
    return "".join(out + pieces)
