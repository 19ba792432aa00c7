#!/usr/bin/env python3
"""Writes a C++ header of E_NOTIMPL base classes for COM interfaces declared in a MIDL-generated header.

For each interface named on the command line, `Unimplemented<I>` derives from I and answers every
method of I and of the interfaces it extends (IUnknown excepted) with E_NOTIMPL. A fake then
overrides only what the code under test calls. `InterfaceChain<I>::implements(iid)` is true for the
IIDs of I and every interface it extends, for the fake's QueryInterface.

    comstubs.py <header> <output> <include name> <Interface>...
"""

import re
import sys

BLOCK = re.compile(
    r'MIDL_INTERFACE\("[0-9a-fA-F-]+"\)\s*(\w+)\s*:\s*public\s+(\w+)\s*\{\s*public:(.*?)\n\s*\};',
    re.S,
)
METHOD = re.compile(r"virtual\s+HRESULT\s+STDMETHODCALLTYPE\s+(\w+)\s*\((.*?)\)\s*=\s*0\s*;", re.S)
COMMENT = re.compile(r"/\*.*?\*/", re.S)


def parameter_types(text):
    text = " ".join(COMMENT.sub(" ", text).split())
    if text in ("", "void"):
        return []
    types = []
    for parameter in text.split(","):
        parameter = parameter.strip()
        # The last word is the parameter's name unless it is all the declaration has.
        match = re.match(r"^(.*?[\s*&])(\w+)$", parameter)
        types.append((match.group(1) if match else parameter).strip())
    return types


def main():
    if len(sys.argv) < 5:
        sys.exit(__doc__)
    header, output, include, wanted = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
    with open(header, encoding="utf-8", errors="replace") as source:
        text = source.read()
    interfaces = {}
    for name, base, body in BLOCK.findall(text):
        methods = [(m, parameter_types(args)) for m, args in METHOD.findall(COMMENT.sub(" ", body))]
        interfaces[name] = (base, methods)

    out = [
        "// Generated at build time by tools/comstubs from the SDK's header; not to be edited or committed.",
        "#pragma once",
        "",
        "#include <windows.h>",
        f"#include <{include}>",
        "",
        "// COM interfaces have no virtual destructors by design: objects go through Release.",
        "#pragma GCC diagnostic ignored \"-Wnon-virtual-dtor\"",
        "",
        "namespace comstubs {",
        "",
        "template <class I> class Unimplemented;",
        "template <class I> struct InterfaceChain;",
        "",
    ]
    for name in wanted:
        if name not in interfaces:
            sys.exit(f"comstubs: {name} is not declared in {header}")
        chain = []
        current = name
        while current != "IUnknown":
            if current not in interfaces:
                sys.exit(f"comstubs: {current}, which {name} extends, is not declared in {header}")
            chain.append(current)
            current = interfaces[current][0]
        out.append(f"template <> class Unimplemented<{name}> : public {name} {{")
        out.append("public:")
        for member in reversed(chain):
            for method, types in interfaces[member][1]:
                out.append(f"    HRESULT STDMETHODCALLTYPE {method}({', '.join(types)}) override {{ return E_NOTIMPL; }}")
        out.append("};")
        tests = " || ".join(f"IsEqualIID(iid, IID_{member})" for member in chain)
        out.append(f"template <> struct InterfaceChain<{name}> {{")
        out.append(f"    static bool implements(REFIID iid) {{ return IsEqualIID(iid, IID_IUnknown) || {tests}; }}")
        out.append("};")
        out.append("")
    out.append("} // namespace comstubs")
    out.append("")
    with open(output, "w", encoding="utf-8") as sink:
        sink.write("\n".join(out))


if __name__ == "__main__":
    main()
